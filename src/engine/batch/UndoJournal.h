#pragma once
#include "engine/batch/UndoStore.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal of a real batch in progress. It lies beside the undo records and is written
// ahead of every operation, so a batch whose program never reaches its end (killed, crashed)
// still leaves a record of what it did: what the journal does not tell is looked up on the
// disk. Lines are not synced one by one, so a power failure may take the last ones with it. At
// the batch's end the journal gives way to the record; at the next start a journal left
// behind becomes one.
//
// The file ("<seconds>.journal") holds JSON lines, each counting once its line feed is written:
// - first the header, "undotype" and "batchmode" as a record holds them, and "token", a random
//   text that the record made from the journal holds as its member "journal";
// - the intent of every operation, {"oldfilename": ..., "newfilename": ...}, written before
//   the operation starts;
// - the outcome of every operation, in the order of the intents: {"done": true} with the stamp
//   of what the operation left at the new name ("device", "inode", "size", "mtime" as a record
//   holds them; taken after the new times were written, and left out when nothing could be
//   read there), or {"done": false} when the operation failed.
// Lines go out in blocks, one write each, none synced on its own: before the first operation
// that no written intent covers, a block with the outcomes waiting in memory and the intents of
// the next operations (up to BlockIntents, or about BlockBytes); the outcomes waiting also go
// out by Flush (before the run reports an item it does not operate on) and Finish. So the
// intents without an outcome are always the last intents of the journal: operations that were
// done or not when the batch ended, and those it never got to. A garbled line (a disk that
// failed or filled up while writing) is ignored; the lines after it still count.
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
  // The number of intents, and about the bytes, that one block holds: a write of many lines
  // costs little more than one of a single line.
  static constexpr size_t BlockIntents = 256;
  static constexpr size_t BlockBytes = 64 * 1024;
  // Adds the intent of an operation to the next block. Raises nlohmann::json::type_error for a
  // name no line can hold (no UTF-8), leaving the block as it was: that operation must not be
  // done.
  void Intent(std::string_view OldFilename, std::string_view NewFilename);
  // Whether the next block holds as many intents or bytes as one block takes.
  bool BlockFull() const;
  // The outcome of the oldest operation whose intent was written and whose outcome was not; it
  // waits for the next block or for Flush.
  void Done(const std::optional<TUndoFileStamp>& Stamp);
  void Failed();
  // Writes what waits (the next block) in one write, without waiting for the disk. False when
  // it could not be written, and Error tells why: the operations of its intents must not be
  // done. Once a write failed, nothing more is written.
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
  // Tests lower the intents of a block to reach a block's end with a few items; 0 restores
  // BlockIntents.
  static void SetBlockIntents(size_t Count);

private:
  bool WriteBuffer();

  int FFd = -1;
  std::string FFolder;
  std::string FFileName;
  std::string FBuffer;  // the lines of the next block; kept to spare an allocation per block
  size_t FIntents = 0;  // the intents in it
  std::string FError;
  std::string FToken;
};

// Turns every journal in Folder (the undo folder when empty) that no running batch holds into
// an undo record, named by the time of its last line, and removes it; a journal without a
// single intent, or whose record was written already (a record names its journal's token),
// is only removed. The intents without an outcome (the batch was killed while their operations
// ran, or before it got to them, or their outcomes' lines were lost) are looked up on the disk,
// from the last to the first: an operation counts as done, and is stamped now, when its new
// name is there and its old one is gone (for a copy: when the copy is there and, while the
// original is there too, holds its bytes), as the disk stood before the ones after it that
// were done: after b to c and then a to b, the b on disk is a, and b to c is judged with b
// gone. Before that, what the operation cut short by the kill left is cleared (see
// FileOperation.h): copies in the making in the folders of those intents are removed, a file
// parked by a case-only rename goes back to its old name, and a move to another mount cut
// after its copy keeps its source alone. A header that cannot be read (a failing disk) does
// not lose the intents after it: the undo type and batch mode are judged from the disk.
// Before all that it removes what a killed writer of a record left behind (see
// RemoveUndoRecordLeftovers). Returns the records written. Never raises: a journal whose
// record cannot be written (a full disk) stays for the next time.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder = "");
