/*
 * Tests the settings dialog TSettings by finding its controls by object name, changing them,
 * pressing OK or another button, and then checking the Config fields, the saved config file, the
 * data folder and any message boxes. The fixture points both XDG config variables at a fresh
 * temporary folder, so anything looked up through them resolves there. It also replaces
 * TSettings::StartDetached with a recorder, so a case can check which command the dialog would
 * start without any process running. PressOK answers each box raised during OK and returns the box
 * texts, so a case can assert exactly which notices appeared.
 */
#include "dialogs/SettingsU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "settings/AppPath.h"
#include "settings/ContextMenu.h"
#include "settings/FileAssociation.h"
#include "strings/Lang.h"
#include "util/IniFile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QRadioButton>
#include <QCheckBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

class SettingsTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // The temporary folder gets a config and an etc branch, one for each variable below; the final
    // argument 1 makes setenv overwrite any value already set.
    xdg = testenv::MakeTempDir("settingsxdg");
    ::setenv("XDG_CONFIG_HOME", (xdg + "/config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", (xdg + "/etc").c_str(), 1);
    started.clear();
    // Each start is recorded as "program arg1 arg2 …" and reported as a success, so
    // ClearSettingsStartsTheClearingCopy can check the command line.
    TSettings::StartDetached = [this](const QString& Program, const QStringList& Args) {
      started << Program + " " + Args.join(' ');
      return true;
    };
    // Language state is reset so a language chosen in one case cannot leak into the next.
    ResetLanguageForTesting();
  }
  // The home variable is set back to the test root's own config folder rather than its earlier
  // value, and the dirs variable is removed.
  void TearDown() override
  {
    ::setenv("XDG_CONFIG_HOME", (testenv::Root() + "/home/.config").c_str(), 1);
    ::unsetenv("XDG_CONFIG_DIRS");
    ResetLanguageForTesting();
    TempSettingsTest::TearDown();
  }
  // A missing widget gives a non-fatal failure that names it, so the report says which control was
  // absent; the returned pointer is then null.
  template <class T> static T* Find(TSettings& W, const char* Name)
  {
    T* w = W.findChild<T*>(Name);
    EXPECT_NE(w, nullptr) << Name;
    return w;
  }
  // Presses OK and collects the texts of the boxes it shows, answering Yes where it is asked.
  static QStringList PressOK(TSettings& W)
  {
    // The timer must start before the click, because the click blocks inside each box's modal loop
    // and only timer ticks can reach the box from there.
    QStringList boxes;
    QTimer answer;
    // Ticks every 5 ms that find no visible QMessageBox do nothing, so the timer can run through
    // the whole OK handling without side effects.
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box || !box->isVisible()) return;
      boxes << box->text();
      (box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok))->click();
    });
    answer.start(5);
    Find<QAbstractButton>(W, "btnOK")->click();
    return boxes;
  }
  std::string xdg;
  QStringList started;
};

TEST_F(SettingsTest, OkWithoutChangesWritesTheSettingsAndStartsNothing)
{
  TSettings w(nullptr);
  w.show();
  EXPECT_EQ(Find<QTabWidget>(w, "PageControl1")->currentWidget()->objectName(), "tsProgram");
  EXPECT_TRUE(PressOK(w).isEmpty());
  EXPECT_EQ(w.result(), QDialog::Accepted);
  // Pressing OK writes the config file even when nothing changed, so the default list limit
  // appears in it.
  EXPECT_NE(SavedConfig().find("\"main.list.limit\": 25000"), std::string::npos);
  EXPECT_TRUE(started.isEmpty());
  // Both boxes start unchecked, so OK must neither register the context menu nor write a desktop
  // file.
  EXPECT_FALSE(TContextMenu::IsRegistered());
  EXPECT_FALSE(PathExists(TFileAssociation::DesktopFilePath()));
}

