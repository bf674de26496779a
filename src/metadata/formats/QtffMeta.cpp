#include "metadata/formats/QtffMeta.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "metadata/MetaRead.h"
#include "metadata/formats/Exif.h"
#include "metadata/formats/Iso6709Location.h"
#include "metadata/formats/QtffInformation.h"
#include "metadata/formats/Xmp.h"

namespace {

constexpr uint32_t Fourcc(std::string_view Type)
{
  uint32_t v = 0;
  for (char c : Type.substr(0, 4))
    v = v << 8 | static_cast<uint8_t>(c);
  return v;
}

enum : uint32_t {
  BoxFtyp = Fourcc("ftyp"),
  BoxMoov = Fourcc("moov"),
  BoxMvhd = Fourcc("mvhd"),
  BoxTrak = Fourcc("trak"),
  BoxTkhd = Fourcc("tkhd"),
  BoxUdta = Fourcc("udta"),
  BoxMeta = Fourcc("meta"),
  BoxXmp = Fourcc("XMP_"),
  BoxKeys = Fourcc("keys"),
  BoxIlst = Fourcc("ilst"),
  BoxData = Fourcc("data"),
  BoxIinf = Fourcc("iinf"),
  BoxIloc = Fourcc("iloc"),
  BoxIprp = Fourcc("iprp"),
  BoxIpco = Fourcc("ipco"),
  BoxIspe = Fourcc("ispe"),
};

// Text items of the user data and of the item list, by their four raw bytes ("\xA9" is the
// copyright sign of the Mac character set that begins most of them).
const std::unordered_map<uint32_t, const char*>& QtffItemNames()
{
  static const std::unordered_map<uint32_t, const char*> names = [] {
    const std::pair<const char*, const char*> entries[] = {
        {"\xA9" "inf", "Information"},        {"\xA9" "cpy", "Copyright"},   {"\xA9" "ART", "Artist"},
        {"\xA9" "fmt", "Format"},             {"\xA9" "alb", "Album"},       {"\xA9" "gen", "Genre"},
        {"\xA9" "mak", "Make"},               {"\xA9" "mod", "Model"},       {"\xA9" "too", "Encoder"},
        {"\xA9" "nam", "Title"},              {"\xA9" "arg", "Arranger"},    {"\xA9" "ark", "ArrangerKeywords"},
        {"\xA9" "cmt", "Comment"},            {"\xA9" "swk", "SongWriterKeywords"},
        {"\xA9" "swr", "SoftwareVersion"},    {"\xA9" "cok", "ComposerKeywords"},
        {"\xA9" "com", "Composer"},           {"\xA9" "wrt", "Composer"},    {"\xA9" "dir", "Director"},
        {"\xA9" "prf", "Performers"},         {"\xA9" "prk", "PerformerKeywords"},
        {"\xA9" "snk", "SubtitleKeywords"},   {"\xA9" "snm", "Subtitle"},    {"\xA9" "src", "SourceCredits"},
        {"\xA9" "swf", "SongWriter"},         {"\xA9" "trk", "Track"},       {"aART", "AlbumArtist"},
        {"trkn", "Track"},                    {"disk", "Disk"},
    };
    std::unordered_map<uint32_t, const char*> table;
    for (const auto& [type, key] : entries)
      table.emplace(Fourcc(type), key);
    return table;
  }();
  return names;
}

const char* ItemKey(uint32_t Type)
{
  auto it = QtffItemNames().find(Type);
  return it == QtffItemNames().end() ? nullptr : it->second;
}

// At most this many Exif and XMP items of a file are parsed.
constexpr int MaxExifItems = 8;
constexpr int MaxXmpItems = 8;

struct TBoxHeader {
  int64_t Start = 0;
  uint32_t Type = 0;
  bool SizeZero = false; // a 32-bit size of 0
  bool Valid = false;    // the size covers the header and the end fits in 64 bits
  int64_t End = 0;       // Start + size, when Valid
};

// offset  size  field
//      0     4  size of the whole box; 1: a 64-bit size follows the type
//      4     4  type
//      8     8  64-bit size (only after a size of 1)
TBoxHeader ReadBoxHeader(TMetaStream& Stream)
{
  TBoxHeader h;
  h.Start = Stream.Position();
  uint64_t size = Stream.ReadU32BE();
  h.Type = Stream.ReadU32BE();
  uint64_t header = 8;
  h.SizeZero = size == 0;
  if (size == 1) {
    size = Stream.ReadU64BE();
    header = 16;
  }
  h.Valid = size >= header && MetaCheckedAdd(h.Start, size, h.End);
  return h;
}

// The end of a child of Size bytes that starts at Start, kept inside its parent's End.
int64_t ChildEnd(int64_t Start, uint64_t Size, int64_t End)
{
  int64_t childEnd;
  return MetaCheckedAdd(Start, Size, childEnd) ? std::min(childEnd, End) : End;
}

std::string TrimControls(std::string_view Text)
{
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ')
    Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ')
    Text.remove_suffix(1);
  return std::string(Text);
}

// Bytes of a text field that stay inside its box: Count, cut at End.
std::string ReadBoxText(TMetaStream& Stream, int64_t Count, int64_t End)
{
  return Stream.ReadString(static_cast<size_t>(std::max<int64_t>(std::min(Count, End - Stream.Position()), 0)));
}

// The same up to its first zero byte: writers pad with zeros, and a zero would cut a new
// name short at the rename.
std::string ReadBoxZText(TMetaStream& Stream, int64_t Count, int64_t End)
{
  const std::string bytes = ReadBoxText(Stream, Count, End);
  return bytes.substr(0, bytes.find('\0'));
}

// "yyyy-mm-dd hh:nn:ss" of a count of seconds since 1904-01-01 00:00:00, as written (no time
// zone); "" for a time past the year 9999.
std::string QtffTimeText(uint64_t Seconds)
{
  using namespace std::chrono;
  constexpr sys_days Epoch{year{1904} / January / 1};
  constexpr uint64_t Limit = static_cast<uint64_t>((sys_days{year{10000} / January / 1} - Epoch).count()) * 86400;
  if (Seconds >= Limit)
    return std::string();
  const year_month_day date{Epoch + days{static_cast<int64_t>(Seconds / 86400)}};
  const uint64_t time = Seconds % 86400;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02u:%02u:%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<unsigned>(time / 3600), static_cast<unsigned>(time / 60 % 60),
                static_cast<unsigned>(time % 60));
  return text;
}

