#include "engine/batch/UndoNotes.h"

#include "engine/batch/UndoJournal.h"
#include "engine/items/RenInfo.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/Fnv1a.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <fcntl.h>
#include <stdexcept>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// The notes file's lines: {"token": ...} and {"oldfilename": ..., "newfilename": ..., "copy" ...}, each counting
// once its line feed is written; a garbled line tells nothing.
TUndoNotes ParseNotes(std::string_view Text)
{
  TUndoNotes notes;
  size_t start = 0;
  TUndoLine line;
  for (size_t end; (end = Text.find('\n', start)) != std::string_view::npos; start = end + 1) {
    if (!line.Read(Text.substr(start, end - start))) continue;
    const std::string token = line.Text("token");
    if (notes.Token.empty() && IsTraceToken(token)) notes.Token = token;
    const std::string old = line.Text("oldfilename");
    if (old.empty()) continue;
    const std::optional<TFileNote> noted = FileNoteMembers(line);
    if (!noted) continue;
    (noted->Parked ? notes.Parks : notes.Backs).insert_or_assign(old, *noted);
    if (const std::string from = line.Text("newfilename"); !noted->Parked && !from.empty())
      notes.BackSources.insert_or_assign(old, from);
  }
  return notes;
}

// The token of the undos of the record at Record where its notes name none: made from the
// record's path, so that an undo that cannot write its notes (a read-only or full data folder)
// and is killed leaves files that the next undo of the record finds all the same.
std::string RecordToken(const std::string& Record)
{
  // Two hashes: 128 bits, as a token made afresh holds. The second is made as earlier versions
  // made it, since the private names an undo of theirs left after a kill carry it.
  const uint64_t a = Fnv1a(Record);
  uint64_t b = 0x9E3779B97F4A7C15ull;
  for (const char c : Record) b = (b ^ static_cast<unsigned char>(c)) * 0x100000001B3ull + 0x2545F4914F6CDD1Dull;
  char text[33];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(a),
                static_cast<unsigned long long>(b));
  return text;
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
  FJournal = List.Journal;
  if (FNotes.Token.empty()) {
    FNotes.Token = FRecord.empty() ? NewTraceToken() : RecordToken(FRecord);
    if (FWritable) WriteAll(FFd, "{\"token\":\"" + FNotes.Token + "\"}\n");
  }
}

void TUndoSession::NoteBack(const TUndoItem& Item, const TFileNote& Note)
{
  if (!FWritable) return;
  std::string line = "{\"oldfilename\":";
  AppendJsonString(line, Item.OldFilename);
  line += ",\"newfilename\":";
  AppendJsonString(line, Item.NewFilename);
  line += ',';
  AppendFileNote(line, Note);
  line += "}\n";
  WriteAll(FFd, line);
}

void TUndoSession::Settle(const TUndoList* List, TByteCompare* Compare)
{
  FSettled = true;
  if (!IsTraceToken(FNotes.Token)) return;
  // What a cut undo left under a private name beside an item's new path (a copy set aside to be
  // deleted, a moved file set aside once its copy back took the old name) goes while the file at
  // the old path holds its bytes; what it left beside the old path (a copy back in the making),
  // while the moved file holds them, or a first part of them.
  std::vector<TPrivateOrigin> origins;
  static const std::vector<TUndoItem> none;
  for (const TUndoItem& item : List ? List->Items : none) {
    origins.push_back({item.NewFilename, item.OldFilename});
    origins.push_back({item.OldFilename, item.NewFilename});
  }
  // The notes of items no longer in the record, or of a record that is gone.
  for (const auto& [old, back] : FNotes.Backs) {
    const auto from = FNotes.BackSources.find(old);
    origins.push_back({old, from == FNotes.BackSources.end() ? std::string_view() : std::string_view(from->second)});
  }
  SettlePrivateFiles(FNotes.Token, origins, Compare);
  // Cut short: the rest is left for whoever settles next.
  if (Compare && Compare->Cancelled) {
    FSettled = false;
    return;
  }
  for (const auto& [old, parked] : FNotes.Parks) {
    const std::string hidden = FindParkedFile(old, FNotes.Token, parked);
    if (!hidden.empty()) MoveNoReplace(hidden, old);
  }
}

void TUndoSession::DeleteRecord()
{
  // What undos cut short left is told by the record's items.
  if (!FSettled) {
    TUndoList list;
    try {
      list.LoadFromFile(FRecord);
      AttachUndoNotes(list, FNotes);
      FJournal = list.Journal;
    } catch (const std::exception&) {
      list.Items.clear();
    }
    Settle(&list);
  }
  // The record first: notes that outlive it are found at the next start, a record that outlived
  // its notes would be undone without them.
  if (::unlink(FRecord.c_str()) != 0 && errno != ENOENT) throw UndoDeleteError(FRecord, errno);
  MarkJournalRecorded(std::string(ExtractItemPath(FRecord)), FJournal);
  RemoveNotes();
}

void TUndoSession::ClearNotes()
{
  Settle(nullptr);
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
