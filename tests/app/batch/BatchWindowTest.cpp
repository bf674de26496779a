/*
 * Drives the main window through previews, status bar counts and whole batch runs on real files in
 * a temporary folder. SetUp writes a.txt, b.txt and c.txt, Start builds and shows a window holding
 * an optional method, AddFiles hands paths to AddPaths, and the helpers read back preview names,
 * listed names, labels and the number of undo files. Modal dialogs open inside StartBatch's event
 * loops, so every test registers its WhenShown answer before the call that opens them. TearDown
 * replaces the global TagParser, so tag state from one test cannot reach the next.
 */
#include "AppError.h"
#include "GuiHelper.h"
#include "tags/InsertTagU.h"
#include "tags/InsertTagWndU.h"
#include "main/MainU.h"
#include "methods/MethodPanelU.h"
#include "app/ModalDriver.h"
#include "tags/PatternsU.h"
#include "batch/PreRenamingU.h"
#include "batch/ProgressU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "engine/items/BatchList.h"
#include "engine/methods/BatchMethodPersist.h"
#include "engine/batch/BatchRunner.h"
#include "engine/methods/MethodNewName.h"
#include "engine/methods/MethodOutputFolder.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/batch/UndoJournal.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "util/AtomicFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <fcntl.h>
#include <memory>
#include <regex>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

// Create returns the base type; the static_cast relies on it building a TBatchMethodNewName.
// ApplyTo defaults to the name alone, so the extension is left as it is.
std::unique_ptr<TBatchMethod> NewName(const std::string& Mask, TApplyTo ApplyTo = atName)
{
  auto method = TBatchMethodNewName::Create();
  auto& newName = static_cast<TBatchMethodNewName&>(*method);
  newName.Mask = Mask;
  newName.ApplyTo = ApplyTo;
  return method;
}

class BatchWindowTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    dir = testenv::MakeTempDir("batch");
    // Each file holds its own name as its content, which lets a moved or copied target be traced
    // back to its source.
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir + "/" + name, name);
  }

  void TearDown() override
  {
    TagParser = TTagParser();
    TempSettingsTest::TearDown();
  }

  std::unique_ptr<TTolvMain> Start(std::unique_ptr<TBatchMethod> Method)
  {
    auto w = std::make_unique<TTolvMain>();
    // Start(nullptr) gives a window with no methods at all.
    if (Method) w->MethodPanel().InsertMethodUI(std::move(Method), false);
    w->show();
    // Events are drained after show, so layouts and visibility have settled before tests call
    // isVisible.
    QCoreApplication::processEvents();
    return w;
  }
  void AddFiles(TTolvMain& w, std::initializer_list<const char*> Names)
  {
    QStringList files;
    for (const char* name : Names) files << QString::fromStdString(dir + "/" + name);
    w.AddPaths(files, {});
  }
  static std::vector<std::string> NewNames(TTolvMain& w)
  {
    std::vector<std::string> names;
    for (int i = 0; i < w.Items().Count(); ++i) names.push_back(w.Items().GetItem(i).NewName);
    return names;
  }
  static std::vector<std::string> ListedNames(TTolvMain& w)
  {
    std::vector<std::string> names;
    // ListedNames gives each item's current name, for example "a" plus ".txt"; NewNames gives the
    // preview result, which is empty until a preview has run.
    for (int i = 0; i < w.Items().Count(); ++i) names.push_back(w.Items().GetItem(i).Name + w.Items().GetItem(i).Extension);
    return names;
  }
  static QString Label(TTolvMain& w, const char* Name) { return w.findChild<QLabel*>(Name)->text(); }
  static void SetMode(TTolvMain& w, TBatchMode Mode)
  {
    auto* combo = w.findChild<QComboBox*>("cbBatchMode");
    // The mode is looked up by its item data, the int value of the mode, so the order of the
    // combo's entries does not matter.
    combo->setCurrentIndex(combo->findData(static_cast<int>(Mode)));
  }
  bool Exists(const std::string& Name) const { return PathExists(dir + "/" + Name); }
  static int UndoFiles()
  {
    // The count of .json files in the undo folder; tests compare it with the number of batches
    // that should have left one.
    return static_cast<int>(QDir(QString::fromStdString(GetAppPath(apkUndoFolder))).entryList({"*.json"}, QDir::Files).size());
  }

  std::string dir;
};

