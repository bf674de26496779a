// The main window's list commands: the list as text, removing, marking and sorting by a
// pattern, shuffling, the name override, and the help menu's entries.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "dialogs/AboutU.h"
#include "main/ItemsListHelper.h"
#include "main/Updater.h"
#include "tags/InsertTagWndU.h"
#include "engine/items/BatchList.h"
#include "engine/items/ColumnText.h"
#include "util/AtomicFile.h"
#include "util/FileListText.h"
#include "util/FileUtils.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QShortcut>
#include <QUrl>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <numeric>
#include <random>

namespace {

// A few names are enough to find the rest; a box of thousands of lines helps nobody.
QString NamesForReport(const QString& Heading, const std::vector<std::string>& Names)
{
  // The report is the heading, an empty line and at most ten names, one per line. Past ten, a
  // closing ellipsis line stands for the rest, so 25 skipped paths show ten names and then "…".
  constexpr size_t MaxNamesShown = 10;
  QString text = Heading + "\n";
  for (size_t i = 0; i < Names.size() && i < MaxNamesShown; ++i) text += "\n" + QString::fromUtf8(Names[i]);
  if (Names.size() > MaxNamesShown) text += "\n\u2026";
  return text;
}

} // namespace

// The list popup's actions are found by object name. The three mark entries share
// MarkByPatternClick with (Unmark, Invert) set to (false,false) for mark, (true,false) for unmark
// and (false,true) for marking the items that do not match.
void TTolvMain::ConnectListCommands()
{
  connect(ui->btnSaveList, &QAbstractButton::clicked, this, &TTolvMain::btnSaveListClick);
  connect(ui->btnLoadList, &QAbstractButton::clicked, this, &TTolvMain::btnLoadListClick);
  auto action = [this](const char* Name) { return PopupList->findChild<QAction*>(Name); };
  connect(action("mniSaveListText"), &QAction::triggered, this, &TTolvMain::btnSaveListClick);
  connect(action("mniLoadList"), &QAction::triggered, this, &TTolvMain::btnLoadListClick);
  connect(action("mniRemoveByPattern"), &QAction::triggered, this, &TTolvMain::mniRemoveByPatternClick);
  connect(action("mniMarkByPattern"), &QAction::triggered, this, [this] { MarkByPatternClick(false, false); });
  connect(action("mniUnmarkByPattern"), &QAction::triggered, this, [this] { MarkByPatternClick(true, false); });
  connect(action("mniMarkNotMatchingPattern"), &QAction::triggered, this, [this] { MarkByPatternClick(false, true); });
  connect(action("mniSortByPattern"), &QAction::triggered, this, &TTolvMain::mniSortByPatternClick);
  connect(action("mniRandomizeSorting"), &QAction::triggered, this, &TTolvMain::RandomizeSorting);
  connect(action("mniOverrideNewFilename"), &QAction::triggered, this, &TTolvMain::mniOverrideNewFilenameClick);
  // With Qt::WidgetShortcut, F2 fires only while the item list has focus, so other widgets keep
  // the key.
  auto* f2 = new QShortcut(QKeySequence(Qt::Key_F2), ui->lstItems, nullptr, nullptr, Qt::WidgetShortcut);
  f2->setObjectName("shortcutOverrideNewFilename");
  connect(f2, &QShortcut::activated, this, &TTolvMain::mniOverrideNewFilenameClick);

  auto help = [this](const char* Name) { return PopupHelp->findChild<QAction*>(Name); };
  connect(help("mniForum"), &QAction::triggered, this, [] { OpenMakerPage("forum_show"); });
  connect(help("mniCheckForUpdates"), &QAction::triggered, this, &TTolvMain::CheckForUpdatesManually);
  connect(help("mniAbout"), &QAction::triggered, this, &TTolvMain::ShowAbout);
}

