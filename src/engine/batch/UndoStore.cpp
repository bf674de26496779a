#include "engine/batch/UndoStore.h"

#include "settings/AppPath.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/DateUtils.h"
#include "util/FileOperation.h"
#include "util/Identity.h"
#include "util/Utf8Case.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// Typed lookup: the member's text when it is a string, else "".
std::string TextMember(const json& Object, const char* Key)
{
  auto it = Object.find(Key);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

bool IsKind(const std::string& Path, TUndoType Type)
{
  struct stat st{};
  if (::stat(Path.c_str(), &st) != 0) return false;
  return Type == utFolders ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode);
}

bool IsFileCopy(const TUndoList& List) { return List.BatchMode == bmCopy && List.UndoType == utFiles; }

// Whether the entry at the item's new path is still what the batch left there: the same file
// for a rename or move, and for a copy also unchanged. A copy without a stamp must hold the
// original's bytes, so that deleting it loses nothing; a rename or move without one is taken
// as it stands, as records without stamps always were.
bool StillRecordedEntry(const TUndoList& List, const TUndoItem& Item)
{
  if (!Item.Stamp) return !IsFileCopy(List) || CopyMatchesOriginal(Item.OldFilename, Item.NewFilename);
  const std::optional<TFileStamp> now = ReadFileStamp(Item.NewFilename);
  if (!now || !IsNotedFile(*Item.Stamp, *now)) return false;
  return !IsFileCopy(List) || Item.Stamp->SameContentStamp(*now);
}

// What proves, once a copy is set aside to be deleted, that it is the copy the batch made and
// unchanged since: its whole identity and stamp, or without a stamp the original's bytes.
TRemovalProof CopyProof(const TUndoList& List, const TUndoItem& Item)
{
  if (!IsFileCopy(List)) return {};
  if (!Item.Stamp)
    return [&Item](const std::string& Aside, const TFileStamp&) {
      return CopyMatchesOriginal(Item.OldFilename, Aside);
    };
  return [&Item](const std::string&, const TFileStamp& Now) {
    return IsProvenFile(*Item.Stamp, Now) && Item.Stamp->SameContentStamp(Now);
  };
}

