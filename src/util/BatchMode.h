#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// What a batch does with its items. Presets and undo files store the names "Rename", "Move"
// and "Copy" and read them back in any case.
enum TBatchMode : uint8_t {
  bmRename = 0,
  bmMove = 1,
  bmCopy = 2,
};

// Raises std::runtime_error "Unknown batch mode (%d)" for a value that is no mode.
std::string BatchModeToStr(TBatchMode Mode);
// Raises std::runtime_error "Batch mode not recognized (%s)" for any other word.
TBatchMode StrToBatchMode(std::string_view Text);
