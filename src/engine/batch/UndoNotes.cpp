#include "engine/batch/UndoNotes.h"

#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// Typed lookup: the member's text when it is a string, else "".
std::string TextMember(const json& Object, const char* Key)
{
  auto it = Object.find(Key);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

std::string UndoNotesPath(const std::string& Record) { return Record + ".undo"; }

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

TUndoSession::TUndoSession(TUndoList& List) : FPath(List.FileName.empty() ? "" : UndoNotesPath(List.FileName))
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

TUndoSession::~TUndoSession()
{
  if (FFd >= 0) ::close(FFd);
}

bool TUndoSession::NoteBack(const TUndoItem& Item, const TFileNote& Copy)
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

void TUndoSession::End(const TUndoList& List, bool RecordDeleted)
{
  if (FFd < 0) return;
  const bool marked =
      std::any_of(List.Items.begin(), List.Items.end(), [](const TUndoItem& Item) { return Item.Reverting; });
  if ((RecordDeleted || !marked) && IsNamedBy(FFd, FPath)) ::unlink(FPath.c_str());
}

// Another undo of the same record holds the lock: this one does nothing. A notes file
// removed by the undo that held it is taken again under its name.
void TUndoSession::Lock()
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

