/*
 * Shows a Remove pattern method's settings: the pattern with a tag button, the case and
 * regular-expression options, and the part of the name. LoadControls and SaveControls copy these
 * fields one to one.
 */
#include "methods/MethodFrameRemovePatternU.h"
#include "ui_MethodFrameRemovePatternU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodRemovePattern, TMethodFrameRemovePattern> Registration;
}

TMethodFrameRemovePattern::TMethodFrameRemovePattern(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameRemovePattern>())
{
  ui->setupUi(this);
  BindControls();
  BindTagButton(ui->btnInsertTagPattern, ui->edtPattern, false);
}

TMethodFrameRemovePattern::~TMethodFrameRemovePattern() = default;

void TMethodFrameRemovePattern::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  const TBatchMethodRemovePattern& method = Method();
  ui->edtPattern->setText(QString::fromStdString(method.Pattern));
  ui->chkCaseSensitive->setChecked(method.CaseSensitive);
  ui->chkRegularExpressions->setChecked(method.RegularExpressions);
  ui->cbApplyTo->setCurrentIndex(method.ApplyTo);
}

void TMethodFrameRemovePattern::SaveControls()
{
  TBatchMethodRemovePattern& method = Method();
  method.Pattern = ui->edtPattern->text().toStdString();
  method.CaseSensitive = ui->chkCaseSensitive->isChecked();
  method.RegularExpressions = ui->chkRegularExpressions->isChecked();
  // No selection (-1) saves as 0.
  method.ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameRemovePattern::UpdateControls()
{
  // The description label shows only while regular expressions are off; the pattern text itself is
  // kept either way.
  ui->lblDescription->setVisible(!ui->chkRegularExpressions->isChecked());
}

void TMethodFrameRemovePattern::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}
