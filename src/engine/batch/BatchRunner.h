#pragma once
#include "engine/items/RenInfo.h"
#include "util/BatchMode.h"
#include "util/DateTime.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class TBatchList;
class TBatchMethod;
class TNameCollisionRule;

// ---- What a run leaves for the tag functions ----
// Set at the start of every run. BatchItems, BatchItemCount and BatchDateTime keep the last
// run's values afterwards, so tags evaluated outside a run (the grid's tag column) count with
// them; before the first run they describe an empty run.

// The run's item sequence (the list's own, so it follows the list after the run).
extern const TRenInfoList* BatchItems;
// The number the counter tags count with: all work items, or the checked ones when
// unchecked items are skipped. 32 bits: lists can hold more than 65,535 items.
extern int32_t BatchItemCount;
// The local date-time at the start of the run, and its parts.
extern TDateTime BatchDateTime;
extern TDateTimeParts BatchDateTimeParts;
// The counters of the per-folder counter tag by folder key; emptied at the end of every run.
extern std::unordered_map<std::string, int32_t> FolderCounters;

// The number of checked items among the first N items of BatchItems; 0 for N of 0 or less.
int32_t CountCheckedItems(int32_t N);

// Back to the state before the first run. Whoever frees the list of the last run calls it,
// so that BatchItems never points at freed items (tests do, after each run).
void ResetBatchGlobals();

// One batch over an item list: the methods compute the new names, every new name is
// validated, the name-collision rule settles clashes and, unless previewing, the items are
// renamed, moved or copied and the batch is recorded for undo. The runner never asks the
// user anything itself: a window-side subclass fills the hooks.
class TBatchRunner {
public:
  TBatchRunner();
  virtual ~TBatchRunner();
  TBatchRunner(const TBatchRunner&) = delete;
  TBatchRunner& operator=(const TBatchRunner&) = delete;

  // Runs the batch; a preview (TestMode) asks nothing, touches no file and writes no undo
  // record. An exception from a method leaves after the clean-up. A real run whose journal
  // cannot be created raises before any operation; one whose journal cannot be written any
  // more stops before the next operation, records what it did, ends as a stopped run does and
  // then raises with the journal's error, as it does when the record cannot be written.
  void Execute(bool TestMode);

  // Resets every item of Items for a new run; true.
  bool PrepareItems();
  // True when an item at or before position Index of List, checked, not blocked and with a
  // new path other than its current one, currently stands at Target: it vacates Target.
  // Paths compare byte for byte, but for one file reached by two spellings of its name.
  bool IsRenamedAway(const TBatchList& List, int32_t Index, const std::string& Target);
  // Every method's summary in stack order, the empty ones left out, joined with ":".
  std::string JoinMethodSummaries() const;
  // UsesGpsTags := the summaries use GPS tags or the script's item dump.
  void ScanTagUse();

  // ---- Hooks; the base does nothing, answers yes ----
  virtual void DoBatchStart() {}
  virtual void DoBatchEnd() {}
  virtual void DoItemDone(TRenInfo& /*Item*/) {}
  virtual bool ConfirmExtensionChange() { return true; }
  virtual bool ConfirmErrors() { return true; }
  virtual void DoMethodApplied() {}
  virtual void DoAnalyzeStart(int32_t /*Count*/) {}
  virtual void DoAnalyzeEnd() {}
  virtual void DoAnalyzeProgress(int32_t /*Position*/, bool& /*Cancel*/) {}

  // ---- Set by the caller before Execute; none of them is owned ----
  bool TestMode = false;
  TNameCollisionRule* NameCollisionRule = nullptr;
  TBatchList* Items = nullptr;
  std::vector<TBatchMethod*> Methods; // stack order, inactive ones included
  TBatchMode BatchMode = bmRename;
  TBatchMethod* OutputFolder = nullptr; // applied for move and copy
  int32_t ErrorCount = 0;               // items whose status blocks after validation
  bool FileMode = true;
  bool UsesGpsTags = false;
  // Set from a hook (a quit request): a real run does nothing more once the item in hand is
  // done, and what it did is recorded for undo.
  bool StopRequested = false;

  // The undo record written by the last real run; "" when none was written.
  std::string UndoFileName;

  // Tests act out a disk pulled right after each operation with false: what an operation left
  // cannot be read. True restores reading it.
  static void SetDoneStampsRead(bool Read);

private:
  struct TRunState;
  struct TPlanned; // an item whose intent the journal holds
  TRunState* FRun = nullptr; // only while Execute runs

  void BuildWorkList();
  void StartRun();
  void ApplyMethods();
  void ApplyPairFollowers();
  void MarkDuplicates();
  void ValidateItems();
  void ValidateItem(TRenInfo& Item, int32_t Position);
  TNameCollisionRule& Rule();
  void ResolveCollision(TRenInfo& Item, int32_t Position, std::string& Full);
  bool Confirmed();
  void StartUndoJournal();
  void PerformOperations();
  static bool Operates(const TRenInfo& Item);
  bool PlanAhead(size_t First);
  // One planned item's file operation; its intent is in the journal.
  void PerformOperation(TPlanned& Planned);
  void WriteNewTimes(TRenInfo& Item, const std::string& Full);
  void WriteUndoRecord();
  void EndRun();
};
