/*
 * Checks how the main window lays out its command menu: the sizing presets, collapsing to the
 * small bar, hiding the group labels, automatic placement of the list menu, and the entries of the
 * compact bar. It also checks that the tab captions fit at the smallest window size in two
 * languages. Each test sets Config fields and then calls ApplyMenuLayout, or clicks the collapse
 * and expand buttons, before reading object names back from the window. TempSettingsTest provides
 * the settings isolation, and TearDown switches back to English before its own teardown, so a
 * language chosen in one test does not carry into later ones.
 */
#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowLanguage.h"
#include "engine/items/BatchList.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class MainLayoutTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    ResetToEnglish();
    TempSettingsTest::TearDown();
  }
  // A 1200x700 window is wide enough that the automatic menu position starts beside the list,
  // which AutoPositionFollowsTheListWidth relies on.
  std::unique_ptr<TTolvMain> Start()
  {
    auto w = std::make_unique<TTolvMain>();
    w->resize(1200, 700);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  // Heights are compared through maximumHeight, not the widget's current height.
  static int Height(TTolvMain& w, const char* Name) { return w.findChild<QWidget*>(Name)->maximumHeight(); }
  static void Click(TTolvMain& w, const char* Name) { w.findChild<QAbstractButton*>(Name)->click(); }
  static QAction* Entry(TTolvMain& w, const char* Name) { return w.findChild<QAction*>(Name); }
};

// Compact is 0.9 of normal, rounded with lround. Going back and forth three times must return
// exactly to the normal height each time, so each switch must start from the designed heights and
// not from the last scaled ones. For example, a height of 25 gives lround(22.5) = 23 when compact,
// and scaling 23 back by 1/0.9 would give 26 instead of 25.
TEST_F(MainLayoutTest, SizingScalesTheDesignedHeightsWithoutDrift)
{
  Config.MainMenuSizing = "normal";
  auto w = Start();
  const int normal = Height(*w, "btnAddFiles");
  const int combo = Height(*w, "mnNameCollisionRule");
  ASSERT_GT(normal, 10);
  for (int round = 0; round < 3; ++round) {
    Config.MainMenuSizing = "compact";
    w->ApplyMenuLayout();
    EXPECT_EQ(Height(*w, "btnAddFiles"), static_cast<int>(std::lround(normal * 0.9)));
    EXPECT_DOUBLE_EQ(w->MenuScale, 0.9);
    Config.MainMenuSizing = "normal";
    w->ApplyMenuLayout();
    EXPECT_EQ(Height(*w, "btnAddFiles"), normal);
    EXPECT_EQ(Height(*w, "mnNameCollisionRule"), combo);
  }
  // The auto test panel must match the settings button's height under the same sizing.
  EXPECT_EQ(Height(*w, "pnlAutoTest"), Height(*w, "btnSettings"));
}

// Collapsing switches to supercompact and keeps the previous sizing in MainMenuSizing2. Expanding
// must then restore both that sizing and the exact menu height it had.
TEST_F(MainLayoutTest, CollapseAndExpandReturnToTheSizing)
{
  Config.MainMenuSizing = "normal";
  auto w = Start();
  const int normal = Height(*w, "btnAddFiles");
  const int menu = Height(*w, "pnlListMenu");
  Click(*w, "btnMenuCollapse");
  EXPECT_EQ(Config.MainMenuSizing, "supercompact");
  EXPECT_EQ(Config.MainMenuSizing2, "normal");
  EXPECT_TRUE(w->findChild<QWidget*>("pnlSmallMenu")->isVisible());
  EXPECT_FALSE(w->findChild<QWidget*>("pnlListMenuScrollBox")->isVisible());
  EXPECT_LT(Height(*w, "pnlListMenu"), menu);
  Click(*w, "btnSmallExpand");
  EXPECT_EQ(Config.MainMenuSizing, "normal");
  EXPECT_FALSE(w->findChild<QWidget*>("pnlSmallMenu")->isVisible());
  EXPECT_EQ(Height(*w, "btnAddFiles"), normal);
  EXPECT_EQ(Height(*w, "pnlListMenu"), menu);
}

// Hiding the group labels lowers the menu by the label's hinted height less 4; for example, a hint
// of 17 lowers it by 13.
TEST_F(MainLayoutTest, GroupNamesOffLowersTheMenu)
{
  auto w = Start();
  const int with = Height(*w, "pnlListMenu");
  auto* label = w->findChild<QLabel*>("lblMenuAdd");
  const int labelHeight = label->sizeHint().height();
  EXPECT_TRUE(label->isVisible());
  Config.MainMenuGroupNames = false;
  w->ApplyMenuLayout();
  EXPECT_FALSE(label->isVisible());
  EXPECT_EQ(Height(*w, "pnlListMenu"), with - (labelHeight - 4));
}

