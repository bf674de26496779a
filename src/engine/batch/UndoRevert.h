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

// The state of the item at Index, judged as its undo will judge it (docs/undo.md): another file
// at its new path is not the item; a copy is "OK" only while its undo may delete it; an item
// whose new path is empty counts as reverted already only where what its revert leaves stands on
// the volume the record names, and as unreachable where its folder is not there or cannot be
// told. Compare, where given, says how far byte compares may go: one that skips them gives
// Comparing where only a compare of a copy's bytes with its original's could tell; one cancelled
// gives a state that tells nothing.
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
// chosen) and removes the reverted ones from it, in the reverse order of the batch, so that
// chains and swaps come undone. Nothing at an old path is ever replaced: such an item fails and
// the others go on. The undo holds the record's notes file locked (TUndoSession): a second undo of
// the record raises "lang.undorecordinuse", one of a record that changed since List was read
// "lang.undorecordchanged", and anything but a regular file under the notes' name
// "lang.undonotesnotafile". It marks the chosen items in the record before it starts and notes
// what it makes and parks, so that one killed midway is finished by the next (docs/undo.md).
// Afterwards the record is written again while items remain, or deleted with its notes. Raises
// when that last write or deletion fails: what went back stays back, and the next undo finds it.
TUndoRevertResult RevertUndoList(TUndoList& List, const std::vector<bool>& Chosen, const TUndoRun& Run = {});
