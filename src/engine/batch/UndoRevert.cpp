#include "engine/batch/UndoRevert.h"

#include "engine/batch/UndoNotes.h"
#include "engine/items/RenInfo.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/FileOperation.h"
#include "util/Utf8Case.h"

#include <cerrno>
#include <stdexcept>
#include <sys/stat.h>

namespace {

bool IsKind(const std::string& Path, TUndoType Type)
{
  struct stat st{};
  if (::stat(Path.c_str(), &st) != 0) return false;
  return Type == utFolders ? S_ISDIR(st.st_mode) : !S_ISDIR(st.st_mode);
}

bool IsFileCopy(const TUndoList& List) { return List.BatchMode == bmCopy && List.UndoType == utFiles; }

// What stands at an item's new path, for its revert.
enum class TAtNewPath : uint8_t {
  Recorded, // what the batch left there: the revert may go on
  Other,    // another entry, or a copy edited since
  Unproven, // it looks like what the batch left, but nothing can prove it
};

// A rename or move goes back when the entry at its new path is the stamped one as its file system
// can tell (IsNotedFile); where it keeps nothing lasting, only while its device, inode, size,
// modification and change time all still match. A copy is deleted only when it is the stamped
// one with the stamped size and times, and the removal (RemoveProven) proves it then by what its
// file system keeps, or by the original's bytes. A copy without a stamp must hold the original's
// bytes, so that deleting it loses nothing; a rename or move without one is taken as it stands,
// as records without stamps always were, and so is a stamp written before births were kept.
TAtNewPath JudgeNewPath(const TUndoList& List, const TUndoItem& Item, TByteCompare* Compare)
{
  if (!Item.Stamp)
    return !IsFileCopy(List) || CopyMatchesOriginal(Item.OldFilename, Item.NewFilename, false, Compare)
               ? TAtNewPath::Recorded
               : TAtNewPath::Other;
  const std::optional<TFileStamp> now = ReadFileStamp(Item.NewFilename, TStampRead::Quick);
  if (!now) return TAtNewPath::Other;
  if (IsFileCopy(List))
    return IsNotedFile(*Item.Stamp, *now) && IsUnchanged(*Item.Stamp, *now) ? TAtNewPath::Recorded : TAtNewPath::Other;
  if (IsNotedFile(*Item.Stamp, *now)) return TAtNewPath::Recorded;
  // The same file number on the same disk, changed since: nothing proves it the one.
  return OnVolume(*Item.Stamp, *now) == TVolumeAnswer::Here && Item.Stamp->Inode == now->Inode ? TAtNewPath::Unproven
                                                                                                : TAtNewPath::Other;
}

// What proves, once a copy is set aside to be deleted, that deleting it loses nothing: it is the
// copy the batch made, unchanged since, and the file at the old path is the original it was made
// from, untouched since; or the file at the old path holds the copy's bytes.
TRemovalProof CopyProof(const TUndoList& List, const TUndoItem& Item, TByteCompare* Compare)
{
  if (!IsFileCopy(List)) return {};
  TRemovalProof proof(Item.OldFilename, Item.Stamp);
  proof.Original = Item.Original;
  proof.Compare = Compare;
  return proof;
}

// The state of a copy that stands at its new path: it goes back (is deleted) only while its
// original stands at the old path, as its removal will prove it.
TUndoItemState CopyState(const TUndoList& List, const TUndoItem& Item, TByteCompare* Compare)
{
  if (!PathExists(Item.OldFilename)) return TUndoItemState::OriginalNotFound;
  if (!OriginalStands(Item.NewFilename, Item.OldFilename)) return TUndoItemState::OriginalReplaced;
  // Without a stamp, the copy's bytes are compared with the original's here.
  if (JudgeNewPath(List, Item, Compare) != TAtNewPath::Recorded) return TUndoItemState::CopyChanged;
  return !Item.Stamp || RemovalProves(Item.NewFilename, CopyProof(List, Item, Compare))
             ? TUndoItemState::Ok
             : TUndoItemState::OriginalReplaced;
}

bool HoldsZeroByte(const TUndoItem& Item)
{
  return Item.OldFilename.find('\0') != std::string::npos || Item.NewFilename.find('\0') != std::string::npos;
}

// A name that is no full path would be looked up in whatever folder the program runs in.
bool HasFullPaths(const TUndoItem& Item)
{
  return Item.OldFilename.starts_with('/') && Item.NewFilename.starts_with('/');
}

bool NamesAFile(const TUndoItem& Item) { return !HoldsZeroByte(Item) && HasFullPaths(Item); }

// Whether the revert goes on to an item: what stands at its new path is what the batch left. A
// copy judged by its bytes (one without a stamp) goes on without them: its removal compares the
// same bytes before it deletes anything, so they are read once.
bool MayRevert(const TUndoList& List, const TUndoItem& Item)
{
  TByteCompare skip{.Skip = true};
  return JudgeNewPath(List, Item, &skip) == TAtNewPath::Recorded || (IsFileCopy(List) && skip.Skipped);
}

// Whether what the item's new path holds can be told: it answers (no error but "no such file"),
// and its folder, or where it is gone the nearest folder above it, stands on the volume its stamp
// names. Where not (a disk that is away, with an empty mount point or another disk in its place, a
// folder that cannot be read), nothing can be told of the item there. An item without a stamp (an
// earlier version's record) is looked at as it stands.
bool Reachable(const TUndoItem& Item)
{
  if (!Item.Stamp) return true;
  struct stat st{};
  if (::lstat(Item.NewFilename.c_str(), &st) != 0 && !IsGone(Item.NewFilename)) return false;
  return FolderOfOnVolume(VolumesOf(Item).New, Item.NewFilename) == TVolumeAnswer::Here;
}

// Whether a rename's or move's old folder, or the nearest above it, stands on the volume it was
// on: a move back writes nowhere else, never into an empty mount point nor onto another card. One
// within its folder stays where its file stands.
bool OldReachable(const TUndoList& List, const TUndoItem& Item)
{
  if (List.BatchMode == bmCopy || ExtractItemPath(Item.OldFilename) == ExtractItemPath(Item.NewFilename)) return true;
  return FolderOfOnVolume(VolumesOf(Item).Old, Item.OldFilename) == TVolumeAnswer::Here;
}

// The one place that decides whether an item is back already, as an earlier undo leaves it, which
// may have gone further than its record says (killed, or unable to write the record at its end).
// Nothing counts as back that is not found on the volume its record names: nothing stands at its
// new path (no error but "no such file" says so), and
// - for a copy, the original at its old path, and the copy gone from the volume that its stamp
//   names (its folder, or the nearest above, stands there; for a stamp of an earlier version, which
//   names a device number, only where an undo of this record marked the item too);
// - else at its old path the very item the record stamped, on the volume the stamp names, or the
//   copy an undo noted making there (a move back from another mount), or where it could note
//   nothing, a file with the stamp's size and modification time on the volume the item came from.
// An item without a stamp is never back. Nothing is removed on this judgement: the item only leaves
// the record.
bool RevertedAlready(const TUndoList& List, const TUndoItem& Item)
{
  if (!Item.Stamp || !IsGone(Item.NewFilename) || !IsKind(Item.OldFilename, List.UndoType)) return false;
  const TItemVolumes volumes = VolumesOf(Item);
  if (List.BatchMode == bmCopy)
    return (!Item.Stamp->ByDevice || Item.Reverting) &&
           FolderOfOnVolume(volumes.New, Item.NewFilename) == TVolumeAnswer::Here;
  const std::optional<TFileStamp> old = ReadFileStamp(Item.OldFilename, TStampRead::Quick);
  if (!old) return false;
  // The move back moved the change time.
  if ((Item.Back && IsNotedFile(Item.Back->File, *old)) || IsNotedFile(*Item.Stamp, *old)) return true;
  return volumes.Old && volumes.Old->FsId != Item.Stamp->FsId && OnVolume(*volumes.Old, *old) == TVolumeAnswer::Here &&
         old->Size == Item.Stamp->Size && old->ModifiedNs == Item.Stamp->ModifiedNs;
}

// A rename or move made by a link and a removal (a file system without RENAME_NOREPLACE), or its
// move back, that a kill cut between the two, left one file under both names: keeping it under
// its old name is its revert.
bool BothNamesOneFile(const TUndoList& List, const TUndoItem& Item, TByteCompare* Compare)
{
  return List.BatchMode != bmCopy && List.UndoType == utFiles && Item.Stamp && PathExists(Item.OldFilename) &&
         IsSecondName(Item.OldFilename, Item.NewFilename, *Item.Stamp, Compare);
}

// Finishes a move back to another mount that a kill cut after its noted copy took the old name:
// its source goes while it is the file that was copied, as it was copied, and the copy back at
// the old name holds all its bytes. A source edited since stays beside its copy.
void SettleCutRevert(const TUndoItem& Item, const TUndoNotes& Notes)
{
  if (!Item.Back || !HoldsNotedFile(Item.OldFilename, Item.Back->File)) return;
  RemoveProven(Item.NewFilename, Notes.Token, TRemovalProof(Item.OldFilename, Item.Back->Source));
}

// The state of the item at Index, as GetUndoItemState tells it, but for a compare skipped or cancelled.
TUndoItemState ItemState(const TUndoList& List, int Index, TByteCompare* Compare)
{
  const TUndoItem& item = List.GetItem(Index);
  const TUndoType type = List.UndoType;
  // The system would look up the name cut at the zero byte: another file.
  if (HoldsZeroByte(item)) return TUndoItemState::InvalidName;
  if (!HasFullPaths(item)) return TUndoItemState::NotFullPath;
  if (!IsKind(item.NewFilename, type)) {
    if (RevertedAlready(List, item)) return TUndoItemState::AlreadyReverted;
    return Reachable(item) ? TUndoItemState::NewNotFound : TUndoItemState::Unreachable;
  }
  if (IsFileCopy(List)) return CopyState(List, item, Compare);
  if (List.BatchMode == bmCopy && !IsKind(item.OldFilename, type)) return TUndoItemState::OriginalNotFound;
  if (!OldReachable(List, item))
    return VolumesOf(item).Old ? TUndoItemState::Unreachable : TUndoItemState::VolumeUnknown;
  // Another file at a renamed item's path is not the renamed item.
  switch (JudgeNewPath(List, item, Compare)) {
  case TAtNewPath::Recorded: break;
  case TAtNewPath::Other: return TUndoItemState::NewNotFound;
  case TAtNewPath::Unproven: return TUndoItemState::Unproven;
  }
  // A case-only rename leaves one file under both names on a case-insensitive mount, and so does
  // a rename by a link and a removal that a kill cut between the two.
  if (List.BatchMode != bmCopy && IsKind(item.OldFilename, type) && item.OldFilename != item.NewFilename &&
      !IsSameFile(item.OldFilename, item.NewFilename) && !BothNamesOneFile(List, item, Compare))
    return TUndoItemState::OriginalStillExists;
  return TUndoItemState::Ok;
}

} // namespace

