// Reads arbitrary bytes as an undo record and as a line of a journal. Whatever either reader
// takes must be JSON to the library's own parser, and neither may read past the bytes (ASan).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/batch/UndoRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  // The record is read from a file: one in memory.
  static const int fd = ::memfd_create("record", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, Data, Size, 0) != static_cast<ssize_t>(Size)) return 0;
  bool taken = true;
  try {
    TUndoList list;
    list.LoadFromFile(path);
  } catch (const std::exception&) {
    taken = false;
  }
  TUndoLine line;
  const bool lineTaken = line.Read(text);
  if ((taken || lineTaken) && !nlohmann::ordered_json::accept(text)) __builtin_trap();
  return 0;
}
