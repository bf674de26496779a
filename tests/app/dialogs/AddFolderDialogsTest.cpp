/*
 * Tests for the folder choice dialog and the folder picker, each run against the throwaway
 * settings that TempSettingsTest provides. A test builds a dialog, drives its widgets by object
 * name, and when it needs exec it first registers a handler with WhenShown or ClickWhenShown that
 * presses a button once the named window shows; without that handler the modal loop would wait.
 * Results are read back from Config, and SavedConfig shows what reached the settings file.
 * AddDirTest adds a fresh temporary folder for each test to pick from.
 */
#include "dialogs/AddDirU.h"
#include "dialogs/AddFolderChoiceU.h"
#include "main/ShellTree.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

class AddFolderChoiceTest : public TempSettingsTest {
protected:
  // Adds a non-fatal failure naming the widget when no child has that object name, so a renamed
  // widget is reported by name; the pointer is returned as found.
  template <class T> static T* Find(QWidget& W, const char* Name)
  {
    T* found = W.findChild<T*>(Name);
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
};

TEST_F(AddFolderChoiceTest, TheRadioButtonsEnableTheirGroups)
{
  // An empty expression is what leaves the not-matching box disabled at the start; typing any text
  // enables it.
  Config.AddFolderChoiceRegex = "";
  TfrmAddFolderChoice d(nullptr);
  auto* notMatching = Find<QCheckBox>(d, "chkNotMatching");
  EXPECT_TRUE(Find<QRadioButton>(d, "rbAddFiles")->isChecked());
  EXPECT_FALSE(notMatching->isEnabled());
  Find<QLineEdit>(d, "edtRegEx")->setText("x");
  EXPECT_TRUE(notMatching->isEnabled());
  EXPECT_FALSE(Find<QCheckBox>(d, "chkAddRootFolders")->isEnabled());

  Find<QRadioButton>(d, "rbAddFolders")->click();
  // With the folders choice, every control of the files group is disabled, even the expression
  // edit that holds text.
  for (const char* name : {"chkIncludeSubfolders", "lblMask", "edtMask", "lblRegEx", "edtRegEx", "chkNotMatching"})
    EXPECT_FALSE(Find<QWidget>(d, name)->isEnabled()) << name;
  EXPECT_TRUE(Find<QCheckBox>(d, "chkAddRootFolders")->isEnabled());
  EXPECT_TRUE(Find<QCheckBox>(d, "chkAddSubfolders")->isEnabled());

  Find<QRadioButton>(d, "rbAddFiles")->click();
  // Switching back enables the not-matching box again only because the expression edit still holds
  // "x".
  EXPECT_TRUE(notMatching->isEnabled()); // judged again: the expression is not empty
  EXPECT_FALSE(Find<QCheckBox>(d, "chkAddSubfolders")->isEnabled());
}

TEST_F(AddFolderChoiceTest, SettingsAreReadAndStoredAfterOkAndCancelAlike)
{
  // Files is the stored choice word, Root and Sub the stored checkboxes; the expectations are the
  // radio and root checkbox the dialog opens with.
  struct {
    const char* Files;
    bool Root, Sub;
    bool ExpectFolders, ExpectRoot;
  } rows[] = {
    {"folders", false, true, true, false},
    {"Folders", false, true, false, false}, // only the exact word chooses the folders
    {"folders", false, false, true, true},  // both off opens with the root folders on
  };
  for (const auto& row : rows) {
    Config.AddFolderChoiceFiles = row.Files;
    Config.AddFolderChoiceAddRootFolders = row.Root;
    Config.AddFolderChoiceAddSubfolders = row.Sub;
    TfrmAddFolderChoice d(nullptr);
    EXPECT_EQ(Find<QRadioButton>(d, "rbAddFolders")->isChecked(), row.ExpectFolders) << row.Files;
    EXPECT_EQ(Find<QCheckBox>(d, "chkAddRootFolders")->isChecked(), row.ExpectRoot) << row.Files;
  }

  {
    TfrmAddFolderChoice d(nullptr);
    Find<QRadioButton>(d, "rbAddFiles")->click();
    Find<QCheckBox>(d, "chkIncludeSubfolders")->setChecked(false);
    Find<QLineEdit>(d, "edtMask")->setText("*.jpg;*.png");
    Find<QLineEdit>(d, "edtRegEx")->setText("^IMG");
    Find<QCheckBox>(d, "chkNotMatching")->setChecked(true);
    // The cancel click is armed before exec; the fields set above must still reach Config and the
    // settings file after Cancel.
    ClickWhenShown("frmAddFolderChoice", "btnCancel");
    EXPECT_EQ(d.exec(), QDialog::Rejected);
  }
  EXPECT_EQ(Config.AddFolderChoiceFiles, "files");
  EXPECT_FALSE(Config.AddFolderChoiceSubfolders);
  EXPECT_EQ(Config.AddFolderChoiceMask, "*.jpg;*.png");
  EXPECT_EQ(Config.AddFolderChoiceRegex, "^IMG");
  EXPECT_TRUE(Config.AddFolderChoiceNotMatching);
  const std::string saved = SavedConfig();
  EXPECT_NE(saved.find("\"addfolderchoice.mask\": \"*.jpg;*.png\""), std::string::npos) << saved;
}

TEST_F(AddFolderChoiceTest, FoldersWithBothOptionsOffCannotBeConfirmed)
{
  TfrmAddFolderChoice d(nullptr);
  Find<QRadioButton>(d, "rbAddFolders")->click();
  Find<QCheckBox>(d, "chkAddRootFolders")->setChecked(false);
  Find<QCheckBox>(d, "chkAddSubfolders")->setChecked(false);
  QString message;
  bool stillOpen = false;
  // The message box handler is registered inside the dialog handler, so it is armed only for the
  // first OK; it turns the subfolders option on and presses OK again, which is accepted.
  WhenShown("frmAddFolderChoice", [&](QWidget& Dialog) {
    WhenShown("MessageBox", [&](QWidget& Box) {
      message = static_cast<QMessageBox&>(Box).text();
      static_cast<QMessageBox&>(Box).accept();
      // Read while the box is being answered, this shows the refused OK left the dialog open.
      stillOpen = Dialog.isVisible();
      Find<QCheckBox>(Dialog, "chkAddSubfolders")->setChecked(true);
      Find<QAbstractButton>(Dialog, "btnOK")->click();
    });
    Find<QAbstractButton>(Dialog, "btnOK")->click();
  });
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  EXPECT_EQ(message, "You must enable either \"Add root folders\" or \"Add subfolders\"");
  EXPECT_TRUE(stillOpen);
  EXPECT_FALSE(d.AddFiles());
  EXPECT_TRUE(d.AddSubfolders());
}

// Each test gets its own temporary folder after the settings fixture is set up.
class AddDirTest : public AddFolderChoiceTest {
protected:
  void SetUp() override
  {
    AddFolderChoiceTest::SetUp();
    dir = testenv::MakeTempDir("adddir");
  }
  std::string dir;
};

TEST_F(AddDirTest, RemembersItsFolderAndFiltersAfterCancelToo)
{
  WriteFile(dir + "/pick/x.txt", "x");
  // The remembered path exists, so the dialog opens with it selected and OK enabled.
  Config.AddDirPath = dir + "/pick";
  Config.AddDirRegex = "";
  Config.AddDirMask = "*.raw";
  {
    TAddDir d(nullptr);
    EXPECT_EQ(d.Path(), QString::fromStdString(dir + "/pick"));
    EXPECT_TRUE(Find<QPushButton>(d, "btnOK")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>(d, "edtMask")->text(), "*.raw");
    EXPECT_FALSE(Find<QCheckBox>(d, "chkNotMatching")->isEnabled());
    Find<QLineEdit>(d, "edtRegExMatch")->setText("a");
    EXPECT_TRUE(Find<QCheckBox>(d, "chkNotMatching")->isEnabled());
    // Selecting the parent before Cancel checks that the path stored on Cancel is the current
    // selection, not the one it opened with.
    d.SelectPath(QString::fromStdString(dir));
    ClickWhenShown("AddDir", "btnCancel");
    EXPECT_EQ(d.exec(), QDialog::Rejected);
  }
  EXPECT_EQ(Config.AddDirPath, dir);
  EXPECT_EQ(Config.AddDirRegex, "a");
  EXPECT_NE(SavedConfig().find("\"adddir.regex\": \"a\""), std::string::npos);

  // A remembered folder that no longer exists: nothing is selected and OK stays off.
  Config.AddDirPath = dir + "/gone";
  TAddDir d(nullptr);
  EXPECT_EQ(d.Path(), QString());
  EXPECT_FALSE(Find<QPushButton>(d, "btnOK")->isEnabled());
}

TEST_F(AddDirTest, PickingOneFolderOnlyChangesTheRememberedPath)
{
  WriteFile(dir + "/target/x", "x");
  Config.AddDirMask = "*.keep";
  QString caption;
  bool optionsHidden = false, newFolderShown = false;
  WhenShown("AddDir", [&](QWidget& Dialog) {
    caption = Dialog.windowTitle();
    optionsHidden = !Find<QWidget>(Dialog, "edtMask")->isVisible() && !Find<QWidget>(Dialog, "edtRegExMatch")->isVisible() &&
                    !Find<QWidget>(Dialog, "chkIncludeSubFolders")->isVisible();
    newFolderShown = Find<QWidget>(Dialog, "btnNewFolder")->isVisible();
    Find<QAbstractButton>(Dialog, "btnOK")->click();
  });
  // The compact picker returns the chosen path on OK and hides the filter fields; afterwards only
  // AddDirPath has changed, the mask stays "*.keep".
  EXPECT_EQ(TAddDir::SelectFolderCompact(nullptr, QString::fromStdString(dir + "/target")),
            QString::fromStdString(dir + "/target"));
  EXPECT_EQ(caption, "Select folder");
  EXPECT_TRUE(optionsHidden);
  EXPECT_TRUE(newFolderShown);
  EXPECT_EQ(Config.AddDirPath, dir + "/target");
  EXPECT_EQ(Config.AddDirMask, "*.keep");

  WhenShown("AddDir", [&](QWidget& Dialog) {
    newFolderShown = Find<QWidget>(Dialog, "btnNewFolder")->isVisible();
    Find<QAbstractButton>(Dialog, "btnCancel")->click();
  });
  // The plain picker has no new-folder button, and Cancel yields an empty string.
  EXPECT_EQ(TAddDir::SelectFolderPlain(nullptr, QString::fromStdString(dir)), QString());
  EXPECT_FALSE(newFolderShown);
}

TEST_F(AddDirTest, NewFolderIsCreatedAndSelected)
{
  // "blocker" is a file, so a folder path through it cannot be created later.
  WriteFile(dir + "/base/blocker", "a file where a folder would have to be");
  TAddDir d(nullptr);
  ASSERT_TRUE(d.SelectPath(QString::fromStdString(dir + "/base")));
  // Arms an input box answer with the given text for the next new-folder click.
  auto answer = [](const QString& Text) {
    WhenShown("InputBox", [Text](QWidget& Box) {
      auto& input = static_cast<QInputDialog&>(Box);
      input.setTextValue(Text);
      input.accept();
    });
  };
  QString prompt;
  WhenShown("InputBox", [&](QWidget& Box) {
    prompt = static_cast<QInputDialog&>(Box).labelText();
    static_cast<QInputDialog&>(Box).setTextValue("made/deeper");
    static_cast<QInputDialog&>(Box).accept();
  });
  Find<QAbstractButton>(d, "btnNewFolder")->click();
  // The prompt shows the selected folder with a trailing slash, and a name with a slash creates
  // both levels at once.
  EXPECT_EQ(prompt, QString::fromStdString("Folder location: " + dir + "/base/"));
  EXPECT_TRUE(QFileInfo(QString::fromStdString(dir + "/base/made/deeper")).isDir());
  EXPECT_EQ(d.Path(), QString::fromStdString(dir + "/base/made/deeper"));

  // A file in the way: the error, and the selection stays.
  d.SelectPath(QString::fromStdString(dir + "/base"));
  answer("blocker/inside");
  QString message;
  WhenShown("MessageBox", [&](QWidget& Box) {
    message = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).accept();
  });
  Find<QAbstractButton>(d, "btnNewFolder")->click();
  EXPECT_EQ(message, "Could not create folder");
  EXPECT_EQ(d.Path(), QString::fromStdString(dir + "/base"));

  // An empty answer does nothing.
  answer("");
  Find<QAbstractButton>(d, "btnNewFolder")->click();
  EXPECT_EQ(d.Path(), QString::fromStdString(dir + "/base"));
}

TEST_F(AddDirTest, SeveralFoldersInSelectionOrder)
{
  for (const char* name : {"a/x", "b/x", "c/x"}) WriteFile(dir + "/" + name, "x");
  TAddDir d(nullptr);
  d.SetMultiSelect(true);
  // c is selected first; a is added to the selection afterwards through the selection model, so
  // the expected order c then a is selection order, not name order.
  ASSERT_TRUE(d.SelectPath(QString::fromStdString(dir + "/c")));
  auto* tree = d.findChild<TShellTree*>("treeFolders");
  QTreeWidgetItem* parent = tree->currentItem()->parent();
  tree->selectionModel()->select(tree->indexFromItem(parent->child(0)), QItemSelectionModel::Select);
  QStringList folders{QString::fromStdString(dir + "/c")};
  // The list passed in already holds c; the result holds it once, followed by a.
  d.GetSelectedFolders(folders);
  EXPECT_EQ(folders, QStringList({QString::fromStdString(dir + "/c"), QString::fromStdString(dir + "/a")}));
}

} // namespace
