/*
 * The frame for the Add method: the text to add, its position, the direction, whether expressions
 * are used and what the method applies to. A namespace-scope registration object pairs
 * TBatchMethodAdd with this frame. LoadControls copies the method into the controls and
 * SaveControls copies them back. UpdateControls disables Backwards while expressions are on.
 */
#include "methods/MethodFrameAddU.h"
#include "ui_MethodFrameAddU.h"

#include "GuiHelper.h"

namespace {
// A namespace-scope object, so it is constructed before main runs.
const TMethodFrameRegistration<TBatchMethodAdd, TMethodFrameAdd> Registration;
}

TMethodFrameAdd::TMethodFrameAdd(QWidget* Parent) : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameAdd>())
{
  ui->setupUi(this);
  ui->upIndex->SetRange(0, 999);
  ui->upIndex->SetBuddy(ui->edtIndex);
  BindTagButton(ui->btnInsertTagAdd, ui->edtAdd, true);
  BindTagButton(ui->btnInsertTagStartingIndex, ui->edtIndex, true);
  BindControls();
}

TMethodFrameAdd::~TMethodFrameAdd() = default;

void TMethodFrameAdd::LoadControls()
{
  // The combo is filled before its index is set, so that the index exists.
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtAdd->setText(QString::fromStdString(Method().AddText));
  ui->edtIndex->setText(QString::fromStdString(Method().Position));
  ui->chkBackwards->setChecked(Method().Backwards);
  ui->chkRegularExpressions->setChecked(Method().RegularExpressions);
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameAdd::SaveControls()
{
  Method().AddText = ui->edtAdd->text().toStdString();
  Method().Position = ui->edtIndex->text().toStdString();
  Method().Backwards = ui->chkBackwards->isChecked();
  Method().RegularExpressions = ui->chkRegularExpressions->isChecked();
  // A current index of -1 becomes the first value.
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameAdd::UpdateControls()
{
  // An expression finds its position from the left only.
  ui->chkBackwards->setEnabled(!ui->chkRegularExpressions->isChecked());
}

void TMethodFrameAdd::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}
