/*
 * Shows the question asked when items have errors before a real batch: the runner adds one row per
 * failed item, sets the counts and reads Skip after exec. The dialog has no Qt parent but is given
 * an owner, so it stays usable while the main window is disabled, and it is centred over that
 * owner on first show. Both buttons accept the dialog and differ only in FSkip.
 */
#include "batch/ProgressErrorU.h"
#include "ui_ProgressErrorU.h"

#include "GuiHelper.h"
#include "WindowOwner.h"

TProgressError::TProgressError(QWidget* Owner) : QDialog(nullptr), ui(std::make_unique<Ui::TProgressError>())
{
  ui->setupUi(this);
  SetWindowOwner(this, Owner);
  connect(ui->btnStop, &QAbstractButton::clicked, this, &TProgressError::btnStopClick);
  connect(ui->btnSkip, &QAbstractButton::clicked, this, &TProgressError::btnSkipClick);
  // Long paths keep their beginning and their file name; the whole path is the row's hint.
  ui->ListView1->setTextElideMode(Qt::ElideMiddle);
}

TProgressError::~TProgressError() = default;

void TProgressError::AddRow(const QString& Filename, const QString& Error)
{
  auto* row = new QTreeWidgetItem(ui->ListView1, {Filename, Error});
  row->setToolTip(0, Filename);
}

void TProgressError::SetCounts(int Total, int Errors)
{
  // The numbers are added to the designed label text, so the labels must still hold only their
  // captions when this runs.
  ui->lblStatusTotal->setText(ui->lblStatusTotal->text() + QString::number(Total));
  ui->lblStatusErrors->setText(ui->lblStatusErrors->text() + QString::number(Errors));
}

void TProgressError::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TProgressError::FormShow()
{
  CenterOverOwner(this);
  TAppGuiHelper::AdjustButtons(this);
}

void TProgressError::btnStopClick()
{
  // Stop and Skip both accept; the runner reads only Skip, so accepted or rejected makes no
  // difference here.
  FSkip = false;
  accept();
}

void TProgressError::btnSkipClick()
{
  FSkip = true;
  accept();
}