TUndoItemState GetUndoItemState(const TUndoList& List, int Index, TByteCompare* Compare)
{
  if (Compare) Compare->Skipped = Compare->Cancelled = false;
  const TUndoItemState state = ItemState(List, Index, Compare);
  return Compare && (Compare->Skipped || Compare->Cancelled) ? TUndoItemState::Comparing : state;
}

std::string UndoItemStateText(TUndoItemState State, TUndoType UndoType, TBatchMode BatchMode)
{
  const bool folders = UndoType == utFolders;
  switch (State) {
  case TUndoItemState::Ok: return LangText("lang.txtok");
  case TUndoItemState::NewNotFound: {
    const char* verb = BatchMode == bmMove ? "moved" : BatchMode == bmCopy ? "copied" : "renamed";
    return LangText(std::string("lang.") + verb + (folders ? "foldercouldnotbefound" : "filecouldnotbefound"));
  }
  case TUndoItemState::OriginalStillExists:
    return LangText(folders ? "lang.originalfolderstillexists" : "lang.originalfilestillexists");
  case TUndoItemState::OriginalNotFound:
    return LangText(folders ? "lang.originalfoldernotfound" : "lang.originalfilenotfound");
  case TUndoItemState::CopyChanged: return LangText("lang.copiedfilechanged");
  case TUndoItemState::OriginalReplaced: return LangText("lang.originalfilereplaced");
  case TUndoItemState::AlreadyReverted: return LangText("lang.txtitemrevertedok");
  case TUndoItemState::InvalidName: return LangText("lang.undonamezerobyte");
  case TUndoItemState::NotFullPath: return LangText("lang.undonamenotfullpath");
  case TUndoItemState::Unproven: return LangText("lang.undoitemunproven");
  case TUndoItemState::Unreachable: return LangText("lang.undoitemunreachable");
  case TUndoItemState::VolumeUnknown: return LangText("lang.undoitemvolumeunknown");
  case TUndoItemState::Comparing: return LangText("lang.undoitemcomparing");
  }
  return {};
}