// Whole seconds, a half to the even number.
std::string DurationText(uint64_t Duration, uint32_t TimeScale)
{
  char text[32];
  auto res = std::to_chars(text, text + sizeof text,
                           std::nearbyint(static_cast<double>(Duration) / static_cast<double>(TimeScale)),
                           std::chars_format::fixed, 0);
  return std::string(text, res.ptr);
}

// "com.apple.quicktime.location.ISO6709" gives "LocationISO6709", "com.android.version"
// "ComAndroidVersion".
std::string NormalizeKeysName(std::string_view Name)
{
  constexpr std::string_view Apple = "com.apple.quicktime.";
  if (Name.substr(0, Apple.size()) == Apple)
    Name.remove_prefix(Apple.size());
  std::string out;
  bool upper = true;
  for (char c : Name) {
    if (c == '.') {
      upper = true;
      continue;
    }
    out += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    upper = false;
  }
  return out;
}

int64_t StoredNumber(const std::string& Text)
{
  int64_t v = 0;
  auto res = std::from_chars(Text.data(), Text.data() + Text.size(), v);
  return res.ec == std::errc() ? v : 0;
}

// Puts a stream back where it was when the scope is left, also by an error.
class TPositionKeeper {
public:
  explicit TPositionKeeper(TMetaStream& Stream) : FStream(Stream), FPosition(Stream.Position()) {}
  ~TPositionKeeper() { FStream.SetPosition(FPosition); }
  TPositionKeeper(const TPositionKeeper&) = delete;
  TPositionKeeper& operator=(const TPositionKeeper&) = delete;

private:
  TMetaStream& FStream;
  int64_t FPosition;
};

} // namespace

void TQtffMeta::AddValue(const std::string& Key, const std::string& Value)
{
  TIso6709Location location;
  if (Key == "LocationISO6709" && location.Parse(Value)) {
    TMetaData::AddValue("GPSLatitude", location.Latitude);
    TMetaData::AddValue("GPSLongitude", location.Longitude);
    TMetaData::AddValue("GPSAltitude", location.Altitude);
  }
  TMetaData::AddValue(Key, Value);
}

// The file is a sequence of boxes. It must begin with "ftyp" (whose major brand is kept) or
// with "moov" (whose children are then read as the boxes that follow).
void TQtffMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("QuickTime");
  FExifItems = FXmpItems = 0;
  if (Stream.Remaining() < 8)
    return;
  TBoxHeader first = ReadBoxHeader(Stream);
  if (first.Type == BoxFtyp) {
    std::string brand = TrimControls(Stream.ReadString(4));
    if (!brand.empty())
      Values.AddValue("HeaderFileType", brand);
    if (!first.Valid)
      return;
    Stream.SetPosition(first.End);
  } else if (first.Type != BoxMoov) {
    return;
  }
  while (Stream.Remaining() >= 8 && ReadTopLevelBox(Stream)) {
  }
}

