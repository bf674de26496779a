#include "engine/batch/UndoJournal.h"

#include "util/AtomicFile.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view JournalExt = ".journal";

TUndoJournal::TWriteFunc& WriteFunc()
{
  static TUndoJournal::TWriteFunc f;
  return f;
}

size_t& BlockIntentsSet()
{
  static size_t count = 0;
  return count;
}

bool WriteLines(int Fd, std::string_view Data) { return WriteFunc() ? WriteFunc()(Fd, Data) : WriteAll(Fd, Data); }

std::string TextMember(const json& Object, const char* Key)
{
  auto it = Object.find(Key);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// An intent read back, and its outcome when that was read too.
struct TJournalEntry {
  std::string Old, New;
  enum { Unknown, Done, Failed } Outcome = Unknown;
  std::optional<TUndoFileStamp> Stamp;
};

// The stamp of an outcome line; none unless all four members are whole numbers.
std::optional<TUndoFileStamp> StampMembers(const json& Line)
{
  const json* values[4];
  for (int i = 0; i < 4; ++i) {
    auto it = Line.find(UndoStampKeys[i]);
    if (it == Line.end() || !it->is_number_integer()) return std::nullopt;
    values[i] = &*it;
  }
  return TUndoFileStamp{values[0]->get<uint64_t>(), values[1]->get<uint64_t>(), values[2]->get<int64_t>(),
                        values[3]->get<int64_t>()};
}

bool Inside(std::string_view Path, std::string_view Folder)
{
  return Path.size() > Folder.size() && Path[Folder.size()] == '/' && Path.starts_with(Folder);
}

// Where the file that stood at Path right after the operation Unknown[Pos] stands now, after
// the later operations of Unknown that were done: a rename or move takes it along, also as
// part of a folder. Nullopt when Path did not stand there then: a later operation took that
// name, which it never does to a name in use.
std::optional<std::string> FollowPath(TBatchMode Mode, const std::vector<TJournalEntry*>& Unknown, size_t Pos,
                                      std::string Path)
{
  for (size_t k = Pos + 1; k < Unknown.size(); ++k) {
    const TJournalEntry& later = *Unknown[k];
    if (later.Outcome != TJournalEntry::Done || later.Old == later.New) continue;
    if (Path == later.New || Inside(Path, later.New)) return std::nullopt;
    if (Mode == bmCopy) continue;
    if (Path == later.Old) Path = later.New;
    else if (Inside(Path, later.Old)) Path = later.New + Path.substr(later.Old.size());
  }
  return Path;
}

// Which of the operations whose outcome is missing (the last intents of the journal) were done,
// as far as the disk tells now: the new name is there and the old one gone. A copy takes its
// name only once it is complete; while the original is there, the copy must hold its bytes, or
// it is another file that stood in the way and made the copy fail. A later operation may have
// vacated the new name of an earlier one, taken its old name, or moved the folder it was in, so
// they are judged from the last to the first, each against the disk as it stood right after it.
void JudgeOnDisk(TBatchMode Mode, const std::vector<TJournalEntry*>& Unknown)
{
  for (size_t pos = Unknown.size(); pos-- > 0;) {
    TJournalEntry& entry = *Unknown[pos];
    const std::optional<std::string> now = FollowPath(Mode, Unknown, pos, entry.New);
    // What stands there now is what the undo meets once the later operations are undone.
    std::optional<TUndoFileStamp> stamp = now ? ReadUndoFileStamp(*now) : std::nullopt;
    if (!stamp) continue;
    if (entry.Old != entry.New) { // an unchanged item is its own result
      const std::optional<std::string> old = FollowPath(Mode, Unknown, pos, entry.Old);
      const bool oldThere = old && PathExists(*old);
      if (Mode == bmCopy ? oldThere && !CopyMatchesOriginal(*old, *now) : oldThere) continue;
    }
    entry.Outcome = TJournalEntry::Done;
    entry.Stamp = std::move(stamp);
  }
}

// A token no other journal gets: 128 random bits in hex.
std::string NewToken()
{
  std::random_device random;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

// Whether a record in Folder was made from the journal with this token: its batch, or a
// start-up, was killed after the record took its name and before the journal was removed.
// The member stands before the items, near the start of the record.
bool RecordWrittenFrom(const std::string& Folder, const std::string& Token)
{
  const std::string member = "\"journal\": \"" + Token + "\"";
  bool found = false;
  DIR* dir = ::opendir(Folder.c_str());
  if (!dir) return false;
  while (dirent* entry = ::readdir(dir)) {
    if (!std::string_view(entry->d_name).ends_with(".json")) continue;
    const int fd = ::open((Folder + entry->d_name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    char head[1024];
    const ssize_t n = ::read(fd, head, sizeof head);
    ::close(fd);
    if (n > 0 && std::string_view(head, static_cast<size_t>(n)).find(member) != std::string_view::npos) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// The record a journal stands for: its header, and every intent whose operation was done, as
// its outcome says or, without one, as the disk shows. Raises when the header cannot be read.
TUndoList ReadJournal(const std::string& Text)
{
  TUndoList record;
  std::vector<TJournalEntry> entries;
  size_t outcomes = 0; // the entries with an outcome: the first ones
  size_t start = 0;
  bool header = true;
  for (size_t end; (end = Text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view text(Text.data() + start, end - start);
    if (header) {
      const json head = ParseJson(text);
      record.UndoType = TUndoList::StrToUndoType(TextMember(head, "undotype"));
      record.BatchMode = StrToBatchMode(TextMember(head, "batchmode"));
      record.Journal = TextMember(head, "token");
      header = false;
      continue;
    }
    // A line that a failing disk left garbled tells nothing; the others still count.
    json line;
    try {
      line = ParseJson(text);
    } catch (const json::exception&) {
      continue;
    }
    if (!line.is_object()) continue;
    if (line.contains("oldfilename") || line.contains("newfilename")) {
      TJournalEntry& entry = entries.emplace_back();
      entry.Old = TextMember(line, "oldfilename");
      entry.New = TextMember(line, "newfilename");
      continue;
    }
    // Outcomes follow in the order of their intents.
    auto done = line.find("done");
    if (done == line.end() || !done->is_boolean() || outcomes == entries.size()) continue;
    TJournalEntry& entry = entries[outcomes++];
    entry.Outcome = done->get<bool>() ? TJournalEntry::Done : TJournalEntry::Failed;
    if (entry.Outcome == TJournalEntry::Done) entry.Stamp = StampMembers(line);
  }
  // Without its first line it is a journal being started, or one whose batch ended before any
  // operation: there is nothing to record either way.
  if (header) throw std::runtime_error("The journal has no header");
  std::vector<TJournalEntry*> unknown;
  for (size_t i = outcomes; i < entries.size(); ++i)
    if (!entries[i].Old.empty() && !entries[i].New.empty()) unknown.push_back(&entries[i]);
  JudgeOnDisk(record.BatchMode, unknown);
  for (TJournalEntry& entry : entries) {
    if (entry.Old.empty() || entry.New.empty() || entry.Outcome != TJournalEntry::Done) continue;
    record.Add(entry.Old, entry.New);
    record.Items.back().Stamp = entry.Stamp;
  }
  return record;
}

// One journal: none when a running batch holds it.
void RecoverJournal(const std::string& Folder, const std::string& Path, std::vector<std::string>& Records)
{
  const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  struct stat st{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0) return;
  std::string text;
  if (!ReadFileBytes(Path, text)) return;
  try {
    TUndoList record = ReadJournal(text);
    const bool recorded = !record.Journal.empty() && RecordWrittenFrom(Folder, record.Journal);
    if (record.Count() > 0 && !recorded)
      Records.push_back(record.SaveToNewFile(Folder, LocalWallClockSeconds(st.st_mtime)));
  } catch (const std::exception&) {
    return; // kept for the next time
  }
  ::unlink(Path.c_str());
}

} // namespace

TUndoJournal::~TUndoJournal()
{
  if (FFd >= 0) ::close(FFd);
}

void TUndoJournal::SetWriteFunc(TWriteFunc Func) { WriteFunc() = std::move(Func); }

void TUndoJournal::SetBlockIntents(size_t Count) { BlockIntentsSet() = Count; }

void TUndoJournal::Open(const std::string& Folder, TUndoType UndoType, TBatchMode BatchMode)
{
  FFolder = UndoFolderPath(Folder);
  FError.clear();
  FBuffer.clear();
  FIntents = 0;
  if (!ForceDirectories(FFolder, 0700)) throw UndoWriteError(FFolder, errno);
  int fd = -1;
  FFileName = ClaimNumberedName(FFolder + std::to_string(LocalWallClockSeconds()), std::string(JournalExt),
                                [&](const std::string& Path) {
                                  fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                                  return fd >= 0;
                                });
  FToken = NewToken();
  std::string head = "{\"undotype\":";
  AppendJsonString(head, TUndoList::UndoTypeToStr(UndoType));
  head += ",\"batchmode\":";
  AppendJsonString(head, BatchModeToStr(BatchMode));
  head += ",\"token\":\"" + FToken + "\"}\n";
  // A start-up that looks at the journal before its first line is written leaves it alone.
  if (::flock(fd, LOCK_EX) != 0 || !WriteLines(fd, head)) {
    const int err = errno;
    ::unlink(FFileName.c_str());
    ::close(fd);
    throw UndoWriteError(FFileName, err);
  }
  FFd = fd;
}

bool TUndoJournal::WriteBuffer()
{
  if (FBuffer.empty()) return true;
  const bool written = WriteLines(FFd, FBuffer);
  FBuffer.clear();
  FIntents = 0;
  if (!written) FError = UndoWriteError(FFileName, errno).what();
  return written;
}

void TUndoJournal::Intent(std::string_view OldFilename, std::string_view NewFilename)
{
  const size_t before = FBuffer.size();
  try {
    FBuffer += "{\"oldfilename\":";
    AppendJsonString(FBuffer, OldFilename);
    FBuffer += ",\"newfilename\":";
    AppendJsonString(FBuffer, NewFilename);
  } catch (...) {
    FBuffer.resize(before);
    throw;
  }
  FBuffer += "}\n";
  ++FIntents;
}

bool TUndoJournal::BlockFull() const
{
  return FIntents >= (BlockIntentsSet() ? BlockIntentsSet() : BlockIntents) || FBuffer.size() >= BlockBytes;
}

void TUndoJournal::Done(const std::optional<TUndoFileStamp>& Stamp)
{
  if (!Stamp) {
    FBuffer += "{\"done\":true}\n";
    return;
  }
  FBuffer += "{\"done\":true";
  AppendUndoStamp(FBuffer, *Stamp, ",", ":");
  FBuffer += "}\n";
}

void TUndoJournal::Failed() { FBuffer += "{\"done\":false}\n"; }

bool TUndoJournal::Flush()
{
  if (FFd < 0 || !FError.empty()) return false;
  return WriteBuffer();
}

std::string TUndoJournal::Finish(TUndoList& Record)
{
  // The record is made from memory: an outcome that cannot be written any more is in it all
  // the same. Should the record fail, the journal is synced and stays for the next start; once
  // the record is on disk, it is not needed any more.
  Flush();
  Record.Journal = FToken;
  std::string path;
  try {
    path = Record.SaveToNewFile(FFolder);
  } catch (...) {
    ::fsync(FFd);
    throw;
  }
  ::unlink(FFileName.c_str());
  ::close(FFd);
  FFd = -1;
  return path;
}

std::vector<std::string> RecoverUndoJournals(const std::string& Folder)
{
  const std::string folder = UndoFolderPath(Folder);
  RemoveUndoRecordLeftovers(folder);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > JournalExt.size() && name.substr(name.size() - JournalExt.size()) == JournalExt)
        names.emplace_back(name);
    }
    ::closedir(dir);
  }
  // Oldest first, so their records keep the order of the batches.
  std::sort(names.begin(), names.end());
  std::vector<std::string> records;
  for (const std::string& name : names) RecoverJournal(folder, folder + name, records);
  return records;
}
