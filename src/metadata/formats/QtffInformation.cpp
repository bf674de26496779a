#include "metadata/formats/QtffInformation.h"

#include <algorithm>
#include <cstring>

#include "metadata/MetaRead.h"

namespace {

// Real files hold tens of items, tiled photos a few thousand; these caps only stop crafted
// tables from costing many times their size in memory.
constexpr size_t MaxItems = 65536;
constexpr size_t MaxExtents = 1 << 20;
// No Exif or XMP item comes near this; a larger one is passed over.
constexpr uint64_t MaxItemSize = 64ull << 20;

// Text up to a zero byte that also ends at End: a terminator missing at the end of the box,
// or a field left out there, gives what the box holds.
std::string ReadBoxZString(TMetaStream& Stream, int64_t End, const TMetaCodePage& Encoding)
{
  std::string bytes;
  char c;
  while (Stream.Position() < End && Stream.Read(&c, 1) == 1 && c != '\0')
    bytes += c;
  return Encoding.ToUTF8(bytes);
}

// A field of 0, 4 or 8 bytes (0: absent, value 0).
uint64_t ReadSized(TMetaStream& Stream, unsigned Size)
{
  return Size == 4 ? Stream.ReadU32BE() : Size == 8 ? Stream.ReadU64BE() : 0;
}

// offset  size       field (version 0 or 1 | 2 | 3)
//      0     1       version
//      1     3       flags
//      4     2|2|4   item id (none above version 3: id 0)
//    ...     2       protection index
//    ...     0|4|4   item type
//    ...     -       item name, zero-terminated UTF-8
//    ...     -       content type and content encoding, zero-terminated UTF-8 (versions 0 and
//                    1; from version 2 only for "mime" items)
//    ...     -       URI type, zero-terminated ASCII (from version 2, "uri " items)
TQtffInformation ReadEntry(TMetaStream& Stream, int64_t End)
{
  TQtffInformation info;
  info.Version = Stream.ReadU8();
  MetaSkip(Stream, 3);
  if (info.Version <= 2)
    info.ItemId = Stream.ReadU16BE();
  else if (info.Version == 3)
    info.ItemId = Stream.ReadU32BE();
  info.ProtectionIndex = Stream.ReadU16BE();
  if (info.Version >= 2) {
    char type[4];
    Stream.ReadBuffer(type, 4);
    info.ItemType.assign(type, 4);
  }
  info.ItemName = ReadBoxZString(Stream, End, MetaCodePageUTF8);
  if (info.Version <= 1 || info.ItemType == "mime") {
    info.ContentType = ReadBoxZString(Stream, End, MetaCodePageUTF8);
    info.ContentEncoding = ReadBoxZString(Stream, End, MetaCodePageUTF8);
  } else if (info.ItemType == "uri ") {
    info.ItemUriType = ReadBoxZString(Stream, End, MetaCodePageASCII);
  }
  return info;
}

} // namespace

// offset  size  field
//      0     1  version
//      1     3  flags
//      4   2|4  entry count: 16-bit in version 0 (not used)
//    6|8     -  child boxes: 32-bit size, type, content; "infe" ones are the entries
void TQtffInformation::ReadInformationBox(TMetaStream& Stream, int64_t End, std::vector<TQtffInformation>& List)
{
  uint8_t version = Stream.ReadU8();
  MetaSkip(Stream, 3 + (version == 0 ? 2 : 4));
  while (End - Stream.Position() >= 8 && List.size() < MaxItems) {
    int64_t start = Stream.Position();
    uint32_t size = Stream.ReadU32BE();
    char type[4];
    Stream.ReadBuffer(type, 4);
    int64_t childEnd;
    // A size below the header would step backwards.
    if (size < 8 || !MetaCheckedAdd(start, size, childEnd))
      break;
    if (std::memcmp(type, "infe", 4) == 0) {
      TQtffInformation info = ReadEntry(Stream, std::min(childEnd, End));
      if (info.ItemType == "Exif" || info.ItemType == "mime")
        List.push_back(std::move(info));
    }
    Stream.SetPosition(childEnd);
  }
}

