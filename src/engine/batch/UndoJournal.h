#pragma once
#include "engine/batch/UndoStore.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal of a real batch in progress. It lies beside the undo records and is written
// ahead of every operation, so a batch that never reaches its end (killed, crashed, cut off by
// a power failure) still leaves a record of exactly what it did. At the batch's end the
// journal gives way to the record; at the next start a journal left behind becomes one.
//
// The file ("<seconds>.journal") holds JSON lines, each counting once its line feed is written:
// - first the header, "undotype" and "batchmode" as a record holds them, and "token", a random
//   text that the record made from the journal holds as its member "journal";
// - before each operation its intent, {"oldfilename": ..., "newfilename": ...};
// - after it its outcome: {"done": true} with the stamp of what the operation left at the new
//   name ("device", "inode", "size", "mtime" as a record holds them; taken after the new times
//   were written, and left out when nothing could be read there), or {"done": false} when the
//   operation failed.
// An outcome waits in memory until the next intent, which takes it along in the same write, or
// until the batch ends; no line is synced on its own. A garbled line (a disk that failed or
// filled up while writing) is ignored; the lines after it still count.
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
  // Writes the intent of the next operation, with the outcome of the one before, without
  // waiting for the disk. False when it could not be written: the operation must not be done,
  // and Error tells why. Once a write failed, nothing more is written.
  bool Intent(std::string_view OldFilename, std::string_view NewFilename);
  // The outcome of the operation whose intent was written last; it goes out with the next
  // intent or by Flush.
  void Done(const std::optional<TUndoFileStamp>& Stamp);
  void Failed();
  // Writes an outcome still waiting; false (Error tells why) when it could not be written.
  bool Flush();
  // "Cannot write file "...journal": <the system's reason>" after a failed write; "" before.
  const std::string& Error() const { return FError; }
  // Writes what still waits, syncs the journal, writes Record as a new undo record beside it
  // and removes the journal. Returns the record's path. When the record cannot be written this
  // raises, and the journal stays for the next start.
  std::string Finish(TUndoList& Record);

  // The write behind every line: false with errno set when not all of Data was written. Tests
  // replace it to act out a disk that fills up; an empty function restores the real one.
  using TWriteFunc = std::function<bool(int Fd, std::string_view Data)>;
  static void SetWriteFunc(TWriteFunc Func);

private:
  bool WriteBuffer();

  int FFd = -1;
  std::string FFolder;
  std::string FFileName;
  std::string FBuffer;  // the lines of the next write; kept to spare an allocation per line
  std::string FError;
  std::string FToken;
};

// Turns every journal in Folder (the undo folder when empty) that no running batch holds into
// an undo record, named by the time of its last line, and removes it; a journal without a
// single operation, or whose record was written already (a record names its journal's token),
// is only removed. An intent without an outcome (the batch was killed while
// its operation ran, or the outcome's line was lost) is looked up on the disk: the operation
// counts as done, and is stamped now, when the new name is there and the old one is gone (for
// a copy: when the copy is there and, while the original is there too, holds its bytes).
// Before that it removes what a killed writer of a record left behind (see
// RemoveUndoRecordLeftovers). Returns the records written. Never raises: a journal that cannot
// become a record stays for the next time.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder = "");
