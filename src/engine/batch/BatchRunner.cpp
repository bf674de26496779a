#include "engine/batch/BatchRunner.h"

#include "engine/items/BatchList.h"
#include "engine/methods/BatchMethod.h"
#include "engine/items/GPSCacher.h"
#include "engine/items/ItemFileInfo.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/batch/TargetIndex.h"
#include "engine/batch/UndoJournal.h"
#include "engine/batch/UndoStore.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/FileOperation.h"
#include "util/FileUtils.h"
#include "util/Identity.h"
#include "util/PlatformUtils.h"
#include "util/TextMap.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace {

const TRenInfoList NoItems;

// Checked items among the first N of BatchItems, for the run whose items they are: the
// counter tags ask for every item, so counting from the start each time would be quadratic.
std::vector<int32_t> CheckedBefore;

void BuildCheckedBefore()
{
  CheckedBefore.assign(1, 0);
  CheckedBefore.reserve(BatchItems->size() + 1);
  for (const TRenInfo* item : *BatchItems) CheckedBefore.push_back(CheckedBefore.back() + (item->Checked ? 1 : 0));
}

bool HasInvalidChar(const std::string& Name) { return Name.find_first_of(InvalidFileNameChars) != std::string::npos; }

bool DoneStampsRead = true;

// A folder the batch reads from or writes into (with its trailing "/"), and the volume it stood
// on when the batch began (for one still to be made, the volume of the nearest folder above it).
struct TFolderVolume {
  std::optional<TFileStamp> Volume;
  uint64_t Looked = 0; // MountTableChanges at the last look
  bool Here = true;    // on Volume at that look
};
using TFolderVolumes = TTextMap<TFolderVolume>;
using TFolder = TFolderVolumes::value_type;

// Whether Folder still stands on the volume it stood on when the batch began: looked at again only
// once the mount table moved since the last look, so that a long batch asks once per change.
bool OnItsVolume(TFolder& Folder, uint64_t Mounts)
{
  TFolderVolume& folder = Folder.second;
  if (folder.Looked != Mounts) {
    folder.Looked = Mounts;
    folder.Here = folder.Volume && FolderOnVolume(*folder.Volume, Folder.first) == TVolumeAnswer::Here;
  }
  return folder.Here;
}

} // namespace

const TRenInfoList* BatchItems = &NoItems;
int32_t BatchItemCount = 0;
TDateTime BatchDateTime = 0;
TDateTimeParts BatchDateTimeParts;
std::unordered_map<std::string, int32_t> FolderCounters;

int32_t CountCheckedItems(int32_t N)
{
  if (N <= 0) return 0;
  const size_t n = std::min(static_cast<size_t>(N), BatchItems->size());
  if (CheckedBefore.size() == BatchItems->size() + 1) return CheckedBefore[n];
  int32_t count = 0;
  for (size_t i = 0; i < n; ++i)
    if ((*BatchItems)[i]->Checked) ++count;
  return count;
}

void ResetBatchGlobals()
{
  BatchItems = &NoItems;
  BatchItemCount = 0;
  BatchDateTime = 0;
  BatchDateTimeParts = TDateTimeParts();
  FolderCounters.clear();
  CheckedBefore.clear();
}

struct TBatchRunner::TPlanned {
  TPlanned(TRenInfo* AItem, std::string AFull) : Item(AItem), Full(std::move(AFull)) {}
  TRenInfo* Item;
  std::string Full;         // its new path
  // Why it is not done, without an intent: no journal line can hold its names, or its folders
  // left their volumes before it was planned.
  std::string Unrecordable;
  std::optional<TFileStamp> Source; // its file as planned
  bool OtherFolder = false;         // a copy, or it goes into another folder
  TFolder* From = nullptr;          // its folder
  TFolder* To = nullptr;            // the folder it goes into
  bool Linked = false; // failed after it linked its new name: its file may stand under both
  std::optional<TFileNote> Copy; // failed: the copy it made, which may have taken its name

  // Whether both its folders still stand on the volumes they stood on when the batch began.
  bool OnStartVolumes(uint64_t Mounts) const { return OnItsVolume(*From, Mounts) && OnItsVolume(*To, Mounts); }
};