// False when the walk ends here: a size smaller than the box's header.
bool TQtffMeta::ReadTopLevelBox(TMetaStream& Stream)
{
  TBoxHeader h = ReadBoxHeader(Stream);
  // A size of 0 and the movie box: the content is read as the boxes that follow.
  if (h.SizeZero || (h.Valid && h.Type == BoxMoov))
    return true;
  if (!h.Valid)
    return false;
  const int64_t end = std::min(h.End, Stream.Size());
  switch (h.Type) {
  case BoxMvhd:
    ReadMovieHeader(Stream);
    break;
  case BoxTrak:
    ReadTrack(Stream, end);
    break;
  case BoxUdta:
    // User data that ends at an empty child leaves the rest of its children to this walk.
    if (ReadUserData(Stream, end))
      return true;
    break;
  case BoxMeta:
    ReadMetaBox(Stream, end);
    break;
  case BoxXmp:
    ReadXmpBox(Stream, end);
    break;
  default:
    break;
  }
  Stream.SetPosition(h.End);
  return true;
}

// offset  size (version 0 | 1)  field
//      0     1      version
//      1     3      flags
//      4     4|8    creation time, seconds since 1904-01-01
//    ...     4|8    modification time
//    ...     4      time scale, units per second
//    ...     4|8    duration in units of the time scale
void TQtffMeta::ReadMovieHeader(TMetaStream& Stream)
{
  const bool wide = Stream.ReadU8() == 1;
  MetaSkip(Stream, 3);
  const uint64_t created = wide ? Stream.ReadU64BE() : Stream.ReadU32BE();
  const uint64_t modified = wide ? Stream.ReadU64BE() : Stream.ReadU32BE();
  const uint32_t timeScale = Stream.ReadU32BE();
  const uint64_t duration = wide ? Stream.ReadU64BE() : Stream.ReadU32BE();
  if (timeScale != 0 && duration != 0)
    Values.AddValue("Duration", DurationText(duration, timeScale));
  if (created != 0)
    AddValue("CreationTime", QtffTimeText(created));
  if (modified != 0)
    AddValue("ModifyTime", QtffTimeText(modified));
}

void TQtffMeta::ReadTrack(TMetaStream& Stream, int64_t End)
{
  while (End - Stream.Position() >= 8) {
    TBoxHeader child = ReadBoxHeader(Stream);
    if (!child.Valid)
      break;
    if (child.Type == BoxTkhd)
      ReadTrackHeader(Stream, child.End - Stream.Position());
    Stream.SetPosition(child.End);
  }
}

// offset  size  field (version 0, content 84 | version 1, content 96)
//      0     1  version
//      1     3  flags
//      4 20|32  times, track id, duration
//  24|36    52  reserved, layer, group, volume, matrix
//  76|88     4  width, 16.16 fixed point
//  80|92     4  height, 16.16 fixed point
void TQtffMeta::ReadTrackHeader(TMetaStream& Stream, int64_t ContentSize)
{
  const uint8_t version = Stream.ReadU8();
  int64_t sizeAt;
  if (ContentSize == 84)
    sizeAt = 76;
  else if (ContentSize == 96 && version == 1)
    sizeAt = 88;
  else
    return;
  MetaSkip(Stream, sizeAt - 1);
  const uint16_t width = Stream.ReadU16BE();
  MetaSkip(Stream, 2);
  const uint16_t height = Stream.ReadU16BE();
  ApplyImageSize(width, height);
}

// Children: 32-bit size, 4 raw type bytes, content. A text item's content:
// offset  size  field
//      0     2  text length n
//      2     2  language code
//      4     n  text, Mac OS Roman
// True when an empty child ended the walk, with the position right after it.
bool TQtffMeta::ReadUserData(TMetaStream& Stream, int64_t End)
{
  while (End - Stream.Position() >= 8) {
    const int64_t start = Stream.Position();
    const uint32_t size = Stream.ReadU32BE();
    const uint32_t type = Stream.ReadU32BE();
    if (size == 8)
      return true;
    int64_t childEnd;
    if (size < 8 || !MetaCheckedAdd(start, size, childEnd))
      break;
    const int64_t contentEnd = std::min(childEnd, End);
    if (const char* key = ItemKey(type)) {
      const uint16_t length = Stream.ReadU16BE();
      MetaSkip(Stream, 2);
      AddValue(key, MetaCodePageMacRoman.ToUTF8(ReadBoxZText(Stream, length, contentEnd)));
    } else if (type == BoxMeta) {
      ReadMetaBox(Stream, contentEnd);
    } else if (type == BoxXmp) {
      ReadXmpBox(Stream, contentEnd);
    }
    Stream.SetPosition(childEnd);
  }
  return false;
}

