#include "engine/batch/UndoStore.h"

#include "settings/AppPath.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/DateUtils.h"
#include "util/FileOperation.h"
#include "util/Identity.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// The reader's own type error, with the message its typed reads give.
void RequireType(const json& Value, json::value_t Type, const char* TypeName)
{
  if (Value.type() != Type)
    throw json::type_error::create(302, std::string("type must be ") + TypeName + ", but is " + Value.type_name(),
                                   &Value);
}

json ParseFile(const std::string& Path)
{
  std::string text;
  if (!ReadFileBytes(Path, text)) throw std::runtime_error("Cannot read file " + Path);
  json root = ParseJson(text);
  RequireType(root, json::value_t::object, "object");
  return root;
}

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

// Integer members only; anything else leaves the stamp out, and the item falls back to the
// rule of records without one.
std::optional<TUndoFileStamp> StampMember(const json& Object)
{
  const char* keys[] = {"device", "inode", "size", "mtime"};
  for (const char* key : keys) {
    auto it = Object.find(key);
    if (it == Object.end() || !it->is_number_integer()) return std::nullopt;
  }
  TUndoFileStamp stamp;
  stamp.Device = Object["device"].get<uint64_t>();
  stamp.Inode = Object["inode"].get<uint64_t>();
  stamp.Size = Object["size"].get<int64_t>();
  stamp.ModifiedNs = Object["mtime"].get<int64_t>();
  return stamp;
}

// Whether the entry at the item's new path is still what the batch left there: the same file
// for a rename or move, and for a copy also unchanged. Items without a stamp always are.
bool StillRecordedEntry(const TUndoList& List, const TUndoItem& Item)
{
  if (!Item.Stamp) return true;
  const std::optional<TUndoFileStamp> now = ReadUndoFileStamp(Item.NewFilename);
  if (!now || now->Device != Item.Stamp->Device || now->Inode != Item.Stamp->Inode) return false;
  if (List.BatchMode != bmCopy || List.UndoType == utFolders) return true;
  return now->Size == Item.Stamp->Size && now->ModifiedNs == Item.Stamp->ModifiedNs;
}

void CheckIndex(const TUndoList& List, int Index)
{
  if (Index < 0 || Index >= List.Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
}

} // namespace

std::optional<TUndoFileStamp> ReadUndoFileStamp(const std::string& Path)
{
  struct stat st{};
  if (::lstat(Path.c_str(), &st) != 0) return std::nullopt;
  TUndoFileStamp stamp;
  stamp.Device = static_cast<uint64_t>(st.st_dev);
  stamp.Inode = static_cast<uint64_t>(st.st_ino);
  stamp.Size = static_cast<int64_t>(st.st_size);
  stamp.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return stamp;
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

// The record with an indent of two. The item list is written as text: a batch can record
// a hundred thousand items, and building an object for each costs more than the rename.
std::string RecordText(const TUndoList& List)
{
  json root = json::object();
  root["type"] = "undo";
  root["datetime"] = DateTimeToSortable(Now());
  root["program"] = std::string(ProductTitle);
  root["version"] = BuildNumber;
  root["undotype"] = TUndoList::UndoTypeToStr(List.UndoType);
  root["batchmode"] = BatchModeToStr(List.BatchMode);
  root["files"] = json::array();
  std::string text = root.dump(2);
  if (List.Items.empty()) return text;
  std::string files = "[";
  files.reserve(List.Items.size() * (80 + List.Items.front().OldFilename.size() * 2));
  for (size_t i = 0; i < List.Items.size(); ++i) {
    files += i ? ",\n    {\n      \"oldfilename\": " : "\n    {\n      \"oldfilename\": ";
    AppendJsonString(files, List.Items[i].OldFilename);
    files += ",\n      \"newfilename\": ";
    AppendJsonString(files, List.Items[i].NewFilename);
    if (const auto& stamp = List.Items[i].Stamp) {
      files += ",\n      \"device\": " + std::to_string(stamp->Device);
      files += ",\n      \"inode\": " + std::to_string(stamp->Inode);
      files += ",\n      \"size\": " + std::to_string(stamp->Size);
      files += ",\n      \"mtime\": " + std::to_string(stamp->ModifiedNs);
    }
    files += "\n    }";
  }
  files += "\n  ]";
  // The dump ends with the empty array and the closing brace: "[]\n}".
  text.replace(text.size() - 4, 2, files);
  return text;
}

} // namespace

