/*
 * Settings frame of the Trim method: the characters, a location combo, case and inverse-match
 * boxes, and an apply-to combo, copied to and from TBatchMethodTrim.
 */
#include "methods/MethodFrameTrimU.h"
#include "ui_MethodFrameTrimU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodTrim, TMethodFrameTrim> Registration;
}

TMethodFrameTrim::TMethodFrameTrim(QWidget* Parent) : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameTrim>())
{
  ui->setupUi(this);
  BindControls();
}

TMethodFrameTrim::~TMethodFrameTrim() = default;

void TMethodFrameTrim::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtTrim->setText(QString::fromStdString(Method().Characters));
  // The combo's index is the TTrimLocation value, so the entries must stay in the enum's order.
  ui->cbLocation->setCurrentIndex(Method().Location);
  ui->chkCaseSensitive->setChecked(Method().CaseSensitive);
  ui->chkInverseMatch->setChecked(Method().InverseMatch);
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameTrim::SaveControls()
{
  Method().Characters = ui->edtTrim->text().toStdString();
  // An unselected combo (-1) is saved as the first location rather than an invalid value.
  Method().Location = static_cast<TTrimLocation>(std::max(0, ui->cbLocation->currentIndex()));
  Method().CaseSensitive = ui->chkCaseSensitive->isChecked();
  Method().InverseMatch = ui->chkInverseMatch->isChecked();
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameTrim::Retranslate()
{
  ui->retranslateUi(this);
  // Restores the apply-to entries in the new language and keeps the chosen one.
  RefillApplyToCombo(ui->cbApplyTo);
}
