/*
 * Shows a Move method's settings: three position fields, each with an up-down and a tag button,
 * plus the Backwards, Relative and regular-expression boxes and the part of the name. LoadControls
 * and SaveControls copy every field one to one. UpdateControls disables the two plain-text options
 * while regular expressions are on.
 */
#include "methods/MethodFrameMoveU.h"
#include "ui_MethodFrameMoveU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodMove, TMethodFrameMove> Registration;
}

TMethodFrameMove::TMethodFrameMove(QWidget* Parent) : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameMove>())
{
  ui->setupUi(this);
  const struct {
    TUpDown* UpDown;
    QLineEdit* Edit;
    QToolButton* TagButton;
  } positions[] = {{ui->upMoveFrom, ui->edtMoveFrom, ui->btnInsertTagMoveFrom},
                   {ui->upMoveCount, ui->edtMoveCount, ui->btnInsertTagMoveCount},
                   {ui->upMoveTo, ui->edtMoveTo, ui->btnInsertTagMoveTo}};
  // Every position field gets the same 0 to 100 range on its up-down and the same tag-button
  // binding.
  for (const auto& p : positions) {
    p.UpDown->SetRange(0, 100);
    p.UpDown->SetBuddy(p.Edit);
    BindTagButton(p.TagButton, p.Edit, true);
  }
  BindControls();
}

TMethodFrameMove::~TMethodFrameMove() = default;

void TMethodFrameMove::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtMoveFrom->setText(QString::fromStdString(Method().MoveFrom));
  ui->edtMoveCount->setText(QString::fromStdString(Method().MoveCount));
  ui->edtMoveTo->setText(QString::fromStdString(Method().MoveTo));
  ui->chkBackwards->setChecked(Method().Backwards);
  ui->chkRelative->setChecked(Method().Relative);
  ui->chkRegularExpressions->setChecked(Method().RegularExpressions);
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameMove::SaveControls()
{
  Method().MoveFrom = ui->edtMoveFrom->text().toStdString();
  Method().MoveCount = ui->edtMoveCount->text().toStdString();
  Method().MoveTo = ui->edtMoveTo->text().toStdString();
  Method().Backwards = ui->chkBackwards->isChecked();
  Method().Relative = ui->chkRelative->isChecked();
  Method().RegularExpressions = ui->chkRegularExpressions->isChecked();
  // No selection (-1) saves as 0.
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameMove::UpdateControls()
{
  // Disabled boxes keep their check, and SaveControls still stores it, so turning regular
  // expressions off brings the earlier choice back.
  const bool plain = !ui->chkRegularExpressions->isChecked();
  ui->chkBackwards->setEnabled(plain);
  ui->chkRelative->setEnabled(plain);
}

void TMethodFrameMove::Retranslate()
{
  ui->retranslateUi(this);
  RefillApplyToCombo(ui->cbApplyTo);
}
