// Feeds arbitrary bytes to the extended XMP parser as a series of chunks, each behind a
// 16-bit big-endian length, all read by one parser as the segments of one file are.
#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/formats/XmpExtended.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TXmpExtended meta;
  size_t pos = 0;
  while (pos + 2 <= Size) {
    size_t length = static_cast<size_t>(Data[pos]) << 8 | Data[pos + 1];
    pos += 2;
    if (length > Size - pos)
      length = Size - pos;
    TMetaMemoryStream stream(std::string(reinterpret_cast<const char*>(Data + pos), length));
    pos += length;
    try {
      meta.LoadFromStream(stream);
    } catch (const EMetaParseError&) {
      // Malformed input is expected to raise this and nothing else.
    }
  }
  meta.GetValue("Title");
  return 0;
}
