#include "metadata/formats/AsfMeta.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "metadata/MetaRead.h"

namespace {

// GUIDs in their stored form: the first three fields little-endian, the rest as written.
const char HeaderObject[] = "\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C";
const char FilePropertiesObject[] = "\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65";
const char StreamPropertiesObject[] = "\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65";
const char ExtendedContentDescriptionObject[] = "\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50";
const char AudioMedia[] = "\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B";
const char VideoMedia[] = "\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B";

// The header of a real file holds a dozen objects; the cap only stops crafted ones.
constexpr int MaxObjects = 4096;
constexpr double TicksPerSecond = 1e7; // 100-nanosecond units

bool IsGuid(const char* Guid, const char* Known) { return std::memcmp(Guid, Known, 16) == 0; }

uint64_t TicksToSeconds(uint64_t Ticks)
{
  return static_cast<uint64_t>(std::nearbyint(static_cast<double>(Ticks) / TicksPerSecond));
}

// "yyyy-mm-dd hh:nn:ss" of a time counted from 1601-01-01 00:00:00 UTC; "" past the year 9999.
std::string AsfDateText(uint64_t Ticks)
{
  using namespace std::chrono;
  const sys_seconds time = sys_days{year{1601} / January / 1} + seconds{TicksToSeconds(Ticks)};
  if (time >= sys_days{year{10000} / January / 1})
    return std::string();
  const sys_days day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss<seconds> clock{time - day};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

// Blanks and control characters at both ends go, and everything from a zero character on.
std::string TrimText(std::string Text)
{
  Text = MetaCutAtZero(std::move(Text));
  auto isBlank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  auto first = std::find_if_not(Text.begin(), Text.end(), isBlank);
  auto last = std::find_if_not(Text.rbegin(), Text.rend(), isBlank).base();
  return first < last ? std::string(first, last) : std::string();
}

} // namespace

// Header Object: GUID, 64-bit size (of the whole object), 32-bit object count, 2 reserved
// bytes, then its child objects, each a GUID, a 64-bit size counting its 24-byte header, and
// the content. All integers little-endian.
void TAsfMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("ASF");
  char guid[16];
  if (Stream.Read(guid, 16) != 16 || !IsGuid(guid, HeaderObject))
    return;
  const uint64_t size = Stream.ReadU64LE();
  MetaSkip(Stream, 6);
  // Sizes are compared with what is left before they become positions.
  if (size <= 30 || size - 30 > static_cast<uint64_t>(Stream.Remaining()))
    Stream.RaiseReadError();
  TMetaMemoryStream header = Stream.CopyBlock(static_cast<int64_t>(size - 30));
  for (int objects = 0; objects < MaxObjects && !MetaAtEnd(header); ++objects) {
    const int64_t start = header.Position();
    header.ReadBuffer(guid, 16);
    const uint64_t objectSize = header.ReadU64LE();
    if (objectSize < 24)
      return;
    // Each object is read inside its own bytes; a cut-off one raises on its first missing read.
    TMetaMemoryStream object =
        header.CopyBlock(static_cast<int64_t>(std::min<uint64_t>(objectSize - 24, header.Remaining())));
    if (IsGuid(guid, FilePropertiesObject))
      ReadFileProperties(object);
    else if (IsGuid(guid, ExtendedContentDescriptionObject))
      ReadContentDescription(object);
    else if (IsGuid(guid, StreamPropertiesObject))
      ReadStreamProperties(object);
    int64_t next;
    if (!MetaCheckedAdd(start, objectSize, next))
      return;
    header.SetPosition(next);
  }
}

// offset  size  field
//      0    16  file id
//     16     8  file size
//     24     8  creation date, 100-ns units since 1601-01-01
//     32     8  data packets count
//     40     8  play duration, 100-ns units (the preroll included)
void TAsfMeta::ReadFileProperties(TMetaStream& Object)
{
  MetaSkip(Object, 24);
  const uint64_t created = Object.ReadU64LE();
  MetaSkip(Object, 8);
  const uint64_t duration = Object.ReadU64LE();
  AddValue("Duration", std::to_string(TicksToSeconds(duration)));
  AddValue("CreationDate", AsfDateText(created));
}

// offset  size  field
//      0    16  stream type GUID
//     16    16  error correction type GUID
//     32     8  time offset
//     40     4  type-specific data length
//     44     4  error correction data length
//     48     2  flags
//     50     4  reserved
//     54        type-specific data; for video it begins with the width and height (32-bit)
void TAsfMeta::ReadStreamProperties(TMetaStream& Object)
{
  char type[16];
  Object.ReadBuffer(type, 16);
  MetaSkip(Object, 24);
  const uint32_t typeLength = Object.ReadU32LE();
  MetaSkip(Object, 10);
  if (IsGuid(type, AudioMedia)) {
    AddValue("HasAudio", "1");
  } else if (IsGuid(type, VideoMedia)) {
    AddValue("HasVideo", "1");
    if (typeLength >= 8) {
      const uint32_t width = Object.ReadU32LE();
      AddUnsigned("ImageWidth", width);
      AddUnsigned("ImageHeight", Object.ReadU32LE());
    }
  }
}

// 16-bit descriptor count, then per descriptor: name length (bytes), UTF-16 name, value type,
// value length (bytes), value; all little-endian. Value types: 0 UTF-16 text, 1 bytes,
// 2 BOOL (32-bit), 3 DWORD, 4 QWORD, 5 WORD.
void TAsfMeta::ReadContentDescription(TMetaStream& Object)
{
  const uint16_t count = Object.ReadU16LE();
  for (uint16_t i = 0; i < count; ++i) {
    std::string name, value;
    MetaReadUTF16LE(Object, name, Object.ReadU16LE());
    const uint16_t type = Object.ReadU16LE();
    const uint16_t length = Object.ReadU16LE();
    const int64_t valueStart = Object.Position();
    switch (type) {
    case 0:
      MetaReadUTF16LE(Object, value, length);
      value = TrimText(std::move(value));
      break;
    case 2:
    case 3: value = std::to_string(Object.ReadU32LE()); break;
    case 4: value = std::to_string(Object.ReadU64LE()); break;
    case 5: value = std::to_string(Object.ReadU16LE()); break;
    default: break;
    }
    // The next descriptor follows this value's declared length, whatever the type read.
    Object.SetPosition(valueStart + length);
    name = TrimText(std::move(name));
    if (name.compare(0, 3, "WM/") == 0)
      name.erase(0, 3);
    AddValue(name, value);
  }
}
