#include "util/BatchMode.h"

#include <stdexcept>

std::string BatchModeToStr(TBatchMode Mode)
{
  switch (Mode) {
  case bmRename: return "Rename";
  case bmMove: return "Move";
  case bmCopy: return "Copy";
  }
  throw std::runtime_error("Unknown batch mode (" + std::to_string(static_cast<int>(Mode)) + ")");
}

TBatchMode StrToBatchMode(std::string_view Text)
{
  std::string lower(Text);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (lower == "rename") return bmRename;
  if (lower == "move") return bmMove;
  if (lower == "copy") return bmCopy;
  throw std::runtime_error("Batch mode not recognized (" + std::string(Text) + ")");
}
