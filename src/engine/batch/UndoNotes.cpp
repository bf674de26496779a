#include "engine/batch/UndoNotes.h"

#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// The notes file is opened as what it is: a link is not followed (it would make the lock
// another file's, or create one where it points), and a FIFO is not waited for.
constexpr int NotesFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

// The whole of the open regular file Fd, from its start; false when it is no regular file or
// cannot be read.
bool ReadRegularFile(int Fd, std::string& Text)
{
  Text.clear();
  struct stat st{};
  if (::fstat(Fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  char buf[65536];
  for (off_t at = 0;;) {
    const ssize_t n = ::pread(Fd, buf, sizeof buf, at);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Text.append(buf, static_cast<size_t>(n));
    at += n;
  }
}

// The notes file's lines: {"token": ...} and {"oldfilename": ..., "device" ...}, each counting
// once its line feed is written; a garbled line tells nothing.
TUndoNotes ParseNotes(std::string_view Text)
{
  TUndoNotes notes;
  size_t start = 0;
  for (size_t end; (end = Text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    json line;
    try {
      line = ParseJson(Text.substr(start, end - start));
    } catch (const json::exception&) {
      continue;
    }
    if (!line.is_object()) continue;
    const std::string token = JsonTextMember(line, "token");
    if (notes.Token.empty() && IsTraceToken(token)) notes.Token = token;
    const std::string old = JsonTextMember(line, "oldfilename");
    if (old.empty()) continue;
    if (const std::optional<TFileNote> noted = FileNoteMembers(line))
      (noted->Parked ? notes.Parks : notes.Backs).insert_or_assign(old, *noted);
  }
  return notes;
}

// What a data folder that cannot hold the notes answers: the undo goes on without them.
bool NoRoomForNotes(int Err)
{
  return Err == ENOENT || Err == EROFS || Err == EACCES || Err == ENOSPC || Err == EDQUOT;
}

} // namespace

std::string UndoNotesPath(const std::string& Record) { return Record + ".undo"; }

TUndoNotes ReadUndoNotes(const std::string& Record)
{
  const int fd = ::open(UndoNotesPath(Record).c_str(), O_RDONLY | NotesFlags);
  if (fd < 0) return {};
  std::string text;
  const bool read = ReadRegularFile(fd, text);
  ::close(fd);
  return read ? ParseNotes(text) : TUndoNotes();
}

void AttachUndoNotes(TUndoList& List, const TUndoNotes& Notes)
{
  for (TUndoItem& item : List.Items) {
    auto it = Notes.Backs.find(item.OldFilename);
    item.Back = it == Notes.Backs.end() ? std::nullopt : std::optional<TFileNote>(it->second);
  }
}

std::runtime_error UndoNotesNotAFileError(const std::string& Path)
{
  std::string text = LangText("lang.undonotesnotafile");
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, Path);
  return std::runtime_error(text);
}

TUndoSession::TUndoSession(const std::string& Record)
    : FRecord(Record), FPath(Record.empty() ? "" : UndoNotesPath(Record))
{
  if (!FPath.empty()) Open();
}

TUndoSession::~TUndoSession()
{
  if (FFd >= 0) ::close(FFd);
}

// Another undo of the same record holds the lock: this one does nothing. A notes file removed
// by the undo that held it is taken again under its name.
void TUndoSession::Open()
{
  for (int attempt = 0; attempt < 100; ++attempt) {
    FFd = ::open(FPath.c_str(), O_RDWR | O_CREAT | O_APPEND | NotesFlags, 0600);
    FWritable = FFd >= 0;
    // On a read-only data folder what earlier undos noted is still read, and locked.
    if (FFd < 0 && (errno == EROFS || errno == EACCES)) FFd = ::open(FPath.c_str(), O_RDONLY | NotesFlags);
    if (FFd < 0) {
      if (NoRoomForNotes(errno)) return;
      // A link, a folder or a socket under the notes' name.
      FNotAFile = errno == ELOOP || errno == EISDIR || errno == ENXIO;
      if (FNotAFile) return;
      throw UndoWriteError(FPath, errno);
    }
    struct stat st{};
    if (::fstat(FFd, &st) != 0 || !S_ISREG(st.st_mode)) {
      ::close(FFd);
      FFd = -1;
      FWritable = false;
      FNotAFile = true;
      return;
    }
    if (::flock(FFd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) {
        ::close(FFd);
        FFd = -1;
        throw std::runtime_error(LangText("lang.undorecordinuse"));
      }
      FWritable = false; // a file system without locks: the notes are read, and never written
    }
    if (IsNamedBy(FFd, FPath)) break;
    ::close(FFd);
    FFd = -1;
    FWritable = false;
  }
  std::string text;
  if (FFd >= 0 && ReadRegularFile(FFd, text)) FNotes = ParseNotes(text);
}

void TUndoSession::BeginUndo(TUndoList& List)
{
  if (FNotAFile) throw UndoNotesNotAFileError(FPath);
  // An undo shows and reverts the record as it was read: another one may have ended since.
  if (List.FileStamp && ReadFileStamp(List.FileName) != List.FileStamp) {
    if (!PathExists(FRecord)) ClearNotes();
    throw std::runtime_error(LangText("lang.undorecordchanged"));
  }
  AttachUndoNotes(List, FNotes);
  if (FNotes.Token.empty()) {
    FNotes.Token = NewTraceToken();
    if (FWritable) WriteAll(FFd, "{\"token\":\"" + FNotes.Token + "\"}\n");
  }
}

void TUndoSession::NoteBack(const TUndoItem& Item, const TFileNote& Note)
{
  if (!FWritable) return;
  std::string line = "{\"oldfilename\":";
  AppendJsonString(line, Item.OldFilename);
  line += ',';
  AppendFileNote(line, Note);
  line += "}\n";
  WriteAll(FFd, line);
}

void TUndoSession::SettleStandIns()
{
  std::vector<std::string_view> olds;
  std::vector<TFileNote> backs;
  for (const auto& [old, back] : FNotes.Backs) {
    olds.push_back(old);
    backs.push_back(back);
  }
  RemoveTiedStandInsBeside(olds, FNotes.Token, backs);
  for (const auto& [old, parked] : FNotes.Parks) {
    const std::string hidden = FindParkedFile(old, FNotes.Token, parked);
    if (!hidden.empty()) MoveNoReplace(hidden, old);
  }
}

void TUndoSession::SettleSetAside(const TUndoList& List)
{
  FSetAsideSettled = true;
  if (!IsTraceToken(FNotes.Token)) return;
  TSetAsideFiles setAside(FNotes.Token);
  for (const TUndoItem& item : List.Items) {
    if (!item.Reverting || !item.NewFilename.starts_with('/') || PathExists(item.NewFilename)) continue;
    if (List.BatchMode == bmCopy && item.Stamp) {
      // A copy whose removal a kill cut short: it goes, as it was about to, while its original
      // stands.
      if (PathExists(item.OldFilename)) setAside.Settle(item.NewFilename, *item.Stamp, true);
    } else if (item.Back) {
      // A move back to another mount killed while its source was set aside to be removed.
      setAside.Settle(item.NewFilename, item.Back->Source, HoldsProvenFile(item.OldFilename, item.Back->File));
    }
  }
}

void TUndoSession::DeleteRecord()
{
  SettleStandIns();
  // What a killed undo left set aside beside the new paths is told by the record's items.
  if (!FSetAsideSettled && IsTraceToken(FNotes.Token)) {
    try {
      TUndoList list;
      list.LoadFromFile(FRecord);
      AttachUndoNotes(list, FNotes);
      SettleSetAside(list);
    } catch (const std::exception&) {
    }
  }
  // The record first: notes that outlive it are found at the next start, a record that outlived
  // its notes would be undone without them.
  if (::unlink(FRecord.c_str()) != 0 && errno != ENOENT) throw UndoDeleteError(FRecord, errno);
  RemoveNotes();
}

void TUndoSession::ClearNotes()
{
  SettleStandIns();
  RemoveNotes();
}

void TUndoSession::End(const TUndoList& List)
{
  // This undo settled what others left at its start, and its own operations leave nothing.
  const bool marked =
      std::any_of(List.Items.begin(), List.Items.end(), [](const TUndoItem& Item) { return Item.Reverting; });
  if (!marked) RemoveNotes();
}

void TUndoSession::RemoveNotes()
{
  if (FFd >= 0 && IsNamedBy(FFd, FPath)) ::unlink(FPath.c_str());
}

void DeleteUndoRecord(const std::string& Record)
{
  TUndoSession session(Record);
  session.DeleteRecord();
}

void RemoveOrphanUndoNotes(const std::string& Record)
{
  try {
    TUndoSession session(Record);
    // Looked at under the lock: a record written under that name meanwhile keeps them.
    if (!PathExists(Record)) session.ClearNotes();
  } catch (const std::exception&) {
    // An undo holds them, or they cannot be opened: they stay for the next start.
  }
}
