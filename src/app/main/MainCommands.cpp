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

// Each entry gets an object name so it can be found again with findChild, as PopupListOpen does
// for the list menu's entries; PopupColumnsOpen uses this for the two fixed entries it adds each
// time it rebuilds its menu.
QAction* AddEntry(QMenu* Menu, const char* Name, const QString& Text)
{
  QAction* a = Menu->addAction(Text);
  a->setObjectName(Name);
  return a;
}

} // namespace

// Builds the list menu, the column header menu and the help menu once; captions are passed to
// FTexts as functions rather than fixed strings, and the object names set here are what
// PopupListOpen later looks up.
void TTolvMain::BuildPopupMenus()
{
  // The lambdas capture h by reference, which refers to the helper object itself rather than this
  // local, so they stay valid after this method returns; using &h as the context object ends those
  // connections when the helper is destroyed.
  TItemsListHelper& h = *FItemsHelper;
  PopupList = new QMenu(this);
  PopupList->setObjectName("PopupList");
  FTexts.AddAction(PopupList, "mniAdd", [] { return tr("Add..."); });
  QAction* remove = FTexts.AddAction(PopupList, "mniRemove", [] { return tr("Remove"); });
  // Removing items changes what is selected and focused, so the selection state is refreshed right
  // after the removal.
  connect(remove, &QAction::triggered, this, [this] {
    FItemsHelper->RemoveSelected();
    UpdateSelectionState();
  });
  QAction* clear = FTexts.AddAction(PopupList, "mniClearList", [] { return tr("Clear List"); });
  connect(clear, &QAction::triggered, &h, &TItemsListHelper::Clear);
  PopupList->addSeparator();
  QAction* run = FTexts.AddAction(PopupList, "mniRun", [] { return tr("Run"); });
  connect(run, &QAction::triggered, &h, &TItemsListHelper::OpenFocusedItem);
  QAction* folder = FTexts.AddAction(PopupList, "mniOpenContainingFolder", [] { return tr("Open containing folder"); });
  connect(folder, &QAction::triggered, &h, &TItemsListHelper::OpenFocusedItemFolder);
  PopupList->addSeparator();
  QMenu* move = FTexts.AddSubmenu(PopupList, "mniMoveSelected", [] { return tr("Move Selected"); });
  connect(FTexts.AddAction(move, "mniMoveTop", [] { return tr("Top"); }), &QAction::triggered, &h,
          &TItemsListHelper::MoveSelectedToTop);
  connect(FTexts.AddAction(move, "mniMoveUp", [] { return tr("Up"); }), &QAction::triggered, &h,
          [&h] { h.MoveSelectedUp(1); });
  connect(FTexts.AddAction(move, "mniMoveDown", [] { return tr("Down"); }), &QAction::triggered, &h,
          [&h] { h.MoveSelectedDown(1); });
  connect(FTexts.AddAction(move, "mniMoveBottom", [] { return tr("Bottom"); }), &QAction::triggered, &h,
          &TItemsListHelper::MoveSelectedToBottom);
  QMenu* select = FTexts.AddSubmenu(PopupList, "mniSelect", [] { return tr("Select"); });
  connect(FTexts.AddAction(select, "mniSelectAll", [] { return tr("Select all"); }), &QAction::triggered, &h,
          &TItemsListHelper::SelectAll);
  connect(FTexts.AddAction(select, "mniSelectNone", [] { return tr("Select none"); }), &QAction::triggered, &h,
          &TItemsListHelper::SelectNone);
  QMenu* mark = FTexts.AddSubmenu(PopupList, "mniMark", [] { return tr("Mark"); });
  // The second argument is true for the two Selected entries and false for the Mark all and Mark
  // none entries; the first gives the mark to set.
  connect(FTexts.AddAction(mark, "mniMarkSelected", [] { return tr("Mark selected"); }), &QAction::triggered, &h,
          [&h] { h.SetChecked(true, true); });
  connect(FTexts.AddAction(mark, "mniUnmarkSelected", [] { return tr("Unmark selected"); }), &QAction::triggered, &h,
          [&h] { h.SetChecked(false, true); });
  connect(FTexts.AddAction(mark, "mniMarkAll", [] { return tr("Mark all"); }), &QAction::triggered, &h,
          [&h] { h.SetChecked(true, false); });
  connect(FTexts.AddAction(mark, "mniMarkNone", [] { return tr("Mark none"); }), &QAction::triggered, &h,
          [&h] { h.SetChecked(false, false); });
  connect(FTexts.AddAction(mark, "mniInverseMarks", [] { return tr("Inverse marks"); }), &QAction::triggered, &h,
          &TItemsListHelper::InvertChecked);
  mark->addSeparator();
  FTexts.AddAction(mark, "mniMarkByPattern", [] { return tr("Mark by pattern..."); });
  FTexts.AddAction(mark, "mniUnmarkByPattern", [] { return tr("Unmark by pattern..."); });
  FTexts.AddAction(mark, "mniMarkNotMatchingPattern", [] { return tr("Mark not matching pattern..."); });
  QMenu* sort = FTexts.AddSubmenu(PopupList, "mniSortBy", [] { return tr("Sort by"); });
  // Kept as a member because PopupListOpen clears and refills this submenu with the current
  // columns each time the menu opens.
  mniSortByColumn = FTexts.AddSubmenu(sort, "mniSortByColumn", [] { return tr("Column"); });
  FTexts.AddAction(sort, "mniSortByPattern", [] { return tr("Pattern..."); });
  FTexts.AddAction(sort, "mniRandomizeSorting", [] { return tr("Randomize sorting"); });
  FTexts.AddAction(PopupList, "mniOverrideNewFilename", [] { return tr("Override new filename..."); });
  FTexts.AddAction(PopupList, "mniRefresh", [] { return tr("Refresh"); });
  PopupList->addSeparator();
  QMenu* special = FTexts.AddSubmenu(PopupList, "mniRemoveSpecial", [] { return tr("Remove special"); });
  connect(FTexts.AddAction(special, "mniRemoveErroneous", [] { return tr("Remove &erroneous items"); }),
          &QAction::triggered, this, &TTolvMain::RemoveByResult);
  connect(FTexts.AddAction(special, "mniRemoveUnchanged", [] { return tr("Remove unchanged items"); }),
          &QAction::triggered, this, [this] {
            FItemsHelper->RemoveUnchangedItems();
            UpdateSelectionState();
          });
  connect(FTexts.AddAction(special, "mniRemoveUnmarked", [] { return tr("Remove unmarked items"); }),
          &QAction::triggered, this, [this] {
            FItemsHelper->RemoveUncheckedItems();
            UpdateSelectionState();
          });
  special->addSeparator();
  FTexts.AddAction(special, "mniRemoveByPattern", [] { return tr("Remove by pattern..."); });
  FTexts.AddAction(PopupList, "mniLoadList", [] { return tr("Load List..."); });
  QMenu* save = FTexts.AddSubmenu(PopupList, "mniSaveList", [] { return tr("Save List"); });
  FTexts.AddAction(save, "mniSaveListText", [] { return tr("To text file..."); });
  connect(FTexts.AddAction(save, "mniSaveListCSV", [] { return tr("To CSV file..."); }), &QAction::triggered, this,
          &TTolvMain::ExportListToCSV);
  // Before every showing, PopupListOpen sets which entries are enabled and rebuilds the Column
  // submenu.
  connect(PopupList, &QMenu::aboutToShow, this, &TTolvMain::PopupListOpen);

  PopupColumns = new QMenu(this);
  PopupColumns->setObjectName("PopupColumns");
  // Left empty here; PopupColumnsOpen fills it on each showing, so the check marks match the
  // grid's current columns and mode.
  connect(PopupColumns, &QMenu::aboutToShow, this, &TTolvMain::PopupColumnsOpen);

  PopupHelp = new QMenu(this);
  PopupHelp->setObjectName("PopupHelp");
  connect(FTexts.AddAction(PopupHelp, "mniUserGuide", [] { return tr("&User guide..."); }), &QAction::triggered, this,
          [] { TAppGuiHelper::OpenUserGuide("gettingstarted"); });
  FTexts.AddAction(PopupHelp, "mniForum", [] { return tr("Visit the online &forum..."); });
  FTexts.AddAction(PopupHelp, "mniCheckForUpdates", [] { return tr("Check for &new version..."); });
  FTexts.AddAction(PopupHelp, "mniAbout", [] { return tr("&About..."); });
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
  // The button takes its state from the config before toggled is connected, so setting it here
  // neither writes the config back nor restarts the preview timer.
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
  // The popup opens at the help button's lower left corner: point (0, height) in button
  // coordinates, mapped to the screen.
  connect(ui->btnHelp, &QAbstractButton::clicked, this,
          [this] { PopupHelp->popup(ui->btnHelp->mapToGlobal(QPoint(0, ui->btnHelp->height()))); });
  connect(ui->btnHelpGettingStarted, &QAbstractButton::clicked, this,
          [] { TAppGuiHelper::OpenUserGuide("gettingstarted"); });
  // Hiding the panel is stored in the config and saved at once, so the panel stays hidden on later
  // starts as well as now.
  connect(ui->chkHideGettingStarted, &QAbstractButton::clicked, this, [this] {
    Config.MainHelpGettingStarted = false;
    Config.Save();
    ui->pnlHelpGettingStarted->hide();
  });
  connect(ui->lstItems->selectionModel(), &QItemSelectionModel::currentChanged, this, &TTolvMain::UpdateSelectionState);
  // F1 works anywhere in the window and opens help for whichever widget has focus when it is
  // pressed.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  help->setObjectName("shortcutHelp");
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
  ConnectDataCommands();
}