// Children: 32-bit size, then (for a size above 8) type and content. The version and flags
// at the start of the ISO form read as a size of 0 and are stepped over.
void TQtffMeta::ReadMetaBox(TMetaStream& Stream, int64_t End)
{
  std::vector<std::string> keys;
  TPairs pairs;
  std::vector<TQtffInformation> infos;
  std::vector<TQtffItemLocation> locations;
  while (End - Stream.Position() >= 4) {
    const int64_t start = Stream.Position();
    const uint32_t size = Stream.ReadU32BE();
    if (size > 8) {
      const uint32_t type = Stream.ReadU32BE();
      const int64_t childEnd = ChildEnd(start, size, End);
      switch (type) {
      case BoxKeys: ReadKeys(Stream, childEnd, keys); break;
      case BoxIlst: ReadItemList(Stream, childEnd, pairs); break;
      case BoxIinf: TQtffInformation::ReadInformationBox(Stream, childEnd, infos); break;
      case BoxIloc: TQtffItemLocation::ReadLocationBox(Stream, childEnd, locations); break;
      case BoxIprp: ReadItemProperties(Stream, childEnd, false); break;
      default: break;
      }
    }
    if (size != 0)
      Stream.SetPosition(start + size);
  }
  AddPairs(pairs, keys);
  if (!infos.empty() && !locations.empty())
    ExtractItems(Stream, infos, locations);
}

// offset  size  field
//      0     4  version and flags: 0
//      4     4  entry count (not used)
//      8     -  entries: 32-bit size, 4-byte namespace, key name (size - 8 bytes)
void TQtffMeta::ReadKeys(TMetaStream& Stream, int64_t End, std::vector<std::string>& Keys)
{
  if (Stream.ReadU32BE() != 0)
    return;
  MetaSkip(Stream, 4);
  while (End - Stream.Position() >= 8) {
    const int64_t start = Stream.Position();
    const uint32_t size = Stream.ReadU32BE();
    MetaSkip(Stream, 4);
    const std::string name = ReadBoxZText(Stream, static_cast<int64_t>(size) - 8, End);
    Keys.push_back(NormalizeKeysName(MetaAnsiToUTF8().ToUTF8(name)));
    Stream.SetPosition(start + std::max<uint32_t>(size, 8));
  }
}

// Items: 32-bit size, 4 name bytes (a first byte 0 makes them a 32-bit index into the key
// names), then the item's data box:
// offset  size  field
//      0     4  data size
//      4     4  "data"
//      8     4  type indicator: 1 UTF-8 text, 0 binary
//     12     4  locale: 0
//     16     -  payload (data size - 16 bytes)
void TQtffMeta::ReadItemList(TMetaStream& Stream, int64_t End, TPairs& Pairs)
{
  while (End - Stream.Position() >= 8) {
    const int64_t start = Stream.Position();
    const uint32_t size = Stream.ReadU32BE();
    const uint32_t nameBytes = Stream.ReadU32BE();
    int64_t itemEnd;
    if (size < 8 || !MetaCheckedAdd(start, size, itemEnd))
      break;
    const std::string name = nameBytes >> 24 == 0 ? std::to_string(nameBytes)
                                                  : std::string{static_cast<char>(nameBytes >> 24),
                                                                static_cast<char>(nameBytes >> 16),
                                                                static_cast<char>(nameBytes >> 8),
                                                                static_cast<char>(nameBytes)};
    const uint32_t dataSize = Stream.ReadU32BE();
    if (Stream.ReadU32BE() == BoxData) {
      const uint32_t indicator = Stream.ReadU32BE();
      if (Stream.ReadU32BE() == 0) {
        const int64_t payload = std::min<int64_t>(static_cast<int64_t>(dataSize) - 16,
                                                  std::min(itemEnd, End) - Stream.Position());
        std::string value;
        if (indicator == 1) {
          value = TrimControls(ReadBoxText(Stream, payload, End));
        } else if (indicator == 0 && (name == "trkn" || name == "disk") && payload >= 4) {
          MetaSkip(Stream, 2);
          value = std::to_string(Stream.ReadU16BE());
          if (payload >= 6)
            value += " of " + std::to_string(Stream.ReadU16BE());
        }
        Pairs.emplace_back(name, std::move(value));
      }
    }
    Stream.SetPosition(itemEnd);
  }
}