struct TBatchRunner::TRunState {
  struct TPair {
    TRenInfo* Item;   // the follower
    TRenInfo* Leader; // the first member of its group
  };
  TRenInfoList Work;
  std::vector<TPair> Pairs;
  // New full path -> the items that took it, first in list order; a rule may move an item
  // away since, so every use checks the item's path again.
  std::unordered_map<std::string, std::vector<TRenInfo*>> AtPath;
  TUndoList Undo;
  TUndoJournal Journal; // open while the operations run
  // The items whose intents the journal holds, from the last block, in list order, and the
  // next of them to be operated on.
  std::vector<TPlanned> Planned;
  size_t NextPlan = 0;
  bool Collision = false;
  bool ExtensionChanged = false;
  bool ExifToolFetched = false;
  std::exception_ptr ExifToolError;
  bool LocationsFetched = false;
  // Case-folded current paths -> positions, built at the first vacating test.
  std::unordered_map<std::string, std::vector<int32_t>> FoldedPaths;
  TTextMap<long> NameLimits; // per target folder
  TFolderVolumes Volumes;    // of the folders of every item operated on, as the batch began
  // The operations that failed: what they may have left under private names is settled at the end.
  std::vector<TPlanned> Failed;
  TTargetIndex Targets;
  TNameCollisionRuleFail FallbackRule; // for a caller that set no rule

  // Item's plan when it is the next planned; it is taken then. Null otherwise.
  TPlanned* NextPlanned(const TRenInfo& Item)
  {
    if (NextPlan == Planned.size() || Planned[NextPlan].Item != &Item) return nullptr;
    return &Planned[NextPlan++];
  }

  // The first item other than Item whose new path is Path; null when none.
  TRenInfo* OtherAt(const std::string& Path, const TRenInfo& Item) const
  {
    auto group = AtPath.find(Path);
    if (group == AtPath.end()) return nullptr;
    for (TRenInfo* other : group->second)
      if (other != &Item && other->GetNewFullName() == Path) return other;
    return nullptr;
  }
};

TBatchRunner::TBatchRunner() = default;

TBatchRunner::~TBatchRunner() = default;

void TBatchRunner::Execute(bool ATestMode)
{
  if (!Items) throw std::logic_error("The batch runner has no item list");
  TestMode = ATestMode;
  UndoFileName.clear();
  TRunState run;
  FRun = &run;
  // Whatever ends the run (a refused confirmation, an exception from a method), the items lose
  // their handlers and the per-run caches are emptied.
  struct TEndGuard {
    TBatchRunner& Runner;
    ~TEndGuard() { Runner.EndRun(); }
  } guard{*this};

  const TRenInfoList& items = Items->Items();
  for (size_t i = 0; i < items.size(); ++i) items[i]->Index = static_cast<int32_t>(i);
  BuildWorkList();
  ErrorCount = 0;
  run.Undo.UndoType = FileMode ? utFiles : utFolders;
  StartRun();
  PrepareItems();
  DoBatchStart();
  ApplyMethods();
  ApplyPairFollowers();
  MarkDuplicates();
  ValidateItems();
  if (!TestMode && (StopRequested || !Confirmed())) return;
  if (TestMode) {
    // A test run touches nothing and reports every checked item.
    for (TRenInfo* item : items)
      if (item->Checked) DoItemDone(*item);
    DoBatchEnd();
    return;
  }
  StartUndoJournal();
  PerformOperations();
  // What was done is recorded and shown, also when the journal stopped the batch or the record
  // cannot be written; the run then ends by that error.
  std::string failure = FRun->Journal.Error();
  try {
    WriteUndoRecord();
  } catch (const std::exception& e) {
    failure += (failure.empty() ? "" : "\n") + std::string(e.what());
  }
  DoBatchEnd();
  if (!failure.empty()) throw std::runtime_error(failure);
}

// Pair followers (files sharing a leader's path without extension) follow their leader
// instead of being renamed by the methods.
void TBatchRunner::BuildWorkList()
{
  const bool pairs = Config.RenamePairRename && FileMode;
  for (TRenInfo* item : Items->Items()) {
    if (TRenInfo* leader = pairs ? Items->PairLeader(*item) : nullptr)
      FRun->Pairs.push_back({item, leader});
    else
      FRun->Work.push_back(item);
  }
}

