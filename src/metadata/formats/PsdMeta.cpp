#include "metadata/formats/PsdMeta.h"

#include "metadata/formats/Exif.h"
#include "metadata/formats/Iptc.h"
#include "metadata/MetaRead.h"
#include "metadata/formats/Xmp.h"

namespace {

// Real documents hold a few dozen resources; this cap only stops crafted ones.
constexpr int MaxResources = 65536;

enum : uint16_t { ResourceIptc = 0x0404, ResourceExif1 = 0x0422, ResourceExif3 = 0x0423, ResourceXmp = 0x0424 };

const char* ColorModeName(uint16_t Mode)
{
  switch (Mode) {
  case 0: return "Bitmap";
  case 1: return "Grayscale";
  case 2: return "Indexed";
  case 3: return "RGB";
  case 4: return "CMYK";
  case 7: return "Multichannel";
  case 8: return "Duotone";
  case 9: return "Lab";
  default: return "";
  }
}

} // namespace

// Header (big-endian):
// offset  size  field
//      0     4  "8BPS"
//      4     2  version, 1 (2 is the large-document format, not read)
//      6     6  reserved
//     12     2  channels
//     14     4  height
//     18     4  width
//     22     2  depth
//     24     2  colour mode
//     26   4+n  colour mode data: length n, data
//          4+m  image resources: length m, resource blocks
void TPsdMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("PSD");
  if (Stream.ReadString(4) != "8BPS" || Stream.ReadU16BE() != 1)
    return;
  MetaSkip(Stream, 6 + 2);
  const uint32_t height = Stream.ReadU32BE();
  const uint32_t width = Stream.ReadU32BE();
  MetaSkip(Stream, 2);
  const uint16_t mode = Stream.ReadU16BE();
  AddInteger("ImageWidth", static_cast<int32_t>(width));
  AddInteger("ImageHeight", static_cast<int32_t>(height));
  AddValue("ColorMode", ColorModeName(mode));
  MetaSkip(Stream, Stream.ReadU32BE());
  const uint32_t length = Stream.ReadU32BE();
  if (length != 0)
    ReadResources(Stream, Stream.Position() + length);
}

// Resource block:
// offset  size  field
//      0     4  "8BIM"
//      4     2  resource id
//      6   1+k  name: length k, characters, a zero when 1+k is odd
//            4  data size d
//            d  data, and a pad byte when d is odd
void TPsdMeta::ReadResources(TMetaStream& Stream, int64_t End)
{
  int exifBlocks = 0;
  std::string signature = Stream.ReadString(4);
  for (int i = 0; i < MaxResources && signature == "8BIM" && Stream.Position() < End && Stream.Remaining() > 10;
       ++i) {
    const uint16_t id = Stream.ReadU16BE();
    const uint8_t nameLength = Stream.ReadU8();
    MetaSkip(Stream, nameLength + (nameLength % 2 == 0 ? 1 : 0));
    const uint32_t size = Stream.ReadU32BE();
    const bool exif = id == ResourceExif1 || id == ResourceExif3;
    if (size > 0 && (id == ResourceIptc || id == ResourceXmp || (exif && exifBlocks < MaxExifBlocksPerFile))) {
      TMetaMemoryStream block = Stream.CopyBlock(size);
      if (id == ResourceIptc) {
        SubMeta.GetOrCreate<TIptc>(5).LoadFromStream(block);
      } else if (id == ResourceXmp) {
        SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(block);
      } else {
        ++exifBlocks;
        SubMeta.GetOrCreate<TExif>(4).LoadFromStream(block);
      }
    } else {
      MetaSkip(Stream, size);
    }
    MetaSkip(Stream, size % 2);
    signature = Stream.ReadString(4);
  }
}
