#include "engine/items/ItemFileInfo.h"

#include "metadata/formats/ExifToolMeta.h"
#include "metadata/MetaFileFactory.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/DateUtils.h"
#include "util/Digest.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <cerrno>
#include <charconv>
#include <ctime>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

TItemFileInfoHooks& ItemFileInfoHooks()
{
  static TItemFileInfoHooks hooks;
  return hooks;
}

namespace {

// Synthesized attribute bits, named as the values they stand for.
constexpr int32_t faReadOnly = 0x01, faHidden = 0x02, faDirectory = 0x10, faNormal = 0x80;

// A file time in local time; when the local conversion fails, the universal time as it
// stands; 0 when no date can hold it (a year beyond 9999).
TDateTime FileTimeToDateTime(const struct statx_timestamp& Time)
{
  try {
    return UnixToLocalDateTime(Time.tv_sec, Time.tv_nsec);
  } catch (const EConvertError&) {
  }
  const std::time_t t = static_cast<std::time_t>(Time.tv_sec);
  std::tm tm{};
  TDateTime value = 0;
  if (gmtime_r(&t, &tm))
    TryEncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                      static_cast<int>(Time.tv_nsec / 1000000), value);
  return value;
}

std::string FormatDegrees(double Value) { return FormatFixed(Value, 4); }

} // namespace

void TRenInfo::ReadFileInfo()
{
  ReadDiskEntry();
  const auto& hooks = ItemFileInfoHooks();
  IconIndex = hooks.IconIndex ? hooks.IconIndex(Filename, !isFile) : -1;
  ReadFolderCounts();
  try {
    LoadMetaData();
  } catch (...) {
    // A broken or vanished file, a reader error, an exiftool failure: the item keeps what was
    // read until then.
  }
}

void TRenInfo::ReadDiskEntry()
{
  constexpr unsigned mask = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_BTIME | STATX_MTIME | STATX_ATIME;
  struct statx sx{};
  bool found = Filename.find('\0') == std::string::npos &&
               (::statx(AT_FDCWD, Filename.c_str(), 0, mask, &sx) == 0 ||
                // a dangling link is still an entry that can be renamed
                ::statx(AT_FDCWD, Filename.c_str(), AT_SYMLINK_NOFOLLOW, mask, &sx) == 0);
  if (!found) {
    Size = 0;
    Attrib = 0;
    CreatedDate = NewCreatedDate = ModifiedDate = NewModifiedDate = AccessedDate = NewAccessedDate = 0;
    return;
  }
  if (isFile) Size = S_ISREG(sx.stx_mode) ? static_cast<int64_t>(sx.stx_size) : 0;
  Attrib = 0;
  if (S_ISDIR(sx.stx_mode)) Attrib |= faDirectory;
  if ((sx.stx_mode & S_IWUSR) == 0) Attrib |= faReadOnly;
  if (ExtractItemName(Filename).starts_with('.')) Attrib |= faHidden;
  if (Attrib == 0) Attrib = faNormal;
  ModifiedDate = FileTimeToDateTime(sx.stx_mtime);
  // Where the file system keeps no birth time, the modification time stands in for it.
  CreatedDate = (sx.stx_mask & STATX_BTIME) ? FileTimeToDateTime(sx.stx_btime) : ModifiedDate;
  AccessedDate = FileTimeToDateTime(sx.stx_atime);
  NewCreatedDate = CreatedDate;
  NewAccessedDate = AccessedDate;
  NewModifiedDate = ModifiedDate;
}

void TRenInfo::ReadFolderCounts()
{
  const std::string& folder = isFile ? Path : Filename;
  auto it = NameCounts.find(folder);
  if (it == NameCounts.end()) {
    TItemCount count;
    CountFolderEntries(folder, count.Files, count.Folders);
    it = NameCounts.emplace(folder, count).first;
  }
  FilesInDir = it->second.Files;
  DirsInDir = it->second.Folders;
}

void TRenInfo::LoadMetaData()
{
  if (!MetaData) return;
  const bool skip = (IsImage && Config.ImageDontAnalyze) || (IsAudio && Config.MusicDontAnalyze) ||
                    (IsVideo && Config.VideoDontAnalyze) || (IsDocument && Config.DocumentDontAnalyze);
  if (!skip) {
    if (dynamic_cast<TExifToolMeta*>(MetaData.get())) {
      const auto& hooks = ItemFileInfoHooks();
      const auto& read = hooks.ExifToolReadItems;
      // Once this item is read, the items still pending are read when their turn comes.
      if (read && !ExifToolFetched && (!hooks.ExifToolAvailable || hooks.ExifToolAvailable())) {
        TRenInfoList pending;
        if (OwnerItems && !OwnerItems->empty()) {
          for (TRenInfo* item : *OwnerItems)
            if (!item->ExifToolFetched && dynamic_cast<TExifToolMeta*>(item->MetaData.get()))
              pending.push_back(item);
        } else {
          pending.push_back(this);
        }
        if (!pending.empty()) read(pending);
      }
    } else {
      // A name the system would cut short at a zero byte would read another file.
      if (MetaSourceFile().find('\0') != std::string::npos) return;
      MetaData->LoadFromFile(MetaSourceFile()); // opens regular files only, so a FIFO never blocks
    }
  }
  if (IsImage) ReadImageValues();
  if (IsAudio) ReadAudioValues();
  if (IsVideo) ReadVideoValues();
  if (IsDocument) ReadDocumentValue();
}

