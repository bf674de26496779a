/*
 * Tests the list-replace method frame, whose grid shows the method's search and replace texts as
 * pairs. Cell edits are gathered by a timer and written back together with a single OnChange,
 * while the check boxes report at once. The fixture builds the frame from a method with three
 * search texts and two replacements, and finds the grid by its object name. Rows are added with a
 * button and removed through an action, which never removes the first row.
 */
#include "methods/MethodFrameListReplaceU.h"
#include "app/TempSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

class MethodFrameListReplaceTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // Three search texts against two replacements, so the grid must show that only complete pairs
    // become rows.
    method.SearchList = {"a", "b", "c"};
    method.ReplaceList = {"1", "2"};
    frame.reset(CreateMethodFrame(method, &parent));
    listFrame = dynamic_cast<TMethodFrameListReplace*>(frame.get());
    // Later steps dereference listFrame, so the test stops here if the factory built another frame
    // type.
    ASSERT_NE(listFrame, nullptr);
    grid = frame->findChild<QTableWidget*>("edtReplaceValues");
    ASSERT_NE(grid, nullptr);
  }
  void SetCell(int Row, int Column, const char* Text)
  {
    // Rows added by the Add button may have no item in a cell yet, so one is created before its
    // text is set.
    if (!grid->item(Row, Column)) grid->setItem(Row, Column, new QTableWidgetItem);
    grid->item(Row, Column)->setText(Text);
  }

  TBatchMethodListReplace method;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame;
  TMethodFrameListReplace* listFrame = nullptr;
  QTableWidget* grid = nullptr;
};

TEST_F(MethodFrameListReplaceTest, ShowsWholePairsAndStoresEditsAfterAQuietTime)
{
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_listreplace");
  EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Replace");
  EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), "Replace with");
  EXPECT_EQ(grid->horizontalHeader()->sectionSize(0), 140);
  ASSERT_EQ(grid->rowCount(), 2) << "a search text without a replacement is left out";
  // Row 1 holds the second pair, "b" to "2"; "c" has no row.
  EXPECT_EQ(grid->item(1, 0)->text(), "b");
  EXPECT_EQ(grid->item(1, 1)->text(), "2");
  EXPECT_FALSE(listFrame->ValuesTimer->isActive());

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  // Three quick edits give no signal yet; the single change that follows carries all three.
  SetCell(0, 0, "x");
  SetCell(0, 0, "xy");
  SetCell(1, 1, "z");
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(listFrame->ValuesTimer->interval(), 300);
  EXPECT_TRUE(listFrame->ValuesTimer->isActive());
  // wait runs the event loop for up to 2000 ms, which is long enough for the 300 ms timer to fire.
  ASSERT_TRUE(changes.wait(2000));
  EXPECT_EQ(changes.count(), 1);
  // Only the two shown pairs are written back, so the unpaired "c" is gone and both lists hold two
  // entries.
  EXPECT_EQ(method.SearchList, (Lines{"xy", "b"}));
  EXPECT_EQ(method.ReplaceList, (Lines{"1", "z"}));

  // The boxes report at once.
  frame->findChild<QCheckBox*>("chkRegularExpressions")->click();
  // The count rises from 1 to 2 without waiting, so the box does not go through the timer.
  EXPECT_EQ(changes.count(), 2);
  EXPECT_TRUE(method.RegularExpressions);
}

TEST_F(MethodFrameListReplaceTest, RowsAreAddedAndRemovedButNeverTheFirst)
{
  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  frame->findChild<QToolButton*>("btnAdd")->click();
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(changes.count(), 0) << "an empty row changes no name";

  auto* remove = frame->findChild<QAction*>("mniRemoveRow");
  ASSERT_NE(remove, nullptr);
  EXPECT_EQ(remove->text(), "Remove row");
  grid->setCurrentCell(0, 0);
  remove->trigger();
  // Row 0 was current, so the row count and the method stay as they were.
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(changes.count(), 0);

  // Removing row 1 ("b", "2") leaves row 0 and the empty added row, which is stored as an empty
  // pair.
  grid->setCurrentCell(1, 1);
  remove->trigger();
  ASSERT_EQ(grid->rowCount(), 2);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(method.SearchList, (Lines{"a", ""}));
  EXPECT_EQ(method.ReplaceList, (Lines{"1", ""}));

  // Moving down from the last row adds one.
  grid->setCurrentCell(1, 0);
  // Down on the last row appends a row and makes it current.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->rowCount(), 3);
  EXPECT_EQ(grid->currentRow(), 2);
}

} // namespace
