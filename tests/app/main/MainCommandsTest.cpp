/*
 * Drives the main window's list commands through their QActions, a key press and public methods.
 * The commands are removing and marking by pattern, saving and loading the list as text,
 * randomizing, sorting by pattern, overriding new names and adding files from a CSV. Windows the
 * commands open are answered by callbacks registered with WhenShown before the command runs,
 * matched by object name. Errors passed to the app error handler are collected in Errors instead
 * of being shown. Start writes each named file with the content "x" into the test folder and adds
 * them in the given order, so item indices follow that order.
 */
#include "main/ItemsListHelper.h"
#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "AppError.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "engine/methods/MethodList.h"
#include "dialogs/CSVImportU.h"
#include "methods/MethodPanelU.h"

#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QTest>
#include <algorithm>
#include <set>

#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

class MainCommandsTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    Dir = testenv::MakeTempDir("cmd");
    // The lambda captures this, so TearDown removes the handler before the fixture is destroyed.
    SetAppErrorHandlerForTesting([this](const QString& Message) { Errors << Message; });
  }
  void TearDown() override
  {
    SetAppErrorHandlerForTesting({});
    TempSettingsTest::TearDown();
  }

  std::unique_ptr<TTolvMain> Start(const std::vector<std::string>& Names)
  {
    auto w = std::make_unique<TTolvMain>();
    w->show();
    QCoreApplication::processEvents();
    std::vector<std::string> paths;
    for (const std::string& n : Names) {
      WriteFile(Dir + "/" + n, "x");
      paths.push_back(Dir + "/" + n);
    }
    w->AddFilesToList(paths);
    return w;
  }
  static std::vector<std::string> Names(TTolvMain& w)
  {
    std::vector<std::string> names;
    // A name with no '/' would give npos + 1, which wraps to 0, so the whole filename is kept.
    for (const TRenInfo* item : w.Items().Items()) names.push_back(item->Filename.substr(item->Filename.rfind('/') + 1));
    return names;
  }
  static QAction* Action(TTolvMain& w, const char* Name) { return w.findChild<QAction*>(Name); }
  // Answers the next pattern window with Pattern and the regular-expression option.
  static void AnswerPattern(const QString& Pattern, bool Regex, QString* Shown = nullptr)
  {
    // The callback is registered before the command that opens the window. It records the window's
    // starting text, replaces it with Pattern and sets the option before pressing OK.
    WhenShown("InsertTagWnd", [=](QWidget& W) {
      auto* edit = W.findChild<QLineEdit*>("edtPattern");
      // Shown is captured by value as a pointer, so the string it points to must still exist when
      // the window appears.
      if (Shown) *Shown = edit->text();
      edit->setText(Pattern);
      W.findChild<QCheckBox*>("chkUseRegularExpressions")->setChecked(Regex);
      W.findChild<QAbstractButton*>("btnOK")->click();
    });
  }

  std::string Dir;
  QStringList Errors;
};

TEST_F(MainCommandsTest, RemoveByPattern)
{
  const std::vector<std::string> all = {"a.jpg", "b.JPG", "holiday.png", "noext", "report.txt"};
  const struct {
    const char* Name;
    const char* Pattern;
    bool Regex;
    std::vector<std::string> Left;
  } cases[] = {
    {"extension in any case", "*.jpg", false, {"holiday.png", "noext", "report.txt"}},
    {"plain word anywhere, any case", "HOLI", false, {"a.jpg", "b.JPG", "noext", "report.txt"}},
    {"name without extension gets a dot", "*.", false, {"a.jpg", "b.JPG", "holiday.png", "report.txt"}},
    {"regex anywhere, case-sensitive", "^[ab]\\.jpg", true, {"b.JPG", "holiday.png", "noext", "report.txt"}},
    {"regex that does not compile", "(", true, all},
  };
  // Each case starts a fresh window because removal changes the list for good.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    Errors.clear();
    auto w = Start(all);
    AnswerPattern(c.Pattern, c.Regex);
    Action(*w, "mniRemoveByPattern")->trigger();
    EXPECT_EQ(Names(*w), c.Left);
    // Only the regular expression that fails to compile reports an error, and it removes nothing.
    EXPECT_EQ(Errors.size(), c.Regex && std::string(c.Pattern) == "(" ? 1 : 0);
    EXPECT_EQ(w->findChild<QTableView*>("lstItems")->model()->rowCount(), static_cast<int>(c.Left.size()));
  }
}