void TBatchRunner::StartRun()
{
  BatchItems = &Items->Items();
  BuildCheckedBefore();
  const auto work = static_cast<int32_t>(FRun->Work.size());
  BatchItemCount = Config.RenameIncNrSkipUnchecked ? CountCheckedItems(work) : work;
  BatchDateTime = Now();
  BatchDateTimeParts = DecodeDateTime(BatchDateTime);
  FRun->AtPath.reserve(static_cast<size_t>(Items->Count()));
  Rule().Items = Items;
}

bool TBatchRunner::PrepareItems()
{
  // exiftool runs once per run, for every item, at the first item that needs it. When that
  // fails, every later request fails the same way without starting it again.
  auto exifTool = [this](TRenInfo&) {
    if (!FRun) return;
    if (FRun->ExifToolError) std::rethrow_exception(FRun->ExifToolError);
    if (FRun->ExifToolFetched) return;
    FRun->ExifToolFetched = true;
    const auto& read = ItemFileInfoHooks().ExifToolReadItems;
    if (!read) return;
    try {
      read(Items->Items());
    } catch (...) {
      FRun->ExifToolError = std::current_exception();
      throw;
    }
  };
  // Place names are looked up once per run, for every item, at the first item that asks.
  auto location = [this](TRenInfo&) {
    if (!FRun || FRun->LocationsFetched) return;
    FRun->LocationsFetched = true;
    CacheGPSLocations(*BatchItems);
  };
  for (TRenInfo* item : Items->Items()) {
    item->SetErrorCode(100);
    item->NewName = ExtractItemName(item->Filename);
    item->NewPath = ExtractItemPath(item->Filename);
    item->NewAttrib = item->Attrib;
    item->NewAccessedDate = item->AccessedDate;
    item->NewCreatedDate = item->CreatedDate;
    item->NewModifiedDate = item->ModifiedDate;
    item->ScriptLog.clear();
    item->OnExifToolRequest = exifTool;
    item->OnLocationRequest = location;
  }
  ScanTagUse();
  return true;
}

void TBatchRunner::ApplyMethods()
{
  if ((BatchMode == bmMove || BatchMode == bmCopy) && OutputFolder) {
    OutputFolder->Execute(Items->Items(), TestMode);
    DoMethodApplied();
  }
  for (TBatchMethod* method : Methods) {
    method->Execute(FRun->Work, TestMode);
    DoMethodApplied();
  }
}

void TBatchRunner::ApplyPairFollowers()
{
  for (const auto& [item, leader] : FRun->Pairs) {
    item->SetErrorCode(IsRenamableStatus(leader->ErrorCode()) ? 128 : leader->ErrorCode());
    item->ScriptLog = leader->ScriptLog;
    item->NewName = leader->NewBasename() + item->Extension;
    item->NewPath = leader->NewPath;
    if (leader->NewAttrib != leader->Attrib) item->NewAttrib = leader->NewAttrib;
    if (leader->NewAccessedDate != leader->AccessedDate) item->NewAccessedDate = leader->NewAccessedDate;
    if (leader->NewCreatedDate != leader->CreatedDate) item->NewCreatedDate = leader->NewCreatedDate;
    if (leader->NewModifiedDate != leader->ModifiedDate) item->NewModifiedDate = leader->NewModifiedDate;
  }
}

// Trailing dots go, overrides win, and items that share a new path are marked. Paths are
// compared byte for byte: a.txt and A.txt are two files here.
void TBatchRunner::MarkDuplicates()
{
  for (TRenInfo* item : Items->Items()) {
    item->Duplicate = false;
    // Only a name that changes loses its dots: "notes." left alone stays "notes.".
    const std::string_view current = ExtractItemName(item->Filename);
    if (item->Checked && IsRenamableStatus(item->ErrorCode()) && item->NewName != current)
      item->NewName = TrimTrailingDots(item->NewName);
    if (!item->NewNameOverride.empty()) {
      item->NewName = item->NewNameOverride == current ? item->NewNameOverride : TrimTrailingDots(item->NewNameOverride);
      item->SetErrorCode(129);
    }
    std::vector<TRenInfo*>& group = FRun->AtPath[item->GetNewFullName()];
    if (!group.empty()) {
      item->Duplicate = true;
      group.front()->Duplicate = true;
    }
    group.push_back(item);
  }
}

