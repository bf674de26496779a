/*
 * Shows the summary dialog that comes before a real batch: the caller adds label and value rows,
 * and Start accepts only when the callback reports a non-empty list. The window's bounds are
 * restored when it is built and saved in done, which both accept and reject go through.
 */
#include "batch/PreRenamingU.h"
#include "ui_PreRenamingU.h"

#include "AppMessages.h"
#include "GuiHelper.h"

TPreRenaming::TPreRenaming(QWidget* Owner, std::function<bool()> ListIsEmpty)
  : QDialog(Owner), ui(std::make_unique<Ui::TPreRenaming>()), FListIsEmpty(std::move(ListIsEmpty))
{
  ui->setupUi(this);
  TAppGuiHelper::RestoreFormBounds(this);
  connect(ui->btnStart, &QAbstractButton::clicked, this, &TPreRenaming::btnStartClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

TPreRenaming::~TPreRenaming() = default;

void TPreRenaming::AddRow(const QString& Label, const QString& Value)
{
  new QTreeWidgetItem(ui->ListView1, {Label, Value});
  // Column 0 is fitted again after each row, so the longest label added so far always fits.
  ui->ListView1->resizeColumnToContents(0);
}

void TPreRenaming::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  // The buttons are arranged on the first show only.
  TAppGuiHelper::ArrangeDialogButtons(ui->btnStart, ui->btnCancel);
}

void TPreRenaming::done(int Result)
{
  TAppGuiHelper::SaveFormBounds(this);
  QDialog::done(Result);
}

void TPreRenaming::btnStartClick()
{
  // If no callback was given, the list counts as not empty. On an empty list the error box shows
  // and the dialog stays open.
  if (FListIsEmpty && FListIsEmpty()) {
    ShowErrorBox(this, LangQ("lang.msg_error_renamingnofilesinlist"), LangQ("lang.msgtitle_error"));
    return;
  }
  accept();
}