TEST_F(MainCommandsTest, MarkByPatternAndNotMatching)
{
  auto w = Start({"a.jpg", "b.png", "c.jpg"});
  // Every mark is cleared first, so each check shows only what the command set.
  for (TRenInfo* item : w->Items().Items()) item->Checked = false;
  AnswerPattern("*.jpg", false);
  Action(*w, "mniMarkByPattern")->trigger();
  EXPECT_TRUE(w->Items().GetItem(0).Checked);
  EXPECT_FALSE(w->Items().GetItem(1).Checked);
  EXPECT_TRUE(w->Items().GetItem(2).Checked);
  // The regular expression ^a matches a.jpg only, so c.jpg keeps the mark set before.
  AnswerPattern("^a", true);
  Action(*w, "mniUnmarkByPattern")->trigger();
  EXPECT_FALSE(w->Items().GetItem(0).Checked);
  EXPECT_TRUE(w->Items().GetItem(2).Checked);
  AnswerPattern("c", false);
  // Marks the items whose names do not contain "c", here a.jpg and b.png.
  Action(*w, "mniMarkNotMatchingPattern")->trigger();
  EXPECT_TRUE(w->Items().GetItem(0).Checked);
  EXPECT_TRUE(w->Items().GetItem(1).Checked);
}

TEST_F(MainCommandsTest, ListSavedAndLoadedAsText)
{
  auto w = Start({"b.txt", "a b.txt", "c.txt"});
  const std::vector<std::string> before = Names(*w);
  const QString list = QString::fromStdString(Dir + "/list.txt");
  w->SaveListToFile(list);
  // The file holds one absolute path per line, in list order and ending with '\n'. The space in "a
  // b.txt" is written as it is.
  EXPECT_EQ(testenv::ReadFile(list.toStdString()), Dir + "/b.txt\n" + Dir + "/a b.txt\n" + Dir + "/c.txt\n");
  w->ItemsHelper().Clear();
  w->LoadListFromFile(list);
  EXPECT_EQ(Names(*w), before);
}

TEST_F(MainCommandsTest, ListTextFromOtherSystemsAndBadLines)
{
  auto w = Start({});
  // CR LF, a lone CR, blank lines, a missing file (loaded: lines are not tested), a relative
  // line and a name that is no UTF-8 (both reported).
  const std::string list = Dir + "/in.txt";
  // The expected result adds one.txt, two.txt and missing.txt. Two message boxes follow: one names
  // relative.txt, the other counts one file that could not be added.
  WriteFile(list, "\xEF\xBB\xBF/x/one.txt\r\n\r\n/x/two.txt\r/x/missing.txt\n  \nrelative.txt\n/x/bad\xFF.txt\n");
  QStringList messages;
  auto read = [&](QWidget& Box) {
    messages << static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).accept();
  };
  WhenShown("MessageBox", read);
  // A second handler is registered 300 ms later, so the second message box is answered as well.
  QTimer::singleShot(300, [&] { WhenShown("MessageBox", read); });
  w->LoadListFromFile(QString::fromStdString(list));
  EXPECT_TRUE(QTest::qWaitFor([&] { return messages.size() == 2; }, 5000));
  EXPECT_EQ(Names(*w), (std::vector<std::string>{"one.txt", "two.txt", "missing.txt"}));
  ASSERT_EQ(messages.size(), 2);
  EXPECT_TRUE(messages.join("|").contains("relative.txt"));
  EXPECT_TRUE(messages.join("|").contains("1 files could not be added"));
}

TEST_F(MainCommandsTest, PathWithLineBreakIsNotSaved)
{
  // A name containing a line break cannot be one line of the list. It is left out of the file, and
  // the message names it.
  auto w = Start({"good.txt", "two\nlines.txt"});
  QString message;
  WhenShown("MessageBox", [&](QWidget& Box) {
    message = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).accept();
  });
  w->SaveListToFile(QString::fromStdString(Dir + "/out.txt"));
  EXPECT_EQ(testenv::ReadFile(Dir + "/out.txt"), Dir + "/good.txt\n");
  EXPECT_TRUE(message.contains("lines.txt"));
}

TEST_F(MainCommandsTest, RandomizeKeepsEveryItemOnce)
{
  std::vector<std::string> names;
  for (int i = 0; i < 30; ++i) names.push_back("f" + std::to_string(i) + ".txt");
  auto w = Start(names);
  bool moved = false;
  // Each round checks that the shuffled list sorts back to the original names, so nothing was lost
  // or duplicated.
  for (int round = 0; round < 5; ++round) {
    w->findChild<QAction*>("mniRandomizeSorting")->trigger();
    std::vector<std::string> now = Names(*w);
    moved = moved || now != names;
    std::sort(now.begin(), now.end());
    std::vector<std::string> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(now, sorted);
  }
  // Five shuffles of 30 items that all keep the order would be a broken shuffle.
  EXPECT_TRUE(moved);
}

TEST_F(MainCommandsTest, SortByPattern)
{
  auto w = Start({"b.txt", "c.jpg", "a.png"});
  AnswerPattern("<Ext>", false);
  w->findChild<QAction*>("mniSortByPattern")->trigger();
  // Items are ordered by the extension the pattern yields: jpg, png, txt.
  EXPECT_EQ(Names(*w), (std::vector<std::string>{"c.jpg", "a.png", "b.txt"}));
}