void TBatchRunner::ValidateItems()
{
  const TRenInfoList& items = Items->Items();
  for (const TRenInfo* item : items)
    if (item->Checked && IsRenamableStatus(item->ErrorCode()))
      FRun->Targets.Expect(ExtractItemPath(item->GetNewFullName()), 1);
  FRun->Targets.Prepare();
  for (size_t i = 0; i < items.size(); ++i) {
    TRenInfo& item = *items[i];
    if (item.Checked && IsRenamableStatus(item.ErrorCode())) ValidateItem(item, static_cast<int32_t>(i));
    if (!IsRenamableStatus(item.ErrorCode())) ++ErrorCount;
  }
}

TNameCollisionRule& TBatchRunner::Rule() { return NameCollisionRule ? *NameCollisionRule : FRun->FallbackRule; }

void TBatchRunner::ResolveCollision(TRenInfo& Item, int32_t Position, std::string& Full)
{
  FRun->Collision = true;
  const std::string old = Full;
  Rule().Resolve(Item, Position);
  Full = Item.GetNewFullName();
  // Items the rule moved are filed under their new paths.
  if (Full != old) FRun->AtPath[Full].push_back(&Item);
  if (!Rule().RenamesLaterItems()) return;
  std::vector<TRenInfo*>& group = FRun->AtPath[old];
  std::vector<TRenInfo*> stayed;
  for (TRenInfo* other : group) {
    std::string path = other->GetNewFullName();
    if (path == old)
      stayed.push_back(other);
    else if (other != &Item)
      FRun->AtPath[std::move(path)].push_back(other);
  }
  FRun->AtPath[old] = std::move(stayed);
}

void TBatchRunner::ValidateItem(TRenInfo& Item, int32_t Position)
{
  std::string full = Item.GetNewFullName();
  if (Item.NewName.empty()) {
    Item.SetErrorCode(108);
    return;
  }
  // The target is looked at once per path: a rule that renames the item asks again.
  std::string looked;
  bool exists = false;
  auto targetTaken = [&] {
    if (looked != full) {
      looked = full;
      exists = FRun->Targets.Exists(full, !Item.isFile);
    }
    return exists && !IsRenamedAway(*Items, Position, full);
  };
  // A case-only change is validated like any other: on this disk photo.JPG may be another file.
  if (full != Item.Filename && targetTaken()) {
    ResolveCollision(Item, Position, full);
    Item.Duplicate = true;
    if (TRenInfo* other = FRun->OtherAt(full, Item)) other->Duplicate = true;
  }
  auto sharedWith = [&](const std::string& Path) { return FRun->OtherAt(Path, Item) != nullptr; };
  if (Item.Duplicate && sharedWith(full)) ResolveCollision(Item, Position, full);
  if (FRun->Collision && IsRenamableStatus(Item.ErrorCode()) && sharedWith(full)) Item.SetErrorCode(109);
  if (full == Item.Filename) return;

  // The system would cut a path at a zero byte (a metadata text padded with zeros) and act on another name.
  if (HasInvalidChar(Item.NewName) || full.find('\0') != std::string::npos) Item.SetErrorCode(102);
  if (!IsRenamableStatus(Item.ErrorCode())) return;
  const std::string_view folder = ExtractItemPath(full);
  auto limit = FRun->NameLimits.find(folder);
  if (limit == FRun->NameLimits.end()) {
    const std::string name(folder);
    limit = FRun->NameLimits.emplace(name, MaxNameLength(name)).first;
  }
  if (static_cast<long>(Item.NewName.size()) > limit->second)
    Item.SetErrorCode(104);
  else if (!Item.isFile && IsOnDifferentMount(Item.Filename, full))
    Item.SetErrorCode(123);
  else if (targetTaken())
    Item.SetErrorCode(105);
  if (!IsRenamableStatus(Item.ErrorCode()) || !Item.isFile) return;
  if (!SameTextIgnoringCase(ExtractItemExt(Item.NewName), Item.Extension)) {
    Item.SetErrorCode(115);
    FRun->ExtensionChanged = true;
  }
}

