#include "engine/batch/UndoRecord.h"

#include "engine/batch/UndoNotes.h"
#include "engine/items/RenInfo.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"
#include "util/DateUtils.h"
#include "util/FileOperation.h"
#include "util/Identity.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <simdjson.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

void CheckIndex(const TUndoList& List, int Index)
{
  if (Index < 0 || Index >= List.Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

// Writes members of a stamp, each as Lead, the quoted Prefix + key, Colon and the value, with one
// append: a copy's operation writes some thirty of them.
class TMemberWriter {
public:
  TMemberWriter(std::string& Out, std::string_view Lead, std::string_view Prefix, std::string_view Colon)
      : FOut(Out), FLead(Lead), FPrefix(Prefix), FColon(Colon)
  {
  }
  template <typename T>
  void Number(std::string_view Key, T Value)
  {
    char text[128];
    char* end = Head(text, Key);
    FOut.append(text, std::to_chars(end, text + sizeof text, Value).ptr);
  }
  void Text(std::string_view Key, std::string_view Json)
  {
    char text[128];
    FOut.append(text, Head(text, Key)).append(Json);
  }

private:
  // Lead, the quoted key and Colon, at To; where they end.
  char* Head(char* To, std::string_view Key) const
  {
    auto put = [&To](std::string_view Part) { To = std::copy(Part.begin(), Part.end(), To); };
    put(FLead);
    put("\"");
    put(FPrefix);
    put(Key);
    put("\"");
    put(FColon);
    return To;
  }
  std::string& FOut;
  std::string_view FLead, FPrefix, FColon;
};

// "inode", the volume ("fsid", its own id; 0 where none was found, which nothing can match) and
// what its file system keeps of Identity. An identity an earlier version noted by the device
// number alone keeps it as it was ("device").
void AppendIdentity(TMemberWriter& Out, const TFileIdentity& Identity)
{
  if (Identity.ByDevice) Out.Number("device", Identity.Device);
  Out.Number("inode", Identity.Inode);
  if (!Identity.ByDevice) Out.Number("fsid", static_cast<int64_t>(Identity.FsId));
  switch (Identity.Kept) {
  case TFileIdentity::kUnnoted: break;
  case TFileIdentity::kNothing: Out.Text("birth", "\"none\""); break;
  case TFileIdentity::kLasting:
    if (Identity.HasBirth) Out.Number("birth", Identity.Birth);
    if (Identity.HasGeneration) Out.Number("generation", Identity.Generation);
    break;
  }
}

// The size and times of Stamp; the change time where it was noted.
void AppendTimes(TMemberWriter& Out, const TFileStamp& Stamp)
{
  Out.Number("size", Stamp.Size);
  Out.Number("mtime", Stamp.ModifiedNs);
  if (Stamp.ChangedNs != 0) Out.Number("ctime", Stamp.ChangedNs);
}

namespace od = simdjson::ondemand;

// Raised by the readers at a nesting deeper than MaxJsonDepth.
struct TTooDeep {};

// A value as the readers take it: its JSON type, and its text, whole number or flag where it is
// one (a string's text lives in the parser until its next text).
struct TJsonValue {
  od::json_type Type = od::json_type::null;
  std::string_view Text;
  std::optional<int64_t> Number;
  bool Flag = false;
};

// Reads Value (an od::value, or a document whose root is no object) at Depth, the containers
// around it, through to its end: what is no JSON raises the parser's error, nesting deeper than
// MaxJsonDepth TTooDeep. What an array or object holds is only checked, never taken.
template <typename TValue>
TJsonValue ReadValue(TValue&& Value, int Depth);

// Field's key: where it stands when it holds no escape, else as the parser unescapes it.
std::string_view KeyOf(od::field& Field)
{
  const char* key = Field.key().raw();
  const char* end = key;
  while (*end != '"' && *end != '\\') ++end;
  return *end == '"' ? std::string_view(key, static_cast<size_t>(end - key)) : Field.unescaped_key().value();
}

template <typename TValue>
TJsonValue ReadValue(TValue&& Value, int Depth)
{
  TJsonValue read;
  read.Type = Value.type();
  switch (read.Type) {
  case od::json_type::object:
    if (Depth >= MaxJsonDepth) throw TTooDeep();
    for (od::field field : Value.get_object()) {
      KeyOf(field);
      ReadValue(field.value(), Depth + 1);
    }
    break;
  case od::json_type::array:
    if (Depth >= MaxJsonDepth) throw TTooDeep();
    for (od::value element : Value.get_array()) ReadValue(element, Depth + 1);
    break;
  case od::json_type::string: {
    // So is a text, which the parser checked as it found it: only its escapes need the parser.
    const std::string_view token = Value.raw_json_token();
    size_t end = 1;
    while (end < token.size() && token[end] != '"' && token[end] != '\\') ++end;
    if (end < token.size() && token[end] == '"') {
      read.Text = token.substr(1, end - 1);
      (void)Value.get_raw_json_string().value();
    } else {
      read.Text = Value.get_string();
    }
    break;
  }
  case od::json_type::number: {
    int64_t whole = 0;
    uint64_t unsignedWhole = 0;
    if (!Value.get_int64().get(whole)) read.Number = whole;
    else if (!Value.get_uint64().get(unsignedWhole)) read.Number = static_cast<int64_t>(unsignedWhole);
    else (void)Value.get_double().value(); // a fraction, or a whole number beyond 64 bits
    break;
  }
  case od::json_type::boolean: read.Flag = Value.get_bool(); break;
  case od::json_type::null:
    if (!Value.is_null()) throw simdjson::simdjson_error(simdjson::N_ATOM_ERROR);
    break;
  }
  return read;
}

// The name a document's reader gives Type (which counts from array = 1), for a record's errors.
const char* TypeName(od::json_type Type)
{
  static constexpr const char* Names[] = {"array", "object", "number", "string", "boolean", "null"};
  return Names[static_cast<int>(Type) - 1];
}

// Text, without a byte-order mark before it, as the parser takes it: Text must be followed by
// simdjson::SIMDJSON_PADDING bytes it may read.
od::document Iterate(od::parser& Parser, std::string_view Text)
{
  const size_t bom = Text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  return Parser.iterate(Text.data() + bom, Text.size() - bom, Text.size() - bom + simdjson::SIMDJSON_PADDING);
}

// Raises what the parser left past the end of Document's root.
void CheckEnd(od::document& Document)
{
  if (Document.current_location().error() != simdjson::OUT_OF_BOUNDS)
    throw simdjson::simdjson_error(simdjson::TRAILING_CONTENT);
}

} // namespace

size_t TStampMembers::IndexOf(std::string_view Key)
{
  // Every key starts with a letter of its own.
  size_t i = Count;
  switch (Key.empty() ? '\0' : Key[0]) {
  case 'd': i = 0; break;
  case 'i': i = 1; break;
  case 's': i = 2; break;
  case 'm': i = 3; break;
  case 'c': i = 4; break;
  case 'f': i = 5; break;
  case 'b': i = 6; break;
  case 'g': i = 7; break;
  }
  return i < Count && Key == Keys[i] ? i : Count;
}

std::optional<TFileStamp> TStampMembers::Stamp(bool Note) const
{
  const TStampMember& device = Values[0];
  const TStampMember& inode = Values[1];
  const TStampMember& size = Values[2];
  const TStampMember& mtime = Values[3];
  const TStampMember& ctime = Values[4];
  const TStampMember& fsid = Values[5];
  const TStampMember& birth = Values[6];
  const TStampMember& generation = Values[7];
  if (!inode.Number || (!device.Number && !fsid.Number)) return std::nullopt;
  TFileStamp stamp;
  stamp.Device = static_cast<uint64_t>(device.Number.value_or(0));
  stamp.Inode = static_cast<uint64_t>(*inode.Number);
  if (fsid.Number) stamp.FsId = static_cast<uint64_t>(*fsid.Number);
  // Only an earlier version named the volume by its device number alone; a damaged id names none.
  stamp.ByDevice = !fsid.Seen;
  // Sizes and times: -1 where they are missing, which no file has.
  stamp.Size = size.Number.value_or(-1);
  stamp.ModifiedNs = mtime.Number.value_or(-1);
  if (ctime.Number) stamp.ChangedNs = *ctime.Number;
  if ((birth.Seen && !birth.Number) || (generation.Seen && !generation.Number)) {
    stamp.Kept = TFileIdentity::kNothing; // "none", or anything else a damaged line holds
  } else if (birth.Number || generation.Number) {
    stamp.Kept = TFileIdentity::kLasting;
    stamp.HasBirth = birth.Number.has_value();
    stamp.Birth = birth.Number.value_or(0);
    stamp.HasGeneration = generation.Number.has_value();
    stamp.Generation = generation.Number.value_or(0);
  } else if (ctime.Seen || fsid.Seen || (Note && size.Seen)) {
    // Members that only this version writes, without what the file system keeps: none, never
    // the rule of an earlier version.
    stamp.Kept = TFileIdentity::kNothing;
  }
  return stamp;
}

void AppendUndoStamp(std::string& Out, const TFileStamp& Stamp, std::string_view Lead, std::string_view Colon)
{
  TMemberWriter members(Out, Lead, "", Colon);
  AppendIdentity(members, Stamp);
  AppendTimes(members, Stamp);
}

struct TUndoLine::TMember {
  std::string_view Key;
  TJsonValue Value;
};

struct TUndoLine::TParser {
  od::parser Parser;
  std::string Text; // the line, and room for the parser past it
};

TUndoLine::TUndoLine() : FParser(std::make_unique<TParser>()) {}

TUndoLine::~TUndoLine() = default;

bool TUndoLine::Read(std::string_view Text)
{
  FMembers.clear();
  std::string& text = FParser->Text;
  text.reserve(Text.size() + simdjson::SIMDJSON_PADDING);
  text.assign(Text);
  try {
    od::document document = Iterate(FParser->Parser, text);
    if (document.type() != od::json_type::object) return false;
    for (od::field field : document.get_object())
      FMembers.push_back({KeyOf(field), ReadValue(field.value(), 1)});
    CheckEnd(document);
    return true;
  } catch (const simdjson::simdjson_error&) {
  } catch (const TTooDeep&) {
  }
  FMembers.clear();
  return false;
}

const TUndoLine::TMember* TUndoLine::Find(std::string_view Key) const
{
  for (auto it = FMembers.rbegin(); it != FMembers.rend(); ++it)
    if (it->Key == Key) return &*it;
  return nullptr;
}

std::string TUndoLine::Text(std::string_view Key) const
{
  const TMember* member = Find(Key);
  return member ? std::string(member->Value.Text) : std::string();
}

std::optional<bool> TUndoLine::Flag(std::string_view Key) const
{
  const TMember* member = Find(Key);
  if (!member || member->Value.Type != od::json_type::boolean) return std::nullopt;
  return member->Value.Flag;
}

std::optional<int64_t> TUndoLine::Number(std::string_view Key) const
{
  const TMember* member = Find(Key);
  return member ? member->Value.Number : std::nullopt;
}

std::optional<TFileStamp> TUndoLine::Stamp(std::string_view Prefix, bool Note) const
{
  TStampMembers members;
  // One pass over the line's members; a member given twice counts the last time.
  for (const TMember& member : FMembers) {
    if (!member.Key.starts_with(Prefix)) continue;
    const size_t i = TStampMembers::IndexOf(member.Key.substr(Prefix.size()));
    if (i < TStampMembers::Count) members.Values[i] = {true, member.Value.Number};
  }
  return members.Stamp(Note);
}

std::optional<TFileStamp> UndoStampMembers(const TUndoLine& Line)
{
  std::optional<TFileStamp> stamp = Line.Stamp("", false);
  if (!stamp || stamp->Size < 0 || stamp->ModifiedNs < 0) return std::nullopt;
  return stamp;
}

void AppendFileNote(std::string& Out, const TFileNote& Note)
{
  Out += Note.Parked ? "\"park\":true" : "\"copy\":true";
  TMemberWriter file(Out, ",", "", ":");
  AppendIdentity(file, Note.File);
  AppendTimes(file, Note.File);
  if (Note.Parked) return;
  TMemberWriter source(Out, ",", "s", ":");
  AppendIdentity(source, Note.Source);
  AppendTimes(source, Note.Source);
  if (Note.ForMove) Out += ",\"move\":true";
}

std::optional<TFileNote> FileNoteMembers(const TUndoLine& Line)
{
  // An undo's notes of earlier versions carried neither flag: only copies were noted so.
  const bool parked = Line.Flag("park").value_or(false);
  TFileNote note;
  const std::optional<TFileStamp> file = Line.Stamp("", true);
  std::optional<TFileStamp> source = Line.Stamp("s", true);
  if (parked && !source) source = file; // a parked file is its own source
  if (!file || !source) return std::nullopt;
  // Without sizes and times (an earlier version's note) nothing is ever proven unchanged.
  note.File = *file;
  note.Source = *source;
  note.Parked = parked;
  note.ForMove = Line.Flag("move").value_or(false);
  return note;
}

std::string UndoFolderPath(const std::string& Folder)
{
  std::string folder = Folder.empty() ? GetAppPath(apkUndoFolder) : Folder;
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::runtime_error UndoWriteError(const std::string& Path, int Err)
{
  return std::runtime_error("Cannot write file \"" + Path + "\": " + std::strerror(Err));
}

std::runtime_error UndoDeleteError(const std::string& Path, int Err)
{
  return std::runtime_error("Cannot delete file \"" + Path + "\": " + std::strerror(Err));
}

TUndoItem::TUndoItem(std::string AOldFilename, std::string ANewFilename)
    : OldFilename(std::move(AOldFilename)), NewFilename(std::move(ANewFilename))
{
  if (OldFilename.empty()) throw std::invalid_argument("Old filename cannot be blank");
  if (NewFilename.empty()) throw std::invalid_argument("New filename cannot be blank");
}

TItemVolumes VolumesOf(const TUndoItem& Item)
{
  return VolumesOf(Item.OldFilename, Item.NewFilename, Item.Stamp, Item.OldVolume);
}

TItemVolumes VolumesOf(std::string_view Old, std::string_view New, const std::optional<TFileStamp>& Stamp,
                       std::optional<uint64_t> OldVolume)
{
  TItemVolumes volumes;
  volumes.New = Stamp;
  if (OldVolume) volumes.Old.emplace().FsId = *OldVolume;
  else if (ExtractItemPath(Old) == ExtractItemPath(New)) volumes.Old = Stamp;
  return volumes;
}

TVolumeAnswer FolderOfOnVolume(const std::optional<TFileIdentity>& Volume, const std::string& Path)
{
  return Volume ? FolderOnVolume(*Volume, std::string(ExtractItemPath(Path))) : TVolumeAnswer::CannotTell;
}

void TUndoList::Add(const std::string& OldFilename, const std::string& NewFilename)
{
  Items.emplace_back(OldFilename, NewFilename);
}

const TUndoItem& TUndoList::GetItem(int Index) const
{
  CheckIndex(*this, Index);
  return Items[static_cast<size_t>(Index)];
}

void TUndoList::Clear()
{
  Items.clear();
  FileName.clear();
  Journal.clear();
  FileStamp.reset();
}

std::string TUndoList::UndoTypeToStr(TUndoType Value)
{
  switch (Value) {
  case utFiles: return "files";
  case utFolders: return "folders";
  }
  throw std::invalid_argument("Unknown undotype");
}

TUndoType TUndoList::StrToUndoType(const std::string& Text)
{
  if (Text == "files") return utFiles;
  if (Text == "folders") return utFolders;
  // The message's spelling is the stored program's own.
  throw std::runtime_error("Unkown undotype: " + Text);
}

namespace {

// Writes the record with an indent of two to Fd. The item list is written as text, through
// one buffer of about a mebibyte: a batch can record a hundred thousand items, and building an
// object for each, or the whole text in memory, costs more than the rename. False with errno
// set when a write fails.
bool WriteRecord(const TUndoList& List, int Fd)
{
  json root = json::object();
  root["type"] = "undo";
  root["datetime"] = DateTimeToSortable(Now());
  root["program"] = std::string(ProductTitle);
  root["version"] = BuildNumber;
  root["undotype"] = TUndoList::UndoTypeToStr(List.UndoType);
  root["batchmode"] = BatchModeToStr(List.BatchMode);
  if (!List.Journal.empty()) root["journal"] = List.Journal;
  root["files"] = json::array();
  const std::string head = root.dump(2);
  if (List.Items.empty()) return WriteAll(Fd, head);
  // The dump ends with the empty array and the closing brace: "[]\n}". The items go in between.
  constexpr size_t Piece = size_t{1} << 20;
  std::string text;
  text.reserve(Piece + 16384);
  text.append(head, 0, head.size() - 3);
  for (size_t i = 0; i < List.Items.size(); ++i) {
    text += i ? ",\n    {\n      \"oldfilename\": " : "\n    {\n      \"oldfilename\": ";
    AppendJsonString(text, List.Items[i].OldFilename);
    text += ",\n      \"newfilename\": ";
    AppendJsonString(text, List.Items[i].NewFilename);
    if (const auto& stamp = List.Items[i].Stamp) AppendUndoStamp(text, *stamp, ",\n      ", ": ");
    if (const auto& original = List.Items[i].Original) {
      TMemberWriter members(text, ",\n      ", "o", ": ");
      AppendIdentity(members, *original);
      if (original->ChangedNs != 0) members.Number("ctime", original->ChangedNs);
    }
    if (const auto& volume = List.Items[i].OldVolume) {
      text += ",\n      \"oldfsid\": ";
      text += std::to_string(static_cast<int64_t>(*volume));
    }
    if (List.Items[i].Reverting) text += ",\n      \"reverting\": true";
    text += "\n    }";
    if (text.size() >= Piece) {
      if (!WriteAll(Fd, text)) return false;
      text.clear();
    }
  }
  text += "\n  ]";
  text.append(head, head.size() - 2, 2);
  return WriteAll(Fd, text);
}

constexpr std::string_view NotesExt = ".json.undo";

// A file written whole by Write and synced to a new temporary file beside Path ("<Path>.tmp"
// and six characters). It stays locked while this object lives, so a start-up that clears
// away what killed writers left never takes it; this object removes it unless Release ran.
class TLockedTemp {
public:
  TLockedTemp(const std::string& Path, const std::function<bool(int Fd)>& Write) : FTarget(Path)
  {
    for (;;) {
      FPath = Path + ".tmpXXXXXX";
      FFd = ::mkostemp(FPath.data(), O_CLOEXEC);
      if (FFd < 0) throw UndoWriteError(Path, errno);
      // A start-up may have taken it for a leftover between its creation and the lock. Where
      // there are no locks, a start-up cannot take it for a leftover either.
      ::flock(FFd, LOCK_EX);
      if (IsNamedBy(FFd, FPath)) break;
      ::close(FFd);
    }
    bool written = false;
    try {
      written = Write(FFd) && ::fsync(FFd) == 0;
    } catch (...) { // a name that is not UTF-8
      Discard();
      throw;
    }
    if (!written) {
      const int err = errno;
      Discard();
      throw UndoWriteError(Path, err);
    }
  }
  ~TLockedTemp()
  {
    if (!FPath.empty()) ::unlink(FPath.c_str());
    ::close(FFd);
  }
  TLockedTemp(const TLockedTemp&) = delete;
  TLockedTemp& operator=(const TLockedTemp&) = delete;

  const std::string& Path() const { return FPath; }
  // It has taken its name: nothing to remove any more.
  void Release() { FPath.clear(); }
  [[noreturn]] void Fail(int Err) const { throw UndoWriteError(FTarget, Err); }

private:
  void Discard()
  {
    ::unlink(FPath.c_str());
    ::close(FFd);
  }

  std::string FTarget, FPath;
  int FFd = -1;
};

// Path written whole by Write, in place of what was there.
void ReplaceWith(const std::string& Path, const std::function<bool(int Fd)>& Write)
{
  TLockedTemp temp(Path, Write);
  if (::rename(temp.Path().c_str(), Path.c_str()) != 0) temp.Fail(errno);
  temp.Release();
}

} // namespace

void ReplaceUndoFile(const std::string& Path, std::string_view Data)
{
  ReplaceWith(Path, [Data](int Fd) { return WriteAll(Fd, Data); });
}

void TUndoList::SaveToFile(const std::string& Path)
{
  ReplaceWith(Path, [this](int Fd) { return WriteRecord(*this, Fd); });
  FileName = Path;
  FileStamp = ReadFileStamp(Path);
}

int64_t LocalWallClockSeconds() { return LocalWallClockSeconds(::time(nullptr)); }

int64_t LocalWallClockSeconds(time_t Moment)
{
  struct tm local{};
  ::localtime_r(&Moment, &local);
  return static_cast<int64_t>(Moment) + local.tm_gmtoff;
}

std::string ClaimNumberedName(const std::string& Stem, const std::string& Ext,
                              const std::function<bool(const std::string& Path)>& Claim)
{
  for (unsigned long n = 1;; ++n) {
    const std::string path = n == 1 ? Stem + Ext : Stem + std::to_string(n) + Ext;
    if (Claim(path)) return path;
    if (errno != EEXIST) throw std::runtime_error("Cannot create " + path + ": " + std::strerror(errno));
  }
}

std::string TUndoList::SaveToNewFile(const std::string& Folder)
{
  return SaveToNewFile(Folder, LocalWallClockSeconds());
}

std::string TUndoList::SaveToNewFile(const std::string& Folder, int64_t Seconds)
{
  const std::string folder = UndoFolderPath(Folder);
  if (!ForceDirectories(folder, 0700))
    throw std::runtime_error("Cannot create folder " + folder + ": " + std::strerror(errno));
  const std::string stem = folder + std::to_string(Seconds);
  // The whole record first, then its name: a move that never replaces claims the name, so a
  // record written in the same second by another run stays, and no kill leaves half a record.
  TLockedTemp temp(stem + ".json", [this](int Fd) { return WriteRecord(*this, Fd); });
  const std::string path =
      ClaimNumberedName(stem, ".json", [&](const std::string& Path) { return MoveNoReplace(temp.Path(), Path); });
  temp.Release();
  FileName = path;
  FileStamp = ReadFileStamp(path);
  return path;
}

void RemoveUndoRecordLeftovers(const std::string& Folder)
{
  const std::string folder = UndoFolderPath(Folder);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> noted; // the records that notes files are beside
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.ends_with(NotesExt)) {
      noted.push_back(folder + std::string(name.substr(0, name.size() - std::string_view(".undo").size())));
      continue;
    }
    const bool temp =
        name.find(".json.tmp") != std::string_view::npos || name.find(".journal.tmp") != std::string_view::npos;
    if (!temp && !name.ends_with(".json")) continue;
    // The records kept are only looked at, not opened: this runs at every start.
    struct stat seen{};
    if (!temp && (::fstatat(::dirfd(dir), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || seen.st_size != 0))
      continue;
    const std::string path = folder + std::string(name);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat held{};
    // Only a temporary file nobody holds, or an empty placeholder, and still the one opened.
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        (temp ? ::flock(fd, LOCK_EX | LOCK_NB) == 0 : held.st_size == 0) && IsNamedBy(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
  for (const std::string& record : noted)
    if (!PathExists(record)) RemoveOrphanUndoNotes(record);
}

namespace {

// What a record holds, as a document's typed lookups take it, for the checks after the parse.
struct TRecordRead {
  const char* RootType = nullptr; // the root's type when it is no object
  std::string UndoType, Journal;
  std::optional<std::string> BatchMode;
  bool FilesSeen = false;
  const char* FilesType = nullptr; // the type of "files" when it is no array
  std::vector<TUndoItem> Items;
  std::exception_ptr ItemError; // the error of the first item that is no object or has a blank name
};

// Adds one item to Read: its names, its flag, and the members of its stamp ("device" ...), of its
// original's ("odevice" ...) and of its old folder's volume. After an item that failed, it is
// only read through.
void ReadItem(od::object Item, TRecordRead& Read)
{
  std::string old, renamed;
  bool reverting = false;
  TStampMembers stamp, original;
  TStampMember oldVolume;
  for (od::field field : Item) {
    std::string_view key = KeyOf(field);
    const TJsonValue value = ReadValue(field.value(), 3);
    if (key == "oldfilename") old = value.Text;
    else if (key == "newfilename") renamed = value.Text;
    else if (key == "reverting") reverting = value.Flag;
    else if (key == "oldfsid") oldVolume = {true, value.Number};
    else {
      TStampMembers* members = &stamp;
      if (key.size() > 1 && key[0] == 'o') {
        members = &original;
        key.remove_prefix(1);
      }
      if (const size_t i = TStampMembers::IndexOf(key); i < TStampMembers::Count)
        members->Values[i] = {true, value.Number};
    }
  }
  if (Read.ItemError) return;
  try {
    TUndoItem& item = Read.Items.emplace_back(std::move(old), std::move(renamed));
    item.Reverting = reverting;
    // A stamp needs its size and modification time; an original, what lasts of it.
    if (stamp.Values[2].Number && stamp.Values[3].Number) item.Stamp = stamp.Stamp(false);
    if (const std::optional<TFileStamp> kept = original.Stamp(false); kept && kept->Kept == TFileIdentity::kLasting)
      item.Original = *kept;
    if (oldVolume.Number) item.OldVolume = static_cast<uint64_t>(*oldVolume.Number);
  } catch (const std::invalid_argument&) { // a blank name
    Read.ItemError = std::current_exception();
  }
}

// Reads Size bytes of Fd into To; false where fewer could be read.
bool ReadFully(int Fd, char* To, size_t Size)
{
  for (size_t done = 0; done < Size;) {
    const ssize_t n = ::read(Fd, To + done, Size - done);
    if (n > 0) done += static_cast<size_t>(n);
    else if (n == 0 || errno != EINTR) return false;
  }
  return true;
}

// Reads Text into Read; raises the parser's errors and TTooDeep.
void ReadRecord(od::parser& Parser, std::string_view Text, TRecordRead& Read)
{
  od::document document = Iterate(Parser, Text);
  if (document.type() != od::json_type::object) {
    Read.RootType = TypeName(ReadValue(document, 0).Type);
    CheckEnd(document);
    return;
  }
  for (od::field field : document.get_object()) {
    const std::string_view key = KeyOf(field);
    if (key != "files") {
      const TJsonValue value = ReadValue(field.value(), 1);
      if (key == "undotype") Read.UndoType = value.Text;
      else if (key == "journal") Read.Journal = value.Text;
      else if (key == "batchmode")
        Read.BatchMode = value.Type == od::json_type::string ? std::optional(std::string(value.Text)) : std::nullopt;
      continue;
    }
    Read.FilesSeen = true;
    Read.FilesType = nullptr;
    Read.Items.clear();
    Read.ItemError = nullptr;
    if (field.value().type() != od::json_type::array) {
      Read.FilesType = TypeName(ReadValue(field.value(), 1).Type);
      continue;
    }
    for (od::value element : field.value().get_array()) {
      if (element.type() == od::json_type::object) {
        ReadItem(element.get_object(), Read);
        continue;
      }
      const std::string type = TypeName(ReadValue(element, 2).Type);
      if (!Read.ItemError)
        Read.ItemError = std::make_exception_ptr(std::runtime_error("type must be object, but is " + type));
    }
  }
  CheckEnd(document);
}

} // namespace

void TUndoList::LoadFromFile(const std::string& Path)
{
  Clear();
  // Taken first: a record replaced while it is read then counts as changed.
  const std::optional<TFileStamp> stamp = ReadFileStamp(Path);
  struct stat st{};
  const int fd = OpenRegularFile(Path, st);
  if (fd < 0) throw std::runtime_error("Cannot read file " + Path);
  // One parser and one buffer serve every record read in turn: the pages of a record of many
  // items, and of what the parser makes of it, take longer to come anew than to be read. A
  // record read meanwhile by another thread has its own.
  struct TRoom {
    od::parser Parser;
    std::unique_ptr<char[]> Text;
    size_t Size = 0;
  };
  // Never destroyed: a reader still at work while the program ends keeps it.
  static std::mutex& lock = *new std::mutex;
  static TRoom& kept = *new TRoom;
  std::unique_lock<std::mutex> held(lock, std::try_to_lock);
  TRoom fresh;
  TRoom& room = held ? kept : fresh;
  const auto size = static_cast<size_t>(st.st_size);
  if (room.Size < size + simdjson::SIMDJSON_PADDING) {
    room.Text.reset(new (std::nothrow) char[size + simdjson::SIMDJSON_PADDING]);
    room.Size = room.Text ? size + simdjson::SIMDJSON_PADDING : 0;
  }
  const bool whole = room.Text && ReadFully(fd, room.Text.get(), size);
  ::close(fd);
  if (!whole) throw std::runtime_error("Cannot read file " + Path);
  // The parser reads up to its padding past the end: no leftover of a longer record may look
  // like more of this one.
  std::fill_n(room.Text.get() + size, simdjson::SIMDJSON_PADDING, '\0');
  const std::string_view text(room.Text.get(), size);
  TRecordRead read;
  // More than the items a record of this size holds, so that they are not moved while it is read.
  read.Items.reserve(text.size() / 256);
  std::string error;
  try {
    ReadRecord(room.Parser, text, read);
  } catch (const simdjson::simdjson_error& e) {
    error = e.what();
  } catch (const TTooDeep&) {
    error = "nesting too deep";
  }
  if (!error.empty()) {
    // Nesting too deep is told first, wherever it is, as a document's reader tells it.
    if (const size_t at = JsonDeepNestingAt(text))
      throw std::runtime_error("parse error at byte " + std::to_string(at) + ": nesting deeper than " +
                               std::to_string(MaxJsonDepth) + " levels");
    throw std::runtime_error("parse error: " + error);
  }
  if (read.RootType) throw std::runtime_error(std::string("type must be object, but is ") + read.RootType);
  FileName = Path;
  UndoType = StrToUndoType(read.UndoType);
  BatchMode = read.BatchMode ? StrToBatchMode(*read.BatchMode) : bmRename;
  if (!read.FilesSeen) throw std::runtime_error("key 'files' not found");
  if (read.FilesType) throw std::runtime_error(std::string("type must be array, but is ") + read.FilesType);
  if (read.ItemError) std::rethrow_exception(read.ItemError);
  Items = std::move(read.Items);
  Journal = std::move(read.Journal);
  FileStamp = stamp;
  AttachUndoNotes(*this, ReadUndoNotes(Path));
}

void TUndoJobList::LoadFromFolder(const std::string& Folder)
{
  Clear();
  const TDateTime limit = Now() - 30;
  const std::string folder = UndoFolderPath(Folder);

  struct TRecordFile {
    std::string Name;
    timespec Written;
  };
  std::vector<TRecordFile> files;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      struct stat st{};
      if (name.ends_with(".json") && ::stat((folder + name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        files.push_back({std::move(name), st.st_mtim});
    }
    ::closedir(dir);
  }
  // The last written first; of those written at once, the one named last.
  std::sort(files.begin(), files.end(), [](const TRecordFile& A, const TRecordFile& B) {
    return std::tie(B.Written.tv_sec, B.Written.tv_nsec, B.Name) <
           std::tie(A.Written.tv_sec, A.Written.tv_nsec, A.Name);
  });

  for (const TRecordFile& file : files) {
    const std::string path = folder + file.Name;
    TDateTime date = 0; // for a time no date holds
    try {
      date = UnixToLocalDateTime(file.Written.tv_sec);
    } catch (const EConvertError&) {
    }
    if (date > limit) {
      Jobs.push_back(TUndoJob{path, date});
      continue;
    }
    try {
      DeleteUndoRecord(path);
    } catch (const std::exception&) {
      // An undo holds it, or it cannot be removed: it goes at a later listing.
    }
  }
}
