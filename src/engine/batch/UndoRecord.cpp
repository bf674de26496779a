#include "engine/batch/UndoRecord.h"

#include "engine/batch/UndoNotes.h"
#include "engine/items/RenInfo.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"
#include "util/DateUtils.h"
#include "util/FileOperation.h"
#include "util/Identity.h"
#include "util/JsonValue.h"
#include "util/PlainJsonSax.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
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

bool FlagMember(const json& Line, const char* Key)
{
  auto it = Line.find(Key);
  return it != Line.end() && it->is_boolean() && it->get<bool>();
}

// The stamp that the members of Line after Prefix give (see TStampMembers).
std::optional<TFileStamp> StampMembers(const json& Line, std::string_view Prefix, bool Note)
{
  TStampMembers members;
  // One pass over the line's members; a member given twice counts the last time.
  for (const auto& [key, value] : Line.items()) {
    if (!std::string_view(key).starts_with(Prefix)) continue;
    const size_t i = TStampMembers::IndexOf(std::string_view(key).substr(Prefix.size()));
    if (i == TStampMembers::Count) continue;
    // A whole number, or anything else.
    members.Values[i] = {true, !value.is_number_integer()  ? std::nullopt
                               : value.is_number_unsigned() ? std::optional(static_cast<int64_t>(value.get<uint64_t>()))
                                                            : std::optional(value.get<int64_t>())};
  }
  return members.Stamp(Note);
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

std::optional<TFileStamp> UndoStampMembers(const json& Line)
{
  std::optional<TFileStamp> stamp = StampMembers(Line, "", false);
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

std::optional<TFileNote> FileNoteMembers(const json& Line)
{
  // An undo's notes of earlier versions carried neither flag: only copies were noted so.
  const bool parked = FlagMember(Line, "park");
  TFileNote note;
  const std::optional<TFileStamp> file = StampMembers(Line, "", true);
  std::optional<TFileStamp> source = StampMembers(Line, "s", true);
  if (parked && !source) source = file; // a parked file is its own source
  if (!file || !source) return std::nullopt;
  // Without sizes and times (an earlier version's note) nothing is ever proven unchanged.
  note.File = *file;
  note.Source = *source;
  note.Parked = parked;
  note.ForMove = FlagMember(Line, "move");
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
  TItemVolumes volumes;
  volumes.New = Item.Stamp;
  if (Item.OldVolume) {
    volumes.Old.emplace().FsId = *Item.OldVolume;
  } else if (ExtractItemPath(Item.OldFilename) == ExtractItemPath(Item.NewFilename)) {
    volumes.Old = Item.Stamp;
  }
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

constexpr std::string_view TempInfix = ".json.tmp";
constexpr std::string_view NotesExt = ".json.undo";

// A record written whole and synced to a new temporary file beside Path ("<Path>.tmp"
// and six characters). It stays locked while this object lives, so a start-up that clears
// away what killed writers left never takes it; this object removes it unless Release ran.
class TRecordTemp {
public:
  TRecordTemp(const std::string& Path, const TUndoList& List) : FTarget(Path)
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
      written = WriteRecord(List, FFd) && ::fsync(FFd) == 0;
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
  ~TRecordTemp()
  {
    if (!FPath.empty()) ::unlink(FPath.c_str());
    ::close(FFd);
  }
  TRecordTemp(const TRecordTemp&) = delete;
  TRecordTemp& operator=(const TRecordTemp&) = delete;

  const std::string& Path() const { return FPath; }
  // It has taken a record's name: nothing to remove any more.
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

} // namespace

void TUndoList::SaveToFile(const std::string& Path)
{
  TRecordTemp temp(Path, *this);
  if (::rename(temp.Path().c_str(), Path.c_str()) != 0) temp.Fail(errno);
  temp.Release();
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
  TRecordTemp temp(stem + ".json", *this);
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
    const bool temp = name.find(TempInfix) != std::string_view::npos;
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

// Raised by the reader at a nesting deeper than MaxJsonDepth.
struct TTooDeep : std::exception {};

// Reads a record without building a document: a record of a hundred thousand items loads in a
// fraction of the time, which the undo window's listing waits for. It takes exactly what the
// typed lookups of a document would take, and the checks after the parse raise the same
// errors in the same order.
class TRecordReader : public nlohmann::json_sax<json> {
public:
  struct TElement {
    const char* NotObject = nullptr; // the element's JSON type when it is no object
    std::string Old, New;
    std::optional<TFileStamp> Stamp;
    std::optional<TFileStamp> Original;
    std::optional<uint64_t> OldVolume;
    bool Reverting = false;
  };

  std::string UndoType;
  std::string Journal;
  std::optional<std::string> BatchMode;
  bool FilesSeen = false;
  const char* FilesType = nullptr; // the type of "files" when it is no array
  std::vector<TElement> Elements;
  const char* RootType = nullptr; // the root's type when it is no object

  bool null() override { return Value("null"); }
  bool boolean(bool Flag) override
  {
    if (FDepth == 3 && FInElement && FKey == "reverting") Elements.back().Reverting = Flag;
    return Value("boolean");
  }
  bool number_integer(number_integer_t Number) override { return Integer(static_cast<int64_t>(Number)); }
  bool number_unsigned(number_unsigned_t Number) override { return Integer(static_cast<int64_t>(Number)); }
  bool number_float(number_float_t, const string_t&) override { return Value("number"); }
  bool binary(binary_t&) override { return Value("binary"); }
  bool string(string_t& Text) override
  {
    if (FDepth == 1) {
      if (FKey == "undotype") UndoType = Text;
      if (FKey == "batchmode") BatchMode = Text;
      if (FKey == "journal") Journal = Text;
    } else if (FDepth == 3 && FInElement) {
      if (FKey == "oldfilename") Elements.back().Old = std::move(Text);
      else if (FKey == "newfilename") Elements.back().New = std::move(Text);
    }
    return Value("string");
  }
  bool start_object(std::size_t) override
  {
    Open("object");
    if (FDepth == 3 && FInFiles) {
      Elements.emplace_back();
      FInElement = true;
      FStamp = FOriginal = TStampMembers();
      FOldVolume = TStampMember();
    }
    return true;
  }
  bool end_object() override
  {
    if (FDepth == 3 && FInElement) {
      FInElement = false;
      // A stamp needs its size and modification time; an original, what lasts of it.
      TElement& element = Elements.back();
      if (FStamp.Values[2].Number && FStamp.Values[3].Number) element.Stamp = FStamp.Stamp(false);
      if (const std::optional<TFileStamp> original = FOriginal.Stamp(false);
          original && original->Kept == TFileIdentity::kLasting)
        element.Original = *original;
      if (FOldVolume.Number) element.OldVolume = static_cast<uint64_t>(*FOldVolume.Number);
    }
    --FDepth;
    return true;
  }
  bool start_array(std::size_t) override
  {
    Open("array");
    if (FDepth == 2 && FKey == "files") {
      FInFiles = true;
      FilesType = nullptr;
    }
    return true;
  }
  bool end_array() override
  {
    if (FDepth == 2) FInFiles = false;
    --FDepth;
    return true;
  }
  bool key(string_t& Key) override
  {
    if (FDepth == 1 || FDepth == 3) FKey = std::move(Key);
    FSlot = FDepth == 3 && FInElement ? SlotOf(FKey) : nullptr;
    if (FDepth == 1) {
      // A member given twice counts the last time, as in a document.
      if (FKey == "undotype") UndoType.clear();
      if (FKey == "batchmode") BatchMode.reset();
      if (FKey == "files") {
        FilesSeen = true;
        FilesType = nullptr;
        Elements.clear();
      }
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& Error) override
  {
    if (const auto* parse = dynamic_cast<const json::parse_error*>(&Error)) throw *parse;
    throw std::runtime_error(Error.what());
  }

private:
  // A value that opens no container, at the current depth.
  bool Value(const char* Type)
  {
    StampMember(std::nullopt);
    if (FDepth == 0) RootType = Type;
    else if (FDepth == 1 && FKey == "files") FilesType = Type;
    else if (FDepth == 2 && FInFiles) Elements.emplace_back().NotObject = Type;
    return true;
  }
  bool Integer(int64_t Number)
  {
    StampMember(Number);
    return Value("number");
  }
  // Where a value of Key goes among the stamp members of the element in hand: its own
  // ("device" ...), or its original's ("odevice" ...); none for any other key.
  TStampMember* SlotOf(std::string_view Key)
  {
    if (Key == "oldfsid") return &FOldVolume;
    TStampMembers* stamp = &FStamp;
    if (Key.size() > 1 && Key[0] == 'o' && Key != "oldfilename") {
      stamp = &FOriginal;
      Key.remove_prefix(1);
    }
    const size_t i = TStampMembers::IndexOf(Key);
    return i < TStampMembers::Count ? &stamp->Values[i] : nullptr;
  }
  // The value of a member of an item's stamp: a whole number or (none) any other value, as a
  // document's reader takes it (TStampMembers). Only the first value after its key counts.
  void StampMember(std::optional<int64_t> Number)
  {
    if (!FSlot) return;
    *FSlot = {true, Number};
    FSlot = nullptr;
  }
  void Open(const char* Type)
  {
    StampMember(std::nullopt);
    if (FDepth == 0 && std::string_view(Type) != "object") RootType = Type;
    else if (FDepth == 1 && FKey == "files" && std::string_view(Type) != "array") FilesType = Type;
    else if (FDepth == 2 && FInFiles && std::string_view(Type) != "object") Elements.emplace_back().NotObject = Type;
    // Deeper than any reader takes: LoadFromFile tells where.
    if (++FDepth > MaxJsonDepth) throw TTooDeep();
  }

  int FDepth = 0;
  std::string FKey;
  TStampMembers FStamp, FOriginal; // the members of the element in hand
  TStampMember FOldVolume;
  TStampMember* FSlot = nullptr;   // where the value of the key in hand goes
  bool FInFiles = false;
  bool FInElement = false;
};

} // namespace

void TUndoList::LoadFromFile(const std::string& Path)
{
  Clear();
  // Taken first: a record replaced while it is read then counts as changed.
  const std::optional<TFileStamp> stamp = ReadFileStamp(Path);
  std::string text;
  if (!ReadFileBytes(Path, text)) throw std::runtime_error("Cannot read file " + Path);
  auto reader = std::make_unique<TRecordReader>();
  // About the items a record of this size holds, so that they are not moved while it is read.
  reader->Elements.reserve(text.size() / 320);
  try {
    // A record as this program writes it is read without the library's lexer, which takes most
    // of the time; anything else through it.
    if (!SaxParsePlainJson(text, *reader)) {
      reader = std::make_unique<TRecordReader>();
      json::sax_parse(text, reader.get());
    }
  } catch (const std::exception&) {
    // Nesting too deep is told first, wherever it is, as a document's reader tells it.
    if (const size_t at = JsonDeepNestingAt(text))
      throw json::parse_error::create(101, at, "nesting deeper than " + std::to_string(MaxJsonDepth) + " levels",
                                      nullptr);
    throw;
  }
  if (reader->RootType)
    throw json::type_error::create(302, std::string("type must be object, but is ") + reader->RootType, nullptr);
  FileName = Path;
  UndoType = StrToUndoType(reader->UndoType);
  BatchMode = reader->BatchMode ? StrToBatchMode(*reader->BatchMode) : bmRename;
  if (!reader->FilesSeen) throw json::out_of_range::create(403, "key 'files' not found", nullptr);
  if (reader->FilesType)
    throw json::type_error::create(302, std::string("type must be array, but is ") + reader->FilesType, nullptr);
  Items.reserve(reader->Elements.size());
  for (TRecordReader::TElement& element : reader->Elements) {
    if (element.NotObject)
      throw json::type_error::create(302, std::string("type must be object, but is ") + element.NotObject, nullptr);
    TUndoItem& item = Items.emplace_back(std::move(element.Old), std::move(element.New));
    item.Reverting = element.Reverting;
    item.Stamp = element.Stamp;
    item.Original = element.Original;
    item.OldVolume = element.OldVolume;
  }
  Journal = std::move(reader->Journal);
  FileStamp = stamp;
  AttachUndoNotes(*this, ReadUndoNotes(Path));
}

namespace {

// Takes the text of the root's member "datetime" from a record lexed by SaxParsePlainJson ("" for
// a value that is no string). Over a part of the file it raises TFound at the member; over the
// whole file it goes on to the end, where a member given twice counts the last time, as in a
// document.
class TDateFinder {
public:
  struct TFound {};
  struct TTooDeep {};
  bool Whole = false;
  std::string Text;

  void null() { Scalar(); }
  void boolean(bool) { Scalar(); }
  void number_integer(int64_t) { Scalar(); }
  void number_unsigned(uint64_t) { Scalar(); }
  void string(std::string& Value)
  {
    if (FAtDate) Found(std::move(Value));
  }
  void start_object(std::size_t) { Open(); }
  void start_array(std::size_t) { Open(); }
  void end_object() { --FDepth; }
  void end_array() { --FDepth; }
  void key(std::string& Key) { FAtDate = FDepth == 1 && Key == "datetime"; }

private:
  void Found(std::string Value)
  {
    Text = std::move(Value);
    FAtDate = false;
    if (!Whole) throw TFound();
  }
  void Scalar()
  {
    if (FAtDate) Found({});
  }
  void Open()
  {
    Scalar();
    // The reader of the whole file tells where it nests too deep.
    if (++FDepth > MaxJsonDepth) throw TTooDeep();
  }
  int FDepth = 0;
  bool FAtDate = false; // the value of the root's "datetime" comes next
};

// The record's "datetime" as the head of its file tells it, read no further than that: a record
// holds it as its second member, before its items. A file that fits in the first part read is
// lexed whole. None where the head does not tell it plainly (a value with escapes before it,
// another writer's order that puts it after the items) or the file plainly is no JSON object (it
// does not start with "{", does not end with "}" as a file cut short does, nests too deep before
// it): then the whole file is read. Past the head nothing is looked at: a record whose items are
// damaged is listed, and tells what is wrong once it is opened.
std::optional<std::string> ReadHeadDateTime(const std::string& Path)
{
  struct stat st{};
  const int fd = OpenRegularFile(Path, st);
  if (fd < 0) return std::nullopt;
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  const auto size = static_cast<size_t>(st.st_size);
  char tail[64];
  const size_t tailSize = std::min(size, sizeof tail);
  if (tailSize == 0 ||
      ::pread(fd, tail, tailSize, static_cast<off_t>(size - tailSize)) != static_cast<ssize_t>(tailSize))
    return std::nullopt;
  const std::string_view end(tail, tailSize);
  const size_t last = end.find_last_not_of(" \n\r\t");
  if (last == std::string_view::npos || end[last] != '}') return std::nullopt;
  constexpr size_t firstHead = 4096, lastHead = 1 << 20;
  std::string head;
  for (size_t want = firstHead; want <= lastHead && head.size() < size; want *= 16) {
    const size_t from = head.size();
    head.resize(std::min(want, size));
    if (::pread(fd, head.data() + from, head.size() - from, static_cast<off_t>(from)) !=
        static_cast<ssize_t>(head.size() - from))
      return std::nullopt;
    const size_t first = head.find_first_not_of(" \n\r\t");
    if (first == std::string::npos || head[first] != '{') return std::nullopt;
    TDateFinder finder;
    finder.Whole = head.size() == size;
    try {
      if (SaxParsePlainJson(head, finder) && finder.Whole) return std::move(finder.Text);
    } catch (const TDateFinder::TFound&) {
      return std::move(finder.Text);
    } catch (const TDateFinder::TTooDeep&) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

} // namespace

TDateTime TUndoList::ReadDateTime(const std::string& Path)
{
  // The undo window lists records by their dates: the head of each tells it, where a record
  // of many items takes long to read whole.
  std::optional<std::string> text = ReadHeadDateTime(Path);
  if (!text) text = JsonTextMember(ReadJsonObjectFile(Path), "datetime");
  return text->size() == 19 ? SortableToDateTime(*text) : 0;
}

void TUndoJobList::LoadFromFolder(const std::string& Folder)
{
  Clear();
  const TDateTime limit = Now() - 30;
  const std::string folder = UndoFolderPath(Folder);

  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name.size() < 5 || name.compare(name.size() - 5, 5, ".json") != 0) continue;
      struct stat st{};
      if (::stat((folder + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
      names.push_back(std::move(name));
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());

  for (auto it = names.rbegin(); it != names.rend(); ++it) {
    const std::string path = folder + *it;
    TDateTime date = 0;
    try {
      date = TUndoList::ReadDateTime(path);
    } catch (const std::exception& e) {
      Unreadable.emplace_back(path, e.what());
      continue;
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
