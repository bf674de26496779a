/*
 * Shows a Renumber method's settings: which number to change, an absolute or relative new value,
 * the skip, sign and padding options, and the part of the name. Numeric fields are shown with
 * QString::number and read back through TextToInt. UpdateControls shows only the panels the chosen
 * combos call for.
 */
#include "methods/MethodFrameRenumberU.h"
#include "ui_MethodFrameRenumberU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodRenumber, TMethodFrameRenumber> Registration;
}

TMethodFrameRenumber::TMethodFrameRenumber(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameRenumber>())
{
  ui->setupUi(this);
  BindControls();
}

TMethodFrameRenumber::~TMethodFrameRenumber() = default;

void TMethodFrameRenumber::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtNumberPosition->setText(QString::number(Method().NumberPosition));
  ui->cbChangeTo->setCurrentIndex(Method().Change);
  ui->edtNewNumber->setText(QString::number(Method().NewNumber));
  ui->edtSkip->setText(QString::number(Method().Skip));
  ui->edtNumberDifference->setText(QString::number(Method().NumberDifference));
  ui->chkNegative->setChecked(Method().NegativeNumbers);
  ui->cbPadding->setCurrentIndex(Method().ZeroPad);
  ui->edtLength->setText(QString::number(Method().NumberLength));
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameRenumber::SaveControls()
{
  TextToInt(ui->edtNumberPosition->text(), Method().NumberPosition);
  Method().Change = static_cast<TRenumberChange>(std::max(0, ui->cbChangeTo->currentIndex()));
  TextToInt(ui->edtNewNumber->text(), Method().NewNumber);
  TextToInt(ui->edtSkip->text(), Method().Skip);
  TextToInt(ui->edtNumberDifference->text(), Method().NumberDifference);
  Method().NegativeNumbers = ui->chkNegative->isChecked();
  // Combos with no selection (-1) save as 0.
  Method().ZeroPad = static_cast<TRenumberZeroPad>(std::max(0, ui->cbPadding->currentIndex()));
  // NumberLength is read from the edit even while the edit is hidden.
  TextToInt(ui->edtLength->text(), Method().NumberLength);
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameRenumber::UpdateControls()
{
  // Exactly one of the absolute and relative panels is visible at a time.
  const bool absolute = ui->cbChangeTo->currentIndex() == rcAbsolute;
  ui->pnlAbsoluteNumber->setVisible(absolute);
  ui->pnlRelativeNumber->setVisible(!absolute);
  const bool manual = ui->cbPadding->currentIndex() == rzManual;
  // The length label and edit show only for manual padding.
  ui->lblLength->setVisible(manual);
  ui->edtLength->setVisible(manual);
}

void TMethodFrameRenumber::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}