void TTolvMain::PopupListOpen()
{
  // Entries depend on whether there is a focused item, not on the selection, so an empty list
  // disables even Clear List and both Save entries.
  const bool focused = FItemsHelper->GetFocusedItem() != nullptr;
  for (const char* name : {"mniRemove", "mniRun", "mniOpenContainingFolder", "mniSaveListText", "mniSaveListCSV",
                           "mniClearList", "mniMoveSelected", "mniMark", "mniMarkSelected", "mniUnmarkSelected",
                           "mniOverrideNewFilename"})
    if (auto* a = PopupList->findChild<QAction*>(name)) a->setEnabled(focused);
  // QMenu::clear deletes the actions the menu owns, and their connections go with them, so column
  // entries never pile up across showings.
  mniSortByColumn->clear();
  TColumnList* columns = FItemsHelper->Columns();
  if (!columns) return;
  for (size_t i = 0; i < columns->Count(); ++i) {
    QAction* a = mniSortByColumn->addAction(QString::fromStdString((*columns)[i].Caption()));
    // The lambda captures the index and reads the column list again when triggered; if the list
    // shrank in the meantime, say from 3 columns to 2 with i = 2, the bounds check ignores the
    // click.
    connect(a, &QAction::triggered, this, [this, i] {
      TColumnList* cols = FItemsHelper->Columns();
      if (cols && i < cols->Count()) FItemsHelper->SortByColumn((*cols)[i]);
    });
  }
}