bool TBatchRunner::IsRenamedAway(const TBatchList& List, int32_t Index, const std::string& Target)
{
  const TRenInfoList& items = List.Items();
  const auto last = std::min(static_cast<size_t>(std::max(Index, -1) + 1), items.size());
  auto vacates = [](const TRenInfo& Item) {
    return Item.Checked && IsRenamableStatus(Item.ErrorCode()) && Item.GetNewFullName() != Item.Filename;
  };
  // The item standing at Target: its own path, or one file under another spelling on a
  // mount that ignores case.
  auto standsAt = [&](const TRenInfo& Item) { return Item.Filename == Target || IsSameFile(Item.Filename, Target); };
  if (!FRun || &List != Items) {
    for (size_t i = 0; i < last; ++i)
      if (standsAt(*items[i])) return vacates(*items[i]);
    return false;
  }
  if (FRun->FoldedPaths.empty())
    for (size_t i = 0; i < items.size(); ++i)
      FRun->FoldedPaths[ChangeUtf8Case(items[i]->Filename, TUtf8Case::Fold)].push_back(static_cast<int32_t>(i));
  // Only names equal but for case can stand at Target; their positions are in list order.
  auto candidates = FRun->FoldedPaths.find(ChangeUtf8Case(Target, TUtf8Case::Fold));
  if (candidates == FRun->FoldedPaths.end()) return false;
  for (int32_t position : candidates->second) {
    if (static_cast<size_t>(position) >= last) break;
    const TRenInfo& item = *items[static_cast<size_t>(position)];
    if (standsAt(item)) return vacates(item);
  }
  return false;
}

bool TBatchRunner::Confirmed()
{
  if (ErrorCount > 0 && !ConfirmErrors()) return false;
  if (FRun->ExtensionChanged && !ConfirmExtensionChange()) return false;
  return true;
}

// Every operation's intent is on disk before it starts, written ahead in blocks; a journal
// that cannot be written stops the run before the next operation: an operation it could not
// record could never be undone.
void TBatchRunner::PerformOperations()
{
  const TRenInfoList& items = Items->Items();
  // The batch stays on the volumes it began on, to its last item, whichever block plans it: a path
  // may lead into an empty mount point, or onto another card, once a disk was pulled or put in.
  const uint64_t mounts = MountTableChanges();
  auto note = [&](std::string_view Folder) {
    if (!FRun->Volumes.contains(Folder))
      FRun->Volumes.emplace(std::string(Folder), TFolderVolume{ReadFolderVolume(std::string(Folder)), mounts});
  };
  for (const TRenInfo* item : items)
    if (item->Checked && Operates(*item)) {
      note(item->Path);
      note(ExtractItemPath(item->GetNewFullName()));
    }
  for (size_t i = 0; i < items.size(); ++i) {
    // A note that could not be written stops the run as a block that could not: nothing more
    // is done that the journal cannot tell.
    if (StopRequested || !FRun->Journal.Error().empty()) break;
    TRenInfo& item = *items[i];
    // The plan decides: an item is operated on only in its turn among the planned, so the
    // outcomes follow the intents in their order.
    if (FRun->NextPlan == FRun->Planned.size() && item.Checked && Operates(item) && !PlanAhead(i)) break;
    if (TPlanned* planned = FRun->NextPlanned(item))
      PerformOperation(*planned);
    else if (!item.Checked)
      continue;
    else if (!FRun->Journal.Flush())
      break; // the outcomes waiting go out before an item that is not operated on is reported
    DoItemDone(item);
  }
}

// Whether a real run renames, moves or copies a checked item.
bool TBatchRunner::Operates(const TRenInfo& Item)
{
  const int32_t status = Item.ErrorCode();
  return IsRenamableStatus(status) && status != 127;
}

// Plans the items from position First on that the run will operate on, as many as a block of
// the journal takes, and writes their intents in one block. An item whose name no journal line
// can hold, or whose folders left the volumes they stood on when the batch began, is planned
// without an intent, to fail when its turn comes. False when the block could not be written: none
// of them may be done.
bool TBatchRunner::PlanAhead(size_t First)
{
  const TRenInfoList& items = Items->Items();
  FRun->Planned.clear();
  FRun->NextPlan = 0;
  const uint64_t mounts = MountTableChanges();
  for (size_t i = First; i < items.size() && !FRun->Journal.BlockFull(); ++i) {
    TRenInfo& item = *items[i];
    if (!item.Checked || !Operates(item)) continue;
    TPlanned& planned = FRun->Planned.emplace_back(&item, item.GetNewFullName());
    const std::string_view folder = ExtractItemPath(planned.Full);
    planned.OtherFolder = BatchMode == bmCopy || folder != item.Path;
    planned.From = &*FRun->Volumes.find(item.Path);
    planned.To = planned.OtherFolder ? &*FRun->Volumes.find(folder) : planned.From;
    // Away already: its stamp would be another card's file's, whose intent would wait for that card.
    if (!planned.OnStartVolumes(mounts)) {
      planned.Unrecordable = LangText("lang.undoitemunreachable");
      continue;
    }
    planned.Source = ReadFileStamp(item.Filename, TStampRead::Quick);
    // After a kill, an intent without an outcome is judged by the file it names alone.
    try {
      FRun->Journal.Intent(item.Filename, planned.Full, planned.Source);
    } catch (const std::exception& e) {
      planned.Unrecordable = e.what();
    }
  }
  return FRun->Journal.Flush();
}

