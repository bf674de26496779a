/*
 * Converts batch modes to and from their stored English names. Parsing compares in lower ASCII
 * case, so "MOVE" and "Move" both give bmMove.
 */
#include "util/BatchMode.h"

#include "util/TextUtils.h"

#include <stdexcept>

std::string BatchModeToStr(TBatchMode Mode)
{
  switch (Mode) {
  case bmRename: return "Rename";
  case bmMove: return "Move";
  case bmCopy: return "Copy";
  }
  // Reached only for a value outside the three enumerators.
  throw std::runtime_error("Unknown batch mode (" + std::to_string(static_cast<int>(Mode)) + ")");
}

TBatchMode StrToBatchMode(std::string_view Text)
{
  const std::string lower = LowerAscii(Text);
  if (lower == "rename") return bmRename;
  if (lower == "move") return bmMove;
  if (lower == "copy") return bmCopy;
  throw std::runtime_error("Batch mode not recognized (" + std::string(Text) + ")");
}
