#include "metadata/formats/IcoMeta.h"

#include "metadata/MetaRead.h"

// Header (little-endian):
// offset  size  field
//      0     2  reserved, 0
//      2     2  type: 1 icon, 2 cursor
//      4     2  image count
//      6  16*n  directory entries:
//               0  1  width (0 means 256)
//               1  1  height (0 means 256)
//               2 14  colour count, reserved, hot spot or planes and depth, size, offset
void TIcoMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("ICO");
  const uint16_t reserved = Stream.ReadU16LE();
  const uint16_t type = Stream.ReadU16LE();
  IsCursor = type == 2;
  if (reserved != 0 || (type != 1 && type != 2))
    return;
  const uint16_t count = Stream.ReadU16LE();
  int32_t largestW = 0, largestH = 0, smallestW = 0, smallestH = 0;
  for (uint16_t i = 0; i < count; ++i) {
    const uint8_t w = Stream.ReadU8();
    const uint8_t h = Stream.ReadU8();
    MetaSkip(Stream, 14);
    const int32_t width = w == 0 ? 256 : w;
    const int32_t height = h == 0 ? 256 : h;
    if (width > largestW || height > largestH) {
      largestW = width;
      largestH = height;
    }
    if (smallestW == 0 || smallestH == 0 || width < smallestW || height < smallestH) {
      smallestW = width;
      smallestH = height;
    }
  }
  AddInteger("ImageCount", count);
  AddInteger("ImageWidth", largestW);
  AddInteger("ImageHeight", largestH);
  AddInteger("SmallestImageWidth", smallestW);
  AddInteger("SmallestImageHeight", smallestH);
}
