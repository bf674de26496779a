// Measures the grid with 100,000 items; run by hand, it asserts no times:
//   tolv_app_tests --gtest_also_run_disabled_tests --gtest_filter='GridPerformance*'
#include "main/ItemsListHelper.h"
#include "main/MainU.h"
#include "common/TestEnv.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "settings/AppPath.h"
#include "settings/Config.h"

#include <QElapsedTimer>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <gtest/gtest.h>

TEST(GridPerformance, DISABLED_HundredThousandItems)
{
  // XDG_DATA_HOME is pointed at a fresh temporary folder before the window is built, and Config is
  // reset to a default-constructed TConfig, so the window starts from empty settings.
  const std::string home = testenv::MakeTempDir("perf");
  ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
  ForgetDataFolder();
  Config = TConfig();
  TTolvMain w;
  w.resize(1200, 800);
  w.show();
  QTest::qWait(50);
  auto* grid = w.findChild<QTableView*>("lstItems");

  TBatchList list;
  // Each item gets a distinct name: 7919 is odd and not a multiple of 5, so it shares no factor
  // with 100000, and (i * 7919) % 100000 visits every number 0..99999 once in a scrambled order.
  // For example, i = 1 gives IMG_7919 and i = 2 gives IMG_15838. Meanwhile i % 97 spreads the
  // items over 97 folders.
  for (int i = 0; i < 100000; ++i) {
    auto item = std::make_unique<TRenInfo>("/data/photos/set " + std::to_string(i % 97) + "/IMG_" +
                                             std::to_string((i * 7919) % 100000) + ".jpg", true);
    // (i * 37 % 1000) lies in 0..999, so the offset is at most 999 / 7.0 ≈ 142.7; i = 1 gives
    // 45000 + 37 / 7.0 ≈ 45005.29. Values repeat every 1000 items, so the date sort meets many
    // ties.
    item->ModifiedDate = 45000 + (i * 37 % 1000) / 7.0;
    list.Add(std::move(item));
  }

  QElapsedTimer t;
  t.start();
  w.ItemsHelper().SetItems(&list);
  // repaint() paints at once rather than queueing an update, so each timing includes drawing the
  // visible rows.
  grid->repaint();
  const double firstPaint = t.nsecsElapsed() / 1e9;

  t.restart();
  w.ItemsHelper().SortByColumn(Config.ColumnsFiles[0]);
  grid->repaint();
  const double sort = t.nsecsElapsed() / 1e9;
  t.restart();
  w.ItemsHelper().SortByColumn(TColumn(ctModifiedDate, ""));
  grid->repaint();
  const double sortDate = t.nsecsElapsed() / 1e9;

  QScrollBar* bar = grid->verticalScrollBar();
  t.restart();
  grid->scrollToBottom();
  grid->viewport()->repaint();
  const double jump = t.nsecsElapsed() / 1e9;
  bar->setValue(0);
  t.restart();
  int pages = 0;
  // Steps one page at a time from the top and counts the steps; the last position is the bar's
  // maximum only when that is a multiple of pageStep.
  for (int v = 0; v <= bar->maximum(); v += bar->pageStep(), ++pages) {
    bar->setValue(v);
    grid->viewport()->repaint();
  }
  const double scroll = t.nsecsElapsed() / 1e9;

  std::printf("first paint %.3f s, sort by Filename %.3f s, by Modified Date %.3f s, jump to the bottom %.3f s, "
              "scroll %d pages top to bottom %.3f s\n",
              firstPaint, sort, sortDate, jump, pages, scroll);
  // list is declared after w, so it is destroyed first; clearing the helper's pointer here keeps
  // the window from holding it past that point.
  w.ItemsHelper().SetItems(nullptr);
  w.close();
}
