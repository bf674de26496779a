#include "metadata/formats/Exif.h"

#include <algorithm>
#include <optional>

#include "metadata/formats/ExifTagNames.h"
#include "metadata/formats/Iptc.h"
#include "metadata/MetaRead.h"
#include "metadata/formats/Xmp.h"

namespace {

enum : uint16_t {
  TypeByte = 1,
  TypeAscii = 2,
  TypeShort = 3,
  TypeLong = 4,
  TypeRational = 5,
  TypeUndefined = 7,
  TypeSLong = 9,
  TypeSRational = 10,
  TypeUTF8 = 129,
};

enum : uint16_t {
  TagXmp = 700,
  TagIptc = 33723,
  TagExifIFD = 34665,
  TagGpsIFD = 34853,
  TagMakerNote = 37500,
  GpsLatitude = 2,
  GpsLongitude = 4,
  GpsTimeStamp = 7,
};

// Real files hold a handful of directories; these caps only stop crafted ones.
constexpr size_t MaxDirectories = 32;
constexpr int MaxDepth = 8;

uint32_t TypeSize(uint16_t Type)
{
  switch (Type) {
  case 1: case 2: case 6: case 7: case 129: return 1;
  case 3: case 8: return 2;
  case 4: case 9: case 11: case 13: return 4;
  case 5: case 10: case 12: return 8;
  default: return 0;
  }
}

} // namespace

void TExif::LoadFromStream(TMetaStream& Stream)
{
  ExifTagNames();
  ExifGpsTagNames();
  Stream.SetFormat("EXIF");
  FVisited.clear();
  FDepth = 0;
  if (!ReadHeader(Stream))
    return;
  ReadIFD(Stream, false);
  uint32_t next = Stream.ReadU32(BigEndian());
  if (next != 0 && TiffStart + next < Stream.Size() && !Visited(TiffStart + next)) {
    Stream.SetPosition(TiffStart + next);
    ReadIFD(Stream, false);
  }
}

// offset  size  field
//      0     2  byte order: "II" little-endian, "MM" big-endian
//      2     2  magic: 42, or AltMagic
//      4     4  offset of IFD0 from the header, at least 8
bool TExif::ReadHeader(TMetaStream& Stream)
{
  TiffStart = Stream.Position();
  std::string order = Stream.ReadString(2);
  if (order == "II")
    ByteOrder = 0;
  else if (order == "MM")
    ByteOrder = 1;
  else
    return false;
  uint16_t magic = Stream.ReadU16(BigEndian());
  uint32_t offset = Stream.ReadU32(BigEndian());
  if ((magic != 42 && (AltMagic == 0 || magic != AltMagic)) || offset < 8)
    return false;
  Stream.SetPosition(TiffStart + offset);
  return true;
}

// offset  size    field
//      0     2    entry count, read only when 1 to 254
//      2    12*n  entries
//  2+12n     4    offset of the next IFD (read by the caller, after IFD0 only)
void TExif::ReadIFD(TMetaStream& Stream, bool IsGps)
{
  FVisited.push_back(Stream.Position());
  bool hadLatitude = Values.Find("gpslatitude") != nullptr;
  bool hadLongitude = Values.Find("gpslongitude") != nullptr;
  uint16_t count = Stream.ReadU16(BigEndian());
  if (count >= 1 && count <= 254)
    for (uint16_t i = 0; i < count; ++i)
      ReadEntry(Stream, IsGps);
  if (!IsGps)
    return;
  // The position gets its hemisphere: "51 deg 30' 26.47" N". Only once, and only for a
  // position stored while this directory was read, so neither a second EXIF block nor a
  // nested GPS directory can append the letter twice.
  struct TPosition {
    const char* Key;
    const char* RefKey;
    bool HadBefore;
    bool& Done;
  } positions[] = {{"gpslatitude", "gpslatituderef", hadLatitude, FLatitudeDone},
                   {"gpslongitude", "gpslongituderef", hadLongitude, FLongitudeDone}};
  for (TPosition& p : positions) {
    const std::string* value = Values.Find(p.Key);
    const std::string* ref = Values.Find(p.RefKey);
    if (!p.HadBefore && !p.Done && value && ref) {
      Values.SetValue(p.Key, *value + " " + *ref);
      p.Done = true;
    }
  }
}

bool TExif::Visited(int64_t Pos) const
{
  return std::find(FVisited.begin(), FVisited.end(), Pos) != FVisited.end();
}

void TExif::ReadSubIFD(TMetaStream& Stream, int64_t Offset, bool IsGps)
{
  int64_t target = TiffStart + Offset;
  if (target >= Stream.Size() || FDepth >= MaxDepth || FVisited.size() >= MaxDirectories ||
      Visited(target))
    return;
  int64_t back = Stream.Position();
  Stream.SetPosition(target);
  ++FDepth;
  ReadIFD(Stream, IsGps);
  --FDepth;
  Stream.SetPosition(back);
}

