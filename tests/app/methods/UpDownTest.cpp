/*
 * Checks TUpDown, which steps the whole number in a buddy line edit within a range: StepBy reads
 * the text, keeps it in range and writes it back, and the arrow buttons and the Up and Down keys
 * step it by one. Every row uses a fresh edit and up-down pair, with a spy on textChanged showing
 * whether anything was written.
 */
#include "methods/UpDown.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

TEST(UpDownTest, StepsTheNumberInItsBoxWithinTheRange)
{
  struct Row {
    const char* name;
    const char* text;
    int steps;
    const char* expected;
    int changes;
  };
  const Row rows[] = {
      {"up", "5", 1, "6", 1},
      {"down", "5", -1, "4", 1},
      {"blanks around the number", " 7 ", 1, "8", 1},
      {"stops at the top", "100", 1, "100", 0},
      {"stops at the bottom", "0", -1, "0", 0},
      {"far above comes back to the top", "5000", -1, "100", 1},
      {"negative comes back to the bottom", "-5", 1, "0", 1},
      {"beyond 64 bits is no number", "99999999999999999999", 1, "0", 1},
      {"a text starts at the bottom", "<Inc Nr>", 1, "0", 1},
      {"an empty box starts at the bottom", "", -1, "0", 1},
  };
  // A value inside the range moves by the step and stops at either end without rewriting the text;
  // one outside it goes to the nearer end instead (5000 down gives 100, -5 up gives 0); and a text
  // that is no number, or is empty, becomes the bottom, 0.
  for (const Row& row : rows) {
    QLineEdit edit;
    TUpDown upDown;
    upDown.SetRange(0, 100);
    upDown.SetBuddy(&edit);
    edit.setText(row.text);
    QSignalSpy changes(&edit, &QLineEdit::textChanged);
    upDown.StepBy(row.steps);
    EXPECT_EQ(edit.text().toStdString(), row.expected) << row.name;
    EXPECT_EQ(changes.count(), row.changes) << row.name;
  }
}

TEST(UpDownTest, ArrowsAndArrowKeysStep)
{
  QLineEdit edit;
  TUpDown upDown;
  upDown.SetRange(1, 9);
  upDown.SetBuddy(&edit);
  // Range 1 to 9, so a single step in each direction stays well inside it.
  edit.setText("3");
  QTest::mouseClick(upDown.findChild<QToolButton*>("btnUp"), Qt::LeftButton);
  EXPECT_EQ(edit.text(), "4");
  QTest::mouseClick(upDown.findChild<QToolButton*>("btnDown"), Qt::LeftButton);
  QTest::mouseClick(upDown.findChild<QToolButton*>("btnDown"), Qt::LeftButton);
  EXPECT_EQ(edit.text(), "2");
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "3");
  QTest::keyClick(&edit, Qt::Key_Down);
  EXPECT_EQ(edit.text(), "2");
  // A disabled up-down leaves the keys to the box.
  upDown.setEnabled(false);
  // The box gets the key itself, and the number stays 2.
  QTest::keyClick(&edit, Qt::Key_Up);
  EXPECT_EQ(edit.text(), "2");
}

} // namespace
