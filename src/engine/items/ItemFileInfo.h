#pragma once
#include "engine/items/RenInfo.h"

#include <cstdint>
#include <functional>
#include <string>

// What an item's file information needs from outside the engine. The desktop (icons) and the
// exiftool bridge install their answers at start-up; without them an item gets no icon and
// no exiftool values.
struct TItemFileInfoHooks {
  // The index of the small icon of a path in the window's icon cache, from its name alone.
  std::function<int32_t(const std::string& FileName, bool IsFolder)> IconIndex;
  // Reads the exiftool values of the items that still need them, in one run of exiftool.
  std::function<void(const TRenInfoList& Items)> ExifToolReadItems;
  // True while exiftool can be started. Reading file information asks first, so that without
  // exiftool no item gathers the unread items of its list (which would take a pass over the
  // list per item). None installed counts as true.
  std::function<bool()> ExifToolAvailable;
};

TItemFileInfoHooks& ItemFileInfoHooks();