namespace {

// Before the first revert the record is written with the chosen items marked: whatever happens
// from here, the next undo knows which items this one may have reverted. In memory the marks
// stay as they were read: they tell which items an earlier undo may have left half done. A
// record that cannot be written (a full disk, whose space the undo may be about to free) is
// reverted all the same, without marks.
void PrepareRevert(TUndoList& List, const std::vector<TUndoRevertOutcome>& Items)
{
  std::vector<bool> read(List.Items.size());
  bool mark = false;
  for (size_t i = 0; i < List.Items.size(); ++i) {
    read[i] = List.Items[i].Reverting;
    mark = mark || (Items[i].Chosen && !read[i]);
  }
  if (!mark || List.FileName.empty()) return;
  struct TRestore {
    TUndoList& List;
    const std::vector<bool>& Read;
    ~TRestore()
    {
      for (size_t i = 0; i < List.Items.size(); ++i) List.Items[i].Reverting = Read[i];
    }
  } restore{List, read};
  for (size_t i = 0; i < List.Items.size(); ++i) List.Items[i].Reverting = read[i] || Items[i].Chosen;
  try {
    List.SaveToFile(List.FileName);
  } catch (const std::exception&) {
  }
}

} // namespace

TUndoRevertResult RevertUndoList(TUndoList& List, const std::vector<bool>& Chosen, const TUndoRun& Run)
{
  TUndoRevertResult result;
  result.Items.resize(List.Items.size());
  int chosen = 0, tried = 0;
  for (size_t i = 0; i < List.Items.size(); ++i) chosen += result.Items[i].Chosen = i < Chosen.size() && Chosen[i];
  auto stopped = [&Run] { return Run.Stop && Run.Stop->load(); };
  TByteCompare compare{.Cancel = Run.Stop};
  TUndoSession session(List.FileName);
  session.BeginUndo(List);
  session.Settle(&List, &compare);
  PrepareRevert(List, result.Items);
  // Last operation first: undoing a chain in the batch's own order would find every old
  // path still taken by the next item.
  for (int i = List.Count() - 1; i >= 0; --i) {
    TUndoRevertOutcome& outcome = result.Items[static_cast<size_t>(i)];
    if (!outcome.Chosen) continue;
    // Stopped: what was not tried stays as it was, in the record, not chosen.
    if ((result.Stopped = result.Stopped || stopped())) {
      outcome.Chosen = false;
      continue;
    }
    const TUndoItem& item = List.Items[static_cast<size_t>(i)];
    std::string back;
    if (NamesAFile(item)) {
      if (item.Reverting) SettleCutRevert(item, session.Notes());
      if (BothNamesOneFile(List, item, &compare))
        RemoveProven(item.NewFilename, session.Notes().Token, TRemovalProof(item.OldFilename));
      // A note that cannot be written does not stop the undo (see NoteBack).
      TOperationTrace trace;
      trace.Token = session.Notes().Token;
      trace.Note = [&](const TFileNote& Note) {
        session.NoteBack(item, Note);
        return true;
      };
      if (RevertedAlready(List, item) ||
          (MayRevert(List, item) && OldReachable(List, item) &&
           RevertFileOperation(item.NewFilename, item.OldFilename, List.BatchMode, &trace,
                               CopyProof(List, item, &compare), &back))) {
        outcome.Reverted = true; // it leaves the list once the loop is over
        if (Run.Progress) Run.Progress(++tried, chosen);
        continue;
      }
    }
    // A compare stopped midway proved nothing, and nothing was done: the item was not tried.
    if (compare.Cancelled) {
      result.Stopped = true;
      outcome.Chosen = false;
      continue;
    }
    // Asked only on failure: a failed revert leaves both paths as they were, but for a copy that
    // could not be proven and came back beside its own name, taken meanwhile. The bytes are not
    // read again: where only they were left to tell, the removal found they differ (ESTALE), and
    // the state is the one they make; else it failed on something else, told generically.
    const int error = errno;
    TByteCompare skip{.Skip = true};
    TUndoItemState state = ItemState(List, i, &skip);
    if (skip.Skipped && error != ESTALE) state = TUndoItemState::Ok;
    ++result.ErrorCount;
    outcome.Reason = state == TUndoItemState::Ok ? LangText("lang.txtitemnotreverted")
                                                 : UndoItemStateText(state, List.UndoType, List.BatchMode);
    if (!back.empty() && back != item.NewFilename)
      outcome.Reason += "; " + LangText("lang.txtitemcameback") + " \"" + back + "\"";
    if (Run.Progress) Run.Progress(++tried, chosen);
  }
  // The undo is over: the items it chose are as their states say; the others keep their marks.
  // The reverted ones leave the list in one pass, the others keeping their order: one removal
  // each would move all the items after it, every time.
  size_t left = 0;
  for (size_t i = 0; i < result.Items.size(); ++i) {
    const TUndoRevertOutcome& outcome = result.Items[i];
    if (outcome.Reverted) continue;
    if (outcome.Chosen) List.Items[i].Reverting = false;
    if (left != i) List.Items[left] = std::move(List.Items[i]);
    ++left;
  }
  List.Items.erase(List.Items.begin() + static_cast<std::ptrdiff_t>(left), List.Items.end());
  if (List.FileName.empty()) return result;
  // A record that cannot be written or removed raises: the undo must not be taken for done.
  if (List.Count() > 0 || result.ErrorCount > 0) {
    List.SaveToFile(List.FileName);
    session.End(List);
  } else {
    session.DeleteRecord();
    result.RecordDeleted = true;
  }
  return result;
}
