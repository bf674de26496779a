/*
 * Drives the main window's method panel through preset files: stacks of New Name methods are
 * built, saved, cleared and loaded back, and each test compares the stack as text before and
 * after. The fixture builds a fresh TTolvMain over temporary settings for each test and reaches
 * the panel, its methods and the presets combo box through that window, so Open must have run
 * before any helper that touches panel. Beyond the save and load round trip, the tests cover the
 * batch settings a preset carries, a preset named on the command line, the stack kept in the data
 * folder between starts, broken files reported through the app error handler, the recent list of
 * twenty and its combo, the save and open dialogs, and the add, duplicate and change menus.
 */
#include "AppError.h"
#include "main/MainU.h"
#include "methods/MethodFrameU.h"
#include "methods/MethodHeaderFrameU.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "engine/methods/MethodNewName.h"
#include "settings/AppPath.h"
#include "settings/Config.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Each test gets a window built after the temporary settings exist and destroyed before they are
// removed, so whatever the window writes as it goes lands in the temporary folder.
class MethodPresetsTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // Presets written by the tests go into their own temporary folder, apart from DataFolder(),
    // where the window keeps its own methods.tolv.
    folder = testenv::MakeTempDir("presets");
    Open();
  }
  void TearDown() override
  {
    // The window goes first because destroying it can still write the kept stack, which
    // TheStackIsThereAgainAtTheNextStart relies on; after the base teardown the temporary folder
    // is gone.
    window.reset();
    TempSettingsTest::TearDown();
  }
  void Open()
  {
    window = std::make_unique<TTolvMain>();
    window->show();
    // Lets the events queued by show run, so start-up has finished before the test reads the
    // window.
    QCoreApplication::processEvents();
    // The pointer belongs to the current window and must be taken again each time the window is
    // rebuilt, as the command-line tests do by hand.
    panel = &window->MethodPanel();
  }
  TBatchMethodNewName& Method(int Index)
  {
    // Index must name a New Name method, since static_cast does not check the kind; every stack
    // built here holds only New Name methods.
    return static_cast<TBatchMethodNewName&>(*panel->Methods()[Index]->Method);
  }
  // Each method as "mask|active|description|condition pattern".
  std::vector<std::string> Stack()
  {
    std::vector<std::string> stack;
    for (int i = 0; i < panel->Methods().Count(); ++i) {
      const TBatchMethodNewName& m = Method(i);
      // An inactive condition leaves the last field empty, so AddThree's stack reads
      // "<Name>_a|on||", "b|off|second|" and "<Inc Nr:1>|on||jpg".
      stack.push_back(m.Mask + "|" + (m.Active ? "on" : "off") + "|" + m.Description + "|" +
                      (m.Condition.GetActive() ? m.Condition.GetPattern() : ""));
    }
    return stack;
  }
  void AddThree()
  {
    for (const char* mask : {"<Name>_a", "b", "<Inc Nr:1>"}) {
      // AddMethod returns the index of the method it added, which is where the mask is then
      // written.
      const int i = panel->AddMethod(&TBatchMethodNewName::Create, true, nullptr);
      Method(i).Mask = mask;
    }
    // Method 1 is switched off and given a description, and method 2 an active jpg condition, so
    // the stack differs in every field that Stack prints.
    Method(1).Active = false;
    Method(1).Description = "second";
    Method(2).Condition.SetPattern("jpg");
    Method(2).Condition.SetActive(true);
  }
  // Looked up by object name on each call, because the window may have been rebuilt since the last
  // one.
  QComboBox* Combo() { return window->findChild<QComboBox*>("PresetsCombo"); }
  QStringList ComboLines()
  {
    QStringList lines;
    for (int i = 0; i < Combo()->count(); ++i) lines << Combo()->itemText(i);
    return lines;
  }

  std::string folder;
  std::unique_ptr<TTolvMain> window;
  TMethodPanel* panel = nullptr;
};