void TExif::ReadEmbeddedBlock(TMetaStream& Stream, uint16_t Tag, int64_t DataPos, uint64_t DataSize)
{
  if (DataPos >= Stream.Size())
    return;
  int64_t back = Stream.Position();
  Stream.SetPosition(DataPos);
  // Data running past the end raises the read error here (at most 8 * 0xFFFFFFFF bytes, so
  // the cast cannot overflow).
  TMetaMemoryStream block = Stream.CopyBlock(static_cast<int64_t>(DataSize));
  if (Tag == TagXmp)
    SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(block);
  else
    SubMeta.GetOrCreate<TIptc>(5).LoadFromStream(block);
  Stream.SetPosition(back);
}

// offset  size  field
//      0     2  tag
//      2     2  type
//      4     4  count of values
//      8     4  the values when count * type size <= 4, else their offset
void TExif::ReadEntry(TMetaStream& Stream, bool IsGps)
{
  const bool be = BigEndian();
  uint16_t tag = Stream.ReadU16(be);
  uint16_t type = Stream.ReadU16(be);
  uint32_t count = Stream.ReadU32(be);
  int64_t valuePos = Stream.Position();
  uint32_t valueField = Stream.ReadU32(be);
  int64_t nextEntry = Stream.Position();
  uint64_t dataSize = static_cast<uint64_t>(count) * TypeSize(type);
  int64_t offsetPos = TiffStart + valueField;
  int64_t dataPos = dataSize <= 4 ? valuePos : offsetPos;

  const auto& names = IsGps ? ExifGpsTagNames() : ExifTagNames();
  auto found = names.find(tag);
  const char* name = found == names.end() ? nullptr : found->second;
  // Texts are plain reads that cannot fail, so one whose key already holds a value (the
  // first wins) need not be read at all; this keeps crafted directories of repeated large
  // texts cheap.
  const bool wanted = name && !Values.Find(MetaLowerKey(name));

  std::string text;
  std::optional<uint32_t> number;
  auto rational = [&]() {
    double n, d;
    if (type == TypeRational) {
      n = Stream.ReadU32(be);
      d = Stream.ReadU32(be);
    } else {
      n = static_cast<int32_t>(Stream.ReadU32(be));
      d = static_cast<int32_t>(Stream.ReadU32(be));
    }
    return MetaFloatToStr(n / d); // a zero denominator gives an infinity or Nan text
  };

  // The block and pointer tags have no value of their own; a maker note is never read.
  const bool valued = tag != TagXmp && tag != TagIptc && tag != TagMakerNote;
  Stream.SetPosition(dataPos);
  switch (valued ? type : 0) {
  case TypeByte:
    number = Stream.ReadU8();
    break;
  case TypeShort:
    number = Stream.ReadU16(be);
    break;
  case TypeLong:
    number = Stream.ReadU32(be);
    break;
  case TypeSLong:
    text = std::to_string(static_cast<int32_t>(Stream.ReadU32(be)));
    break;
  case TypeAscii:
    if (wanted)
      text = MetaCodePageASCII.ToUTF8(MetaCutAtZero(Stream.ReadString(dataSize)));
    break;
  case TypeUTF8:
    if (wanted)
      text = MetaCodePageUTF8.ToUTF8(MetaCutAtZero(Stream.ReadString(dataSize)));
    break;
  case TypeUndefined:
    if (wanted) {
      std::string bytes = Stream.ReadString(dataSize);
      if (!bytes.empty())
        number = static_cast<uint8_t>(bytes[0]); // FileSource is one such byte
      text = MetaCodePageASCII.ToUTF8(bytes);
    }
    break;
  case TypeRational:
  case TypeSRational:
    Stream.SetPosition(offsetPos);
    if (IsGps && (tag == GpsLatitude || tag == GpsLongitude) && count == 3) {
      std::string d = rational(), m = rational(), s = rational();
      text = d + " deg " + m + "' " + s + "\"";
    } else if (IsGps && tag == GpsTimeStamp && count == 3) {
      std::string h = rational(), m = rational(), s = rational();
      text = h + ":" + m + ":" + s;
    } else {
      text = rational();
    }
    break;
  default:
    break;
  }
  if (number && type != TypeUndefined)
    text = std::to_string(*number);
  Stream.SetPosition(nextEntry);

  switch (tag) {
  case TagExifIFD:
  case TagGpsIFD:
    ReadSubIFD(Stream, number && type != TypeUndefined ? *number : valueField, tag == TagGpsIFD);
    return;
  case TagXmp:
  case TagIptc:
    ReadEmbeddedBlock(Stream, tag, dataPos, dataSize);
    return;
  case TagMakerNote:
    return;
  default:
    break;
  }
  if (!name)
    return;
  if (!IsGps)
    if (const auto* texts = ExifCodedTexts(tag)) {
      auto it = number ? texts->find(*number) : texts->end();
      text = it == texts->end() ? std::string() : it->second;
    }
  AddValue(name, text);
}