// offset  size  field
//      0     1  version: 0, 1 or 2
//      1     3  flags
//      4     2  offset size, length size, base offset size, index size: 4 bits each
//      6   2|4  item count: 32-bit in version 2
// per item:
//          2|4  item id: 32-bit in version 2
//            2  construction method in the low 4 bits (versions 1 and 2)
//            2  data reference index
//        0|4|8  base offset
//            2  extent count
// per extent:
//        0|4|8  extent index (versions 1 and 2)
//        0|4|8  extent offset
//        0|4|8  extent length
void TQtffItemLocation::ReadLocationBox(TMetaStream& Stream, int64_t End, std::vector<TQtffItemLocation>& List)
{
  uint8_t version = Stream.ReadU8();
  MetaSkip(Stream, 3);
  uint16_t sizes = Stream.ReadU16BE();
  const unsigned offsetSize = sizes >> 12, lengthSize = (sizes >> 8) & 15, baseSize = (sizes >> 4) & 15;
  const unsigned indexSize = version >= 1 && ((sizes & 15) == 4 || (sizes & 15) == 8) ? sizes & 15 : 0;
  auto accepted = [](unsigned Size) { return Size == 0 || Size == 4 || Size == 8; };
  if (version > 2 || !accepted(offsetSize) || !accepted(lengthSize) || !accepted(baseSize))
    return;
  uint32_t count = version == 2 ? Stream.ReadU32BE() : Stream.ReadU16BE();
  const int64_t itemSize = (version == 2 ? 4 : 2) + (version >= 1 ? 2 : 0) + 2 + baseSize + 2;
  const int64_t extentSize = indexSize + offsetSize + lengthSize;
  size_t extents = 0;
  for (uint32_t i = 0; i < count && End - Stream.Position() >= itemSize && List.size() < MaxItems && extents < MaxExtents;
       ++i) {
    TQtffItemLocation loc;
    loc.Version = version;
    loc.ItemId = version == 2 ? Stream.ReadU32BE() : Stream.ReadU16BE();
    if (version >= 1)
      loc.ConstructionMethod = Stream.ReadU16BE() & 15;
    loc.DataReferenceIndex = Stream.ReadU16BE();
    loc.BaseOffset = ReadSized(Stream, baseSize);
    uint16_t extentCount = Stream.ReadU16BE();
    // Extents of no bytes at all would each be empty: there is nothing to keep of them.
    if (extentSize > 0)
      extentCount = static_cast<uint16_t>(std::min<int64_t>(extentCount, (End - Stream.Position()) / extentSize));
    for (uint16_t e = 0; e < extentCount && extentSize > 0 && extents < MaxExtents; ++e, ++extents) {
      TQtffItemLocationExtent extent;
      extent.ExtentIndex = ReadSized(Stream, indexSize);
      extent.ExtentOffset = ReadSized(Stream, offsetSize);
      extent.ExtentLength = ReadSized(Stream, lengthSize);
      loc.Extents.push_back(extent);
    }
    List.push_back(std::move(loc));
  }
}

std::string TQtffItemLocation::ReadBytes(TMetaStream& Stream) const
{
  // Methods 1 and 2 place the item inside the "meta" box or in other items, not in the file.
  if (ConstructionMethod != 0 || BaseOffset > static_cast<uint64_t>(INT64_MAX))
    return std::string();
  // Every extent is checked before anything is allocated.
  uint64_t total = 0;
  for (const TQtffItemLocationExtent& e : Extents) {
    if (e.ExtentLength == 0)
      continue;
    int64_t start = 0, end = 0;
    if (!MetaCheckedAdd(static_cast<int64_t>(BaseOffset), e.ExtentOffset, start) ||
        !MetaCheckedAdd(start, e.ExtentLength, end) || end > Stream.Size()) {
      // The error points at the end of the file, where the extent's bytes run out.
      Stream.SetPosition(Stream.Size());
      Stream.RaiseReadError();
    }
    total += e.ExtentLength;
    // Extents that repeat the same bytes would make a small file cost gigabytes.
    if (total > MaxItemSize || total > static_cast<uint64_t>(Stream.Size()))
      return std::string();
  }
  std::string bytes(static_cast<size_t>(total), '\0');
  size_t at = 0;
  for (const TQtffItemLocationExtent& e : Extents) {
    if (e.ExtentLength == 0)
      continue;
    Stream.SetPosition(static_cast<int64_t>(BaseOffset + e.ExtentOffset));
    Stream.ReadBuffer(bytes.data() + at, static_cast<size_t>(e.ExtentLength));
    at += static_cast<size_t>(e.ExtentLength);
  }
  return bytes;
}