void TTolvMain::PopupColumnsOpen()
{
  // Rebuilt on every showing, so the entries follow the current file or folder mode and the check
  // marks follow the current layout.
  PopupColumns->clear();
  connect(AddEntry(PopupColumns, "mniFitColumns", tr("Fit Columns")), &QAction::triggered, FItemsHelper.get(),
          &TItemsListHelper::FitColumnsToWidth);
  PopupColumns->addSeparator();
  // The argument is true in folder mode, so the offered columns are the full set for the mode now
  // in use.
  const TColumnList full = TColumnList::CreateFull(!FFileMode);
  for (size_t i = 0; i < full.Count(); ++i) {
    // Each column is copied into its lambda by value, so the action still works after full is
    // destroyed when this method returns.
    const TColumn column = full[i];
    QAction* a = PopupColumns->addAction(QString::fromStdString(column.Caption()));
    a->setCheckable(true);
    TColumnList* layout = FItemsHelper->Columns();
    // A column counts as shown when the layout has one with the same type and field; with no
    // layout every entry stays unchecked.
    a->setChecked(layout && layout->IndexOfType(column.Type(), column.Field()) >= 0);
    connect(a, &QAction::triggered, this, [this, column](bool) {
      TColumnList* cols = FItemsHelper->Columns();
      if (!cols) return;
      const int index = cols->IndexOfType(column.Type(), column.Field());
      // Clicking toggles the column: an existing match is deleted by its index, otherwise the
      // column is added, and UpdateColumns then brings the grid in line with the list.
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
  // Without a column layout the dialog is not opened and nothing is saved.
  TColumnList* layout = FItemsHelper->Columns();
  if (!layout) return;
  TCustomizeCols dialog(this);
  dialog.Columns = layout;
  dialog.FileMode = FFileMode;
  // The dialog works on the live layout, but the grid is updated only when the dialog is accepted;
  // the config is saved either way.
  if (dialog.exec() == QDialog::Accepted) FItemsHelper->UpdateColumns();
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromUtf8(e.what()));
  }
}

void TTolvMain::RemoveByResult()
{
  // The removal runs inside ChangeList, and the selection state is refreshed afterwards because
  // items may have gone.
  FItemsHelper->ChangeList([this] { TAppGuiHelper::RemoveItemsByResult(0, *FItems); });
  UpdateSelectionState();
}

void TTolvMain::ExportListToCSV()
{
  QFileDialog dialog(this, QString(), QString(), tr("CSV File (*.csv);;All (*)"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("csv");
  // Cancelling the file dialog, or accepting it with no file, stops here before the CSV settings
  // are asked for; a name given without a suffix gets .csv.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  TfrmCSVSettings settings(this);
  // Cancelling the settings dialog also aborts, so no file is written.
  if (settings.exec() != QDialog::Accepted) return;
  // Only the first selected file is used, and the helper's rows are written with the chosen
  // encoding, delimiter, quote character, header row and quoting options.
  TAppGuiHelper::WriteListToCSV(*FItemsHelper, dialog.selectedFiles().first().toStdString(), settings.GetEncoding(),
                                settings.GetDelimiter(), settings.GetQuoteChar(), settings.GetHeaderRow(),
                                settings.GetQuoteAll());
}

void TTolvMain::btnSettingsClick()
{
  // A fresh window every time, so it shows the settings as they are now.
  TSettings settings(this);
  if (settings.exec() != QDialog::Accepted) return;
  // After the dialog is accepted, the batch mode combo is filled again for the current mode before
  // the settings are applied and the list is refreshed.
  TAppGuiHelper::FillBatchModeCombo(ui->cbBatchMode, FFileMode);
  ApplySettings();
  mniRefreshClick();
}