void CheckIndex(const TUndoList& List, int Index)
{
  if (Index < 0 || Index >= List.Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

} // namespace

namespace {

template <typename T>
void AppendNumber(std::string& Out, T Number)
{
  char digits[24];
  Out.append(digits, std::to_chars(digits, digits + sizeof digits, Number).ptr);
}

// Appends Lead, the quoted Prefix + Key and Colon.
std::string& AppendKey(std::string& Out, std::string_view Lead, std::string_view Prefix, std::string_view Key,
                       std::string_view Colon)
{
  return Out.append(Lead).append(1, '"').append(Prefix).append(Key).append(1, '"').append(Colon);
}

// "device", "inode" and the birth of Identity, each key after Prefix.
void AppendIdentity(std::string& Out, const TFileIdentity& Identity, std::string_view Lead, std::string_view Prefix,
                    std::string_view Colon)
{
  AppendNumber(AppendKey(Out, Lead, Prefix, "device", Colon), Identity.Device);
  AppendNumber(AppendKey(Out, Lead, Prefix, "inode", Colon), Identity.Inode);
  switch (Identity.BirthKind) {
  case TFileIdentity::bkUnnoted: break;
  case TFileIdentity::bkNone: AppendKey(Out, Lead, Prefix, "birth", Colon).append("\"none\""); break;
  case TFileIdentity::bkTime: AppendNumber(AppendKey(Out, Lead, Prefix, "birth", Colon), Identity.Birth); break;
  case TFileIdentity::bkGeneration:
    AppendNumber(AppendKey(Out, Lead, Prefix, "generation", Colon), Identity.Birth);
    break;
  }
}

const json* IntegerMember(const json& Line, const std::string& Key)
{
  auto it = Line.find(Key);
  return it != Line.end() && it->is_number_integer() ? &*it : nullptr;
}

// The identity that Prefix + "device", "inode" and the birth members of Line give.
std::optional<TFileIdentity> IdentityMembers(const json& Line, const std::string& Prefix)
{
  const json* device = IntegerMember(Line, Prefix + "device");
  const json* inode = IntegerMember(Line, Prefix + "inode");
  if (!device || !inode) return std::nullopt;
  TFileIdentity identity;
  identity.Device = device->get<uint64_t>();
  identity.Inode = inode->get<uint64_t>();
  if (const json* birth = IntegerMember(Line, Prefix + "birth")) {
    identity.BirthKind = TFileIdentity::bkTime;
    identity.Birth = birth->get<int64_t>();
  } else if (const json* generation = IntegerMember(Line, Prefix + "generation")) {
    identity.BirthKind = TFileIdentity::bkGeneration;
    identity.Birth = generation->get<int64_t>();
  } else if (Line.contains(Prefix + "birth")) {
    identity.BirthKind = TFileIdentity::bkNone; // "none", or anything else a damaged line holds
  }
  return identity;
}

bool FlagMember(const json& Line, const char* Key)
{
  auto it = Line.find(Key);
  return it != Line.end() && it->is_boolean() && it->get<bool>();
}

} // namespace

void AppendUndoStamp(std::string& Out, const TFileStamp& Stamp, std::string_view Lead, std::string_view Colon)
{
  AppendIdentity(Out, Stamp, Lead, "", Colon);
  AppendNumber(AppendKey(Out, Lead, "", "size", Colon), Stamp.Size);
  AppendNumber(AppendKey(Out, Lead, "", "mtime", Colon), Stamp.ModifiedNs);
}

std::optional<TFileStamp> UndoStampMembers(const json& Line)
{
  const std::optional<TFileIdentity> identity = IdentityMembers(Line, "");
  const json* size = IntegerMember(Line, "size");
  const json* mtime = IntegerMember(Line, "mtime");
  if (!identity || !size || !mtime) return std::nullopt;
  TFileStamp stamp;
  static_cast<TFileIdentity&>(stamp) = *identity;
  stamp.Size = size->get<int64_t>();
  stamp.ModifiedNs = mtime->get<int64_t>();
  return stamp;
}

void AppendFileNote(std::string& Out, const TFileNote& Note)
{
  Out += Note.Parked ? "\"park\":true" : "\"copy\":true";
  AppendIdentity(Out, Note.File, ",", "", ":");
  AppendNumber(AppendKey(Out, ",", "", "size", ":"), Note.Size);
  AppendNumber(AppendKey(Out, ",", "", "mtime", ":"), Note.ModifiedNs);
  if (Note.Parked) return;
  AppendIdentity(Out, Note.Source, ",", "s", ":");
  AppendNumber(AppendKey(Out, ",", "s", "size", ":"), Note.Source.Size);
  AppendNumber(AppendKey(Out, ",", "s", "mtime", ":"), Note.Source.ModifiedNs);
  if (Note.ForMove) Out += ",\"move\":true";
}

std::optional<TFileNote> FileNoteMembers(const json& Line)
{
  // An undo's notes of earlier versions carried neither flag: only copies were noted so.
  const bool parked = FlagMember(Line, "park");
  TFileNote note;
  const std::optional<TFileIdentity> file = IdentityMembers(Line, "");
  std::optional<TFileIdentity> source = IdentityMembers(Line, "s");
  if (parked && !source) source = file; // a parked file is its own source
  if (!file || !source) return std::nullopt;
  note.File = *file;
  static_cast<TFileIdentity&>(note.Source) = *source;
  note.Parked = parked;
  note.ForMove = FlagMember(Line, "move");
  // Without them (an earlier version's note) nothing is ever proven unchanged.
  auto number = [&Line](const std::string& Key) {
    const json* value = IntegerMember(Line, Key);
    return value ? value->get<int64_t>() : -1;
  };
  note.Size = number("size");
  note.ModifiedNs = number("mtime");
  note.Source.Size = parked ? note.Size : number("ssize");
  note.Source.ModifiedNs = parked ? note.ModifiedNs : number("smtime");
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

TUndoItem::TUndoItem(std::string AOldFilename, std::string ANewFilename)
    : OldFilename(std::move(AOldFilename)), NewFilename(std::move(ANewFilename))
{
  if (OldFilename.empty()) throw std::invalid_argument("Old filename cannot be blank");
  if (NewFilename.empty()) throw std::invalid_argument("New filename cannot be blank");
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

void TUndoList::Delete(int Index)
{
  CheckIndex(*this, Index);
  Items.erase(Items.begin() + Index);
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

std::string TUndoList::SaveToNewFile(const std::string& Folder) { return SaveToNewFile(Folder, LocalWallClockSeconds()); }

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
  while (dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    const bool temp = name.find(TempInfix) != std::string_view::npos;
    if (!temp && !name.ends_with(".json")) continue;
    // The records kept are only looked at, not opened: this runs at every start.
    struct stat seen{};
    if (!temp && (::fstatat(::dirfd(dir), entry->d_name, &seen, AT_SYMLINK_NOFOLLOW) != 0 || seen.st_size != 0)) continue;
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
}

namespace {

// Reads a record without building a document: a record of a hundred thousand items loads in a
// fraction of the time, which the undo window's listing waits for. It takes exactly what the
// typed lookups of a document would take, and the checks after the parse raise the same
// errors in the same order.
class TRecordReader : public nlohmann::json_sax<json> {
public:
  struct TElement {
    const char* NotObject = nullptr; // the element's JSON type when it is no object
    std::string Old, New;
    int64_t Stamp[4] = {};  // device, inode, size, mtime
    unsigned StampSeen = 0; // one bit per stamp member read as an integer
    TFileIdentity::TBirthKind BirthKind = TFileIdentity::bkUnnoted;
    int64_t Birth = 0;
    bool Reverting = false;
  };

  std::string UndoType;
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
    } else if (FDepth == 3 && FInElement) {
      if (FKey == "oldfilename") Elements.back().Old = std::move(Text);
      else if (FKey == "newfilename") Elements.back().New = std::move(Text);
      else if (FKey == "birth") Elements.back().BirthKind = TFileIdentity::bkNone;
    }
    return Value("string");
  }
  bool start_object(std::size_t) override
  {
    Open("object");
    if (FDepth == 3 && FInFiles) {
      Elements.emplace_back();
      FInElement = true;
    }
    return true;
  }
  bool end_object() override
  {
    if (FDepth == 3) FInElement = false;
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
    if (FDepth == 0) RootType = Type;
    else if (FDepth == 1 && FKey == "files") FilesType = Type;
    else if (FDepth == 2 && FInFiles) Elements.emplace_back().NotObject = Type;
    return true;
  }
  bool Integer(int64_t Number)
  {
    static constexpr const char* StampKeys[4] = {"device", "inode", "size", "mtime"};
    if (FDepth == 3 && FInElement) {
      TElement& element = Elements.back();
      for (unsigned i = 0; i < 4; ++i)
        if (FKey == StampKeys[i]) {
          element.Stamp[i] = Number;
          element.StampSeen |= 1u << i;
        }
      if (FKey == "birth" || FKey == "generation") {
        element.BirthKind = FKey == "birth" ? TFileIdentity::bkTime : TFileIdentity::bkGeneration;
        element.Birth = Number;
      }
    }
    return Value("number");
  }
  void Open(const char* Type)
  {
    if (FDepth == 0 && std::string_view(Type) != "object") RootType = Type;
    else if (FDepth == 1 && FKey == "files" && std::string_view(Type) != "array") FilesType = Type;
    else if (FDepth == 2 && FInFiles && std::string_view(Type) != "object") Elements.emplace_back().NotObject = Type;
    ++FDepth;
  }

  int FDepth = 0;
  std::string FKey;
  bool FInFiles = false;
  bool FInElement = false;
};

// What undos noted beside a record: the token their copies in the making and parked files are
// named with, the copies made back at old paths, and the files parked on the way back to them,
// by old path.
struct TUndoNotes {
  std::string Token;
  std::map<std::string, TFileNote, std::less<>> Backs, Parks;
};

std::string UndoNotesPath(const std::string& Record) { return Record + ".undo"; }

// The notes file's lines: {"token": ...} and {"oldfilename": ..., "device" ...}, each counting
// once its line feed is written; a garbled line tells nothing.
TUndoNotes ReadUndoNotes(const std::string& Record)
{
  TUndoNotes notes;
  std::string text;
  if (!ReadFileBytes(UndoNotesPath(Record), text)) return notes;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    json line;
    try {
      line = ParseJson(std::string_view(text).substr(start, end - start));
    } catch (const json::exception&) {
      continue;
    }
    if (!line.is_object()) continue;
    const std::string token = TextMember(line, "token");
    if (notes.Token.empty() && IsTraceToken(token)) notes.Token = token;
    const std::string old = TextMember(line, "oldfilename");
    if (old.empty()) continue;
    if (const std::optional<TFileNote> noted = FileNoteMembers(line))
      (noted->Parked ? notes.Parks : notes.Backs).insert_or_assign(old, *noted);
  }
  return notes;
}

void AttachUndoNotes(TUndoList& List, const TUndoNotes& Notes)
{
  for (TUndoItem& item : List.Items) {
    auto it = Notes.Backs.find(item.OldFilename);
    item.Back = it == Notes.Backs.end() ? std::nullopt : std::optional<TFileNote>(it->second);
  }
}

} // namespace

void TUndoList::LoadFromFile(const std::string& Path)
{
  Clear();
  // Taken first: a record replaced while it is read then counts as changed.
  const std::optional<TFileStamp> stamp = ReadFileStamp(Path);
  std::string text;
  if (!ReadFileBytes(Path, text)) throw std::runtime_error("Cannot read file " + Path);
  if (const size_t at = JsonDeepNestingAt(text))
    throw json::parse_error::create(101, at, "nesting deeper than " + std::to_string(MaxJsonDepth) + " levels", nullptr);
  TRecordReader reader;
  json::sax_parse(text, &reader);
  if (reader.RootType)
    throw json::type_error::create(302, std::string("type must be object, but is ") + reader.RootType, nullptr);
  FileName = Path;
  UndoType = StrToUndoType(reader.UndoType);
  BatchMode = reader.BatchMode ? StrToBatchMode(*reader.BatchMode) : bmRename;
  if (!reader.FilesSeen) throw json::out_of_range::create(403, "key 'files' not found", nullptr);
  if (reader.FilesType)
    throw json::type_error::create(302, std::string("type must be array, but is ") + reader.FilesType, nullptr);
  Items.reserve(reader.Elements.size());
  for (TRecordReader::TElement& element : reader.Elements) {
    if (element.NotObject)
      throw json::type_error::create(302, std::string("type must be object, but is ") + element.NotObject, nullptr);
    Items.emplace_back(std::move(element.Old), std::move(element.New)).Reverting = element.Reverting;
    if (element.StampSeen == 0xF) {
      TFileStamp& stamp = Items.back().Stamp.emplace();
      stamp.Device = static_cast<uint64_t>(element.Stamp[0]);
      stamp.Inode = static_cast<uint64_t>(element.Stamp[1]);
      stamp.BirthKind = element.BirthKind;
      stamp.Birth = element.Birth;
      stamp.Size = element.Stamp[2];
      stamp.ModifiedNs = element.Stamp[3];
    }
  }
  FileStamp = stamp;
  AttachUndoNotes(*this, ReadUndoNotes(Path));
}

TDateTime TUndoList::ReadDateTime(const std::string& Path)
{
  const std::string text = TextMember(ReadJsonObjectFile(Path), "datetime");
  return text.size() == 19 ? SortableToDateTime(text) : 0;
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
    } else {
      ::unlink(path.c_str());
      ::unlink(UndoNotesPath(path).c_str()); // what undos noted of it, if any
    }
  }
}