TEST_F(BatchWindowTest, ListAndModeChangesPreviewAtOnce)
{
  auto w = Start(NewName("<Name>_x"));
  AddFiles(*w, {"a.txt", "b.txt"});
  // No preview call is made here: with Auto test on by default, adding files previews by itself.
  EXPECT_EQ(NewNames(*w), std::vector<std::string>({"a_x.txt", "b_x.txt"}));
  // Column 2 of the grid shows the new name.
  EXPECT_EQ(w->findChild<QTableView*>("lstItems")->model()->index(0, 2).data().toString(), "a_x.txt");
  EXPECT_EQ(Label(*w, "lblStatusStatus"), "Status: OK");

  // Move mode runs a preview with the output folder.
  w->findChild<QLineEdit*>("edtOutputFolder")->setText(QString::fromStdString(dir + "/out"));
  SetMode(*w, bmMove);
  EXPECT_EQ(w->Items().GetItem(0).NewPath, dir + "/out");
  EXPECT_TRUE(w->findChild<QLineEdit*>("edtOutputFolder")->isVisible());
  SetMode(*w, bmRename);
  // In rename mode the new path is the source folder with a trailing slash, so the output folder
  // is ignored.
  EXPECT_EQ(w->Items().GetItem(0).NewPath, dir + "/");
  EXPECT_FALSE(w->findChild<QLineEdit*>("edtOutputFolder")->isVisible());
}

TEST_F(BatchWindowTest, WithAutoTestUpOnlyRefreshPreviews)
{
  auto w = Start(NewName("<Name>_x"));
  auto* autoTest = w->findChild<QAbstractButton*>("AutoRefresh");
  auto* refresh = w->findChild<QAbstractButton*>("mniTestNames");
  EXPECT_TRUE(autoTest->isChecked());
  EXPECT_FALSE(refresh->isVisible());
  autoTest->click();
  EXPECT_TRUE(refresh->isVisible());
  AddFiles(*w, {"a.txt"});
  // With Auto test up, adding files leaves the new names empty.
  EXPECT_EQ(NewNames(*w), std::vector<std::string>({""}));
  EXPECT_EQ(Label(*w, "lblStatusItemCount"), "   1 Items");
  auto* timer = w->findChild<QTimer*>("StartBatchTimer");
  timer->stop();
  // The timer is stopped first, so an inactive timer afterwards shows that restarting does nothing
  // while Auto test is up.
  w->RestartPreviewTimer();
  EXPECT_FALSE(timer->isActive());
  refresh->click();
  EXPECT_EQ(NewNames(*w), std::vector<std::string>({"a_x.txt"}));
  // "Refresh" of the list's menu reads the files again and previews once.
  WriteFile(dir + "/a.txt", "grown");
  // Clearing the name first shows that the refresh ran a fresh preview rather than leaving the old
  // result in place.
  w->Items().GetItem(0).NewName.clear();
  w->findChild<QAction*>("mniRefresh")->trigger();
  // 5 is the length of "grown", which shows the file was read again.
  EXPECT_EQ(w->Items().GetItem(0).Size, 5);
  EXPECT_EQ(NewNames(*w), std::vector<std::string>({"a_x.txt"}));
  // Pressing Auto test down previews at once.
  w->Items().GetItem(0).NewName.clear();
  autoTest->click();
  EXPECT_EQ(NewNames(*w), std::vector<std::string>({"a_x.txt"}));
}

TEST_F(BatchWindowTest, EditsRestartOneDelayedPreview)
{
  auto w = Start(NewName("<Name>_x"));
  AddFiles(*w, {"a.txt"});
  SetMode(*w, bmMove);
  auto* timer = w->findChild<QTimer*>("StartBatchTimer");
  EXPECT_EQ(timer->interval(), 400);
  QSignalSpy fired(timer, &QTimer::timeout);
  auto* folder = w->findChild<QLineEdit*>("edtOutputFolder");
  folder->setFocus();
  // Each of the five key clicks restarts the same 400 ms timer; exactly one timeout afterwards
  // shows the edits did not queue one preview each.
  for (const char* key : {"/", "o", "u", "t", "s"}) QTest::keyClicks(folder, key);
  EXPECT_TRUE(timer->isActive());
  // The folder text reaches the method at once; only the preview waits for the timer.
  EXPECT_EQ(w->OutputFolderMethod->Folder, "/outs");
  EXPECT_EQ(w->Items().GetItem(0).NewPath, dir + "/"); // not yet
  ASSERT_TRUE(fired.wait(5000));
  EXPECT_EQ(fired.count(), 1);
  EXPECT_EQ(w->Items().GetItem(0).NewPath, "/outs");
}

