#include "metadata/formats/BmpMeta.h"

#include <cstdlib>

#include "metadata/MetaRead.h"

// offset  size  field
//      0     2  "BM"
//      2    12  rest of the file header
//     14     4  size of the bitmap header, little-endian
//     18        core header (size 12): width, height as unsigned 16-bit
//               any other: width, height as signed 32-bit (a negative height: top-down)
void TBmpMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("BMP");
  if (Stream.ReadString(2) != "BM")
    return;
  MetaSkip(Stream, 12);
  const uint32_t headerSize = Stream.ReadU32LE();
  int64_t width, height;
  if (headerSize == 12) {
    width = Stream.ReadU16LE();
    height = Stream.ReadU16LE();
  } else {
    width = static_cast<int32_t>(Stream.ReadU32LE());
    // In 64 bits, so that the lowest 32-bit height has a magnitude too.
    height = std::llabs(static_cast<int32_t>(Stream.ReadU32LE()));
  }
  Values.AddValue("ImageWidth", std::to_string(width));
  Values.AddValue("ImageHeight", std::to_string(height));
}
