#pragma once
#include "settings/WindowSizeList.h"

#include <cstdint>

// The rules that save and restore a window's placement, apart from any toolkit so they can
// be checked without a screen. Sizes in a TWindowSize are at 96 dots per inch; DesignPpi is
// the density the window's own sizes are given in.

// The virtual desktop: the rectangle around every monitor.
struct TDesktopRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Width = 0;
  int32_t Height = 0;
};

// What a window does with a saved placement when it is created.
struct TPlacementDecision {
  bool OwnCoordinates = false;  // placed by its own coordinates, not the toolkit's default
  bool RestorePosition = false; // Left and Top are the saved ones
  bool CenterOverOwner = false; // a dialog whose saved position is not usable
  int32_t Left = 0;
  int32_t Top = 0;
  bool RestoreSize = false; // Width and Height, at DesignPpi
  int32_t Width = 0;
  int32_t Height = 0;
  bool Maximize = false;
};

struct TWindowTraits {
  bool IsMainWindow = false; // keeps its designed position instead of being centred
  bool Resizable = true;
  bool HasMaximizeBox = true;
  int32_t DesignPpi = 96;
};

// A position is restored when its top-left corner lies on the desktop at least 100 pixels
// inside the right and bottom edges and the number of monitors is the saved one; a size
// only for a resizable window and when both sides exceed 99.
TPlacementDecision DecideWindowPlacement(const TWindowSize& Saved, const TDesktopRect& Desktop, int32_t Monitors,
                                         const TWindowTraits& Window);

// Records a window's current placement. A maximized window keeps the last normal position
// and size stored; a window that cannot be resized stores no size.
void RecordWindowPlacement(TWindowSize& Saved, int32_t Left, int32_t Top, int32_t Width, int32_t Height,
                           bool Maximized, int32_t Monitors, const TWindowTraits& Window);
