#include "settings/WindowPlacement.h"

#include <cmath>

namespace {

// Keeps a window's corner reachable: it must not start within the last 100 pixels.
constexpr int32_t EdgeMargin = 100;
constexpr int32_t MinRestoredSize = 99;

int32_t Scale(int32_t Value, int32_t From, int32_t To)
{
  if (From <= 0 || From == To) return Value;
  return static_cast<int32_t>(std::lround(static_cast<double>(Value) * To / From));
}

} // namespace

TPlacementDecision DecideWindowPlacement(const TWindowSize& Saved, const TDesktopRect& Desktop, int32_t Monitors,
                                         const TWindowTraits& Window)
{
  TPlacementDecision d;
  const int32_t savedMonitors = Saved.Monitors < 1 ? 1 : Saved.Monitors;
  d.OwnCoordinates = Saved.Left != 0 || Saved.Top != 0 || Saved.Width != 0 || Saved.Height != 0;

  // The right and bottom edges, not the desktop's width and height: a monitor left of or
  // above the primary one gives the desktop a negative origin.
  const int64_t right = int64_t{Desktop.Left} + Desktop.Width - EdgeMargin;
  const int64_t bottom = int64_t{Desktop.Top} + Desktop.Height - EdgeMargin;
  if (Saved.Left >= Desktop.Left && Saved.Top >= Desktop.Top && Saved.Left <= right && Saved.Top <= bottom &&
      Monitors == savedMonitors) {
    d.RestorePosition = true;
    d.Left = Saved.Left;
    d.Top = Saved.Top;
  } else {
    d.CenterOverOwner = !Window.IsMainWindow;
  }

  if (Window.Resizable && Saved.Width > MinRestoredSize && Saved.Height > MinRestoredSize) {
    d.RestoreSize = true;
    d.Width = Scale(Saved.Width, 96, Window.DesignPpi);
    d.Height = Scale(Saved.Height, 96, Window.DesignPpi);
  }
  d.Maximize = Window.Resizable && Window.HasMaximizeBox && Saved.Maximized;
  return d;
}

void RecordWindowPlacement(TWindowSize& Saved, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                           bool Maximized, int32_t Monitors, const TWindowTraits& Window)
{
  Saved.Maximized = Window.Resizable && Window.HasMaximizeBox && Maximized;
  if (!Saved.Maximized) {
    Saved.Width = Window.Resizable ? Scale(Width, Window.DesignPpi, 96) : -1;
    Saved.Height = Window.Resizable ? Scale(Height, Window.DesignPpi, 96) : -1;
    Saved.Left = Left;
    Saved.Top = Top;
  }
  Saved.Monitors = Monitors;
}