TEST_F(BatchWindowTest, StatusBarCountsCheckedItemsAndErrors)
{
  auto w = Start(nullptr);
  for (int i = 0; i < 10; ++i) WriteFile(dir + "/s" + std::to_string(i), "x");
  QStringList files;
  for (int i = 0; i < 10; ++i) files << QString::fromStdString(dir + "/s" + std::to_string(i));
  w->AddPaths(files, {});
  // Items 4 to 9 are unchecked, which leaves 4 of the 10 checked.
  for (int i = 4; i < 10; ++i) w->Items().GetItem(i).Checked = false;
  w->Items().GetItem(1).SetErrorCode(109);
  w->Items().GetItem(7).SetErrorCode(105); // unchecked: not counted
  w->UpdateStatusBar();
  // The checked count comes first with the total in brackets; when the two are equal the brackets
  // are left out, as in "   0 Items".
  EXPECT_EQ(Label(*w, "lblStatusItemCount"), "   4 (10) Items");
  // A check box of the grid: new counts, and no preview unless unchecked items skip counters.
  auto* model = w->findChild<QTableView*>("lstItems")->model();
  auto* timer = w->findChild<QTimer*>("StartBatchTimer");
  timer->stop();
  // Checking and unchecking does not change names, so no preview is started unless
  // RenameIncNrSkipUnchecked makes numbering depend on the check marks.
  model->setData(model->index(3, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(Label(*w, "lblStatusItemCount"), "   3 (10) Items");
  EXPECT_FALSE(timer->isActive());
  Config.RenameIncNrSkipUnchecked = true;
  model->setData(model->index(3, 0), Qt::Checked, Qt::CheckStateRole);
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(Label(*w, "lblStatusItemCount"), "   4 (10) Items");
  // Only item 1's error counts; item 7 also has an error but is unchecked.
  EXPECT_EQ(Label(*w, "lblStatusErrors"), "1 Errors");
  EXPECT_EQ(Label(*w, "lblStatusStatus"), "Status: Got Errors");
  EXPECT_EQ(w->findChild<QLabel*>("lblStatusStatus")->palette().color(QPalette::WindowText), TAppGuiHelper::ErrorColor);
  EXPECT_EQ(w->findChild<QLabel*>("lblStatusErrors")->palette().color(QPalette::WindowText), TAppGuiHelper::ErrorColor);
  w->findChild<QAbstractButton*>("btnClearList")->click();
  EXPECT_EQ(Label(*w, "lblStatusItemCount"), "   0 Items");
  EXPECT_EQ(Label(*w, "lblStatusStatus"), "Status: OK");
}

TEST_F(BatchWindowTest, F9ShowsTheSummaryAndRenamesTheCheckedFiles)
{
  auto w = Start(NewName("<Name>_new"));
  AddFiles(*w, {"a.txt", "b.txt", "c.txt"});
  w->Items().GetItem(1).Checked = false;
  QStringList rows;
  // The summary is modal, so its answer is registered before F9: it copies the summary rows and
  // then clicks Start.
  WhenShown("PreRenaming", [&](QWidget& Dialog) {
    auto* list = Dialog.findChild<QTreeWidget*>("ListView1");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1);
    Dialog.findChild<QAbstractButton*>("btnStart")->click();
  });
  // Activating the window lets the F9 shortcut reach it.
  w->activateWindow();
  QTest::keyClick(w.get(), Qt::Key_F9);
  EXPECT_EQ(rows, QStringList({"Methods: 1", "Items: 2", "Batch mode: Rename"}));
  EXPECT_TRUE(Exists("a_new.txt"));
  EXPECT_TRUE(Exists("c_new.txt"));
  EXPECT_TRUE(Exists("b.txt"));
  EXPECT_FALSE(Exists("a.txt"));
  // The checked items left the list; the progress window closed by itself (no errors).
  EXPECT_EQ(ListedNames(*w), std::vector<std::string>({"b.txt"}));
  ASSERT_NE(w->ProgressWindow(), nullptr);
  EXPECT_FALSE(w->ProgressWindow()->isVisible());
  EXPECT_TRUE(w->isEnabled());
  EXPECT_FALSE(w->BatchRunning);
  EXPECT_EQ(UndoFiles(), 1);
  EXPECT_EQ(Label(*w, "lblStatusLastResult"), "Last result");
  ASSERT_NE(w->ResultFrame(), nullptr);
  EXPECT_EQ(w->ResultFrame()->findChild<QLabel*>("lblTotalNumber")->text(), "2");
  EXPECT_EQ(w->ResultFrame()->findChild<QLabel*>("lblNumberErrors")->text(), "0");
  // "0 (1)" means b is still listed but unchecked.
  EXPECT_EQ(Label(*w, "lblStatusItemCount"), "   0 (1) Items");
}

TEST_F(BatchWindowTest, MoveAndCopyIntoTheOutputFolderWithoutTheSummary)
{
  // Skipping the summary lets StartBatch run the batch without asking.
  Config.MainSkipPreRenaming = true;
  auto w = Start(NewName("<Name>2"));
  w->findChild<QLineEdit*>("edtOutputFolder")->setText(QString::fromStdString(dir + "/out"));
  struct {
    TBatchMode Mode;
    const char* File;
    bool SourceStays;
  } rows[] = {{bmMove, "a.txt", false}, {bmCopy, "b.txt", true}};
  for (const auto& row : rows) {
    SetMode(*w, row.Mode);
    AddFiles(*w, {row.File});
    w->StartBatch();
    // std::string(row.File, 1) keeps only the first character, so "a.txt" with the mask "<Name>2"
    // gives out/a2.txt.
    const std::string target = dir + "/out/" + std::string(row.File, 1) + "2.txt";
    EXPECT_TRUE(PathExists(target)) << row.File;
    EXPECT_EQ(testenv::ReadFile(target), row.File);
    EXPECT_EQ(Exists(row.File), row.SourceStays) << row.File;
    EXPECT_EQ(w->Items().Count(), 0);
  }
  EXPECT_EQ(UndoFiles(), 2);
}

TEST_F(BatchWindowTest, ItemsWithErrorsAskFirstAndStopLeavesEverything)
{
  auto w = Start(NewName("<Name>_ok"));
  AddFiles(*w, {"a.txt", "b.txt"});
  // b's new name holds a character that names may not hold.
  w->Items().GetItem(1).NewNameOverride = "b?.txt";
  Config.MainSkipPreRenaming = true;
  QStringList errorRows, counts;
  // The error question comes before any file is touched; Stop ends the run there, so no file
  // changes, no progress window is left and no undo file is written.
  WhenShown("ProgressError", [&](QWidget& Dialog) {
    auto* list = Dialog.findChild<QTreeWidget*>("ListView1");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      errorRows << list->topLevelItem(i)->text(0) + " | " + list->topLevelItem(i)->text(1);
    counts << Dialog.findChild<QLabel*>("lblStatusTotal")->text() << Dialog.findChild<QLabel*>("lblStatusErrors")->text();
    Dialog.findChild<QAbstractButton*>("btnStop")->click();
  });
  w->StartBatch();
  EXPECT_EQ(errorRows, QStringList({QString::fromStdString(dir + "/b.txt") +
                                    " | (102) <>:\"/\\|*? is not supported in filenames"}));
  EXPECT_EQ(counts, QStringList({"Total files: 2", "Errors:1"}));
  EXPECT_TRUE(Exists("a.txt"));
  EXPECT_TRUE(Exists("b.txt"));
  EXPECT_EQ(w->ProgressWindow(), nullptr);
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(w->Items().Count(), 2);
  EXPECT_EQ(UndoFiles(), 0);

  // Skipping renames the others; the window stays open with the error in red, and adds the
  // failed item back when asked.
  ClickWhenShown("ProgressError", "btnSkip");
  w->StartBatch();
  EXPECT_TRUE(Exists("a_ok.txt"));
  EXPECT_TRUE(Exists("b.txt"));
  TProgress* progress = w->ProgressWindow();
  ASSERT_NE(progress, nullptr);
  EXPECT_TRUE(progress->isVisible());
  // After a run with errors the progress window stays open and keeps the main window disabled
  // until it is closed.
  EXPECT_FALSE(w->isEnabled());
  EXPECT_EQ(progress->findChild<QLabel*>("lblErrorsFoundValue")->text(), "1");
  EXPECT_EQ(progress->findChild<QLabel*>("lblErrorsFoundValue")->palette().color(QPalette::WindowText),
            TAppGuiHelper::ErrorColor);
  EXPECT_EQ(progress->findChild<QTreeWidget*>("ListView1")->topLevelItemCount(), 1);
  EXPECT_EQ(w->Items().Count(), 0);
  auto* choice = progress->findChild<QComboBox*>("cbAddFiles");
  // Entry 2 of the add-back choice lists the failed items with their count; choosing it and
  // pressing OK puts b back in the list.
  EXPECT_EQ(choice->itemText(2), "Items with errors (1)");
  choice->setCurrentIndex(2);
  progress->findChild<QAbstractButton*>("btnOK")->click();
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(ListedNames(*w), std::vector<std::string>({"b.txt"}));
}

TEST_F(BatchWindowTest, ABatchEndedByAnErrorClosesTheProgressWindow)
{
  Config.MainSkipPreRenaming = true;
  // Every write to /dev/full fails with "No space left on device", which the second row uses to
  // make the journal fail partway through a run.
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  const std::string undo = GetAppPath(apkUndoFolder);
  struct Row {
    const char* name;
    std::function<void()> Break;
    const char* error; // a regular expression
    std::vector<std::string> listed;
    int resultItems; // -1: no result panel
  } rows[] = {
      {"the journal cannot be created",
       [&] {
         // The undo folder is removed and a plain file is written at its path without the trailing
         // slash, so creating the journal inside it fails with "Not a directory".
         QDir(QString::fromStdString(undo)).removeRecursively();
         WriteFile(undo.substr(0, undo.size() - 1), "not a folder");
       },
       "Cannot write file \".*/UndoLists/\": Not a directory", {"a.txt", "b.txt", "c.txt"}, -1},
      // The disk fills up after the header and a block with the first intent: a is renamed,
      // and the batch stops as a stopped batch does. b and c, never reached, stay in the list
      // for another run.
      {"the journal cannot be written any more",
       [&] {
         TUndoJournal::SetBlockIntents(1);
         // The shared counter lets the first two writes, the header and the first block, reach the
         // real file; every later write goes to /dev/full.
         auto writes = std::make_shared<int>(0);
         TUndoJournal::SetWriteFunc(
             [writes, full](int Fd, std::string_view Data) { return WriteAll(++*writes <= 2 ? Fd : full, Data); });
       },
       "Cannot write file \".*/UndoLists/[0-9]+\\.journal\": No space left on device", {"b.txt", "c.txt"}, 1},
  };
  for (const auto& r : rows) {
    auto w = Start(NewName("<Name>_new"));
    AddFiles(*w, {"a.txt", "b.txt", "c.txt"});
    r.Break();
    std::string error;
    try {
      w->StartBatch();
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // The hooks and the blocking file are reset before any ASSERT, because a failed ASSERT returns
    // from the test and would leave them set for later tests.
    TUndoJournal::SetWriteFunc({});
    TUndoJournal::SetBlockIntents(0);
    std::remove(undo.substr(0, undo.size() - 1).c_str());
    EXPECT_TRUE(std::regex_match(error, std::regex(r.error))) << r.name << ": " << error;
    ASSERT_NE(w->ProgressWindow(), nullptr) << r.name;
    EXPECT_FALSE(w->ProgressWindow()->isVisible()) << r.name;
    EXPECT_TRUE(w->isEnabled()) << r.name;
    EXPECT_FALSE(w->BatchRunning) << r.name;
    EXPECT_EQ(ListedNames(*w), r.listed) << r.name;
    // a is renamed only in the row whose run got far enough to produce a result panel.
    EXPECT_EQ(Exists("a_new.txt"), r.resultItems > 0) << r.name;
    EXPECT_TRUE(Exists("b.txt")) << r.name;
    ASSERT_EQ(w->ResultFrame() != nullptr, r.resultItems >= 0) << r.name;
    if (w->ResultFrame()) {
      EXPECT_EQ(w->ResultFrame()->findChild<QLabel*>("lblTotalNumber")->text(), QString::number(r.resultItems)) << r.name;
    }
    // Usable again: the next batch runs.
    if (r.resultItems < 0) {
      // With the blocking file gone, the same window runs a second batch, which shows the failure
      // left it usable.
      w->StartBatch();
      EXPECT_TRUE(Exists("a_new.txt")) << r.name;
      EXPECT_TRUE(w->isEnabled()) << r.name;
    }
    // Renaming the files back lets the next row start again from a, b and c.
    for (const char* name : {"a", "b", "c"})
      if (Exists(std::string(name) + "_new.txt"))
        ::rename((dir + "/" + name + "_new.txt").c_str(), (dir + "/" + name + ".txt").c_str());
  }
  ::close(full);
}

TEST_F(BatchWindowTest, PathsHandedOverDuringARunWaitForItsEnd)
{
  auto w = Start(NewName("<Name>_ok"));
  AddFiles(*w, {"a.txt", "b.txt"});
  w->Items().GetItem(1).NewNameOverride = "b?.txt";
  Config.MainSkipPreRenaming = true;
  // The error question runs an event loop in the middle of the run: a hand-over arriving
  // there must not put an item that no method has seen into the run.
  WhenShown("ProgressError", [&](QWidget& Dialog) {
    // ReceivePaths is called from inside the run's modal question; c must not be renamed by this
    // run, so it still exists afterwards.
    w->ReceivePaths({QString::fromStdString(dir + "/c.txt")}, {}, {});
    Dialog.findChild<QAbstractButton*>("btnSkip")->click();
  });
  w->StartBatch();
  EXPECT_TRUE(Exists("a_ok.txt"));
  EXPECT_TRUE(Exists("c.txt"));
  EXPECT_EQ(UndoFiles(), 1);
  // Closing the progress window ends the run, and the paths received during it are added after
  // that.
  w->ProgressWindow()->close();
  // The paths are added once the run is over.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ListedNames(*w) == std::vector<std::string>({"c.txt"}); }, 5000));
  EXPECT_TRUE(Exists("c.txt"));
}

TEST_F(BatchWindowTest, ExtensionChangesAreConfirmed)
{
  Config.MainSkipPreRenaming = true;
  // With atNameAndExtension the mask replaces ".txt" with ".doc", which sets off the warning.
  auto w = Start(NewName("<Name>.doc", atNameAndExtension));
  AddFiles(*w, {"a.txt"});
  QString question;
  WhenShown("MessageBox", [&](QWidget& Box) {
    question = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).button(QMessageBox::No)->click();
  });
  w->StartBatch();
  EXPECT_EQ(question, "The extension will be changed on some files. This can in some cases make the files unusable."
                      "\n\nDo you want to continue to rename anyway?");
  EXPECT_TRUE(Exists("a.txt"));
  // The run ended with its progress window open; closing it gives the window back.
  ASSERT_NE(w->ProgressWindow(), nullptr);
  EXPECT_TRUE(w->ProgressWindow()->isVisible());
  // Answering No still leaves the progress window open, and the main window stays disabled until
  // it is closed.
  EXPECT_FALSE(w->isEnabled());
  w->ProgressWindow()->close();
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(w->Items().Count(), 1);

  // With the warning off nothing is asked.
  Config.MainExtensionChangeWarning = false;
  w->StartBatch();
  EXPECT_TRUE(Exists("a.doc"));
}

TEST_F(BatchWindowTest, TheSettingCanKeepTheProgressWindowOpen)
{
  Config.MainSkipPreRenaming = true;
  Config.MainAddFilesAfterBatch = 100;
  auto w = Start(NewName("<Name>_k"));
  AddFiles(*w, {"a.txt"});
  w->StartBatch();
  ASSERT_NE(w->ProgressWindow(), nullptr);
  EXPECT_TRUE(w->ProgressWindow()->isVisible());
  // With this setting the window stays open, and the choice starts at entry 0.
  EXPECT_EQ(w->ProgressWindow()->findChild<QComboBox*>("cbAddFiles")->currentIndex(), 0);
  // "Never ask again" stores the chosen list.
  w->ProgressWindow()->findChild<QComboBox*>("cbAddFiles")->setCurrentIndex(3);
  w->ProgressWindow()->findChild<QAbstractButton*>("chkNeverAskAgain")->click();
  w->ProgressWindow()->findChild<QAbstractButton*>("btnOK")->click();
  // "Never ask again" stores the index of the chosen entry, 3 here, in the setting.
  EXPECT_EQ(Config.MainAddFilesAfterBatch, 3);
  EXPECT_EQ(ListedNames(*w), std::vector<std::string>({"a_k.txt"}));
}

TEST_F(BatchWindowTest, ASecondStartWhileRunningIsRefused)
{
  Config.MainSkipPreRenaming = true;
  auto w = Start(NewName("<Name>_1"));
  AddFiles(*w, {"a.txt", "b.txt"});
  bool runningSeen = false, enabledSeen = true;
  // A zero-delay single shot fires inside the batch's own event loop, while the run is in
  // progress; all three attempts to start again there must be refused, so no a_1_1.txt appears and
  // only one undo file is written.
  QTimer::singleShot(0, [&] {
    runningSeen = w->BatchRunning;
    enabledSeen = w->isEnabled();
    w->StartBatch();
    w->RunBatch(false);
    w->RunBatch(true);
  });
  w->StartBatch();
  EXPECT_TRUE(runningSeen);
  EXPECT_FALSE(enabledSeen);
  EXPECT_TRUE(Exists("a_1.txt"));
  EXPECT_FALSE(Exists("a_1_1.txt"));
  EXPECT_EQ(UndoFiles(), 1);
  EXPECT_FALSE(w->BatchRunning);
}

TEST_F(BatchWindowTest, ItemsAddedBackAfterABatchArePreviewed)
{
  Config.MainSkipPreRenaming = true;
  Config.MainAddFilesAfterBatch = 3; // the items without errors come back by themselves
  auto w = Start(NewName("<Name>_k"));
  AddFiles(*w, {"a.txt"});
  w->StartBatch();
  ASSERT_EQ(ListedNames(*w), std::vector<std::string>({"a_k.txt"}));
  // They were added while the run still went on; their preview follows it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return NewNames(*w) == std::vector<std::string>({"a_k_k.txt"}); }, 5000));
}

TEST_F(BatchWindowTest, APreviewAskedForDuringARunFollowsIt)
{
  Config.MainSkipPreRenaming = true;
  Config.MainAddFilesAfterBatch = 3;
  auto w = Start(NewName("<Name>_k"));
  AddFiles(*w, {"a.txt"});
  // With the timer stopped, only the preview requested during the run can produce the new names
  // checked below.
  w->findChild<QTimer*>("StartBatchTimer")->stop(); // no preview is due by itself
  w->StartBatch();
  ASSERT_EQ(ListedNames(*w), std::vector<std::string>({"a_k.txt"}));
  EXPECT_TRUE(QTest::qWaitFor([&] { return NewNames(*w) == std::vector<std::string>({"a_k_k.txt"}); }, 5000));
}

TEST_F(BatchWindowTest, ClosingTheWindowForgetsItsLastRun)
{
  auto w = Start(NewName("<Name>_x"));
  AddFiles(*w, {"a.txt"});
  const TRenInfoList* used = &w->Items().Items();
  // BatchItems is a global pointer to the list that tags count against; while the window lives it
  // points to that window's list.
  ASSERT_EQ(BatchItems, used);
  w.reset();
  // Tags evaluated later (by another window's grid) must not count with the freed items.
  ASSERT_NE(BatchItems, used);
  EXPECT_TRUE(BatchItems->empty());
}

TEST_F(BatchWindowTest, StartingWithAnEmptyListOnlySaysWhy)
{
  auto w = Start(NewName("x"));
  for (bool skipSummary : {false, true}) {
    Config.MainSkipPreRenaming = skipSummary;
    QString message, title;
    WhenShown("MessageBox", [&](QWidget& Box) {
      message = static_cast<QMessageBox&>(Box).text();
      title = Box.windowTitle();
      static_cast<QMessageBox&>(Box).accept();
    });
    w->StartBatch();
    EXPECT_EQ(message, "Error\n\nCannot start renaming because there are no files in the list.") << skipSummary;
    EXPECT_EQ(title, "Error") << skipSummary;
    EXPECT_EQ(w->PreRenamingWindow(), nullptr) << skipSummary;
    EXPECT_EQ(w->ProgressWindow(), nullptr) << skipSummary;
  }
  EXPECT_EQ(UndoFiles(), 0);
}

TEST_F(BatchWindowTest, TheSummaryItselfRefusesAnEmptyList)
{
  bool empty = false;
  // The callable tells the summary whether the list is empty at the moment Start is pressed.
  TPreRenaming dialog(nullptr, [&] { return empty; });
  QString message;
  bool stayed = false;
  WhenShown("PreRenaming", [&](QWidget& Dialog) {
    empty = true; // the list emptied while the summary was open
    // This answer is registered from inside the summary's callback, so it handles the message box
    // that Start raises.
    WhenShown("MessageBox", [&](QWidget& Box) {
      message = static_cast<QMessageBox&>(Box).text();
      static_cast<QMessageBox&>(Box).accept();
      // The summary is still visible while the message shows; the Cancel click that follows is
      // what makes exec return Rejected.
      stayed = Dialog.isVisible();
      Dialog.findChild<QAbstractButton*>("btnCancel")->click();
    });
    Dialog.findChild<QAbstractButton*>("btnStart")->click();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(message, "Error\n\nCannot start renaming because there are no files in the list.");
  EXPECT_TRUE(stayed);
}

TEST_F(BatchWindowTest, TheErrorQuestionAndAStoppedBatchShowTheErrors)
{
  auto w = Start(NewName("<Name>_ok"));
  AddFiles(*w, {"a.txt", "b.txt"});
  w->Items().GetItem(1).NewNameOverride = "b?.txt";
  Config.MainSkipPreRenaming = true;
  auto* model = w->findChild<QTableView*>("lstItems")->model();
  QSignalSpy repainted(model, &QAbstractItemModel::dataChanged);
  QStringList behind;
  bool rowRepainted = false;
  WhenShown("ProgressError", [&](QWidget& Dialog) {
    behind << Label(*w, "lblStatusErrors") << Label(*w, "lblStatusStatus");
    for (const QList<QVariant>& change : repainted)
      if (change[0].toModelIndex().row() <= 1 && change[1].toModelIndex().row() >= 1) rowRepainted = true;
    Dialog.findChild<QAbstractButton*>("btnStop")->click();
  });
  w->StartBatch();
  EXPECT_EQ(behind, QStringList({"1 Errors", "Status: Got Errors"}));
  EXPECT_TRUE(rowRepainted) << "the grid is told of the failing row before the question";
  EXPECT_EQ(Label(*w, "lblStatusErrors"), "1 Errors");
  EXPECT_EQ(Label(*w, "lblStatusStatus"), "Status: Got Errors");
}

TEST_F(BatchWindowTest, APresetOnTheCommandLineIsLoaded)
{
  const std::string preset = dir + "/stack.TOLV";
  auto method = NewName("<Name>-p");
  TNameCollisionRuleAppendNumber rule;
  rule.Separator = "~";
  // The preset stores one method, an append-number rule with "~" as separator, copy mode and an
  // output folder.
  TBatchMethodPersist::SaveToFile(preset, {method.get()}, &rule, bmCopy, dir + "/copies", false);
  // The window is built from a command line naming the preset and one file, so it starts with both
  // loaded.
  auto w = std::make_unique<TTolvMain>(std::vector<std::string>{preset, dir + "/a.txt"});
  w->show();
  QCoreApplication::processEvents();
  ASSERT_EQ(w->MethodPanel().Methods().Count(), 1);
  EXPECT_EQ(NewNames(*w), std::vector<std::string>({"a-p.txt"}));
  // 2 is the int value the combo stores for bmCopy, the mode saved in the preset.
  EXPECT_EQ(w->findChild<QComboBox*>("cbBatchMode")->currentData().toInt(), 2);
  EXPECT_EQ(w->findChild<QLineEdit*>("edtOutputFolder")->text(), QString::fromStdString(dir + "/copies"));
  EXPECT_EQ(w->findChild<QComboBox*>("mnNameCollisionRule")->currentIndex(), 2);
  EXPECT_EQ(w->findChild<QLineEdit*>("mnuNameCollisionRuleSeparator")->text(), "~");
  EXPECT_FALSE(w->findChild<QAbstractButton*>("btnPairRename")->isChecked());
}

} // namespace

namespace {

TEST_F(BatchWindowTest, OutputFolderTakesTagsAndPatterns)
{
  auto w = Start(nullptr);
  auto* tag = w->findChild<QAbstractButton*>("btnOutputFolderTag");
  auto* pattern = w->findChild<QAbstractButton*>("btnOutputFolderPattern");
  auto* folder = w->findChild<QLineEdit*>("edtOutputFolder");
  // Renaming writes no output folder, so its tag button is hidden until a move mode is chosen.
  EXPECT_FALSE(tag->isVisible()); // renaming has no output folder
  SetMode(*w, bmMove);
  ASSERT_TRUE(tag->isVisible());
  ASSERT_TRUE(pattern->isVisible());

  folder->setText("/out/");
  WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& wnd) {
    EXPECT_EQ(wnd.edtPattern()->text(), "/out/");
    // Moving the cursor to the end makes the inserted tag follow "/out/" instead of replacing it.
    wnd.edtPattern()->end(false);
    TBLabel* label = nullptr;
    for (TBLabel* l : wnd.InsertTag()->findChildren<TBLabel*>())
      if (l->TagValue == "<Year>") label = l;
    ASSERT_TRUE(label);
    QTest::mouseClick(label, Qt::LeftButton);
    QTest::mouseClick(wnd.findChild<QPushButton*>("btnOK"), Qt::LeftButton);
  });
  QTest::mouseClick(tag, Qt::LeftButton);
  EXPECT_EQ(folder->text(), "/out/<Year>");

  Config.Patterns = {"/archive/<Year>"};
  WhenModalShows<TfrmPattern>([](TfrmPattern& wnd) {
    auto* list = wnd.findChild<QListWidget*>();
    ASSERT_TRUE(list);
    list->setCurrentRow(0);
    // Emitting the double-click signal picks the first pattern the same way a double click on it
    // would.
    emit list->itemDoubleClicked(list->item(0));
  });
  QTest::mouseClick(pattern, Qt::LeftButton);
  EXPECT_EQ(folder->text(), "/archive/<Year>");
}

} // namespace