TEST_F(MethodPresetsTest, APresetSavedFromTheWindowLoadsBackAsTheSameStack)
{
  AddThree();
  const std::vector<std::string> before = Stack();
  ASSERT_EQ(before, (std::vector<std::string>{"<Name>_a|on||", "b|off|second|", "<Inc Nr:1>|on||jpg"}));
  panel->SaveMethodsToFile(folder + "/mine.tolv", true);
  panel->ClearMethods();
  EXPECT_TRUE(panel->Methods().IsEmpty());

  // Loading the preset puts its path at the head of the recent list and selects it in the combo.
  panel->LoadPresetFile(folder + "/mine.tolv", true);
  EXPECT_EQ(Stack(), before);
  // Only the last one is expanded; the titles follow the loaded order.
  EXPECT_EQ(panel->Methods().SelectedIndex(), 2);
  // Titles number from one, so the second method reads "2:" followed by its kind and description.
  EXPECT_EQ(panel->Methods()[1]->Header->Title(), "2: New Name: second");
  EXPECT_EQ(Config.MethodsRecent, std::vector<std::string>{folder + "/mine.tolv"});
  // The combo shows the name without folder or extension: .../mine.tolv becomes mine.
  EXPECT_EQ(Combo()->currentText(), "mine");
}

TEST_F(MethodPresetsTest, APresetCarriesTheWindowsBatchSettings)
{
  AddThree();
  auto* mode = window->findChild<QComboBox*>("cbBatchMode");
  auto* pair = window->findChild<QAbstractButton*>("btnPairRename");
  // The mode combo keeps the batch mode as item data, so the index is looked up by that data and
  // not assumed.
  mode->setCurrentIndex(mode->findData(int(bmMove)));
  pair->setChecked(false);
  panel->SaveMethodsToFile(folder + "/move.tolv", false);
  const std::string saved = testenv::ReadFile(folder + "/move.tolv");
  // The file is checked as text: the mode is stored by name and the pair setting as a JSON
  // boolean.
  EXPECT_NE(saved.find("\"batchmode\": \"move\""), std::string::npos);
  EXPECT_NE(saved.find("\"pairrename\": false"), std::string::npos);

  // Both controls are first set to the opposite values, so the load can be seen to restore them.
  mode->setCurrentIndex(mode->findData(int(bmRename)));
  pair->setChecked(true);
  panel->LoadPresetFile(folder + "/move.tolv", false);
  EXPECT_EQ(window->BatchMode(), bmMove);
  EXPECT_EQ(mode->currentData().toInt(), int(bmMove));
  EXPECT_FALSE(pair->isChecked());
  // Loading writes the pair setting into Config as well, not only into the button.
  EXPECT_FALSE(Config.RenamePairRename);
}

TEST_F(MethodPresetsTest, APresetOnTheCommandLineIsLoadedAndRecent)
{
  AddThree();
  // The upper-case extension shows that a .TOLV path given at start-up is still read as a preset.
  panel->SaveMethodsToFile(folder + "/Cmd.TOLV", false);
  window.reset();
  // The saved preset is passed as the window's start-up argument list.
  window = std::make_unique<TTolvMain>(std::vector<std::string>{folder + "/Cmd.TOLV"});
  window->show();
  QCoreApplication::processEvents();
  panel = &window->MethodPanel();
  EXPECT_EQ(panel->Methods().Count(), 3);
  EXPECT_EQ(Config.MethodsRecent.front(), folder + "/Cmd.TOLV");
  // The extension is cut whatever its case: Cmd.TOLV shows as Cmd.
  EXPECT_EQ(Combo()->currentText(), "Cmd");
}

TEST_F(MethodPresetsTest, TheStackIsThereAgainAtTheNextStart)
{
  AddThree();
  const std::vector<std::string> before = Stack();
  // Closing and destroying the window leaves the stack in methods.tolv in the data folder.
  window->close();
  window.reset();
  EXPECT_TRUE(PathExists(DataFolder() + "methods.tolv"));
  // Config goes back to its defaults, so the new window can only get the stack from methods.tolv.
  Config = TConfig();
  Open();
  EXPECT_EQ(Stack(), before);
  // The kept stack is no recent preset.
  EXPECT_TRUE(Config.MethodsRecent.empty());
  EXPECT_EQ(ComboLines(), QStringList{"No recently used presets"});
}

