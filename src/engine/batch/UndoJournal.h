#pragma once
#include "engine/batch/UndoStore.h"
#include "util/FileOperation.h"

#include <deque>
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
// - the intent of every operation, {"oldfilename": ..., "newfilename": ...} with the stamp of the
//   file it acts on as it was planned ("device", "inode", its birth, "size", "mtime" as a record
//   holds them; left out when nothing could be read there), written before the operation
//   starts: after a kill, an intent is judged by that file alone;
// - as soon as a copy's file is made (a Copy batch, or a move to another mount), a note of what
//   the copy is, the stamp it has once complete and what it was made from (see AppendFileNote:
//   {"copy": true, ...}, with "move": true for a move's copy), noted again when complete where
//   its file system keeps another time than the source's; and before a case-only rename parks
//   its file, a note of that file, {"park": true, ...}. A note is written at once with the
//   outcomes waiting: it belongs to the first intent without an outcome, and a later one of the
//   same intent replaces it. After a kill, only a file that holds a noted identity is the
//   batch's, and only one that also holds the noted stamp is removed;
// - before a rename or move where the file system lacks RENAME_NOREPLACE links the new name (it
//   then removes the old one), {"link": true}, written at once as a note is and belonging to the
//   same intent: after a kill, the file it names may stand under both names, and only such an
//   intent's old name may go as a second name of the file (a file the user copied to the new
//   name with its times is none, nor is either name of an earlier version's journal);
// - the outcome of every operation, in the order of the intents: {"done": true} with the stamp
//   of what the operation left at the new name (taken after the new times were written: a rename
//   moves the change time, on overlayfs the birth too, and the file renamed may be another than
//   the one planned), or where only its change time differs from the intent's, with "ctime"
//   alone; with "at" when the operation left its file under another name (a
//   case-only rename that could neither finish nor go back: its hidden name); or
//   {"done": false} when the operation failed, with "link": true where it failed after its link
//   was made (its disk or connection lost before either name could go): its file may stand
//   under both names. Journals of earlier versions left the stamp out where it was the intent's.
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
// an undo record, named by the time of its last line, and removes it; a journal without a
// single intent is only removed. Where a record names the journal's token already (written at
// its batch's end, or by an earlier start), what the journal adds goes into that record, never
// into a second one, and what it marks recorded is left out. The intents whose volume is not
// here (away, another disk in its place, or one that cannot be told) and whose operation did not
// say it was done stay in the journal, alone, until the volume is back. The intents without an
// outcome (the batch was killed while their operations ran, or before it got to them, or their
// outcomes' lines were lost) are judged from the disk as the kill left it, before anything is
// changed, each by the file it names and by nothing else:
// a rename or move counts as done when the file its intent noted (IsNotedFile: what its file
// system keeps for the file's life, or where it keeps nothing, its stamp) stands at its new
// name, spelled exactly so where a case-insensitive mount finds both (in a folder batch, inside
// the new names of the folders moved after it, in their order); a copy counts as done only when
// its new name holds the copy its note names, and is recorded with the stamp the note gives. An
// intent without a noted file (a journal of an earlier version) is left out. Then what the kill
// cut short is settled, and only what is proven the batch's own (RemoveProven) is removed: the
// copy of a move to another mount cut between its copy and the removal of its source, while the
// noted source is still there (else both stay, and both are recorded); where the journal shows a
// move's link made or about to be and the file stands under both names (IsSecondName), the old
// name of one judged done, the new name of one that failed (while the old holds its bytes); a
// source that a kill left set aside to be removed goes only while its copy stands; the noted
// file parked by a case-only rename goes back to its old name (recorded as renamed to its hidden
// name when that name was taken meanwhile); every private file of the journal's token beside the
// intents' names is settled by SettlePrivateFiles, so none stays hidden. Nothing is removed or
// moved because of its times or name alone. A header that cannot be read does not lose the
// intents after it: the undo type and batch mode are judged from the disk. Names that are no
// full paths are refused. Before all that it removes what a killed writer of a record left
// behind (see RemoveUndoRecordLeftovers). Returns the records written. Never raises: a journal
// whose record cannot be written (a full disk) stays for the next time. Takes time in
// proportion to the intents.
std::vector<std::string> RecoverUndoJournals(const std::string& Folder = "");
