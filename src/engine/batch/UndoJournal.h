#pragma once
#include "engine/batch/UndoStore.h"

#include <string>
#include <vector>

// The journal of a real batch in progress. It lies beside the undo records and gets a line for
// every operation as soon as that is done, so a batch that never reaches its end (killed,
// crashed, cut off by a power failure) still leaves a record of exactly what it did. At the
// batch's end the journal gives way to the record; at the next start a journal left behind
// becomes one.
//
// The file ("<seconds>.journal") holds JSON lines: first "undotype" and "batchmode" as a
// record holds them, then one object per operation with "oldfilename" and "newfilename". A line
// counts once its line feed is written.
class TUndoJournal {
public:
  TUndoJournal() = default;
  ~TUndoJournal(); // closes the journal; it stays on disk unless Finish ran
  TUndoJournal(const TUndoJournal&) = delete;
  TUndoJournal& operator=(const TUndoJournal&) = delete;

  // Starts a journal in Folder (the undo folder when empty) for a batch of that type and mode.
  // It stays locked while this object lives, so no other copy of the program takes it for one
  // left behind. Raises std::runtime_error with the file and the system's reason.
  void Open(const std::string& Folder, TUndoType UndoType, TBatchMode BatchMode);
  // Appends one completed operation in a single write, without waiting for the disk; false
  // when it could not be written.
  bool Append(const std::string& OldFilename, const std::string& NewFilename);
  // Syncs the journal, writes Record as a new undo record beside it and removes the journal.
  // Returns the record's path. When the record cannot be written this raises, and the journal
  // stays for the next start.
  std::string Finish(TUndoList& Record);

private:
  int FFd = -1;
  std::string FFolder;
  std::string FFileName;
};

// Turns every journal in Folder (the undo folder when empty) that no running batch holds into
// an undo record, named by the time of its last line, and removes it; a journal without a
// single operation is only removed. Returns the records written. Never raises: a journal that
// cannot become a record stays for the next time.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder = "");