TEST_F(SettingsTest, ControlsShowAndStoreTheirKeys)
{
  Config.ImageDateField = idfGpsDateTime;
  Config.MainAddFilesAfterBatch = 100;
  // With "supercompact" sizing the group-names box starts disabled, as the check below shows.
  Config.MainMenuSizing = "supercompact";
  Config.ColorMode = "";
  {
    TSettings w(nullptr);
    EXPECT_EQ(Find<QComboBox>(w, "cbEXIFFieldForImageDate")->currentText(), "GPS DateTime");
    EXPECT_EQ(Find<QComboBox>(w, "cbAddFilesAtEnd")->currentText(), "Ask");
    EXPECT_FALSE(Find<QCheckBox>(w, "chkMenuGroupNames")->isEnabled());
    // "12x" and "many" are not numbers: the item limit keeps 25000 and the population minimum ends
    // as 1000, as the checks after OK show.
    Find<QLineEdit>(w, "edtItemLimit")->setText("12x");
    Find<QLineEdit>(w, "edtGpsPopulationMinimum")->setText("many");
    Find<QLineEdit>(w, "edtTabIndentSize")->setText("4");
    Find<QComboBox>(w, "cbColorMode")->setCurrentText("Dark");
    Find<QComboBox>(w, "cbMenuSizing")->setCurrentText("Normal");
    Find<QCheckBox>(w, "chkShowGrid")->setChecked(true);
    // Of all the changes, only the color mode produces a notice; the sizing and grid changes are
    // stored silently.
    EXPECT_EQ(PressOK(w), QStringList{"Color mode will be changed the next time the program is restarted."});
  }
  EXPECT_EQ(Config.ImageDateField, idfGpsDateTime);
  EXPECT_EQ(Config.MainAddFilesAfterBatch, 100);
  EXPECT_EQ(Config.MainListLimit, 25000);
  EXPECT_EQ(Config.ImageGpsPopulationMin, 1000);
  EXPECT_EQ(Config.ScriptEditorTabSize, 4);
  // Combo captions are stored in lower case, and the second sizing key follows the first.
  EXPECT_EQ(Config.ColorMode, "dark");
  EXPECT_EQ(Config.MainMenuSizing, "normal");
  EXPECT_EQ(Config.MainMenuSizing2, "normal");
  EXPECT_TRUE(Config.MainListGrid);

  // A second dialog starts from the values just stored; "Unchanged items" maps to 4, and going
  // from dark to Auto raises the color notice again.
  TSettings again(nullptr);
  Find<QComboBox>(again, "cbAddFilesAtEnd")->setCurrentText("Unchanged items");
  Find<QComboBox>(again, "cbColorMode")->setCurrentText("Auto");
  EXPECT_EQ(PressOK(again), QStringList{"Color mode will be changed the next time the program is restarted."});
  EXPECT_EQ(Config.MainAddFilesAfterBatch, 4);
}

TEST_F(SettingsTest, EnglishIsListedBesideTheCatalogues)
{
  // An empty catalogue file is enough for its language to be listed; English needs no file and is
  // always entry 0.
  WriteFile(Bin + "/Lang/de.mo", "");
  Config.Language = "de";
  TSettings w(nullptr);
  auto* box = Find<QComboBox>(w, "cbLanguage");
  ASSERT_EQ(box->count(), 2);
  EXPECT_EQ(box->itemText(0), "English");
  EXPECT_EQ(box->itemText(1), "German");
  EXPECT_EQ(box->currentText(), "German");
  box->setCurrentIndex(0);
  EXPECT_EQ(PressOK(w), QStringList{"Language change is applied when the program has been restarted."});
  EXPECT_EQ(Config.Language, "en");
}

TEST_F(SettingsTest, DefaultKeepsTheLanguageUntilOk)
{
  WriteFile(Bin + "/Lang/de.mo", "");
  Config.Language = "de";
  Config.MainListLimit = 40000;
  TSettings w(nullptr);
  // The confirmation asked by the Default button is answered Yes.
  WhenShown("MessageBox", [](QWidget& Box) { static_cast<QMessageBox&>(Box).button(QMessageBox::Yes)->click(); });
  Find<QAbstractButton>(w, "btnSetDefault")->click();
  EXPECT_EQ(Find<QLineEdit>(w, "edtItemLimit")->text(), "25000");
  // After Default the language box has no selection (index -1), and OK with no selection leaves
  // the stored "de" as it was.
  EXPECT_EQ(Find<QComboBox>(w, "cbLanguage")->currentIndex(), -1);
  EXPECT_EQ(Config.MainListLimit, 40000); // nothing stored before OK
  PressOK(w);
  EXPECT_EQ(Config.MainListLimit, 25000);
  EXPECT_EQ(Config.Language, "de");
}

TEST_F(SettingsTest, TheLocationIsOfferedOnlyWhereItCanChange)
{
  // Each row sets the program folder and whether a globalsettings file exists, and says whether
  // the two location buttons should show.
  struct Row {
    const char* name;
    std::string bin;
    bool globalSettings;
    bool visible;
  } rows[] = {
    {"portable copy in the user's folder", Bin, true, true},
    {"no globalsettings file", Bin, false, false},
    {"installed below /usr", "/usr/lib/tolvane-test/", false, false},
  };
  for (const Row& row : rows) {
    SetProgramFolderForTesting(row.bin);
    ::unlink((Bin + "/globalsettings").c_str());
    if (row.globalSettings) WriteFile(Bin + "/globalsettings", "[globalsettings]\nlocation=0\n");
    TSettings w(nullptr);
    w.show();
    // The environment tab is made current because isVisibleTo also depends on the hidden state of
    // the page that holds the buttons.
    Find<QTabWidget>(w, "PageControl1")->setCurrentWidget(Find<QWidget>(w, "tsEnvironment"));
    EXPECT_EQ(Find<QRadioButton>(w, "rbPersonalFolder")->isVisibleTo(&w), row.visible) << row.name;
    EXPECT_EQ(Find<QRadioButton>(w, "rbProgramFolder")->isVisibleTo(&w), row.visible) << row.name;
    EXPECT_TRUE(Find<QAbstractButton>(w, "btnClearSettings")->isVisibleTo(&w)) << row.name;
    // Reject closes the dialog without storing anything before the next row.
    w.reject();
  }
  // The program folder is restored for the cases that follow.
  SetProgramFolderForTesting(Bin);
}

