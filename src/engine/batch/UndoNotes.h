#pragma once
#include "engine/batch/UndoRecord.h"
#include "util/FileOperation.h"

#include <functional>
#include <map>
#include <string>

// What undos note beside a record, in its notes file "<record>.json.undo": the token their
// copies in the making and parked files are named with, the copies made back at old paths, and
// the files parked on the way back to them, by old path. The file is also the record's lock.
struct TUndoNotes {
  std::string Token;
  std::map<std::string, TFileNote, std::less<>> Backs, Parks;
};

// The notes file of the record at Record.
std::string UndoNotesPath(const std::string& Record);

// The notes file's lines: {"token": ...} and {"oldfilename": ..., "device" ...}, each counting
// once its line feed is written; a garbled line tells nothing.
TUndoNotes ReadUndoNotes(const std::string& Record);
// Gives each item of List the copy back its old path has in Notes, if any.
void AttachUndoNotes(TUndoList& List, const TUndoNotes& Notes);

// An undo's hold on a record: the notes file beside it, locked while the undo runs, and what
// earlier undos noted there. Where the file cannot be made (a read-only or full data folder),
// the undo goes on without it, as it can.
class TUndoSession {
public:
  explicit TUndoSession(TUndoList& List);
  ~TUndoSession();
  TUndoSession(const TUndoSession&) = delete;
  TUndoSession& operator=(const TUndoSession&) = delete;

  // What undos cut short noted, as this one found it.
  const TUndoNotes& Notes() const { return FNotes; }
  // Notes the copy about to take Item's old name, or the file about to be parked on its way
  // there. The undo goes on when it cannot be noted.
  bool NoteBack(const TUndoItem& Item, const TFileNote& Copy);
  // The notes go once no item of the record is marked any more: nothing refers to them.
  void End(const TUndoList& List, bool RecordDeleted);

private:
  void Lock();

  std::string FPath;
  int FFd = -1;
  TUndoNotes FNotes;
};