// ---- Showing and reverting ----

namespace {

bool HoldsZeroByte(const TUndoItem& Item)
{
  return Item.OldFilename.find('\0') != std::string::npos || Item.NewFilename.find('\0') != std::string::npos;
}

// A name that is no full path would be looked up in whatever folder the program runs in.
bool HasFullPaths(const TUndoItem& Item) { return Item.OldFilename.starts_with('/') && Item.NewFilename.starts_with('/'); }

bool NamesAFile(const TUndoItem& Item) { return !HoldsZeroByte(Item) && HasFullPaths(Item); }

// Whether an earlier undo put the item back: nothing at its new path, and at its old one the
// item the record stamped, or the copy an undo noted making there (a move back from another
// mount). An undo cut short by a kill may have gone further than its record says for the
// items it marked: a record without stamps says nothing more than that the old path is taken
// again, and a reverted copy leaves the original alone.
bool RevertedAlready(const TUndoList& List, const TUndoItem& Item)
{
  if (PathExists(Item.NewFilename) || !IsKind(Item.OldFilename, List.UndoType)) return false;
  if (List.BatchMode == bmCopy) return Item.Reverting;
  const std::optional<TFileStamp> old = ReadFileStamp(Item.OldFilename);
  if (!old) return false;
  if (Item.Stamp && IsNotedFile(*Item.Stamp, *old)) return true;
  if (Item.Back && IsNotedFile(Item.Back->File, *old)) return true;
  return Item.Reverting && !Item.Stamp;
}

// Finishes what a revert cut short by a kill left half done, where the undo's own notes prove
// it: the noted file parked by a case-only rename goes to its old name, and a move back to
// another mount cut after its noted copy took the old name loses its noted source.
void SettleCutRevert(const TUndoList& List, const TUndoItem& Item, const TUndoNotes& Notes)
{
  if (List.BatchMode == bmCopy) return; // deleting a copy leaves nothing half done
  if (!PathExists(Item.OldFilename) && !PathExists(Item.NewFilename)) {
    const auto park = Notes.Parks.find(Item.OldFilename);
    if (park == Notes.Parks.end()) return;
    const std::string parked = FindParkedFile(Item.OldFilename, Notes.Token, park->second);
    if (!parked.empty()) MoveNoReplace(parked, Item.OldFilename);
    return;
  }
  // The source goes only as it was copied: one edited since stays beside its copy.
  if (!Item.Back) return;
  const TFileNote& back = *Item.Back;
  if (HoldsProvenFile(Item.OldFilename, back.File))
    RemoveProven(Item.NewFilename, Notes.Token, [&back](const std::string&, const TFileStamp& Now) {
      return IsProvenFile(back.Source, Now) && back.Source.SameContentStamp(Now);
    });
}

} // namespace