void TUndoList::SaveToFile(const std::string& Path)
{
  const std::string text = RecordText(*this);
  WriteFileAtomic(Path, text);
  FileName = Path;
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
  std::string folder = Folder.empty() ? GetAppPath(apkUndoFolder) : Folder;
  if (folder.back() != '/') folder += '/';
  if (!ForceDirectories(folder, 0700))
    throw std::runtime_error("Cannot create folder " + folder + ": " + std::strerror(errno));
  // Claim the name first: a record written in the same second by another run must never
  // replace this one, and a check followed by a create could race.
  const std::string path = ClaimNumberedName(folder + std::to_string(Seconds), ".json", [](const std::string& Path) {
    const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
    return true;
  });
  try {
    SaveToFile(path);
  } catch (...) {
    ::unlink(path.c_str()); // our own empty claim, never someone else's file
    throw;
  }
  return path;
}

void TUndoList::LoadFromFile(const std::string& Path)
{
  Clear();
  const json root = ParseFile(Path);
  FileName = Path;
  UndoType = StrToUndoType(TextMember(root, "undotype"));
  auto mode = root.find("batchmode");
  BatchMode = mode != root.end() && mode->is_string() ? StrToBatchMode(mode->get<std::string>()) : bmRename;
  const json& files = root.at("files");
  RequireType(files, json::value_t::array, "array");
  for (const json& element : files) {
    RequireType(element, json::value_t::object, "object");
    Add(TextMember(element, "oldfilename"), TextMember(element, "newfilename"));
    Items.back().Stamp = StampMember(element);
  }
}

TDateTime TUndoList::ReadDateTime(const std::string& Path)
{
  const std::string text = TextMember(ParseFile(Path), "datetime");
  return text.size() == 19 ? SortableToDateTime(text) : 0;
}

void TUndoJobList::LoadFromFolder(const std::string& Folder)
{
  Clear();
  const TDateTime limit = Now() - 30;
  std::string folder = Folder.empty() ? GetAppPath(apkUndoFolder) : Folder;
  if (folder.back() != '/') folder += '/';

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
    if (date > limit)
      Jobs.push_back(TUndoJob{path, date});
    else
      ::unlink(path.c_str());
  }
}

// ---- Showing and reverting ----

TUndoItemState GetUndoItemState(const TUndoList& List, int Index)
{
  const TUndoItem& item = List.GetItem(Index);
  const TUndoType type = List.UndoType;
  if (!IsKind(item.NewFilename, type)) return TUndoItemState::NewNotFound;
  if (!StillRecordedEntry(List, item)) {
    // The same copy, edited since; anything else at the path is another file.
    const std::optional<TUndoFileStamp> now = ReadUndoFileStamp(item.NewFilename);
    const bool sameFile = now && now->Device == item.Stamp->Device && now->Inode == item.Stamp->Inode;
    return sameFile ? TUndoItemState::CopyChanged : TUndoItemState::NewNotFound;
  }
  if (List.BatchMode != bmCopy) {
    // A case-only rename leaves one file under both names on a case-insensitive mount.
    if (IsKind(item.OldFilename, type) && item.OldFilename != item.NewFilename &&
        !IsSameFile(item.OldFilename, item.NewFilename))
      return TUndoItemState::OriginalStillExists;
  } else if (!IsKind(item.OldFilename, type)) {
    return TUndoItemState::OriginalNotFound;
  }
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
  }
  return {};
}

TUndoRevertResult RevertUndoList(TUndoList& List, const std::vector<bool>& Chosen)
{
  TUndoRevertResult result;
  result.Items.resize(List.Items.size());
  // Last operation first: undoing a chain in the batch's own order would find every old
  // path still taken by the next item.
  for (int i = List.Count() - 1; i >= 0; --i) {
    TUndoRevertOutcome& outcome = result.Items[static_cast<size_t>(i)];
    outcome.Chosen = static_cast<size_t>(i) < Chosen.size() && Chosen[static_cast<size_t>(i)];
    if (!outcome.Chosen) continue;
    const TUndoItem& item = List.Items[static_cast<size_t>(i)];
    if (StillRecordedEntry(List, item) && RevertFileOperation(item.NewFilename, item.OldFilename, List.BatchMode)) {
      outcome.Reverted = true;
      List.Delete(i);
    } else {
      // Asked only on failure: a failed revert leaves both paths as they were.
      const TUndoItemState state = GetUndoItemState(List, i);
      ++result.ErrorCount;
      outcome.Reason = state == TUndoItemState::Ok ? LangText("lang.txtitemnotreverted")
                                                   : UndoItemStateText(state, List.UndoType, List.BatchMode);
    }
  }
  if (List.FileName.empty()) return result;
  if (List.Count() > 0 || result.ErrorCount > 0) {
    List.SaveToFile(List.FileName);
  } else if (::unlink(List.FileName.c_str()) == 0 || errno == ENOENT) {
    result.RecordDeleted = true;
  }
  return result;
}