TEST_F(SettingsTest, MovingTheDataFolderCopiesOnYes)
{
  // location=0 is the personal folder; choosing the program folder asks to move, and the Yes from
  // PressOK makes it copy config.json and existing files into the new data folder.
  WriteFile(Bin + "/globalsettings", "[globalsettings]\nlocation=0\n");
  WriteFile(DataFolder() + "methods.tolv", "{}");
  TSettings w(nullptr);
  Find<QRadioButton>(w, "rbProgramFolder")->setChecked(true);
  const QStringList boxes = PressOK(w);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("You have changed the settings folder."));
  EXPECT_EQ(Config.GetSettingsLocation(), 1);
  EXPECT_EQ(GetAppPath(apkDataFolder), Bin + "/ZemData/");
  EXPECT_TRUE(PathExists(Bin + "/ZemData/config.json"));
  EXPECT_TRUE(PathExists(Bin + "/ZemData/methods.tolv"));
}

TEST_F(SettingsTest, ADataFolderThatCannotBeCreatedKeepsTheLocation)
{
  WriteFile(Bin + "/globalsettings", "[globalsettings]\nlocation=0\n");
  // A plain file at the data folder's path makes folder creation fail, so the only box is the
  // error and both the location and the data folder stay unchanged.
  WriteFile(Bin + "/ZemData", "a file where the folder should be");
  TSettings w(nullptr);
  Find<QRadioButton>(w, "rbProgramFolder")->setChecked(true);
  const QStringList boxes = PressOK(w);
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes[0].startsWith("Could not create folder")) << boxes[0].toStdString();
  EXPECT_EQ(Config.GetSettingsLocation(), 0);
  EXPECT_EQ(GetAppPath(apkDataFolder), DataFolder());
}

TEST_F(SettingsTest, TheBoxesSwitchTheEntriesAndTheAssociation)
{
  {
    TSettings w(nullptr);
    Find<QCheckBox>(w, "chkExplorerContextMenu")->setChecked(true);
    Find<QCheckBox>(w, "chkTolvFileAssociation")->setChecked(true);
    // The & marks the mnemonic letter of the caption.
    EXPECT_EQ(Find<QCheckBox>(w, "chkExplorerContextMenu")->text(), "&File manager context menu");
    EXPECT_TRUE(PressOK(w).isEmpty());
  }
  EXPECT_TRUE(Config.IsContextMenuRegistered());
  EXPECT_TRUE(Config.IsFileAssociated());
  {
    // A new dialog reads both states back from the system, so the checks below show that the
    // registration persisted.
    TSettings w(nullptr);
    EXPECT_TRUE(Find<QCheckBox>(w, "chkExplorerContextMenu")->isChecked());
    EXPECT_TRUE(Find<QCheckBox>(w, "chkTolvFileAssociation")->isChecked());
    Find<QCheckBox>(w, "chkExplorerContextMenu")->setChecked(false);
    Find<QCheckBox>(w, "chkTolvFileAssociation")->setChecked(false);
    PressOK(w);
  }
  EXPECT_FALSE(Config.IsContextMenuRegistered());
  EXPECT_FALSE(Config.IsFileAssociated());
}

TEST_F(SettingsTest, ClearSettingsStartsTheClearingCopy)
{
  TSettings w(nullptr);
  w.show();
  WhenShown("MessageBox", [](QWidget& Box) { static_cast<QMessageBox&>(Box).button(QMessageBox::Yes)->click(); });
  Find<QAbstractButton>(w, "btnClearSettings")->click();
  ASSERT_EQ(started.size(), 1);
  // The started command is the test executable itself with the argument clearsettings, and the
  // dialog closes as rejected, so nothing is stored.
  EXPECT_TRUE(started[0].endsWith("/tolv_app_tests clearsettings")) << started[0].toStdString();
  EXPECT_EQ(w.result(), QDialog::Rejected);
}

} // namespace
