/*
 * Runs six method kinds end to end in the main window: each is added with its quick-add button,
 * its frame controls are set by object name, the preview is awaited, F9 renames two files on disk,
 * and the stack is saved to a preset, cleared and loaded back. TKindEdits rows give each kind's
 * controls and values, SetControl applies a value according to the widget's type, and StoredStack
 * turns the stack into JSON text, so the stacks before and after the round trip compare as
 * strings.
 */
#include "main/MainU.h"
#include "methods/MethodFrameU.h"
#include "methods/MethodList.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/tags/TagParser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

// The six position and case kinds as a user stacks them: from the quick-add bar, set in
// their frames, previewed, run with F9, saved as a preset and loaded back.
class PositionMethodsWindowTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    // TagParser is global; putting a fresh one back keeps state from this test's renames away from
    // the next.
    TagParser = TTagParser();
    TempSettingsTest::TearDown();
  }
};

struct TFrameEdit {
  const char* Control;
  QVariant Value;
};

struct TKindEdits {
  const char* Kind;
  std::vector<TFrameEdit> Edits;
};

void SetControl(QWidget* Control, const QVariant& Value)
{
  // Only line edits, check boxes and combo boxes are handled, and any other widget is left alone;
  // for combos the value is an index, not a text.
  if (auto* edit = qobject_cast<QLineEdit*>(Control)) edit->setText(Value.toString());
  else if (auto* check = qobject_cast<QCheckBox*>(Control)) check->setChecked(Value.toBool());
  else if (auto* combo = qobject_cast<QComboBox*>(Control)) combo->setCurrentIndex(Value.toInt());
}

std::vector<std::string> StoredStack(TMethodPanel& Panel)
{
  std::vector<std::string> stack;
  // Each method is kept as dumped JSON, so field order and values must match exactly.
  for (TBatchMethod* method : Panel.Methods().Methods()) stack.push_back(method->SaveToJSON().dump());
  return stack;
}

TEST_F(PositionMethodsWindowTest, SixKindsFromTheQuickAddBarPreviewRunAndComeBack)
{
  const std::string dir = testenv::MakeTempDir("six");
  WriteFile(dir + "/ab_cd 7.txt", "a");
  WriteFile(dir + "/ef_gh 9.txt", "e");
  Config.MainSkipPreRenaming = true;
  // Each step on ab_cd 7: xab_cd 7, xb_cd 7, b_xcd 7, B_Xcd 7, BXcd 7, BXcd 001.
  const TKindEdits stack[] = {
      {"add", {{"edtAdd", "x"}, {"edtIndex", "1"}}},
      {"remove", {{"edtStartingAt", "2"}, {"edtRemoveCount", "1"}}},
      {"move", {{"edtMoveFrom", "1"}, {"edtMoveCount", "1"}, {"edtMoveTo", "3"}}},
      {"newcase", {{"cbNewCase", 1}, {"cbLocation", 2}}},
      {"trim", {{"edtTrim", "_"}, {"cbLocation", 3}}},
      {"renumber", {{"edtNumberPosition", "1"}, {"edtNewNumber", "1"}, {"edtSkip", "1"}, {"cbPadding", 1},
                    {"edtLength", "3"}}},
  };
  // The files are given in this order, which decides the renumbering: ab_cd 7 gets 001 and ef_gh 9
  // gets 002.
  TTolvMain w({dir + "/ab_cd 7.txt", dir + "/ef_gh 9.txt"});
  w.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(w.Items().Count(), 2);
  TMethodPanel& panel = w.MethodPanel();
  for (const TKindEdits& kind : stack) {
    auto* add = w.findChild<QAbstractButton*>(QString("btnQuickAdd_") + kind.Kind);
    ASSERT_TRUE(add) << kind.Kind;
    QTest::mouseClick(add, Qt::LeftButton);
    // The kind just added is the last method, as each add comes right after the one added before
    // it.
    TMethodUI* added = panel.Methods()[panel.Methods().Count() - 1];
    ASSERT_EQ(added->Method->GetMethodName(), kind.Kind);
    EXPECT_TRUE(added->Frame->isVisible()) << kind.Kind;
    for (const TFrameEdit& edit : kind.Edits) {
      QWidget* control = added->Frame->findChild<QWidget*>(edit.Control);
      ASSERT_TRUE(control) << kind.Kind << " " << edit.Control;
      SetControl(control, edit.Value);
    }
  }
  // The preview runs after the edits, so it is polled for up to ten seconds.
  ASSERT_TRUE(QTest::qWaitFor([&] { return w.Items().GetItem(0).NewName == "BXcd 001.txt"; }, 10000)) << w.Items().GetItem(0).NewName;
  // Traced the same way, ef_gh 9 goes xef_gh 9, xf_gh 9, f_xgh 9, F_Xgh 9, FXgh 9, FXgh 002.
  EXPECT_EQ(w.Items().GetItem(1).NewName, "FXgh 002.txt");
  EXPECT_EQ(w.Items().GetItem(1).ErrorCode(), 100);

  // F9 runs the batch on the real files.
  QTest::keyClick(&w, Qt::Key_F9);
  ASSERT_TRUE(QTest::qWaitFor([&] { return PathExists(dir + "/BXcd 001.txt"); }, 10000));
  EXPECT_TRUE(PathExists(dir + "/FXgh 002.txt"));
  // The old name is gone, so the file was renamed and not copied.
  EXPECT_FALSE(PathExists(dir + "/ab_cd 7.txt"));

  const std::vector<std::string> before = StoredStack(panel);
  panel.SaveMethodsToFile(dir + "/six.tolv", false);
  panel.ClearMethods();
  ASSERT_TRUE(panel.Methods().IsEmpty());
  panel.LoadPresetFile(dir + "/six.tolv", false);
  EXPECT_EQ(StoredStack(panel), before);
  // The frames show the loaded settings again.
  ASSERT_EQ(panel.Methods().Count(), 6);
  // Index 2 is the move method and index 5 the renumber method, as in the stack above.
  EXPECT_EQ(panel.Methods()[2]->Frame->findChild<QLineEdit*>("edtMoveTo")->text(), "3");
  EXPECT_EQ(panel.Methods()[5]->Frame->findChild<QLineEdit*>("edtLength")->text(), "3");
  // The last loaded method is the one shown expanded.
  EXPECT_TRUE(panel.Methods()[5]->Frame->isVisible());
  w.close();
}

} // namespace
