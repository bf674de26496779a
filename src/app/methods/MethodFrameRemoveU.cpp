/*
 * Shows a Remove method's settings: the start and length of the run, each an edit with a 0 to 100
 * up-down and a tag button, plus the Backwards and regular-expression boxes and the part of the
 * name. UpdateControls disables Backwards under regular expressions.
 */
#include "methods/MethodFrameRemoveU.h"
#include "ui_MethodFrameRemoveU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodRemove, TMethodFrameRemove> Registration;
}

TMethodFrameRemove::TMethodFrameRemove(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameRemove>())
{
  ui->setupUi(this);
  ui->upStartingAt->SetRange(0, 100);
  ui->upStartingAt->SetBuddy(ui->edtStartingAt);
  ui->upRemoveCount->SetRange(0, 100);
  ui->upRemoveCount->SetBuddy(ui->edtRemoveCount);
  BindTagButton(ui->btnInsertTagStartingAt, ui->edtStartingAt, true);
  BindTagButton(ui->btnInsertTagRemoveCount, ui->edtRemoveCount, true);
  BindControls();
}

TMethodFrameRemove::~TMethodFrameRemove() = default;

void TMethodFrameRemove::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtStartingAt->setText(QString::fromStdString(Method().Start));
  ui->edtRemoveCount->setText(QString::fromStdString(Method().Count));
  ui->chkBackwards->setChecked(Method().Backwards);
  ui->chkRegularExpressions->setChecked(Method().RegularExpressions);
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameRemove::SaveControls()
{
  // Start and Count are kept as the edits' text, not as numbers.
  Method().Start = ui->edtStartingAt->text().toStdString();
  Method().Count = ui->edtRemoveCount->text().toStdString();
  Method().Backwards = ui->chkBackwards->isChecked();
  Method().RegularExpressions = ui->chkRegularExpressions->isChecked();
  // No selection (-1) saves as 0.
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameRemove::UpdateControls()
{
  // The disabled box keeps its check, and SaveControls stores it anyway.
  ui->chkBackwards->setEnabled(!ui->chkRegularExpressions->isChecked());
}

void TMethodFrameRemove::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}
