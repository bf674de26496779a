#include "metadata/formats/PngMeta.h"

#include <cstring>

#include "metadata/formats/Exif.h"
#include "metadata/MetaRead.h"
#include "metadata/formats/Xmp.h"

namespace {

// Real files hold a few dozen chunks besides their image data; this cap only stops crafted
// ones.
constexpr int MaxChunks = 1 << 20;

constexpr char XmpKeyword[] = "XML:com.adobe.xmp";
constexpr size_t KeywordSize = sizeof XmpKeyword - 1; // 17

std::string ColorTypeText(uint8_t Type)
{
  switch (Type) {
  case 0: return "Grayscale";
  case 2: return "RGB";
  case 3: return "Palette";
  case 4: return "Grayscale with Alpha";
  case 6: return "RGB with Alpha";
  default: return std::to_string(Type);
  }
}

std::string NamedOrNumber(uint8_t Value, uint8_t Named, const char* Name)
{
  return Value == Named ? Name : std::to_string(Value);
}

} // namespace

// Signature 89 50 4E 47 0D 0A 1A 0A, then chunks:
// offset  size  field
//      0     4  length of the data, big-endian
//      4     4  type
//      8     n  data
//    8+n     4  CRC (not compared)
void TPngMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("PNG");
  if (Stream.Remaining() < 8)
    return;
  uint8_t signature[8];
  Stream.ReadBuffer(signature, 8);
  if (std::memcmp(signature, "\x89PNG", 4) != 0)
    return;
  int exifBlocks = 0;
  char type[4] = {};
  for (int i = 0; i < MaxChunks; ++i) {
    const uint32_t length = Stream.ReadU32BE();
    Stream.ReadBuffer(type, 4);
    // Every chunk ends its data and CRC here, whatever its parts read.
    const int64_t next = Stream.Position() + length + 4;
    if (std::memcmp(type, "IEND", 4) == 0)
      return;
    if (std::memcmp(type, "IHDR", 4) == 0) {
      ReadHeader(Stream);
    } else if (std::memcmp(type, "iTXt", 4) == 0 && Stream.Remaining() >= 27) {
      ReadText(Stream, length);
    } else if (std::memcmp(type, "eXIf", 4) == 0 && exifBlocks < MaxExifBlocksPerFile) {
      ++exifBlocks;
      TMetaMemoryStream block = Stream.CopyBlock(length);
      SubMeta.GetOrCreate<TExif>(4).LoadFromStream(block);
    }
    Stream.SetPosition(next);
    if (Stream.Remaining() < 12)
      return;
  }
}

// offset  size  field
//      0     4  width, big-endian
//      4     4  height, big-endian
//      8     1  bit depth
//      9     1  colour type
//     10     1  compression method
//     11     1  filter method
//     12     1  interlace method
void TPngMeta::ReadHeader(TMetaStream& Stream)
{
  const uint32_t width = Stream.ReadU32BE();
  const uint32_t height = Stream.ReadU32BE();
  const uint8_t depth = Stream.ReadU8();
  const uint8_t colorType = Stream.ReadU8();
  const uint8_t compression = Stream.ReadU8();
  const uint8_t filter = Stream.ReadU8();
  const uint8_t interlace = Stream.ReadU8();
  // Straight into the dictionary, so a 0 is kept.
  Values.AddValue("ImageWidth", std::to_string(width));
  Values.AddValue("ImageHeight", std::to_string(height));
  Values.AddValue("BitDepth", std::to_string(depth));
  Values.AddValue("ColorType", ColorTypeText(colorType));
  Values.AddValue("Compression", NamedOrNumber(compression, 0, "Deflate/Inflate"));
  Values.AddValue("Filter", NamedOrNumber(filter, 0, "Adaptive"));
  Values.AddValue("Interlace", interlace == 1 ? std::string("Adam7 Interlace")
                                              : NamedOrNumber(interlace, 0, "Noninterlaced"));
}

// offset  size  field
//      0    17  keyword "XML:com.adobe.xmp"
//     17     1  zero ending the keyword
//     18     1  compression flag
//     19     1  compression method
//     20     1  zero ending an empty language tag
//     21     1  zero ending an empty translated keyword
//     22     n  the packet
void TPngMeta::ReadText(TMetaStream& Stream, uint32_t Length)
{
  char keyword[KeywordSize];
  Stream.ReadBuffer(keyword, KeywordSize);
  if (std::memcmp(keyword, XmpKeyword, KeywordSize) != 0)
    return;
  MetaSkip(Stream, 5);
  TMetaMemoryStream block = Stream.CopyBlock(static_cast<int64_t>(Length) - 22);
  SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(block);
}
