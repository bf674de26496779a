// The main window's commands on the grid and its list menu, item menu and header menu.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "GuiHelper.h"
#include "AppMessages.h"
#include "dialogs/CSVSettingsU.h"
#include "dialogs/CustomizeColsU.h"
#include "dialogs/SettingsU.h"
#include "main/ItemsListHelper.h"
#include "engine/items/BatchList.h"
#include "settings/Config.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>

namespace {

QAction* AddEntry(QMenu* Menu, const char* Name, const QString& Text)
{
  QAction* a = Menu->addAction(Text);
  a->setObjectName(Name);
  return a;
}

QMenu* AddSubmenu(QMenu* Menu, const char* Name, const QString& Text)
{
  QMenu* sub = Menu->addMenu(Text);
  sub->setObjectName(Name);
  sub->menuAction()->setObjectName(Name);
  return sub;
}

} // namespace

void TTolvMain::BuildPopupMenus()
{
  TItemsListHelper& h = *FItemsHelper;
  PopupList = new QMenu(this);
  PopupList->setObjectName("PopupList");
  AddEntry(PopupList, "mniAdd", tr("Add..."));
  connect(AddEntry(PopupList, "mniRemove", tr("Remove")), &QAction::triggered, this, [this] {
    FItemsHelper->RemoveSelected();
    UpdateSelectionState();
  });
  connect(AddEntry(PopupList, "mniClearList", tr("Clear List")), &QAction::triggered, &h, &TItemsListHelper::Clear);
  PopupList->addSeparator();
  connect(AddEntry(PopupList, "mniRun", tr("Run")), &QAction::triggered, &h, &TItemsListHelper::OpenFocusedItem);
  connect(AddEntry(PopupList, "mniOpenContainingFolder", tr("Open containing folder")), &QAction::triggered, &h,
          &TItemsListHelper::OpenFocusedItemFolder);
  PopupList->addSeparator();
  QMenu* move = AddSubmenu(PopupList, "mniMoveSelected", tr("Move Selected"));
  connect(AddEntry(move, "mniMoveTop", tr("Top")), &QAction::triggered, &h, &TItemsListHelper::MoveSelectedToTop);
  connect(AddEntry(move, "mniMoveUp", tr("Up")), &QAction::triggered, &h, [&h] { h.MoveSelectedUp(1); });
  connect(AddEntry(move, "mniMoveDown", tr("Down")), &QAction::triggered, &h, [&h] { h.MoveSelectedDown(1); });
  connect(AddEntry(move, "mniMoveBottom", tr("Bottom")), &QAction::triggered, &h, &TItemsListHelper::MoveSelectedToBottom);
  QMenu* select = AddSubmenu(PopupList, "mniSelect", tr("Select"));
  connect(AddEntry(select, "mniSelectAll", tr("Select all")), &QAction::triggered, &h, &TItemsListHelper::SelectAll);
  connect(AddEntry(select, "mniSelectNone", tr("Select none")), &QAction::triggered, &h, &TItemsListHelper::SelectNone);
  QMenu* mark = AddSubmenu(PopupList, "mniMark", tr("Mark"));
  connect(AddEntry(mark, "mniMarkSelected", tr("Mark selected")), &QAction::triggered, &h, [&h] { h.SetChecked(true, true); });
  connect(AddEntry(mark, "mniUnmarkSelected", tr("Unmark selected")), &QAction::triggered, &h, [&h] { h.SetChecked(false, true); });
  connect(AddEntry(mark, "mniMarkAll", tr("Mark all")), &QAction::triggered, &h, [&h] { h.SetChecked(true, false); });
  connect(AddEntry(mark, "mniMarkNone", tr("Mark none")), &QAction::triggered, &h, [&h] { h.SetChecked(false, false); });
  connect(AddEntry(mark, "mniInverseMarks", tr("Inverse marks")), &QAction::triggered, &h, &TItemsListHelper::InvertChecked);
  mark->addSeparator();
  AddEntry(mark, "mniMarkByPattern", tr("Mark by pattern..."));
  AddEntry(mark, "mniUnmarkByPattern", tr("Unmark by pattern..."));
  AddEntry(mark, "mniMarkNotMatchingPattern", tr("Mark not matching pattern..."));
  QMenu* sort = AddSubmenu(PopupList, "mniSortBy", tr("Sort by"));
  mniSortByColumn = AddSubmenu(sort, "mniSortByColumn", tr("Column"));
  AddEntry(sort, "mniSortByPattern", tr("Pattern..."));
  AddEntry(sort, "mniRandomizeSorting", tr("Randomize sorting"));
  AddEntry(PopupList, "mniOverrideNewFilename", tr("Override new filename..."));
  AddEntry(PopupList, "mniRefresh", tr("Refresh"));
  PopupList->addSeparator();
  QMenu* special = AddSubmenu(PopupList, "mniRemoveSpecial", tr("Remove special"));
  connect(AddEntry(special, "mniRemoveErroneous", tr("Remove &erroneous items")), &QAction::triggered, this,
          &TTolvMain::RemoveByResult);
  connect(AddEntry(special, "mniRemoveUnchanged", tr("Remove unchanged items")), &QAction::triggered, this, [this] {
    FItemsHelper->RemoveUnchangedItems();
    UpdateSelectionState();
  });
  connect(AddEntry(special, "mniRemoveUnmarked", tr("Remove unmarked items")), &QAction::triggered, this, [this] {
    FItemsHelper->RemoveUncheckedItems();
    UpdateSelectionState();
  });
  special->addSeparator();
  AddEntry(special, "mniRemoveByPattern", tr("Remove by pattern..."));
  AddEntry(PopupList, "mniLoadList", tr("Load List..."));
  QMenu* save = AddSubmenu(PopupList, "mniSaveList", tr("Save List"));
  AddEntry(save, "mniSaveListText", tr("To text file..."));
  connect(AddEntry(save, "mniSaveListCSV", tr("To CSV file...")), &QAction::triggered, this, &TTolvMain::ExportListToCSV);
  connect(PopupList, &QMenu::aboutToShow, this, &TTolvMain::PopupListOpen);

  PopupColumns = new QMenu(this);
  PopupColumns->setObjectName("PopupColumns");
  connect(PopupColumns, &QMenu::aboutToShow, this, &TTolvMain::PopupColumnsOpen);

  PopupHelp = new QMenu(this);
  PopupHelp->setObjectName("PopupHelp");
  connect(AddEntry(PopupHelp, "mniUserGuide", tr("&User guide...")), &QAction::triggered, this,
          [] { TAppGuiHelper::OpenUserGuide("gettingstarted"); });
  AddEntry(PopupHelp, "mniForum", tr("Visit the online &forum..."));
  AddEntry(PopupHelp, "mniCheckForUpdates", tr("Check for &new version..."));
  AddEntry(PopupHelp, "mniAbout", tr("&About..."));
}

