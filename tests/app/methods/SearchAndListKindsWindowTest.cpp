/*
 * Runs the replace, remove pattern, list replace, swap and list kinds in the main window on four
 * files: each is added from the quick-add bar, edited through its frame's own widgets, previewed,
 * run with F9, and its settings are compared after a save and reload. WaitFor polls the window in
 * 20 ms waits for up to ten seconds, so previews and renames that run on timers can finish.
 */
#include "main/MainU.h"
#include "methods/MethodFrameListU.h"
#include "methods/MethodFrameListReplaceU.h"
#include "methods/MethodList.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "settings/Config.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <gtest/gtest.h>

namespace {

using SearchAndListKindsWindowTest = TempSettingsTest;

// Lets the window work until Condition holds, for at most ten seconds.
bool WaitFor(const std::function<bool()>& Condition)
{
  QElapsedTimer timer;
  timer.start();
  while (!Condition() && timer.elapsed() < 10000) QTest::qWait(20);
  // Checked once more after the loop, so a condition that came true during the last wait still
  // counts.
  return Condition();
}

// The five kinds from the quick-add bar, edited in their frames, previewed, run with F9 and
// found again in the saved preset.
TEST_F(SearchAndListKindsWindowTest, QuickAddEditPreviewRunAndReload)
{
  const std::string dir = testenv::MakeTempDir("kinds");
  QStringList paths;
  for (const char* name : {"zz.txt", "Doe, John.txt", "IMG_12.jpg", "a-b.txt"}) {
    testenv::WriteFile(dir + "/" + name, "x");
    paths << QString::fromStdString(dir + "/" + name);
  }
  Config.MainSkipPreRenaming = true;
  TTolvMain window;
  window.show();
  // The files are added in the order written, which ties each expected name below to its index.
  window.AddFilesToList(paths);
  TMethodPanel& panel = window.MethodPanel();
  auto frame = [&](int Index) -> TMethodFrame& { return *panel.Methods()[Index]->Frame; };
  // The order of the clicks fixes the indexes: replace is 0, remove pattern 1, list replace 2,
  // swap 3 and list 4.
  for (const char* id : {"replace", "removepattern", "listreplace", "swap", "list"})
    window.findChild<QToolButton*>(QString("btnQuickAdd_") + id)->click();
  ASSERT_EQ(panel.Methods().Count(), 5);

  QTest::keyClicks(frame(0).findChild<QLineEdit*>("edtReplace"), "IMG");
  QTest::keyClicks(frame(0).findChild<QLineEdit*>("edtReplaceWith"), "Photo");
  frame(1).findChild<QCheckBox*>("chkRegularExpressions")->click();
  QTest::keyClicks(frame(1).findChild<QLineEdit*>("edtPattern"), "\\d");
  auto* grid = frame(2).findChild<QTableWidget*>("edtReplaceValues");
  frame(2).findChild<QToolButton*>("btnAdd")->click();
  // The cells are set straight on the grid, after the add button has made row 0; no key is typed,
  // so the frame's change is awaited before going on.
  grid->setItem(0, 0, new QTableWidgetItem("-"));
  grid->setItem(0, 1, new QTableWidgetItem("+"));
  QSignalSpy gridChange(&frame(2), &TMethodFrame::OnChange);
  ASSERT_TRUE(gridChange.wait(2000));
  QTest::keyClicks(frame(3).findChild<QLineEdit*>("edtSwap"), ", ");
  frame(4).findChild<QsciScintilla*>("NewNames")->setText("first");

  // The preview follows the last edit after its timer.
  const std::vector<std::string> expected = {"first.txt", "John, Doe.txt", "Photo_.jpg", "a+b.txt"};
  // IMG_12.jpg becomes Photo_12 by the replace, then the \d pattern drops both digits, giving
  // Photo_.jpg; swap turns "Doe, John" around ", ", list replace turns a-b into a+b, and the list
  // gives zz its first line.
  ASSERT_TRUE(WaitFor([&] { return window.Items().GetItem(0).NewName == expected[0]; }))
    << window.Items().GetItem(0).NewName;
  for (int i = 1; i < 4; ++i) EXPECT_EQ(window.Items().GetItem(i).NewName, expected[i]) << i;

  std::vector<nlohmann::ordered_json> settings;
  // Each method's JSON is kept before F9, to compare with the reloaded stack.
  for (TBatchMethod* method : panel.Methods().Methods()) settings.push_back(method->SaveToJSON());
  panel.SaveMethodsToFile(dir + "/kinds.tolv", false);

  QTest::keyClick(&window, Qt::Key_F9);
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir + "/first.txt"); }));
  for (const char* name : {"John, Doe.txt", "Photo_.jpg", "a+b.txt"}) EXPECT_TRUE(PathExists(dir + "/" + name)) << name;
  // IMG_12.jpg is gone, so the rename happened in the folder.
  EXPECT_FALSE(PathExists(dir + "/IMG_12.jpg"));

  panel.ClearMethods();
  panel.LoadPresetFile(dir + "/kinds.tolv", false);
  ASSERT_EQ(panel.Methods().Count(), 5);
  // The reloaded settings are compared as JSON objects, one method at a time.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(panel.Methods().Methods()[i]->SaveToJSON(), settings[i]) << i;
}

} // namespace