TEST_F(MethodPresetsTest, ADamagedKeptStackIsReportedAndTheWindowOpens)
{
  window.reset();
  // The JSON itself is valid; the read fails on the unknown method name, as the message below
  // shows.
  testenv::WriteFile(DataFolder() + "methods.tolv", R"({"type": "preset", "methods": [{"methodname": "nosuch"}]})");
  QStringList shown;
  // Messages are collected instead of shown, and the handler is reset with an empty function once
  // the window is open.
  SetAppErrorHandlerForTesting([&](const QString& m) { shown << m; });
  Open();
  SetAppErrorHandlerForTesting({});
  // The damaged file is reported once, and the window still opens, with an empty stack.
  ASSERT_EQ(shown.size(), 1);
  EXPECT_EQ(shown[0], QString::fromStdString("Error\n\nThe file \"" + DataFolder() +
                                             "methods.tolv\" cannot be read: Unknown method (nosuch)"));
  EXPECT_TRUE(panel->Methods().IsEmpty());
}

TEST_F(MethodPresetsTest, ABrokenPresetOnTheCommandLineKeepsTheStack)
{
  AddThree();
  const std::vector<std::string> before = Stack();
  // Each row holds a broken preset text and the reason expected after "cannot be read: "; name
  // tells the failing row apart.
  struct Row {
    const char* name;
    std::string text;
    const char* reason;
  } rows[] = {
      {"cut off", R"({"type": "preset", "methods": [{"methodname": "newname", "mask": "x"},)",
       "it ends too early, as if it had been cut off."},
      {"unknown method", R"({"methods": [{"methodname": "newname"}, {"methodname": "teleport"}]})",
       "Unknown method (teleport)"},
      {"empty", "", "it is empty."},
      {"nested 100,000 levels", "{\"methods\": " + std::string(100000, '[') + std::string(100000, ']') + "}",
       "it is nested deeper than 64 levels."},
  };
  // Every row starts a new window with the broken file as its argument; the old window is closed
  // first, so the kept stack is written before the next one reads it.
  for (const auto& r : rows) {
    window->close();
    window.reset();
    const std::string preset = folder + "/broken.tolv";
    testenv::WriteFile(preset, r.text);
    QStringList shown;
    SetAppErrorHandlerForTesting([&](const QString& m) { shown << m; });
    window = std::make_unique<TTolvMain>(std::vector<std::string>{preset});
    window->show();
    QCoreApplication::processEvents();
    SetAppErrorHandlerForTesting({});
    panel = &window->MethodPanel();
    // The message is "Error", a blank line, then the quoted path and the reason.
    EXPECT_EQ(shown, QStringList{QString::fromStdString("Error\n\nThe file \"" + preset + "\" cannot be read: " + r.reason)})
        << r.name;
    // A failed load leaves the kept stack as it was and adds nothing to the recent list.
    EXPECT_EQ(Stack(), before) << r.name;
    EXPECT_TRUE(Config.MethodsRecent.empty()) << r.name;
  }
  // And the kept stack is still the same at the start after.
  window->close();
  window.reset();
  Open();
  EXPECT_EQ(Stack(), before);
}

TEST_F(MethodPresetsTest, RecentPresetsKeepTwentyNewestFirstComparedByteForByte)
{
  // Twenty-one different paths: the oldest, p1, falls off, leaving p21 first and p2 last.
  for (int i = 1; i <= 21; ++i) panel->AddRecentMethodFile(folder + "/p" + std::to_string(i) + ".tolv");
  ASSERT_EQ(Config.MethodsRecent.size(), 20u);
  EXPECT_EQ(Config.MethodsRecent.front(), folder + "/p21.tolv");
  EXPECT_EQ(Config.MethodsRecent.back(), folder + "/p2.tolv");
  // The combo mirrors the list, one line per entry, and selects the newest.
  EXPECT_EQ(Combo()->count(), 20);
  EXPECT_EQ(Combo()->currentText(), "p21");

  // The same path again moves to the front; another spelling is another file.
  panel->AddRecentMethodFile(folder + "/p5.tolv");
  // P5 differs from p5 only in case and is taken as a new entry, so paths are compared byte for
  // byte.
  panel->AddRecentMethodFile(folder + "/P5.tolv");
  EXPECT_EQ(Config.MethodsRecent[0], folder + "/P5.tolv");
  EXPECT_EQ(Config.MethodsRecent[1], folder + "/p5.tolv");
  EXPECT_EQ(std::count(Config.MethodsRecent.begin(), Config.MethodsRecent.end(), folder + "/p5.tolv"), 1);
  // Still twenty: moving p5 to the front changed nothing in size, and the new P5 pushed out the
  // oldest entry, p2.
  EXPECT_EQ(Config.MethodsRecent.size(), 20u);
}