void TBatchRunner::PerformOperation(TPlanned& Planned)
{
  TRenInfo& item = *Planned.Item;
  if (!Planned.Unrecordable.empty()) {
    // A name that no journal line can hold (no UTF-8): an operation it could not record is
    // not done; nor is one whose folders were away when it was planned.
    item.SetErrorCode(101);
    item.ErrorMessage = std::move(Planned.Unrecordable);
    return;
  }
  std::string& full = Planned.Full;
  // Never replaces anything: a target that appeared since validation fails the item. A rename
  // within the item's own folder has no folder to create and goes straight to the no-clobber move.
  // Nothing is done where a folder of the item left the volume it stood on when the batch began.
  const TOperationTrace* trace = &FRun->Journal.Trace();
  const bool here = Planned.OnStartVolumes(MountTableChanges());
  const bool operated = here && (Planned.OtherFolder ? ExecuteFileOperation(item.Filename, full, BatchMode, trace)
                                                     : MoveNoReplace(item.Filename, full, trace));
  if (!operated) {
    const int err = here ? errno : ENODEV;
    Planned.Linked = FRun->Journal.Linked();
    Planned.Copy = FRun->Journal.Noted();
    FRun->Failed.push_back(Planned);
    item.SetErrorCode(101);
    // The system's reason: a read-only disk, a full one ...; or that its disk went away.
    item.ErrorMessage = err == ENODEV ? LangText("lang.undoitemunreachable") : std::strerror(err);
    // A name that blocks the item says which it is: moving that file away lets it go.
    if (err == EEXIST) item.ErrorMessage += " \"" + full + "\"";
    // A source that could not go and whose name was taken meanwhile came back beside it.
    if (const std::string& back = FRun->Journal.Displaced(); !back.empty())
      item.ErrorMessage += "; " + LangText("lang.txtitemsourceat") + " \"" + back + "\"";
    const std::string hidden = FRun->Journal.Stranded();
    if (hidden.empty()) {
      FRun->Journal.Failed();
      return;
    }
    // Neither done nor undone: the file stands under a hidden name, which the record keeps so
    // that its undo brings it back.
    item.ErrorMessage += "; " + LangText("lang.txtitemlefthidden") + " \"" + hidden + "\"";
    const std::optional<TFileStamp> parked = ReadFileStamp(hidden, TStampRead::Quick);
    FRun->Journal.Done(parked, hidden);
    FRun->Undo.Items.emplace_back(item.Filename, hidden).Stamp = parked;
    return;
  }
  // What the operation left at the new path, read once the new times are on it, is what the
  // journal and the record keep: the file renamed may be another than the one planned (saved
  // anew by its editor since), and a rename moves its change time, and on overlayfs its birth.
  WriteNewTimes(item, full);
  std::optional<TFileStamp> stamp = DoneStampsRead ? ReadFileStamp(full, TStampRead::Quick) : std::nullopt;
  const std::optional<TFileNote>& noted = FRun->Journal.Noted();
  // Unread (its disk pulled right then), it stands on the volume planned: a copy as its note has
  // it, else as the file renamed was planned, but for its change time, which moved.
  if (!stamp && noted && !noted->Parked) {
    stamp = noted->File;
  } else if (!stamp && Planned.Source) {
    stamp = Planned.Source;
    stamp->ChangedNs = 0;
  }
  TUndoItem& done = FRun->Undo.Items.emplace_back(item.Filename, std::move(full));
  if (BatchMode == bmCopy && noted) {
    // A copy's undo deletes it on its whole identity, which its note holds since it was made,
    // while its original is still the very file it was made from.
    if (stamp && IsNotedFile(noted->File, *stamp)) {
      stamp->HasGeneration = noted->File.HasGeneration;
      stamp->Generation = noted->File.Generation;
    }
    if (noted->Source.Kept == TFileIdentity::kLasting) done.Original = noted->Source;
  }
  // A move back writes only onto the volume its item came from.
  if (BatchMode != bmCopy && Planned.OtherFolder && Planned.Source) done.OldVolume = Planned.Source->FsId;
  done.Stamp = stamp;
  FRun->Journal.Done(stamp);
}