// Pattern works both ways: the caller's text fills the dialog, and it is overwritten only on
// accept. On cancel the result is false and both out-values stay untouched. IsRegex is true only
// when the regex option was offered and its box is checked.
bool TTolvMain::AskPattern(const QString& Caption, bool RegexOption, QString& Pattern, bool& IsRegex)
{
  TInsertTagWnd wnd(this);
  wnd.setWindowTitle(Caption);
  wnd.ShowRegexOption = RegexOption;
  wnd.edtPattern()->setText(Pattern);
  if (wnd.exec() != QDialog::Accepted) return false;
  Pattern = wnd.edtPattern()->text();
  IsRegex = RegexOption && wnd.chkUseRegularExpressions()->isChecked();
  return true;
}

void TTolvMain::btnSaveListClick()
{
  QFileDialog dialog(this, tr("Save List"), QString(), tr("Text List (*.txt);;All (*)"));
  dialog.setObjectName("SaveDialog1");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  // A name typed without an extension gets ".txt".
  dialog.setDefaultSuffix("txt");
  // The overwrite question is the program's own, asked once below.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString fileName = dialog.selectedFiles().first();
  // The dialog's own overwrite question is turned off above, so an existing file is confirmed
  // here. "No" leaves the file unwritten.
  if (QFileInfo::exists(fileName) &&
      !AskYesNo(this, LangFormat("lang.msg_confirm_overwritefile", {QFileInfo(fileName).fileName()})))
    return;
  SaveListToFile(fileName);
}

// Paths are collected in list order. FileListToText fills skipped with the paths it leaves out. A
// write failure shows the error and returns, so no skipped report follows a failed save.
void TTolvMain::SaveListToFile(const QString& FileName)
{
  std::vector<std::string> paths, skipped;
  for (const TRenInfo* item : FItems->Items()) paths.push_back(item->Filename);
  try {
    WriteFileAtomic(FileName.toStdString(), FileListToText(paths, skipped));
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what()));
    return;
  }
  if (!skipped.empty())
    ShowInfoBox(this, NamesForReport(tr("These paths hold a line break and were not saved:"), skipped));
}

void TTolvMain::btnLoadListClick()
{
  QFileDialog dialog(this, LangQ("lang.txtloadlist"), QString(), LangQ("lang.txttextlist") + " (*.txt);;" + tr("All (*)"));
  dialog.setObjectName("OpenDialog1");
  // Only an existing file can be chosen.
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  LoadListFromFile(dialog.selectedFiles().first());
}

void TTolvMain::LoadListFromFile(const QString& FileName)
{
  std::string text;
  // errno is read right after the failed read, before other calls can change it.
  if (!ReadFileBytes(FileName.toStdString(), text)) {
    ShowAppError(tr("Cannot read %1: %2").arg(FileName, QString::fromLocal8Bit(std::strerror(errno))));
    return;
  }
  std::vector<std::string> rejected;
  const std::vector<std::string> paths = FileListFromText(text, rejected);
  // A file can load in part: the accepted paths are added, and the rejected lines are reported
  // afterwards in the same short form as the save report.
  if (!paths.empty()) AddFilesToList(paths);
  if (!rejected.empty())
    ShowInfoBox(this, NamesForReport(tr("These lines are no full paths and were not loaded:"), rejected));
}

void TTolvMain::mniRemoveByPatternClick()
{
  // An empty list has nothing to remove, so no dialog is shown.
  if (FItems->Count() == 0) return;
  QString pattern;
  bool regex = false;
  if (!AskPattern(tr("Remove by pattern..."), true, pattern, regex)) return;
  RemoveByPattern(pattern.toStdString(), regex);
}

void TTolvMain::RemoveByPattern(const std::string& Pattern, bool IsRegex)
{
  // An exception from building the matcher or from removing items is shown as an error.
  try {
    TNameMatcher matcher(Pattern, IsRegex);
    FItemsHelper->RemoveWhere([&](int, const TRenInfo& Item) { return matcher.Matches(Item); });
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what()));
  }
  // This runs on success and on error alike, so the move buttons follow whichever item is focused
  // after removal.
  UpdateSelectionState();
}