void TTolvMain::ConnectCommands()
{
  TItemsListHelper& h = *FItemsHelper;
  connect(ui->btnClearList, &QAbstractButton::clicked, &h, &TItemsListHelper::Clear);
  connect(ui->btnSettings, &QAbstractButton::clicked, this, &TTolvMain::btnSettingsClick);
  connect(ui->btnMoveTop, &QAbstractButton::clicked, &h, &TItemsListHelper::MoveSelectedToTop);
  connect(ui->btnMoveUp, &QAbstractButton::clicked, &h, [&h] { h.MoveSelectedUp(1); });
  connect(ui->btnMoveDown, &QAbstractButton::clicked, &h, [&h] { h.MoveSelectedDown(1); });
  connect(ui->btnMoveBottom, &QAbstractButton::clicked, &h, &TItemsListHelper::MoveSelectedToBottom);
  ui->btnPairRename->setChecked(Config.RenamePairRename);
  connect(ui->btnPairRename, &QAbstractButton::toggled, this, [this](bool On) {
    Config.RenamePairRename = On;
    RestartPreviewTimer();
  });
  connect(ui->btnRenameFiles, &QAbstractButton::clicked, this, [this] { SetFileMode(true); });
  connect(ui->btnRenameFolders, &QAbstractButton::clicked, this, [this] {
    SetFileMode(false);
    // A refused switch leaves the file mode's button down.
    ui->btnRenameFiles->setChecked(FFileMode);
    ui->btnRenameFolders->setChecked(!FFileMode);
  });
  connect(ui->cbBatchMode, &QComboBox::currentIndexChanged, this, &TTolvMain::cbBatchModeChange);
  connect(ui->btnShowMethods, &QAbstractButton::clicked, this, [this] { ShowLeftPanel(0); });
  connect(ui->btnColumns, &QAbstractButton::clicked, this, &TTolvMain::ShowColumnChooser);
  connect(ui->btnHelp, &QAbstractButton::clicked, this,
          [this] { PopupHelp->popup(ui->btnHelp->mapToGlobal(QPoint(0, ui->btnHelp->height()))); });
  connect(ui->btnHelpGettingStarted, &QAbstractButton::clicked, this,
          [] { TAppGuiHelper::OpenUserGuide("gettingstarted"); });
  connect(ui->chkHideGettingStarted, &QAbstractButton::clicked, this, [this] {
    Config.MainHelpGettingStarted = false;
    Config.Save();
    ui->pnlHelpGettingStarted->hide();
  });
  connect(ui->lstItems->selectionModel(), &QItemSelectionModel::currentChanged, this, &TTolvMain::UpdateSelectionState);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  help->setObjectName("shortcutHelp");
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
  ConnectDataCommands();
}