// Width and Height from the first key of each list that holds a value, also stored under
// the normalised keys.
void TRenInfo::ReadFrameSize(const std::vector<std::string>& WidthKeys, const std::vector<std::string>& HeightKeys)
{
  Width = MetaData->GetFirstInteger(WidthKeys);
  MetaData->AddInteger("Width", Width);
  Height = MetaData->GetFirstInteger(HeightKeys);
  MetaData->AddInteger("Height", Height);
}

void TRenInfo::ReadImageValues()
{
  TMetaData& m = *MetaData;
  ReadFrameSize({"width", "pixelxdimension", "imagewidth"}, {"height", "pixelydimension", "imageheight"});
  m.AddValue("Author", m.GetFirstValue({"artist", "author", "creator"}));
  m.AddValue("Copyright", m.GetFirstValue({"copyright", "copyrightnotice", "rights"}));
  m.AddValue("Subject", m.GetFirstValue({"subject", "imagedescription"}));
  m.AddValue("Title", m.GetFirstValue({"title", "imagedescription", "description"}));
  DPI = m.GetInteger("xresolution");
  if (DPI == 0) DPI = 72;
  m.AddValue("DateTaken", m.GetFirstValue({"createdate", "datetimeoriginal", "datecreated", "creationdate", "datetime"}));
  m.AddValue("DateTakenSubSecond", m.GetFirstValue({"subseccreatedate", "subsecdatetimeoriginal"}));
  const auto pick = [&](const char* DateKey, const char* SubSecondKey) {
    MediaDate = m.GetDateTime(DateKey);
    Subsecond = SubSecondKey ? m.GetInteger(SubSecondKey) : 0;
  };
  switch (Config.ImageDateField) {
  case idfDateTaken: pick("DateTaken", "DateTakenSubSecond"); break;
  case idfDateDigitized: pick("DateTimeDigitized", "SubSecTimeDigitized"); break;
  case idfDateTimeOriginal: pick("DateTimeOriginal", "SubSecDateTimeOriginal"); break;
  case idfGpsDateTime: pick("GPSDateTime", nullptr); break;
  case idfModifyDate: pick("ModifyDate", nullptr); break;
  case idfDateCreated: pick("DateCreated", nullptr); break;
  case idfCreateDate: pick("CreateDate", "SubSecCreateDate"); break;
  }
  ReadGpsValues();
}

void TRenInfo::ReadVideoValues()
{
  TMetaData& m = *MetaData;
  ReadFrameSize({"imagewidth", "sourceimagewidth", "width"}, {"imageheight", "sourceimageheight", "height"});
  VideoFrameRate = m.GetFirstValue({"videoframerate", "framerate"});
  m.AddValue("FrameRate", VideoFrameRate);
  // The QuickTime reader keeps the movie's time as "CreationTime", the ASF reader as
  // "CreationDate": without them MOV, MP4 and WMV files would have no date.
  m.AddValue("DateTaken",
             m.GetFirstValue({"mediacreatedate", "createdate", "datetimeoriginal", "creationtime", "creationdate"}));
  MediaDate = m.GetDateTime("DateTaken");
  ReadGpsValues();
}

namespace {

// A whole number, blanks allowed before it; 0 when the text is not one.
int32_t IntOrZero(std::string_view Text)
{
  while (!Text.empty() && Text.front() == ' ') Text.remove_prefix(1);
  if (!Text.empty() && Text.front() == '+') Text.remove_prefix(1);
  int32_t value = 0;
  const auto result = std::from_chars(Text.data(), Text.data() + Text.size(), value);
  return result.ec == std::errc() && result.ptr == Text.data() + Text.size() ? value : 0;
}

// "3/12", "3\12" and "3 of 12" give 3 and 12; the count is taken only from exactly two pieces.
void SplitNumberOfCount(const std::string& Text, int32_t& Number, int32_t& Count)
{
  if (Text.empty()) return;
  std::vector<std::string_view> pieces;
  std::string_view rest = Text;
  for (;;) {
    size_t at = std::string_view::npos, length = 0;
    for (std::string_view sep : {"/", "\\", " of "}) {
      const auto p = rest.find(sep);
      if (p < at) {
        at = p;
        length = sep.size();
      }
    }
    pieces.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + length);
  }
  Number = IntOrZero(pieces[0]);
  if (pieces.size() == 2) Count = IntOrZero(pieces[1]);
}

} // namespace