void TBatchRunner::SetDoneStampsRead(bool Read) { DoneStampsRead = Read; }

// New times are written only to what the batch has just renamed, moved or copied, and only
// those that change. A refusal fails the item; its rename stays recorded.
void TBatchRunner::WriteNewTimes(TRenInfo& Item, const std::string& Full)
{
  std::optional<TDateTime> accessed, modified;
  if (Item.NewAccessedDate != Item.AccessedDate) accessed = Item.NewAccessedDate;
  if (Item.NewModifiedDate != Item.ModifiedDate) modified = Item.NewModifiedDate;
  if (!accessed && !modified) return;
  std::string reason;
  try {
    if (const int error = TPlatformUtils::SetFileTimes(Full, std::nullopt, accessed, modified, true))
      reason = std::strerror(error);
  } catch (const std::out_of_range& e) {
    reason = e.what();
  }
  if (reason.empty()) return;
  Item.SetErrorCode(101);
  Item.ErrorMessage = reason;
}

// Every operation is journalled ahead, so a batch that never gets to write its record leaves
// one all the same. Nothing is renamed before the journal is there.
void TBatchRunner::StartUndoJournal()
{
  FRun->Undo.BatchMode = BatchMode;
  FRun->Undo.Items.reserve(static_cast<size_t>(Items->CheckedCount()));
  FRun->Journal.Open(GetAppPath(apkUndoFolder), FRun->Undo.UndoType, BatchMode);
}

// The record, once what the failed operations may have left is settled as the next start would
// settle it: a file that stands under both names (its disk or connection was lost between the
// link of its new name and the removal of its old one) keeps its old name, which must hold its
// bytes, and what they left under private names goes or comes back. Where a volume they used is
// away, or a second name cannot go yet, the journal stays for the start that finds it back.
void TBatchRunner::WriteUndoRecord()
{
  bool away = false;
  std::vector<TPrivateOrigin> origins;
  const uint64_t mounts = MountTableChanges();
  for (const TPlanned& failed : FRun->Failed) {
    away = away || !failed.OnStartVolumes(mounts);
    const bool copied = failed.Copy && !failed.Copy->Parked;
    origins.push_back({failed.Full, failed.Item->Filename, copied ? &failed.Copy->Source : nullptr});
    origins.push_back({failed.Item->Filename, failed.Full});
  }
  const std::string& token = FRun->Journal.Trace().Token;
  bool unsettled = false;
  if (!away) {
    for (const TPlanned& failed : FRun->Failed)
      unsettled = !SettleFailedOperation(failed.Item->Filename, failed.Full, failed.Source, failed.Linked,
                                         failed.Copy, token) ||
                  unsettled;
    SettlePrivateFiles(token, origins);
  }
  UndoFileName = FRun->Journal.Finish(FRun->Undo, away || unsettled);
}

void TBatchRunner::EndRun()
{
  if (Items)
    for (TRenInfo* item : Items->Items()) {
      item->OnLocationRequest = nullptr;
      item->OnExifToolRequest = nullptr;
    }
  FolderCounters.clear();
  CheckedBefore.clear();
  ClearNameCounts();
  FRun = nullptr;
}

std::string TBatchRunner::JoinMethodSummaries() const
{
  std::string joined;
  for (const TBatchMethod* method : Methods) {
    const std::string summary = method->GetSummary();
    if (summary.empty()) continue;
    if (!joined.empty()) joined += ':';
    joined += summary;
  }
  return joined;
}

void TBatchRunner::ScanTagUse()
{
  const std::string summaries = JoinMethodSummaries();
  UsesGpsTags = PosTextNoCase(summaries, "<gps") > 0 || PosTextNoCase(summaries, "item.gps") > 0 ||
                PosTextNoCase(summaries, "debugitem(") > 0;
}
