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
};

TItemFileInfoHooks& ItemFileInfoHooks();