TUndoItemState GetUndoItemState(const TUndoList& List, int Index)
{
  const TUndoItem& item = List.GetItem(Index);
  const TUndoType type = List.UndoType;
  // The system would look up the name cut at the zero byte: another file.
  if (HoldsZeroByte(item)) return TUndoItemState::InvalidName;
  if (!HasFullPaths(item)) return TUndoItemState::NotFullPath;
  if (!IsKind(item.NewFilename, type))
    return RevertedAlready(List, item) ? TUndoItemState::AlreadyReverted : TUndoItemState::NewNotFound;
  // A copy without a stamp is compared with its original, which must be there for that.
  if (List.BatchMode == bmCopy && !IsKind(item.OldFilename, type)) return TUndoItemState::OriginalNotFound;
  // Another file at a copy's path, or the copy edited: either way deleting it would lose data.
  // Another file at a renamed item's path is not the renamed item.
  if (!StillRecordedEntry(List, item))
    return IsFileCopy(List) ? TUndoItemState::CopyChanged : TUndoItemState::NewNotFound;
  // A case-only rename leaves one file under both names on a case-insensitive mount.
  if (List.BatchMode != bmCopy && IsKind(item.OldFilename, type) && item.OldFilename != item.NewFilename &&
      !IsSameFile(item.OldFilename, item.NewFilename))
    return TUndoItemState::OriginalStillExists;
  return TUndoItemState::Ok;
}