// A four-character name is a known item, a number the index of a key name.
void TQtffMeta::AddPairs(const TPairs& Pairs, const std::vector<std::string>& Keys)
{
  for (const auto& [name, value] : Pairs) {
    if (name.size() == 4) {
      if (const char* key = ItemKey(Fourcc(name)))
        AddValue(key, value);
      continue;
    }
    uint64_t index = 0;
    std::from_chars(name.data(), name.data() + name.size(), index);
    if (index >= 1 && index <= Keys.size())
      AddValue(Keys[index - 1], value);
  }
}

// "iprp" holds "ipco", whose children are the properties; children as in "meta". The image
// size property "ispe":
// offset  size  field
//      0     4  version and flags
//      4     4  image width
//      8     4  image height
void TQtffMeta::ReadItemProperties(TMetaStream& Stream, int64_t End, bool InContainer)
{
  while (End - Stream.Position() >= 4) {
    const int64_t start = Stream.Position();
    const uint32_t size = Stream.ReadU32BE();
    if (size > 8) {
      const uint32_t type = Stream.ReadU32BE();
      if (!InContainer && type == BoxIpco) {
        ReadItemProperties(Stream, ChildEnd(start, size, End), true);
      } else if (InContainer && type == BoxIspe && size == 20) {
        MetaSkip(Stream, 4);
        const uint32_t width = Stream.ReadU32BE();
        ApplyImageSize(width, Stream.ReadU32BE());
      }
    }
    if (size != 0)
      Stream.SetPosition(start + size);
  }
}

void TQtffMeta::ReadXmpBox(TMetaStream& Stream, int64_t End)
{
  if (End <= Stream.Position())
    return;
  TMetaMemoryStream block = Stream.CopyBlock(End - Stream.Position());
  SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(block);
}

// The Exif item and the XMP item ("mime" of type "application/rdf+xml") are copied from
// where the location box places them and handed to the block parsers.
void TQtffMeta::ExtractItems(TMetaStream& Stream, const std::vector<TQtffInformation>& Infos,
                             const std::vector<TQtffItemLocation>& Locations)
{
  TPositionKeeper keep(Stream);
  std::unordered_map<uint32_t, const TQtffItemLocation*> byId;
  for (const TQtffItemLocation& loc : Locations)
    byId.emplace(loc.ItemId, &loc);
  for (const TQtffInformation& info : Infos) {
    const bool exif = info.ItemType == "Exif";
    const bool xmp = info.ItemType == "mime" && info.ContentType == "application/rdf+xml";
    auto found = byId.find(info.ItemId);
    if ((!exif && !xmp) || found == byId.end() || found->second->Extents.empty() ||
        (exif && FExifItems >= MaxExifItems) || (xmp && FXmpItems >= MaxXmpItems))
      continue;
    std::string bytes = found->second->ReadBytes(Stream);
    if (bytes.empty())
      continue;
    TMetaMemoryStream item(std::move(bytes));
    item.SetFormat(Stream.Format());
    if (exif) {
      ++FExifItems;
      ReadExifItem(item);
    } else {
      ++FXmpItems;
      SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(item);
    }
  }
}

// offset  size  field
//      0     4  offset of the TIFF header behind this field (not used)
//      4     4  "Exif", then zero bytes up to the TIFF header
void TQtffMeta::ReadExifItem(TMetaMemoryStream& Item)
{
  MetaSkip(Item, 4);
  if (Item.ReadString(4) != "Exif")
    return;
  while (Item.ReadU8() == 0) {
  }
  MetaSkip(Item, -1);
  SubMeta.GetOrCreate<TExif>(4).LoadFromStream(Item);
}

void TQtffMeta::ApplyImageSize(uint32_t Width, uint32_t Height)
{
  const std::string* width = Values.Find("imagewidth");
  const std::string* height = Values.Find("imageheight");
  if (width && height) {
    if (StoredNumber(*width) >= Width && StoredNumber(*height) >= Height)
      return;
    Values.SetValue("ImageWidth", std::to_string(Width));
    Values.SetValue("ImageHeight", std::to_string(Height));
    return;
  }
  if (Width != 0)
    Values.AddValue("ImageWidth", std::to_string(Width));
  if (Height != 0)
    Values.AddValue("ImageHeight", std::to_string(Height));
}
