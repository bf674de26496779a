/*
 * Shows a progress bar and a Cancel button for a long adding loop. The window has no Qt parent;
 * SetWindowOwner links it to FOwner, and showing it disables that owner until the close event
 * enables it again. Cancel and Escape only set the caller's flag through FCancel, which the caller
 * must keep alive for the window's whole life. WA_DeleteOnClose makes the window delete itself
 * once it closes.
 */
#include "dialogs/ProgressAddU.h"
#include "ui_ProgressAddU.h"

#include "WindowOwner.h"

#include <QCloseEvent>

TProgressAdd::TProgressAdd(QWidget* Owner, bool& CancelFlag)
  : QDialog(nullptr), ui(std::make_unique<Ui::TProgressAdd>()), FOwner(Owner), FCancel(CancelFlag)
{
  ui->setupUi(this);
  FormCreate();
}

TProgressAdd::~TProgressAdd() = default;

void TProgressAdd::FormCreate()
{
  setAttribute(Qt::WA_DeleteOnClose);
  SetWindowOwner(this, FOwner);
  // Clears the caller's flag at creation, so a cancel left over from an earlier run does not stop
  // the new one.
  FCancel = false;
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &TProgressAdd::btnCancelClick);
}

void TProgressAdd::Start(int Maximum, const QString& Text)
{
  ui->ProgressBar1->setMaximum(Maximum);
  ui->ProgressBar1->setValue(0);
  ui->lblAddingFiles->setText(Text);
}

void TProgressAdd::SetPosition(int Position) { ui->ProgressBar1->setValue(Position); }

int TProgressAdd::Position() const { return ui->ProgressBar1->value(); }

int TProgressAdd::Maximum() const { return ui->ProgressBar1->maximum(); }

void TProgressAdd::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  FormShow();
}

void TProgressAdd::FormShow()
{
  CenterOverOwner(this);
  // The owner is enabled again only in FormClose, so the window has to end through its close
  // event.
  if (FOwner) FOwner->setEnabled(false);
  ui->ProgressBar1->setValue(0);
}

void TProgressAdd::closeEvent(QCloseEvent* Event)
{
  // Not QDialog's: that would reject, and rejecting only cancels here.
  FormClose();
  // Accepting lets the window close, and WA_DeleteOnClose then deletes it.
  Event->accept();
}

void TProgressAdd::reject() { btnCancelClick(); }

void TProgressAdd::FormClose()
{
  if (FOwner) FOwner->setEnabled(true);
}

void TProgressAdd::btnCancelClick() { FCancel = true; }