std::string UndoItemStateText(TUndoItemState State, TUndoType UndoType, TBatchMode BatchMode)
{
  const bool folders = UndoType == utFolders;
  switch (State) {
  case TUndoItemState::Ok: return LangText("lang.txtok");
  case TUndoItemState::NewNotFound: {
    const char* verb = BatchMode == bmMove ? "moved" : BatchMode == bmCopy ? "copied" : "renamed";
    return LangText(std::string("lang.") + verb + (folders ? "foldercouldnotbefound" : "filecouldnotbefound"));
  }
  case TUndoItemState::OriginalStillExists:
    return LangText(folders ? "lang.originalfolderstillexists" : "lang.originalfilestillexists");
  case TUndoItemState::OriginalNotFound:
    return LangText(folders ? "lang.originalfoldernotfound" : "lang.originalfilenotfound");
  case TUndoItemState::CopyChanged: return LangText("lang.copiedfilechanged");
  case TUndoItemState::AlreadyReverted: return LangText("lang.txtitemrevertedok");
  case TUndoItemState::InvalidName: return LangText("lang.undonamezerobyte");
  case TUndoItemState::NotFullPath: return LangText("lang.undonamenotfullpath");
  }
  return {};
}

namespace {

// An undo's hold on a record: the notes file beside it, locked while the undo runs, and what
// earlier undos noted there. Where the file cannot be made (a read-only or full data folder),
// the undo goes on without it, as it can.
class TUndoSession {
public:
  explicit TUndoSession(TUndoList& List) : FPath(List.FileName.empty() ? "" : UndoNotesPath(List.FileName))
  {
    if (FPath.empty()) {
      FNotes.Token = NewTraceToken();
      return;
    }
    Lock();
    // An undo shows and reverts the record as it was read: another one may have ended since.
    if (List.FileStamp && ReadFileStamp(List.FileName) != List.FileStamp) {
      if (FFd >= 0 && !PathExists(List.FileName) && IsNamedBy(FFd, FPath)) ::unlink(FPath.c_str());
      throw std::runtime_error(LangText("lang.undorecordchanged"));
    }
    FNotes = ReadUndoNotes(List.FileName);
    AttachUndoNotes(List, FNotes);
    if (FNotes.Token.empty()) {
      FNotes.Token = NewTraceToken();
      if (FFd >= 0) WriteAll(FFd, "{\"token\":\"" + FNotes.Token + "\"}\n");
    }
  }
  ~TUndoSession()
  {
    if (FFd >= 0) ::close(FFd);
  }
  TUndoSession(const TUndoSession&) = delete;
  TUndoSession& operator=(const TUndoSession&) = delete;

