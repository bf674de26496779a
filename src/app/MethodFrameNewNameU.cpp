#include "MethodFrameNewNameU.h"
#include "ui_MethodFrameNewNameU.h"

#include "GuiHelper.h"

namespace {
const TMethodFrameRegistration<TBatchMethodNewName, TMethodFrameNewName> Registration;
}

TMethodFrameNewName::TMethodFrameNewName(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameNewName>())
{
  ui->setupUi(this);
  // The tag picker and the saved patterns are not part of the program yet; the page the
  // picker showed still travels with the method.
  ui->pnlTags->hide();
  ui->btnPatterns->hide();
  BindControls();
}

TMethodFrameNewName::~TMethodFrameNewName() = default;

void TMethodFrameNewName::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtNewName->setText(QString::fromStdString(Method().Mask));
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameNewName::SaveControls()
{
  Method().Mask = ui->edtNewName->text().toStdString();
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}
