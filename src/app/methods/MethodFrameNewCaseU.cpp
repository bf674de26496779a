/*
 * Shows a New case method's settings: the case to apply, and where it applies, given either as a
 * pattern or as a position and count, plus the part of the name. UpdateControls shows the pattern
 * panel or the position panel according to the location combo. The two save functions copy every
 * field, whichever panel is visible.
 */
#include "methods/MethodFrameNewCaseU.h"
#include "ui_MethodFrameNewCaseU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodNewCase, TMethodFrameNewCase> Registration;
}

TMethodFrameNewCase::TMethodFrameNewCase(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameNewCase>())
{
  ui->setupUi(this);
  ui->upPosition->SetRange(0, 999);
  ui->upPosition->SetBuddy(ui->edtPosition);
  ui->upCount->SetRange(0, 999);
  ui->upCount->SetBuddy(ui->edtCount);
  BindTagButton(ui->btnInsertTag, ui->edtPattern, false);
  BindControls();
}

TMethodFrameNewCase::~TMethodFrameNewCase() = default;

void TMethodFrameNewCase::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->cbNewCase->setCurrentIndex(Method().NewCaseType);
  ui->cbLocation->setCurrentIndex(Method().NewCaseLocation);
  ui->edtPattern->setText(QString::fromStdString(Method().Pattern));
  ui->chkRegularExpressions->setChecked(Method().RegularExpressions);
  ui->edtPosition->setText(QString::fromStdString(Method().PosStart));
  ui->edtCount->setText(QString::fromStdString(Method().PosCount));
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameNewCase::SaveControls()
{
  // Each combo saves as 0 when it has no selection (-1). Fields on hidden panels are saved as they
  // stand, so switching location keeps the other panel's values.
  Method().NewCaseType = static_cast<TNewCaseType>(std::max(0, ui->cbNewCase->currentIndex()));
  Method().NewCaseLocation = static_cast<TNewCaseLocation>(std::max(0, ui->cbLocation->currentIndex()));
  Method().Pattern = ui->edtPattern->text().toStdString();
  Method().RegularExpressions = ui->chkRegularExpressions->isChecked();
  Method().PosStart = ui->edtPosition->text().toStdString();
  Method().PosCount = ui->edtCount->text().toStdString();
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameNewCase::UpdateControls()
{
  // The apply-to row follows below whichever panel shows.
  ui->pnlPattern->setVisible(ui->cbLocation->currentIndex() == nclPattern);
  // A location other than these two hides both panels.
  ui->pnlPosition->setVisible(ui->cbLocation->currentIndex() == nclPosition);
}

void TMethodFrameNewCase::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}
