/*
 * Shows a Replace method's settings: the search and replacement texts, each with a tag button, the
 * occurrence to replace, the case and regular-expression options, and the part of the name.
 * FillOrdinalCombo fills the occurrence combo in the constructor and again after each
 * retranslation. LoadControls maps an unlisted stored occurrence to index 0.
 */
#include "methods/MethodFrameReplaceU.h"
#include "ui_MethodFrameReplaceU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodReplace, TMethodFrameReplace> Registration;
}

TMethodFrameReplace::TMethodFrameReplace(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameReplace>())
{
  ui->setupUi(this);
  FillOrdinalCombo(ui->cbOccurrence, true);
  BindControls();
  BindTagButton(ui->btnInsertTagReplace, ui->edtReplace, false);
  BindTagButton(ui->btnInsertTagReplaceWith, ui->edtReplaceWith, false);
}

TMethodFrameReplace::~TMethodFrameReplace() = default;

void TMethodFrameReplace::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  const TBatchMethodReplace& method = Method();
  ui->edtReplace->setText(QString::fromStdString(method.Replace));
  ui->edtReplaceWith->setText(QString::fromStdString(method.ReplaceWith));
  // An occurrence the list does not offer shows as "All".
  const bool listed = method.Occurrence >= 0 && method.Occurrence < ui->cbOccurrence->count();
  // With a stored 7 and five entries, index 0 is shown, and the next SaveControls writes 0 back.
  ui->cbOccurrence->setCurrentIndex(listed ? method.Occurrence : 0);
  ui->chkCaseSensitive->setChecked(method.CaseSensitive);
  ui->chkRegularExpressions->setChecked(method.RegularExpressions);
  ui->cbApplyTo->setCurrentIndex(method.ApplyTo);
}

void TMethodFrameReplace::SaveControls()
{
  TBatchMethodReplace& method = Method();
  method.Replace = ui->edtReplace->text().toStdString();
  method.ReplaceWith = ui->edtReplaceWith->text().toStdString();
  // No selection (-1) saves as 0.
  method.Occurrence = std::max(0, ui->cbOccurrence->currentIndex());
  method.CaseSensitive = ui->chkCaseSensitive->isChecked();
  method.RegularExpressions = ui->chkRegularExpressions->isChecked();
  method.ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameReplace::UpdateControls()
{
  // Slashes separate search texts only outside regular expressions.
  ui->lblDescription->setVisible(!ui->chkRegularExpressions->isChecked());
}

void TMethodFrameReplace::Retranslate()
{
  ui->retranslateUi(this);
  FillOrdinalCombo(ui->cbOccurrence, true);
  RefillApplyToCombo(ui->cbApplyTo);
}
