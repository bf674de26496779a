#pragma once
#include "engine/batch/UndoStore.h"
#include "util/FileOperation.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The journal of a real batch in progress, beside the undo records: written ahead of every
// operation, so that a batch whose program never reaches its end still leaves a record of what
// it did; at the batch's end it gives way to the record, at the next start a journal left behind
// becomes one. Its lines, and how they go out in blocks, are in docs/undo.md.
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
  void Intent(std::string_view OldFilename, std::string_view NewFilename, const std::optional<TFileStamp>& Planned);
  // Whether the next block holds as many intents or bytes as one block takes.
  bool BlockFull() const;
  // The outcome of the oldest operation whose intent was written and whose outcome was not; it
  // waits for the next block or for Flush. Stamp is what the operation left (none when it could
  // not be read); At is the name the file was left under when it is not the intent's new name.
  void Done(const std::optional<TFileStamp>& Stamp, std::string_view At = {});
  void Failed();
  // The hidden name the operation in hand left its file under, if it did (see
  // TOperationTrace::Stranded), and the name its source came back under when its own was taken
  // (TOperationTrace::Displaced).
  const std::string& Stranded() const { return FStranded; }
  const std::string& Displaced() const { return FDisplaced; }
  // The last note of the operation in hand (NoteFile): for a copy, what it was made from.
  const std::optional<TFileNote>& Noted() const { return FNoted; }
  // Whether the operation in hand linked its new name (TOperationTrace::Linking), or its copy was
  // about to take it: failed, its file may stand under both names, or its copy under the new one.
  bool Linked() const { return FLinked; }
  // Writes the outcomes waiting and the note of the copy the operation in hand has just made,
  // or of the file it is about to park, without waiting for the disk. False (errno set, Error
  // telling why) when it could not be written: the operation must not go on.
  bool NoteFile(const TFileNote& Note);
  // Ties the copies in the making and parked files of the batch's operations to this journal.
  const TOperationTrace& Trace() const { return FTrace; }
  // Writes what waits (the next block) in one write, without waiting for the disk. False when
  // it could not be written, and Error tells why: the operations of its intents must not be
  // done. Once a write failed, nothing more is written.
  bool Flush();
  // "Cannot write file "...journal": <the system's reason>" after a failed write; "" before.
  const std::string& Error() const { return FError; }
  // Writes what still waits, syncs the journal, writes Record as a new undo record beside it
  // and removes the journal, unless Keep: then it ends with {"recorded":true} and stays for the
  // next start, which settles what the batch left and records nothing of it again (the record
  // names it). A Record without items (every operation failed) is not written. Returns the
  // record's path, "" when none. When the record cannot be written this raises, and the journal
  // stays for the next start.
  std::string Finish(TUndoList& Record, bool Keep = false);

  // The write behind every line: false with errno set when not all of Data was written. Tests
  // replace it to act out a disk that fills up; an empty function restores the real one.
  using TWriteFunc = std::function<bool(int Fd, std::string_view Data)>;
  static void SetWriteFunc(TWriteFunc Func);
  // Tests lower the intents of a block to reach a block's end with a few items; 0 restores
  // BlockIntents.
  static void SetBlockIntents(size_t Count);

private:
  bool WriteBuffer();
  // Adds a note by Line and writes it with the outcomes waiting, at once; false (errno set) when
  // the journal cannot be written.
  bool WriteNow(const std::function<void()>& Line);

  int FFd = -1;
  std::string FFolder;
  std::string FFileName;
  std::string FBuffer;  // the lines of the next block; kept to spare an allocation per block
  size_t FIntents = 0;  // the intents in it
  std::string FError;
  int FErrno = 0;
  TOperationTrace FTrace; // its token is the journal's
  std::string FStranded;
  std::string FDisplaced;
  std::optional<TFileNote> FNoted;
  bool FLinked = false;
  // The stamps the intents without an outcome planned, oldest first.
  std::deque<std::optional<TFileStamp>> FPlanned;
};

// Settles what a failed operation from Old to New may have left at New, as its batch's end and the
// next start do: where it linked New (Linked) and the file stands under both names (IsSecondName,
// Planned), New goes while Old holds its bytes; a copy (Copy, as noted) that took New before the
// operation failed (its disk went away meanwhile) is in no record, and goes while its source at
// Old holds all its bytes; where its file system keeps nothing lasting, only where the journal
// shows it about to take that name (Linked).
// False where a second name could not go yet.
bool SettleFailedOperation(const std::string& Old, const std::string& New, const std::optional<TFileStamp>& Planned,
                           bool Linked, const std::optional<TFileNote>& Copy, std::string_view Token);

// Marks every operation the journal with Token in Folder says was done as recorded (the line
// {"recorded":true}), so that no start records it again: called once the record that holds them
// is deleted (its undo reverted them, or the user deleted it). A journal that a running batch or
// start holds is left alone.
void MarkJournalRecorded(const std::string& Folder, std::string_view Token);

// Turns every journal in Folder (the undo folder when empty) that no running batch holds into
// an undo record, or adds what it holds to the record that names its token, and removes it; what
// waits for a volume that is away stays in it, alone. What a kill left is judged before anything
// is changed, by what the journal shows begun (see docs/undo.md), and only what is proven the
// batch's own is removed. Removes what killed writers of records and journals left first.
// Returns the records written. Never raises: a journal whose record cannot be written stays.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder = "");