  // What undos cut short noted, as this one found it.
  const TUndoNotes& Notes() const { return FNotes; }
  // Notes the copy about to take Item's old name, or the file about to be parked on its way
  // there. The undo goes on when it cannot be noted.
  bool NoteBack(const TUndoItem& Item, const TFileNote& Copy)
  {
    if (FFd < 0) return true;
    std::string line = "{\"oldfilename\":";
    AppendJsonString(line, Item.OldFilename);
    line += ',';
    AppendFileNote(line, Copy);
    line += "}\n";
    WriteAll(FFd, line);
    return true;
  }
  // The notes go once no item of the record is marked any more: nothing refers to them.
  void End(const TUndoList& List, bool RecordDeleted)
  {
    if (FFd < 0) return;
    const bool marked = std::any_of(List.Items.begin(), List.Items.end(), [](const TUndoItem& Item) { return Item.Reverting; });
    if ((RecordDeleted || !marked) && IsNamedBy(FFd, FPath)) ::unlink(FPath.c_str());
  }

private:
  // Another undo of the same record holds the lock: this one does nothing. A notes file
  // removed by the undo that held it is taken again under its name.
  void Lock()
  {
    for (int attempt = 0; attempt < 100; ++attempt) {
      FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
      if (FFd < 0) return;
      if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(FFd);
        FFd = -1;
        if (err == EWOULDBLOCK) throw std::runtime_error(LangText("lang.undorecordinuse"));
        return; // a file system without locks
      }
      if (IsNamedBy(FFd, FPath)) return;
      ::close(FFd);
      FFd = -1;
    }
  }

  std::string FPath;
  int FFd = -1;
  TUndoNotes FNotes;
};

