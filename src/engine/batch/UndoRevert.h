#pragma once
#include "engine/batch/UndoRecord.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Showing and reverting a record.

// The state of one undo item on disk, as the undo window shows it before a revert.
enum class TUndoItemState : uint8_t {
  Ok,
  NewNotFound,           // the renamed, moved or copied item is gone
  OriginalStillExists,   // rename/move: something else now stands at the old path
  OriginalNotFound,      // copy: the original was deleted, so the copy is all that is left
  CopyChanged,           // copy: the copy was edited or replaced since, so deleting it would lose data
  OriginalReplaced,      // copy: the file at the old path is neither the original nor holds the copy's bytes
  AlreadyReverted,       // an earlier undo put it back: the stamped item stands at its old path
  InvalidName,           // a name holds a zero byte: no file has such a name, so it is never reverted
  NotFullPath,           // a name is no full path (an edited record): it names no file, so it is never reverted
  Unproven,              // its file system keeps nothing lasting, and the item changed since: it is left alone
  Unreachable,           // its folder is gone, or no longer on the disk the record names (a disk that is away)
  VolumeUnknown,         // a record of an earlier version that did not note the disk a moved item came from
  Comparing,             // a quick look: only a compare of a copy's bytes with its original's can tell the state
};

// A stamped rename or move whose new path now holds another file counts as not found: the
// renamed file is not there any more. Where its file system keeps nothing lasting, a rename or
// move whose file changed its size or times since counts as unproven. A copy counts as changed
// when its stamp (size, modification and change time) does not match any more; it is "OK" only
// while its undo may delete it: a regular file stands at the old path (no link followed) that is
// not the copy itself, and is the original it was copied from as its file system proves, or holds
// the copy's bytes; another file there counts as replacing the original. An item whose new path
// is empty counts as already reverted when what its revert leaves stands at its old path (see
// RevertedAlready in UndoRevert.cpp): for a copy the original, once an undo of this record
// removed it or while its folder stands on the disk the record names; else the stamped item, or
// the copy that an undo noted making there, or one with the stamp's size and modification time on
// the volume the item came from, as the record names it (a move back from another mount that
// noted nothing), or, for an unstamped item an undo marked, anything. Otherwise it counts as not
// found, or as unreachable where its folder is not on the disk the record names, or cannot be
// told (an error other than "no such file"). A rename or move whose old folder is not on the
// volume it came from counts as unreachable too.
// Compare, where given, says how far byte compares may go (TByteCompare): one that skips them gives
// Comparing where only a compare of a copy's bytes with its original's could tell the state (its
// file system keeps nothing lasting), which takes long for large files; one cancelled gives a
// state that tells nothing.
TUndoItemState GetUndoItemState(const TUndoList& List, int Index, TByteCompare* Compare = nullptr);
// The translated text of a state for a record of that type and batch mode ("OK",
// "Renamed file could not be found", "Original folder still exists" ...).
std::string UndoItemStateText(TUndoItemState State, TUndoType UndoType, TBatchMode BatchMode);

// What became of one item of a record in a revert.
struct TUndoRevertOutcome {
  bool Chosen = false;   // the caller asked for it
  bool Reverted = false; // it was reverted and left the record
  std::string Reason;    // why it failed: the item's state text, or "Could not revert item"
};

struct TUndoRevertResult {
  std::vector<TUndoRevertOutcome> Items; // one per item of the record before the revert
  int ErrorCount = 0;
  bool RecordDeleted = false; // every item went back: the record's file is gone
  bool Stopped = false;       // stopped before every chosen item was tried: those stay as they were
};

// What the caller of an undo follows and may stop: Progress is told of every chosen item tried,
// with how many are tried out of how many are chosen; once Stop is set, the compare in hand stops
// (its item stays as it is) and no further item is tried.
struct TUndoRun {
  std::function<void(int Tried, int Chosen)> Progress;
  const std::atomic<bool>* Stop = nullptr;
};

// Reverts the chosen items of List (Chosen[i] for List item i; missing entries count as not
// chosen) and removes the reverted ones from it. Items go back in the reverse order of the
// batch, so chains (b to c done before a to b) and swaps come undone. Nothing at an old path
// is ever replaced: such an item fails and the others go on.
// The undo holds the record's notes file ("<record>.json.undo" beside it) locked while it runs
// (TUndoSession, UndoNotes.h), so two undos of one record never run at once: the second raises
// "lang.undorecordinuse" before it touches anything, and an undo of a record that changed since
// List was read (another undo ended meanwhile) raises "lang.undorecordchanged"; anything but a
// regular file under the notes' name raises "lang.undonotesnotafile". The notes file holds a token, which names
// the undo's copies in the making and parked files, and the identity of every copy made back
// at an old path (noted as soon as it is made) and of every file parked on its way back.
// Before the first revert the record is written again with the chosen items marked
// (Reverting), so an undo killed midway leaves a record that the next undo finishes: items
// already back count as reverted, and what the cut revert left half done (a noted copy in the
// making or noted parked file carrying the token, a move back to another mount cut after its
// noted copy) is settled first. Where the notes or the marks cannot be written (a full or
// read-only disk), the undo goes on without them. Afterwards the record is written again to its
// FileName while items remain, with the marks of the chosen items cleared and the others' kept,
// or it is deleted with its notes when none remain (TUndoSession::DeleteRecord); otherwise the
// notes go once no item is marked. Raises when that last write or deletion fails ("Cannot write
// file ..." or "Cannot delete file ..."): what went back stays back, and the next undo finds it
// reverted already.
TUndoRevertResult RevertUndoList(TUndoList& List, const std::vector<bool>& Chosen, const TUndoRun& Run = {});
