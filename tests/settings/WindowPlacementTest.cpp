/*
 * Checks both directions of window placement. DecideWindowPlacement takes a saved TWindowSize, the
 * current desktop rectangle, the monitor count and the window traits, and decides on position,
 * size, centring and maximizing. RecordWindowPlacement writes a live placement back into a
 * TWindowSize, whose JSON form is then compared. One table drives the restore rules, and each row
 * is traced through a fresh decision.
 */
#include "settings/WindowPlacement.h"

#include <gtest/gtest.h>

namespace {

// Builds a saved record field by field. Monitors defaults to 1 and Maximized to false, so most
// rows only give the rectangle.
TWindowSize Saved(int32_t Left, int32_t Top, int32_t Width, int32_t Height, int32_t Monitors = 1, bool Maximized = false)
{
  TWindowSize w;
  w.Left = Left;
  w.Top = Top;
  w.Width = Width;
  w.Height = Height;
  w.Monitors = Monitors;
  w.Maximized = Maximized;
  return w;
}

TEST(WindowPlacementTest, RestoreRule)
{
  // A desktop is given as left, top, width and height. The shifted one spans -1920 to 1920, so its
  // second monitor sits left of the primary.
  const TDesktopRect fullHd{0, 0, 1920, 1080};
  const TDesktopRect leftOfPrimary{-1920, 0, 3840, 1080};
  // The traits differ in three places: the first flag, which only mainWindow sets; the two middle
  // flags, both cleared for fixedDialog; and the dpi value the sizes were saved at.
  const TWindowTraits dialog{false, true, true, 96};
  const TWindowTraits fixedDialog{false, false, false, 96};
  const TWindowTraits mainWindow{true, true, true, 96};
  const TWindowTraits dialogAt144{false, true, true, 144};
  struct Row {
    const char* Name;
    TWindowSize Saved;
    TDesktopRect Desktop;
    int32_t Monitors;
    TWindowTraits Window;
    bool Position;
    bool Centered;
    bool Size;
    int32_t Width;
    int32_t Height;
    bool Maximize;
  };
  // The edge rows pin the margin. Left 1820 on a 1920-wide desktop leaves 100 columns and is kept,
  // while 1830 leaves 90 and the window is centred instead. Top 981 leaves 99 of 1080 rows. The
  // 144-dpi row scales 600 x 401 by 1.5 to 900 x 601.5, which is expected as 602.
  const Row rows[] = {
    {"inside", Saved(100, 50, 600, 400), fullHd, 1, dialog, true, false, true, 600, 400, false},
    {"100 inside the right edge", Saved(1820, 980, 600, 400), fullHd, 1, dialog, true, false, true, 600, 400, false},
    {"99 inside the right edge", Saved(1830, 50, 600, 400), fullHd, 1, dialog, false, true, true, 600, 400, false},
    {"99 inside the bottom edge", Saved(10, 981, 600, 400), fullHd, 1, dialog, false, true, true, 600, 400, false},
    {"left of the desktop", Saved(-5, 50, 600, 400), fullHd, 1, dialog, false, true, true, 600, 400, false},
    {"new record", Saved(-1, -1, -1, -1), fullHd, 1, dialog, false, true, false, 0, 0, false},
    {"saved on two monitors", Saved(100, 50, 600, 400, 2), fullHd, 1, dialog, false, true, true, 600, 400, false},
    {"monitor count 0 counts as 1", Saved(100, 50, 600, 400, 0), fullHd, 1, dialog, true, false, true, 600, 400, false},
    {"on a monitor left of the primary", Saved(-1800, 50, 600, 400, 2), leftOfPrimary, 2, dialog, true, false, true, 600,
     400, false},
    {"past the right edge of a shifted desktop", Saved(1830, 50, 600, 400, 2), leftOfPrimary, 2, dialog, false, true,
     true, 600, 400, false},
    {"main window is not centred", Saved(5000, 50, 600, 400), fullHd, 1, mainWindow, false, false, true, 600, 400, false},
    {"fixed size", Saved(100, 50, 500, 300), fullHd, 1, fixedDialog, true, false, false, 0, 0, false},
    {"width 99", Saved(100, 50, 99, 400), fullHd, 1, dialog, true, false, false, 0, 0, false},
    {"height 100", Saved(100, 50, 400, 100), fullHd, 1, dialog, true, false, true, 400, 100, false},
    {"maximized", Saved(100, 50, 600, 400, 1, true), fullHd, 1, mainWindow, true, false, true, 600, 400, true},
    {"maximized, fixed size", Saved(100, 50, 600, 400, 1, true), fullHd, 1, fixedDialog, true, false, false, 0, 0,
     false},
    {"design at 144 dpi", Saved(100, 50, 600, 401), fullHd, 1, dialogAt144, true, false, true, 900, 602, false},
  };
  // Position and size values are compared only when the row expects them restored, so rows that
  // fall back leave those fields unchecked.
  for (const Row& r : rows) {
    TPlacementDecision d = DecideWindowPlacement(r.Saved, r.Desktop, r.Monitors, r.Window);
    EXPECT_EQ(d.RestorePosition, r.Position) << r.Name;
    if (r.Position) {
      EXPECT_EQ(std::make_pair(d.Left, d.Top), std::make_pair(r.Saved.Left, r.Saved.Top)) << r.Name;
    }
    EXPECT_EQ(d.CenterOverOwner, r.Centered) << r.Name;
    EXPECT_EQ(d.RestoreSize, r.Size) << r.Name;
    if (r.Size) {
      EXPECT_EQ(std::make_pair(d.Width, d.Height), std::make_pair(r.Width, r.Height)) << r.Name;
    }
    EXPECT_EQ(d.Maximize, r.Maximize) << r.Name;
  }
}

TEST(WindowPlacementTest, OwnCoordinatesUnlessAllZero)
{
  // With default traits, only the saved rectangle decides the outcome. All four values zero means
  // no own coordinates, while one nonzero value, or the -1 marker of a new record, is enough.
  const TWindowTraits dialog;
  EXPECT_FALSE(DecideWindowPlacement(Saved(0, 0, 0, 0), {0, 0, 1920, 1080}, 1, dialog).OwnCoordinates);
  EXPECT_TRUE(DecideWindowPlacement(Saved(0, 0, 0, 1), {0, 0, 1920, 1080}, 1, dialog).OwnCoordinates);
  EXPECT_TRUE(DecideWindowPlacement(Saved(-1, -1, -1, -1), {0, 0, 1920, 1080}, 1, dialog).OwnCoordinates);
}

TEST(WindowPlacementTest, RecordingAPlacement)
{
  const TWindowTraits at144{false, true, true, 144};
  const TWindowTraits fixed{false, false, false, 96};

  // At 144 dpi the live 900 x 600 is stored as 600 x 400, and the monitor count 2 is written.
  TWindowSize w;
  RecordWindowPlacement(w, 30, 40, 900, 600, false, 2, at144);
  EXPECT_EQ(w.SaveToJSON(), nlohmann::ordered_json::parse(R"({"width":600,"height":400,"left":30,"top":40,"monitors":2})"));

  // Maximized: the last normal placement stays.
  RecordWindowPlacement(w, 0, 0, 1920, 1080, true, 1, at144);
  // The maximized record keeps the earlier size and position and adds the flag. After recording 1
  // monitor, the record no longer writes a monitor count.
  EXPECT_EQ(w.SaveToJSON(), nlohmann::ordered_json::parse(R"({"width":600,"height":400,"left":30,"top":40,"maximized":true})"));

  TWindowSize d;
  // For a fixed-size window only left and top are stored; neither the size nor the maximized flag
  // appears.
  RecordWindowPlacement(d, 10, 20, 500, 300, true, 1, fixed);
  EXPECT_EQ(d.SaveToJSON(), nlohmann::ordered_json::parse(R"({"left":10,"top":20})"));
}

} // namespace