TEST_F(MainCommandsTest, OverrideNewFilenameCountsPerRow)
{
  auto w = Start({"a.txt", "b.txt", "c.txt", "d.txt"});
  QTableView* grid = w->findChild<QTableView*>("lstItems");
  grid->setFocus();
  // The current index is moved to row 1 without touching the selection; rows 1 to 3 are then
  // selected. F2 opens the pattern window on that focused item.
  grid->selectionModel()->setCurrentIndex(grid->model()->index(1, 1), QItemSelectionModel::NoUpdate);
  grid->selectionModel()->select(QItemSelection(grid->model()->index(1, 0), grid->model()->index(3, 1)),
                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  const QString focusedName = QString::fromStdString(w->Items().GetItem(1).NewName);
  QString shown;
  AnswerPattern("  x<Inc Nr:1> ", false, &shown);
  QTest::keyClick(grid, Qt::Key_F2);
  // The unselected row 0 keeps no override. The selected rows 1, 2 and 3 get x2, x3 and x4, so
  // <Inc Nr:1> counts from each item's list position. The spaces around the pattern are dropped.
  EXPECT_EQ(w->Items().GetItem(0).NewNameOverride, "");
  EXPECT_EQ(w->Items().GetItem(1).NewNameOverride, "x2");
  EXPECT_EQ(w->Items().GetItem(2).NewNameOverride, "x3");
  EXPECT_EQ(w->Items().GetItem(3).NewNameOverride, "x4");
  // The window opened on the focused item's new name.
  EXPECT_EQ(shown, focusedName);
}

TEST_F(MainCommandsTest, FilesFromCsvNamesTheFilesItAdded)
{
  for (const char* name : {"a.jpg", "a.xmp", "c.png", "listed.txt"}) WriteFile(Dir + "/" + name, "x");
  // A vanished file and a photo with its sidecar, which follows the photo's new name.
  WriteFile(Dir + "/pairs.csv", "a.jpg;one.jpg\ngone.jpg;two.jpg\na.xmp;one.xmp\nc.png;three.png\n");
  auto import = [this](TTolvMain& w) {
    WhenShown("frmCSVImport", [this](QWidget& Dialog) {
      Dialog.findChild<QLineEdit*>("edtBaseFolder")->setText(QString::fromStdString(Dir));
      Dialog.findChild<QLineEdit*>("edtFilename")->setText(QString::fromStdString(Dir + "/pairs.csv"));
      // LoadFile is called directly so the dialog holds the CSV rows before OK is pressed.
      static_cast<TfrmCSVImport&>(Dialog).LoadFile();
      Dialog.findChild<QAbstractButton*>("btnOK")->click();
    });
    w.findChild<QAction*>("mniImportFilesFromCSV")->trigger();
  };
  const struct {
    const char* Name;
    std::vector<std::string> Listed;
    QMessageBox::StandardButton Answer;
    std::vector<std::string> Items;
    std::vector<std::string> NewNames;
  } cases[] = {
    {"empty list", {}, QMessageBox::NoButton, {"a.jpg", "a.xmp", "c.png"}, {"one.jpg", "three.png"}},
    {"non-empty list cleared", {"listed.txt"}, QMessageBox::Yes, {"a.jpg", "a.xmp", "c.png"}, {"one.jpg", "three.png"}},
    {"non-empty list kept", {"listed.txt"}, QMessageBox::No, {"listed.txt"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    auto w = Start({});
    w->MethodPanel().ClearMethods(); // the stack the previous case kept
    std::vector<std::string> listed;
    for (const std::string& n : c.Listed) listed.push_back(Dir + "/" + n);
    w->AddFilesToList(listed);
    bool asked = false;
    // A message-box handler is registered only when a question is expected, and asked records
    // whether it appeared.
    if (c.Answer != QMessageBox::NoButton)
      WhenShown("MessageBox", [&](QWidget& Box) {
        asked = true;
        static_cast<QMessageBox&>(Box).button(c.Answer)->click();
      });
    import(*w);
    EXPECT_EQ(asked, c.Answer != QMessageBox::NoButton);
    EXPECT_EQ(Names(*w), c.Items);
    const std::vector<TBatchMethod*> methods = w->MethodPanel().Methods().Methods();
    if (c.NewNames.empty()) {
      EXPECT_TRUE(methods.empty());
      // When the list is kept, the import adds nothing and creates no method.
      continue;
    }
    ASSERT_EQ(methods.size(), 1u);
    // The method holds only the photos' new names; the sidecar gets its name when the batch runs,
    // as the next check shows with one.xmp.
    EXPECT_EQ(static_cast<TBatchMethodList*>(methods[0])->NewNames, c.NewNames);
    w->RunBatch(true);
    std::vector<std::string> newNames;
    for (const TRenInfo* item : w->Items().Items()) newNames.push_back(item->NewName);
    EXPECT_EQ(newNames, (std::vector<std::string>{"one.jpg", "one.xmp", "three.png"}));
  }
}

} // namespace