// Each compact bar entry must act like its full-size button and show the same state.
TEST_F(MainLayoutTest, CompactBarReachesTheSameHandlers)
{
  Config.MainMenuSizing = "supercompact";
  auto w = Start();
  // Pair renaming: one of the pair checked, following the button both ways.
  auto* pair = w->findChild<QAbstractButton*>("btnPairRename");
  ASSERT_TRUE(pair->isChecked());
  EXPECT_TRUE(Entry(*w, "mnuSmall_PairRenameOn")->isChecked());
  Entry(*w, "mnuSmall_PairRenameOff")->trigger();
  EXPECT_FALSE(pair->isChecked());
  EXPECT_FALSE(Config.RenamePairRename);
  EXPECT_TRUE(Entry(*w, "mnuSmall_PairRenameOff")->isChecked());
  pair->click();
  EXPECT_TRUE(Entry(*w, "mnuSmall_PairRenameOn")->isChecked());
  // Auto test off shows the Refresh button, and its entry follows.
  Entry(*w, "mnuSmall_AutoTestOff")->trigger();
  EXPECT_FALSE(w->AutoTest());
  auto* options = w->findChild<QMenu*>("mnuSmallOptions");
  // The test emits aboutToShow itself, since the entries' states are brought up to date only when
  // the menu is about to open.
  emit options->aboutToShow();
  EXPECT_TRUE(Entry(*w, "mnuSmall_mniTestNames")->isVisible());
  // The List menu's Clear entry empties the list like the button.
  const std::string dir = testenv::MakeTempDir("bar");
  testenv::WriteFile(dir + "/a.txt", "x");
  w->AddFilesToList(std::vector<std::string>{dir + "/a.txt"});
  ASSERT_EQ(w->Items().Count(), 1);
  Entry(*w, "mnuSmall_btnClearList")->trigger();
  EXPECT_EQ(w->Items().Count(), 0);
  // Move entries are enabled like the move buttons.
  emit w->findChild<QMenu*>("mnuSmallList")->aboutToShow();
  // With the list just cleared there is nothing to move, so Move to top must be disabled.
  EXPECT_FALSE(Entry(*w, "mnuSmall_btnMoveTop")->isEnabled());
  EXPECT_EQ(w->findChild<QToolButton*>("btnSmallHelp")->text(), w->findChild<QToolButton*>("btnHelp")->text());
}

// In auto mode the list menu sits in Panel3 while the window is wide and moves into pnlTopMenu
// when the window is narrowed to 700. It returns to Panel3 when widened to 1600, at the top of its
// parent in both places.
TEST_F(MainLayoutTest, AutoPositionFollowsTheListWidth)
{
  Config.MainMenuPosition = "auto";
  auto w = Start();
  QWidget* menu = w->findChild<QWidget*>("pnlListMenu");
  EXPECT_EQ(menu->parentWidget()->objectName(), "Panel3");
  w->resize(700, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(menu->parentWidget()->objectName(), "pnlTopMenu");
  EXPECT_EQ(menu->y(), 0);
  w->resize(1600, 700);
  QCoreApplication::processEvents();
  EXPECT_EQ(menu->parentWidget()->objectName(), "Panel3");
  EXPECT_EQ(menu->y(), 0);
  // The left panel never gets narrower than its minimum.
  auto* split = w->findChild<QSplitter*>("splMain");
  split->setSizes({100, 1400});
  // Asking the splitter for a 100-pixel left side must still leave pnlLeft at 370 or more.
  EXPECT_GE(w->findChild<QWidget*>("pnlLeft")->width(), 370);
}

TEST_F(MainLayoutTest, ListTabsShowTheirCaptionsWholeAtTheMinimumSize)
{
  // Whatever the bar, its place, the language and the captions the batch mode gives the tabs,
  // the window's minimum size takes them in.
  for (const char* language : {"en", "de"}) {
    UseLanguage(Bin, language);
    auto w = std::make_unique<TTolvMain>();
    w->show();
    Settle();
    auto* modes = w->findChild<QComboBox*>("cbBatchMode");
    for (const char* sizing : {"supercompact", "normal"})
      for (const char* position : {"auto", "top", "list"}) {
        Config.MainMenuSizing = sizing;
        Config.MainMenuPosition = position;
        w->ApplyMenuLayout();
        for (const char* tab : {"btnRenameFiles", "btnRenameFolders"}) {
          // Back to renaming first: folders cannot be copied, and that would ask.
          modes->setCurrentIndex(0);
          Click(*w, tab);
          for (int mode = 0; mode < modes->count(); ++mode) {
            modes->setCurrentIndex(mode);
            Settle();
            // The minimum size caps how far this can shrink, so the window ends at its smallest
            // allowed size.
            w->resize(1, 1); // the window keeps to its minimum size
            Settle();
            // The failure message names the language, sizing, position, tab, mode and the window
            // size reached.
            const std::string where = std::string(language) + ", " + sizing + ", " + position + ", " + tab +
                                      " chosen, " + modes->currentText().toStdString() + ", " +
                                      std::to_string(w->width()) + "x" + std::to_string(w->height());
            EXPECT_EQ(ClippedCaptions(*w, "pnlModeButtons").join("; ").toStdString(), "") << where;
          }
        }
      }
    // The window is destroyed before the language is reset, so the next language starts with a new
    // window.
    w.reset();
    ResetToEnglish();
  }
}

} // namespace