void TTolvMain::MarkByPatternClick(bool Unmark, bool Invert)
{
  // Unmark wins over Invert in choosing the caption. The dialog title is the chosen menu entry's
  // own text, so it matches the current language.
  const char* caption = Unmark ? "mniUnmarkByPattern" : Invert ? "mniMarkNotMatchingPattern" : "mniMarkByPattern";
  QString pattern;
  bool regex = false;
  if (!AskPattern(PopupList->findChild<QAction*>(caption)->text(), true, pattern, regex)) return;
  try {
    FItems->CheckByMask(Unmark, Invert, pattern.toStdString(), regex);
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what()));
    // On error the method returns before any refresh, so neither the preview columns nor the
    // status bar are touched.
    return;
  }
  // The preview columns are invalidated first. lstItemsCheckboxChanged then repaints, restarts the
  // preview when unchecked items are skipped in numbering, and updates the status bar.
  FItemsHelper->InvalidatePreviewColumns();
  lstItemsCheckboxChanged();
}

void TTolvMain::mniSortByPatternClick()
{
  QString pattern;
  bool regex = false;
  // Sorting offers no regex option, and an empty pattern does nothing.
  if (!AskPattern(tr("Sort by pattern"), false, pattern, regex) || pattern.isEmpty()) return;
  SortByPattern(pattern.toStdString());
}

void TTolvMain::SortByPattern(const std::string& Pattern)
{
  // The helper's remembered column sort is dropped before the list is reordered by tag.
  FItemsHelper->ForgetSort();
  FItemsHelper->ChangeList([&] { SortByTag(*FItems, Pattern); });
  // The guard keeps an empty list from asking for rows 0 to -1.
  if (FItems->Count() > 0) RefreshRows(true, false, 0, FItems->Count() - 1);
}

void TTolvMain::RandomizeSorting()
{
  FItemsHelper->ForgetSort();
  // order holds 0..n-1 (n=4 gives {0,1,2,3}). The shuffle turns it into a permutation such as
  // {2,0,3,1}, which Reorder receives inside ChangeList.
  std::vector<int32_t> order(static_cast<size_t>(FItems->Count()));
  std::iota(order.begin(), order.end(), 0);
  // A fair shuffle: every order equally likely, each item kept once.
  std::mt19937 random(std::random_device{}());
  std::shuffle(order.begin(), order.end(), random);
  FItemsHelper->ChangeList([&] { FItems->Reorder(order); });
  if (FItems->Count() > 0) RefreshRows(true, false, 0, FItems->Count() - 1);
}

void TTolvMain::mniOverrideNewFilenameClick()
{
  // Without a focused item there is nothing to prefill, so nothing happens.
  const TRenInfo* focused = FItemsHelper->GetFocusedItem();
  if (!focused) return;
  QString pattern = QString::fromStdString(focused->NewName);
  bool regex = false;
  if (!AskPattern(tr("Override new filename..."), false, pattern, regex)) return;
  // The prompt starts from the focused item's current new name, but the accepted text is applied
  // to every selected item. The preview timer is then restarted.
  FItemsHelper->SetNameOverrideOfSelected(pattern.toStdString());
  RestartPreviewTimer();
}

bool TTolvMain::OpenMakerPage(const std::string& Path)
{
  const std::string address = TUpdater::SiteAddress(Path);
  // An empty site address returns false without opening anything. Otherwise the result is true
  // once the URL has been handed to the desktop, whatever openUrl reports.
  if (address.empty()) return false;
  QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  return true;
}

void TTolvMain::ShowAbout()
{
  // The About window is created on first use as a child of the main window and reused afterwards.
  // AboutWindow returns null until then.
  if (!FAbout) FAbout = new TAbout(this);
  FAbout->exec();
}
TAbout* TTolvMain::AboutWindow() const { return FAbout; }
