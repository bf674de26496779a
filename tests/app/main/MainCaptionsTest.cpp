#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowLanguage.h"
#include "settings/Config.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Every caption of the list menu, the left-panel toggles and the method bar shows whole, in
// English and in German, at the window's designed size and at its minimum size, whatever the
// menu's sizing and position.
class MainCaptionsTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    ResetToEnglish();
    TempSettingsTest::TearDown();
  }
};

TEST_F(MainCaptionsTest, WholeAtTheDesignedAndTheMinimumSize)
{
  for (const char* language : {"en", "de"}) {
    UseLanguage(Bin, language);
    auto w = std::make_unique<TTolvMain>();
    w->show();
    Settle();
    for (const char* sizing : {"normal", "compact", "supercompact"})
      for (const char* position : {"auto", "top", "list"})
        for (const bool minimum : {false, true}) {
          Config.MainMenuSizing = sizing;
          Config.MainMenuPosition = position;
          w->ApplyMenuLayout();
          Settle();
          if (minimum)
            w->resize(1, 1); // the window keeps to its minimum size
          else
            w->resize(1000, 680);
          Settle();
          const std::string where = std::string(language) + ", " + sizing + ", " + position + ", " +
                                    std::to_string(w->width()) + "x" + std::to_string(w->height());
          // The designed size takes every caption in every language.
          if (!minimum && std::string(position) != "list") {
            EXPECT_EQ(w->width(), 1000) << where;
          }
          for (const char* panel : {"pnlListMenu", "pnlLeftButtons", "MethodBar"})
            EXPECT_EQ(ClippedCaptions(*w, panel).join("; ").toStdString(), "") << where << ", " << panel;
          for (const char* area : {"pnlListMenu", "Panel3", "pnlLeft", "pnlMethodsOuter"})
            EXPECT_EQ(Overlaps(*w, area).join("; ").toStdString(), "") << where << ", " << area;
          // Every rule, the longest names too, shows whole in the menu's box.
          auto* rules = w->findChild<QComboBox*>("mnNameCollisionRule");
          for (int rule = rules->count() - 1; rule >= 0; --rule) {
            rules->setCurrentIndex(rule);
            Settle();
            EXPECT_EQ(ClippedCaptions(*w, "pnlListMenu").join("; ").toStdString(), "") << where << ", rule " << rule;
          }
        }
    w.reset();
    ResetToEnglish();
  }
}

} // namespace