// Before the first revert the record is written with the chosen items marked: whatever happens
// from here, the next undo knows which items this one may have reverted. In memory the marks
// stay as they were read: they tell which items an earlier undo may have left half done. The
// copies back to another mount that such an undo left in the making go first. A record that
// cannot be written (a full disk, whose space the undo may be about to free) is reverted all the
// same, without marks.
void PrepareRevert(TUndoList& List, const std::vector<TUndoRevertOutcome>& Items, const TUndoNotes& Notes)
{
  std::vector<bool> read(List.Items.size());
  std::vector<std::string_view> cutTargets;
  std::vector<TFileNote> noted;
  bool mark = false;
  for (size_t i = 0; i < List.Items.size(); ++i) {
    read[i] = List.Items[i].Reverting;
    if (!Items[i].Chosen) continue;
    if (!read[i]) {
      mark = true;
      continue;
    }
    cutTargets.push_back(List.Items[i].OldFilename);
    if (List.Items[i].Back) noted.push_back(*List.Items[i].Back);
  }
  // Undoing a copy never copies anything back.
  if (List.BatchMode != bmCopy) RemoveTiedStandInsBeside(cutTargets, Notes.Token, noted);
  if (!mark || List.FileName.empty()) return;
  struct TRestore {
    TUndoList& List;
    const std::vector<bool>& Read;
    ~TRestore()
    {
      for (size_t i = 0; i < List.Items.size(); ++i) List.Items[i].Reverting = Read[i];
    }
  } restore{List, read};
  for (size_t i = 0; i < List.Items.size(); ++i) List.Items[i].Reverting = read[i] || Items[i].Chosen;
  try {
    List.SaveToFile(List.FileName);
  } catch (const std::exception&) {
  }
}

} // namespace

TUndoRevertResult RevertUndoList(TUndoList& List, const std::vector<bool>& Chosen)
{
  TUndoRevertResult result;
  result.Items.resize(List.Items.size());
  for (size_t i = 0; i < List.Items.size(); ++i) result.Items[i].Chosen = i < Chosen.size() && Chosen[i];
  TUndoSession session(List);
  PrepareRevert(List, result.Items, session.Notes());
  // Last operation first: undoing a chain in the batch's own order would find every old
  // path still taken by the next item.
  for (int i = List.Count() - 1; i >= 0; --i) {
    TUndoRevertOutcome& outcome = result.Items[static_cast<size_t>(i)];
    if (!outcome.Chosen) continue;
    const TUndoItem& item = List.Items[static_cast<size_t>(i)];
    if (NamesAFile(item)) {
      if (item.Reverting) SettleCutRevert(List, item, session.Notes());
      const TOperationTrace trace{session.Notes().Token,
                                  [&](const TFileNote& Copy) { return session.NoteBack(item, Copy); }, {}};
      if (RevertedAlready(List, item) ||
          (StillRecordedEntry(List, item) &&
           RevertFileOperation(item.NewFilename, item.OldFilename, List.BatchMode, &trace, CopyProof(List, item)))) {
        outcome.Reverted = true;
        List.Delete(i);
        continue;
      }
    }
    // Asked only on failure: a failed revert leaves both paths as they were.
    const TUndoItemState state = GetUndoItemState(List, i);
    ++result.ErrorCount;
    outcome.Reason = state == TUndoItemState::Ok ? LangText("lang.txtitemnotreverted")
                                                 : UndoItemStateText(state, List.UndoType, List.BatchMode);
  }
  // The undo is over: the items it chose are as their states say; the others keep their marks.
  size_t left = 0;
  for (const TUndoRevertOutcome& outcome : result.Items) {
    if (outcome.Reverted) continue;
    if (outcome.Chosen) List.Items[left].Reverting = false;
    ++left;
  }
  if (List.FileName.empty()) return result;
  if (List.Count() > 0 || result.ErrorCount > 0) {
    List.SaveToFile(List.FileName);
  } else if (::unlink(List.FileName.c_str()) == 0 || errno == ENOENT) {
    result.RecordDeleted = true;
  }
  session.End(List, result.RecordDeleted);
  return result;
}