void TRenInfo::ReadAudioValues()
{
  TMetaData& m = *MetaData;
  id3Year = m.GetValue("Year");
  SplitNumberOfCount(m.GetFirstValue({"track", "tracknumber", "track number"}), Track, TrackCount);
  m.AddInteger("Track", Track);
  m.AddInteger("TrackCount", TrackCount);
  SplitNumberOfCount(m.GetFirstValue({"disc", "disknumber"}), Disc, DiscCount);
  m.AddInteger("Disc", Disc);
  m.AddInteger("DiscCount", DiscCount);
}

void TRenInfo::ReadDocumentValue()
{
  TMetaData& m = *MetaData;
  m.AddInteger("Pages", m.GetFirstInteger({"pages", "pagecount", "slides"}));
}

void TRenInfo::ReadGpsValues()
{
  if (GpsInfoRead || !MetaData) return;
  GpsInfoRead = true;
  const std::string latitude = MetaData->GetValue("GPSLatitude");
  const std::string longitude = MetaData->GetValue("GPSLongitude");
  GpsExists = !latitude.empty() && !longitude.empty();
  if (!GpsExists) return;
  GpsLatitudeDirection = ParseGPSDegrees(latitude, GpsLatitudeDegrees, GpsLatitudeMinutes, GpsLatitudeSeconds);
  GpsLongitudeDirection = ParseGPSDegrees(longitude, GpsLongitudeDegrees, GpsLongitudeMinutes, GpsLongitudeSeconds);
  GpsAltitude = StrToFloatToSpace(MetaData->GetValue("GPSAltitude"));
}

std::string TRenInfo::LatitudeStr() const
{
  return FormatDegrees(GPSToDecimal(GpsLatitudeDegrees, GpsLatitudeMinutes, GpsLatitudeSeconds, GpsLatitudeDirection));
}

std::string TRenInfo::LongitudeStr() const
{
  return FormatDegrees(
      GPSToDecimal(GpsLongitudeDegrees, GpsLongitudeMinutes, GpsLongitudeSeconds, GpsLongitudeDirection));
}

void TRenInfo::EnsureGpsLocation()
{
  if (GpsExists && !GpsLocationFetched && OnLocationRequest) OnLocationRequest(*this);
}

// The place names are fetched for the whole run at the first request.
const std::string& TRenInfo::GpsCity() { EnsureGpsLocation(); return FGpsCity; }
const std::string& TRenInfo::GpsState() { EnsureGpsLocation(); return FGpsState; }
const std::string& TRenInfo::GpsStateShort() { EnsureGpsLocation(); return FGpsStateShort; }
const std::string& TRenInfo::GpsCountry() { EnsureGpsLocation(); return FGpsCountry; }
const std::string& TRenInfo::GpsCountryShort() { EnsureGpsLocation(); return FGpsCountryShort; }

TMetaDataDictionary& TRenInfo::GetExifToolMeta()
{
  if (!ExifToolFetched && OnExifToolRequest) OnExifToolRequest(*this);
  return *ExifToolValues;
}

std::string TRenInfo::ExifToolValue(const std::string& Tag)
{
  const std::string* value = GetExifToolMeta().Find(MetaLowerKey(Tag));
  return value ? *value : std::string();
}

void TRenInfo::LoadExifTool()
{
  const auto& read = ItemFileInfoHooks().ExifToolReadItems;
  if (!read) return;
  if (OwnerItems && !OwnerItems->empty()) read(*OwnerItems);
  else read(TRenInfoList{this});
}

void TRenInfo::ReloadExifTool()
{
  ExifToolFetched = false;
  const TMetaFileTypes types = ExifToolValues->FileTypes;
  *ExifToolValues = TMetaDataDictionary();
  ExifToolValues->FileTypes = types;
  LoadExifTool();
}

// An unreadable file gets no digest, and it is asked again next time, rather than the digest
// of no bytes, which would pass for an empty file's.
const std::string& TRenInfo::Md5()
{
  if (Md5Cache.empty() && Size >= 1) Md5Cache = FileDigestHex(TDigestKind::Md5, Filename);
  return Md5Cache;
}

const std::string& TRenInfo::Sha1()
{
  if (Sha1Cache.empty() && Size >= 1) Sha1Cache = FileDigestHex(TDigestKind::Sha1, Filename, true);
  return Sha1Cache;
}

const std::string& TRenInfo::FileTypeDescription()
{
  if (TypeNameCache.empty()) TypeNameCache = isFile ? TMetaFileFactory::GetFileTypeName(Filename) : LangText("lang.txtfolder");
  return TypeNameCache;
}
