#pragma once
#include "engine/batch/UndoRecord.h"
#include "util/FileOperation.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

// What undos note beside a record, in its notes file "<record>.json.undo": the token their
// copies in the making and parked files are named with, the copies made back at old paths, and
// the files parked on the way back to them, by old path. The file is also the record's lock.
struct TUndoNotes {
  std::string Token;
  std::map<std::string, TFileNote, std::less<>> Backs, Parks;
  // The file each copy back was made from, by old path, where its note names it: what holds the
  // bytes of a copy back a kill cut short, once the record that named it is gone.
  std::map<std::string, std::string, std::less<>> BackSources;
};

// The notes file of the record at Record.
std::string UndoNotesPath(const std::string& Record);

// The notes of the record at Record, for showing it: a notes file that is missing, cannot be
// read or is no regular file tells nothing. Never follows a link, nor waits for a FIFO.
TUndoNotes ReadUndoNotes(const std::string& Record);
// Gives each item of List the copy back its old path has in Notes, if any.
void AttachUndoNotes(TUndoList& List, const TUndoNotes& Notes);

// "The file "<Path>" beside this list is no regular file ..." (lang.undonotesnotafile).
std::runtime_error UndoNotesNotAFileError(const std::string& Path);

// A hold on a record: its notes file, opened only as a regular file (no link followed, no FIFO
// waited for) and locked for as long as this object lives, and what undos noted there. Where
// the file cannot be made (a read-only or full data folder), what it holds is read where it can
// be, and the undo or the deletion goes on without it.
class TUndoSession {
public:
  // Raises "lang.undorecordinuse" when another undo holds the record, and "Cannot write file
  // ..." when the notes file cannot be opened for another reason than a full or read-only data
  // folder. A Record of "" (a list never saved) has no notes.
  explicit TUndoSession(const std::string& Record);
  ~TUndoSession();
  TUndoSession(const TUndoSession&) = delete;
  TUndoSession& operator=(const TUndoSession&) = delete;

  // Starts an undo of List, read from the record: raises lang.undonotesnotafile when something
  // other than a regular file stands at the notes' name, and "lang.undorecordchanged" when the
  // record changed since List was read (another undo ended meanwhile). Gives the items their
  // copies back, and the notes a token when they had none: one made from the record's path, so
  // that an undo that could not write it finds what an earlier one left all the same.
  void BeginUndo(TUndoList& List);
  // What undos noted, as this one found it.
  const TUndoNotes& Notes() const { return FNotes; }
  // Notes the copy about to take Item's old name, or the file about to be parked on its way
  // there. A note that cannot be written is left out: the undo goes on, and what it leaves
  // after a kill is then unproven and stays, the safe side.
  void NoteBack(const TUndoItem& Item, const TFileNote& Note);
  // Settles what undos cut short left, by the one rule of SettlePrivateFiles for every private
  // file of the notes' token beside the old and new paths of List's items (or without List,
  // beside the old paths of the notes): it goes while the item's other path holds its bytes (a
  // Copy's copy set aside while its original stands; a moved file set aside while its copy back
  // stands at the old path; a copy back in the making, a first part of the moved file), and
  // otherwise comes back under its name, or beside it where that is taken. Files parked on the
  // way back go back under their old names where those are free.
  void Settle(const TUndoList* List, TByteCompare* Compare = nullptr);
  // The one way a record goes: Settle (with the record as it reads), then the record, then its
  // notes; a journal it was made from and that stays (for a disk that was away) is marked so that
  // no start records its operations again. Raises "Cannot delete file ..." when the record cannot
  // be removed.
  void DeleteRecord();
  // Settle, then the notes, of a record that is gone.
  void ClearNotes();
  // At the end of an undo that leaves the record: the notes go once no item of List is marked
  // any more, since nothing refers to them then.
  void End(const TUndoList& List);

private:
  void Open();
  void RemoveNotes();

  std::string FRecord, FPath;
  int FFd = -1;
  bool FWritable = false; // opened for writing, and locked
  bool FNotAFile = false; // something else than a regular file stands at FPath
  bool FSettled = false;
  std::string FJournal; // the token of the journal the record was made from
  TUndoNotes FNotes;
};

// The one way to delete a record (the window's, the listing's expiry): under its lock, as
// TUndoSession::DeleteRecord. Raises "lang.undorecordinuse" when an undo holds it, and "Cannot
// delete file ..." when it cannot be removed. Something else than a regular file at the notes'
// name is left alone.
void DeleteUndoRecord(const std::string& Record);
// The notes of the record at Record when the record is gone, as its deletion would have taken
// them; left alone while an undo holds them. Never raises.
void RemoveOrphanUndoNotes(const std::string& Record);
