#include "main/MainU.h"
#include "methods/MethodFrameU.h"
#include "methods/MethodHeaderFrameU.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/TempSettings.h"
#include "app/WindowLanguage.h"

#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// The method stack never scrolls sideways: with every method kind in it and each expanded in
// turn, its frames fit the left panel and every header keeps its switch and delete button in
// sight, in English and in German, at the window's designed size and at its minimum size.
class MethodStackWidthTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    ResetToEnglish();
    TempSettingsTest::TearDown();
  }

  // Whether Widget's columns lie within the viewport's width.
  static bool InsideHorizontally(const QWidget& Widget, const QWidget& Viewport)
  {
    const QRect r(Widget.mapTo(&Viewport, QPoint(0, 0)), Widget.size());
    return r.left() >= 0 && r.right() < Viewport.width();
  }
};

TEST_F(MethodStackWidthTest, FramesFitThePanelAndHeadersKeepTheirButtons)
{
  for (const char* language : {"en", "de"}) {
    UseLanguage(Bin, language);
    auto w = std::make_unique<TTolvMain>();
    w->show();
    TMethodPanel& panel = w->MethodPanel();
    // Every kind once, as its quick-add button adds it (the stack kept from the last window
    // goes first).
    panel.ClearMethods();
    for (QToolButton* b : w->findChild<QWidget*>("mnuAddBatchMethod")->findChildren<QToolButton*>()) b->click();
    TMethodList& methods = panel.Methods();
    ASSERT_EQ(methods.Count(), 14);
    auto* stack = w->findChild<QScrollArea*>("pnlMethods");
    QWidget* viewport = stack->viewport();
    EXPECT_EQ(stack->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (const bool minimum : {false, true}) {
      if (minimum)
        w->resize(1, 1);
      else
        w->resize(1000, 680);
      for (int i = 0; i < methods.Count(); ++i) {
        if (!methods[i]->Expanded) panel.FocusMethod(methods[i]->Header);
        Settle();
        TMethodFrame* frame = methods[i]->Frame;
        const std::string where = std::string(language) + ", " + std::to_string(w->width()) + "x" +
                                  std::to_string(w->height()) + ", " + frame->objectName().toStdString();
        ASSERT_TRUE(frame->isVisible()) << where;
        EXPECT_EQ(stack->horizontalScrollBar()->maximum(), 0) << where;
        EXPECT_LE(stack->widget()->width(), viewport->width()) << where;
        EXPECT_LE(frame->minimumSizeHint().width(), viewport->width()) << where;
        // Nothing of the frame sticks out on either side.
        for (QWidget* child : frame->findChildren<QWidget*>()) {
          if (child->isVisible() && !child->isWindow()) {
            EXPECT_TRUE(InsideHorizontally(*child, *viewport)) << where << ", " << child->objectName().toStdString();
          }
        }
        for (int h = 0; h < methods.Count(); ++h) {
          TMethodHeaderFrame* header = methods[h]->Header;
          for (const char* name : {"btnChecked", "btnUnchecked", "btnDelete"}) {
            auto* b = header->findChild<QToolButton*>(name);
            if (b->isVisible()) {
              EXPECT_TRUE(InsideHorizontally(*b, *viewport)) << where << ", header " << h << " " << name;
            }
          }
        }
        // The expanded method's header is scrolled into sight whole.
        const QRect header(methods[i]->Header->mapTo(viewport, QPoint(0, 0)), methods[i]->Header->size());
        EXPECT_TRUE(viewport->rect().contains(header)) << where;
      }
    }
    w.reset();
    ResetToEnglish();
  }
}

} // namespace
