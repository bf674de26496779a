#include "methods/MethodFrameNewNameU.h"
#include "ui_MethodFrameNewNameU.h"

#include "GuiHelper.h"
#include "tags/InsertTagU.h"
#include "tags/PatternsU.h"

#include <QVBoxLayout>

namespace {
const TMethodFrameRegistration<TBatchMethodNewName, TMethodFrameNewName> Registration;
}

TMethodFrameNewName::TMethodFrameNewName(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameNewName>())
{
  ui->setupUi(this);
  BindControls();
  connect(ui->btnPatterns, &QToolButton::clicked, this, &TMethodFrameNewName::btnPatternsClick);
}

TMethodFrameNewName::~TMethodFrameNewName() = default;

void TMethodFrameNewName::showEvent(QShowEvent* Event)
{
  // The picker holds hundreds of labels: a stack of many methods builds only the pickers of
  // the frames that are opened.
  if (!InsertTag) {
    InsertTag = new TInsertTag(ui->pnlTags);
    ui->pnlTags->layout()->addWidget(InsertTag);
    // A tag clicked in the picker reaches the method through the name field's change signal.
    InsertTag->TargetEdit = ui->edtNewName;
    if (GetMethod()) ShowTagPage(Method().TagPage);
  }
  TMethodFrameOf::showEvent(Event);
}

void TMethodFrameNewName::ShowTagPage(int Page)
{
  if (InsertTag && Page >= 0 && Page < InsertTag->PageCount() && Page != InsertTag->ActivePageIndex())
    InsertTag->SetActivePageIndex(Page);
}

void TMethodFrameNewName::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->edtNewName->setText(QString::fromStdString(Method().Mask));
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
  ShowTagPage(Method().TagPage);
}

void TMethodFrameNewName::SaveControls()
{
  Method().Mask = ui->edtNewName->text().toStdString();
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
  // Turning a page alone stores nothing; the page shown is kept with the next edit.
  if (InsertTag) Method().TagPage = InsertTag->ActivePageIndex();
}

void TMethodFrameNewName::Retranslate()
{
  ui->retranslateUi(this);
  const int applyTo = ui->cbApplyTo->currentIndex();
  ui->cbApplyTo->clear();
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  ui->cbApplyTo->setCurrentIndex(applyTo);
}

void TMethodFrameNewName::ApplyColorMode()
{
  if (InsertTag) InsertTag->ApplyColorMode();
}

void TMethodFrameNewName::btnPatternsClick()
{
  TfrmPattern::ExecuteFor(ui->edtNewName);
}