TEST_F(MethodPresetsTest, ChoosingAPresetLoadsItOrDropsAMissingOne)
{
  AddThree();
  // kept.tolv is written to disk; gone.tolv is only put on the recent list and never exists.
  panel->SaveMethodsToFile(folder + "/kept.tolv", true);
  panel->AddRecentMethodFile(folder + "/gone.tolv");
  panel->ClearMethods();
  // Newest first: gone was added after kept.
  ASSERT_EQ(ComboLines(), (QStringList{"gone", "kept"}));
  QSignalSpy changes(panel, &TMethodPanel::MethodsChanged);

  QString error;
  // The missing file opens a modal message box; the handler records its text and accepts it, so
  // the activation does not block.
  WhenModalShows<QMessageBox>([&](QMessageBox& box) {
    error = box.text();
    box.accept();
  });
  // Setting the index alone loads nothing; activated, which QComboBox sends only for a user's
  // choice, is emitted by hand.
  Combo()->setCurrentIndex(0);
  emit Combo()->activated(0);
  EXPECT_EQ(error, QString::fromStdString("File not found: " + folder + "/gone.tolv"));
  EXPECT_EQ(Config.MethodsRecent, std::vector<std::string>{folder + "/kept.tolv"});
  EXPECT_EQ(ComboLines(), QStringList{"kept"});
  // With the missing entry dropped, nothing is selected and the stack stays empty.
  EXPECT_EQ(Combo()->currentIndex(), -1);
  EXPECT_TRUE(panel->Methods().IsEmpty());

  // Index 0 is now kept, the only entry left.
  Combo()->setCurrentIndex(0);
  emit Combo()->activated(0);
  EXPECT_EQ(panel->Methods().Count(), 3);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(MethodPresetsTest, SaveMethodListProposesTheChosenPreset)
{
  AddThree();
  panel->SaveMethodsToFile(folder + "/first.tolv", true);
  // The second preset lives in another temporary folder, so the dialog's proposal has to come from
  // the preset chosen in the combo.
  panel->AddRecentMethodFile(testenv::MakeTempDir("other") + "/second.tolv");
  // Index 1, because second was added later and sits at 0.
  Combo()->setCurrentIndex(1); // "first"
  QString proposed;
  WhenModalShows<QFileDialog>([&](QFileDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgSaveBatchMethodList");
    EXPECT_EQ(d.windowTitle(), "Save batch method");
    // The preselected file is recorded before another name is chosen for the save.
    proposed = d.selectedFiles().value(0);
    d.selectFile(QString::fromStdString(folder + "/third.tolv"));
    // QFileDialog's accept is protected, so it is called through QDialog's public one.
    static_cast<QDialog&>(d).accept();
  });
  window->findChild<QToolButton*>("btnSaveMethods")->click();
  EXPECT_EQ(proposed, QString::fromStdString(folder + "/first.tolv"));
  EXPECT_TRUE(PathExists(folder + "/third.tolv"));
  EXPECT_EQ(Config.MethodsRecent.front(), folder + "/third.tolv");
  // Saving remembers the saved file's folder, with a trailing slash.
  EXPECT_EQ(Config.MainMethodsFolder, folder + "/");

  // Loading through the dialog starts in that folder and remembers the file's.
  panel->ClearMethods();
  WhenModalShows<QFileDialog>([&](QFileDialog& d) {
    EXPECT_EQ(d.objectName(), "dlgOpenBatchMethodList");
    EXPECT_EQ(d.windowTitle(), "Open batch method");
    EXPECT_EQ(d.directory().absolutePath(), QString::fromStdString(folder));
    d.selectFile(QString::fromStdString(folder + "/first.tolv"));
    static_cast<QDialog&>(d).accept();
  });
  window->findChild<QToolButton*>("btnLoadMethods")->click();
  EXPECT_EQ(panel->Methods().Count(), 3);
  // The file picked in the open dialog becomes the newest recent preset.
  EXPECT_EQ(Config.MethodsRecent.front(), folder + "/first.tolv");
}

TEST_F(MethodPresetsTest, TheDialogsStartInAWritablePresetFolder)
{
  // The shipped presets are copied into the data folder, which the dialogs then use.
  testenv::WriteFile(GetAppPath(apkPresetFolder) + "shipped.tolv", "{}");
  Config.MainMethodsFolder = GetAppPath(apkPresetFolder);
  WhenModalShows<QFileDialog>([&](QFileDialog& d) {
    // directory() has no trailing slash, so one is added before comparing with the BatchMethods
    // path.
    EXPECT_EQ(d.directory().absolutePath() + "/", QString::fromStdString(DataFolder() + "BatchMethods/"));
    // The dialog is rejected: the folder switch and the copy already happened before it opened.
    d.reject();
  });
  window->findChild<QToolButton*>("btnLoadMethods")->click();
  EXPECT_EQ(Config.MainMethodsFolder, DataFolder() + "BatchMethods/");
  EXPECT_TRUE(PathExists(DataFolder() + "BatchMethods/shipped.tolv"));
}

TEST_F(MethodPresetsTest, TheMenusOfferTheKindsThatHaveAFrame)
{
  // Fourteen kinds in a fixed order, read from the add menu's captions.
  QMenu* add = panel->AddMethodPopup;
  QStringList captions;
  for (QAction* a : add->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"New Name", "New Case", "Move", "Remove", "Remove pattern", "Renumber", "Replace",
                                   "Add", "List", "List replace", "Swap", "Trim", "Timestamp", "Script"}));
  // Quick-add buttons are named after the kind's method name, here newname.
  auto* quick = window->findChild<QToolButton*>("btnQuickAdd_newname");
  ASSERT_NE(quick, nullptr);
  EXPECT_EQ(quick->text(), "New Name");

  // A quick add while a method is selected: that method's settings become the defaults
  // first, and the new one starts from them, right after it.
  QSignalSpy changes(panel, &TMethodPanel::MethodsChanged);
  // On an empty stack the quick add simply adds one New Name method.
  quick->click();
  ASSERT_EQ(panel->Methods().Count(), 1);
  // Seven keystrokes for the seven characters of <Name>x, each one a MethodsChanged.
  QTest::keyClicks(panel->Methods()[0]->Frame->findChild<QLineEdit*>("edtNewName"), "<Name>x");
  add->findChild<QAction*>("mniAdd_newname")->trigger();
  ASSERT_EQ(panel->Methods().Count(), 2);
  EXPECT_EQ(Method(1).Mask, "<Name>x");
  EXPECT_EQ(panel->Methods().SelectedIndex(), 1);
  // SavedConfig shows that the new defaults reached the settings file, not only memory.
  EXPECT_NE(SavedConfig().find("<Name>x"), std::string::npos);

  // Duplicate puts a copy right after the selected method; Change Method to replaces it in place.
  Method(1).Mask = "dup";
  // Method 1 is selected after the add, so its copy with mask dup goes to index 2.
  panel->PopupMethod->findChild<QAction*>("mniDuplicateMethod")->trigger();
  ASSERT_EQ(panel->Methods().Count(), 3);
  EXPECT_EQ(Method(2).Mask, "dup");
  // Clicking the title panel selects method 0, so the popup acts on it.
  QTest::mouseClick(panel->Methods()[0]->Header->findChild<QWidget*>("pnlTitle"), Qt::LeftButton);
  // Again a silent write; the change must then start from the stored defaults and not from this
  // mask.
  Method(0).Mask = "replaced";
  panel->PopupMethod->findChild<QAction*>("mniChangeTo_newname")->trigger();
  EXPECT_EQ(panel->Methods().SelectedIndex(), 0);
  EXPECT_EQ(Method(0).Mask, "<Name>x"); // the kind's defaults, not the replaced settings
  EXPECT_EQ(changes.count(), 11); // the quick add, seven keys, the add, the duplicate, the change
}

} // namespace
