#include "methods/FlowLayout.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A row of three buttons in a box layout, the last one after a stretch, as a window
// definition lays out a frame's buttons.
struct TRow {
  TRow()
  {
    auto* box = new QHBoxLayout(&Panel);
    box->setContentsMargins(3, 4, 5, 6);
    box->setSpacing(7);
    for (const char* caption : {"First button", "Second"}) {
      auto* b = new QToolButton(&Panel);
      b->setText(caption);
      box->addWidget(b);
      Buttons.push_back(b);
    }
    box->addStretch(1);
    auto* last = new QPushButton("Apply", &Panel);
    box->addWidget(last);
    Buttons.push_back(last);
    Flow = TFlowLayout::WrapRow(&Panel);
  }
  void Lay(int Width)
  {
    Panel.resize(Width, Flow->heightForWidth(Width));
    Flow->setGeometry(QRect(0, 0, Width, Panel.height()));
  }
  int Width(int I) const { return Buttons[I]->sizeHint().width(); }

  QWidget Panel;
  std::vector<QWidget*> Buttons;
  TFlowLayout* Flow = nullptr;
};

TEST(FlowLayoutTest, WrappedRowKeepsOrderSpacingAndMargins)
{
  TRow row;
  ASSERT_NE(row.Flow, nullptr);
  EXPECT_EQ(row.Panel.layout(), row.Flow);
  ASSERT_EQ(row.Flow->count(), 3); // the stretch is gone
  for (int i = 0; i < 3; ++i) EXPECT_EQ(row.Flow->itemAt(i)->widget(), row.Buttons[i]);
  EXPECT_EQ(row.Flow->contentsMargins(), QMargins(3, 4, 5, 6));
  // At its narrowest it is as wide as its widest button and its margins.
  const int widest = std::max({row.Width(0), row.Width(1), row.Width(2)});
  EXPECT_EQ(row.Flow->minimumSize().width(), widest + 3 + 5);
}

TEST(FlowLayoutTest, ButtonsWrapAndTheOneAfterTheStretchKeepsToTheRightEdge)
{
  TRow row;
  const int all = 3 + row.Width(0) + 7 + row.Width(1) + 7 + row.Width(2) + 5;
  // Room for all: one row, the last button against the right edge.
  row.Lay(all + 50);
  EXPECT_EQ(row.Buttons[0]->x(), 3);
  EXPECT_EQ(row.Buttons[1]->x(), 3 + row.Width(0) + 7);
  EXPECT_EQ(row.Buttons[2]->geometry().right(), all + 50 - 5 - 1);
  // Buttons of one row share its middle.
  EXPECT_EQ(row.Buttons[0]->geometry().center().y(), row.Buttons[2]->geometry().center().y());
  // One pixel short: the last button starts a row of its own, still at the right edge.
  row.Lay(all - 1);
  EXPECT_GT(row.Buttons[2]->y(), row.Buttons[0]->geometry().bottom());
  EXPECT_EQ(row.Buttons[2]->geometry().right(), all - 1 - 5 - 1);
  // Narrower than two: one button a row, each whole.
  row.Lay(row.Flow->minimumSize().width());
  EXPECT_GT(row.Buttons[1]->y(), row.Buttons[0]->geometry().bottom());
  for (QWidget* b : row.Buttons) EXPECT_EQ(b->width(), b->sizeHint().width());
}

TEST(FlowLayoutTest, ThePanelIsNeverLowerThanItsRows)
{
  TRow row;
  const int narrow = row.Flow->minimumSize().width();
  row.Lay(narrow);
  const int rows3 = row.Flow->heightForWidth(narrow);
  EXPECT_EQ(row.Panel.minimumHeight(), rows3);
  row.Lay(2000);
  EXPECT_EQ(row.Panel.minimumHeight(), row.Flow->heightForWidth(2000));
  EXPECT_LT(row.Panel.minimumHeight(), rows3);
}

} // namespace