void TTolvMain::PopupListOpen()
{
  const bool focused = FItemsHelper->GetFocusedItem() != nullptr;
  for (const char* name : {"mniRemove", "mniRun", "mniOpenContainingFolder", "mniSaveListText", "mniSaveListCSV",
                           "mniClearList", "mniMoveSelected", "mniMark", "mniMarkSelected", "mniUnmarkSelected",
                           "mniOverrideNewFilename"})
    if (auto* a = PopupList->findChild<QAction*>(name)) a->setEnabled(focused);
  mniSortByColumn->clear();
  TColumnList* columns = FItemsHelper->Columns();
  if (!columns) return;
  for (size_t i = 0; i < columns->Count(); ++i) {
    QAction* a = mniSortByColumn->addAction(QString::fromStdString((*columns)[i].Caption()));
    connect(a, &QAction::triggered, this, [this, i] {
      TColumnList* cols = FItemsHelper->Columns();
      if (cols && i < cols->Count()) FItemsHelper->SortByColumn((*cols)[i]);
    });
  }
}

void TTolvMain::PopupColumnsOpen()
{
  PopupColumns->clear();
  connect(AddEntry(PopupColumns, "mniFitColumns", tr("Fit Columns")), &QAction::triggered, FItemsHelper.get(),
          &TItemsListHelper::FitColumnsToWidth);
  PopupColumns->addSeparator();
  const TColumnList full = TColumnList::CreateFull(!FFileMode);
  for (size_t i = 0; i < full.Count(); ++i) {
    const TColumn column = full[i];
    QAction* a = PopupColumns->addAction(QString::fromStdString(column.Caption()));
    a->setCheckable(true);
    TColumnList* layout = FItemsHelper->Columns();
    a->setChecked(layout && layout->IndexOfType(column.Type(), column.Field()) >= 0);
    connect(a, &QAction::triggered, this, [this, column](bool) {
      TColumnList* cols = FItemsHelper->Columns();
      if (!cols) return;
      const int index = cols->IndexOfType(column.Type(), column.Field());
      if (index >= 0)
        cols->Delete(static_cast<size_t>(index));
      else
        cols->Add(column);
      FItemsHelper->UpdateColumns();
    });
  }
  PopupColumns->addSeparator();
  connect(AddEntry(PopupColumns, "mniMoreColumns", tr("More...")), &QAction::triggered, this,
          &TTolvMain::ShowColumnChooser);
}

void TTolvMain::ShowColumnChooser()
{
  TColumnList* layout = FItemsHelper->Columns();
  if (!layout) return;
  TCustomizeCols dialog(this);
  dialog.Columns = layout;
  dialog.FileMode = FFileMode;
  if (dialog.exec() == QDialog::Accepted) FItemsHelper->UpdateColumns();
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromUtf8(e.what()));
  }
}

void TTolvMain::RemoveByResult()
{
  FItemsHelper->ChangeList([this] { TAppGuiHelper::RemoveItemsByResult(0, *FItems); });
  UpdateSelectionState();
}

void TTolvMain::ExportListToCSV()
{
  QFileDialog dialog(this, QString(), QString(), tr("CSV File (*.csv);;All (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("csv");
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  TfrmCSVSettings settings(this);
  if (settings.exec() != QDialog::Accepted) return;
  TAppGuiHelper::WriteListToCSV(*FItemsHelper, dialog.selectedFiles().first().toStdString(), settings.GetEncoding(),
                                settings.GetDelimiter(), settings.GetQuoteChar(), settings.GetHeaderRow(),
                                settings.GetQuoteAll());
}

void TTolvMain::btnSettingsClick()
{
  // A fresh window every time, so it shows the settings as they are now.
  TSettings settings(this);
  if (settings.exec() != QDialog::Accepted) return;
  TAppGuiHelper::FillBatchModeCombo(ui->cbBatchMode, FFileMode);
  ApplySettings();
  mniRefreshClick();
}
