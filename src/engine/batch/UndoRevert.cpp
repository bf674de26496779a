#include "engine/batch/UndoRevert.h"

#include "engine/batch/UndoNotes.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/FileOperation.h"
#include "util/Utf8Case.h"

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

// A rename or move goes back when the entry at its new path is proven the stamped one; where no
// birth can be read, only while its device, inode, size and modification time all still match.
// A copy is deleted only when proven the stamped one and unchanged: never where no birth can be
// read. A copy without a stamp must hold the original's bytes, so that deleting it loses
// nothing; a rename or move without one is taken as it stands, as records without stamps always
// were, and so is a stamp written before births were kept.
TAtNewPath JudgeNewPath(const TUndoList& List, const TUndoItem& Item)
{
  if (!Item.Stamp)
    return !IsFileCopy(List) || CopyMatchesOriginal(Item.OldFilename, Item.NewFilename) ? TAtNewPath::Recorded
                                                                                         : TAtNewPath::Other;
  const std::optional<TFileStamp> now = ReadFileStamp(Item.NewFilename);
  if (!now || !IsNotedFile(*Item.Stamp, *now)) return TAtNewPath::Other;
  const bool unchanged = Item.Stamp->SameContentStamp(*now);
  if (IsFileCopy(List) && !unchanged) return TAtNewPath::Other;
  if (IsProvenFile(*Item.Stamp, *now)) return TAtNewPath::Recorded;
  return !IsFileCopy(List) && unchanged ? TAtNewPath::Recorded : TAtNewPath::Unproven;
}

// What proves, once a copy is set aside to be deleted, that it is the copy the batch made and
// unchanged since: its whole identity and stamp, or without a stamp the original's bytes.
TRemovalProof CopyProof(const TUndoList& List, const TUndoItem& Item)
{
  if (!IsFileCopy(List)) return {};
  if (!Item.Stamp)
    return [&Item](const std::string& Aside, const TFileStamp&) {
      return CopyMatchesOriginal(Item.OldFilename, Aside);
    };
  return [&Item](const std::string&, const TFileStamp& Now) {
    return IsProvenFile(*Item.Stamp, Now) && Item.Stamp->SameContentStamp(Now);
  };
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

// Whether the item is back already, as an earlier undo leaves it, which may have gone further
// than its record says (killed, or unable to write the record at its end): nothing at its new
// path, and at its old one
// - for a copy, the original: a revert leaves it alone, and whoever took the copy away, the
//   record has nothing left to do for it;
// - the item the record stamped, or the copy an undo noted making there (a move back from
//   another mount);
// - for a move back from another mount that could note nothing, a file on another device than
//   the stamp's with the stamp's size and modification time, which such a copy keeps;
// - without a stamp, anything, for an item that an undo marked.
// Nothing is removed on this judgement: the item only leaves the record.
bool RevertedAlready(const TUndoList& List, const TUndoItem& Item)
{
  if (PathExists(Item.NewFilename) || !IsKind(Item.OldFilename, List.UndoType)) return false;
  if (List.BatchMode == bmCopy) return true;
  const std::optional<TFileStamp> old = ReadFileStamp(Item.OldFilename);
  if (!old) return false;
  if (Item.Back && IsNotedFile(Item.Back->File, *old)) return true;
  if (!Item.Stamp) return Item.Reverting;
  if (IsNotedFile(*Item.Stamp, *old)) return true;
  return List.BatchMode == bmMove && List.UndoType == utFiles && old->Device != Item.Stamp->Device &&
         Item.Stamp->SameContentStamp(*old);
}

// Finishes a move back to another mount that a kill cut after its noted copy took the old name:
// its source goes, where the undo's own notes prove the copy back at the old name and the source
// as it was copied. A source edited since (appended to: the same file) stays beside its copy.
// What such an undo left in the making, or parked, was settled when the session began.
void SettleCutRevert(const TUndoItem& Item, const TUndoNotes& Notes)
{
  if (!Item.Back || !HoldsProvenFile(Item.OldFilename, Item.Back->File)) return;
  const TFileNote& back = *Item.Back;
  RemoveProven(Item.NewFilename, Notes.Token, [&back](const std::string&, const TFileStamp& Now) {
    return IsProvenFile(back.Source, Now) && back.Source.SameContentStamp(Now);
  });
}

} // namespace

TUndoItemState GetUndoItemState(const TUndoList& List, int Index)
{
  const TUndoItem& item = List.GetItem(Index);
  const TUndoType type = List.UndoType;
  // The system would look up the name cut at the zero byte: another file.
  if (HoldsZeroByte(item)) return TUndoItemState::InvalidName;
  if (!HasFullPaths(item)) return TUndoItemState::NotFullPath;
  if (!IsKind(item.NewFilename, type))
    return RevertedAlready(List, item) ? TUndoItemState::AlreadyReverted : TUndoItemState::NewNotFound;
  // A copy without a stamp is compared with its original, which must be there for that.
  if (List.BatchMode == bmCopy && !IsKind(item.OldFilename, type)) return TUndoItemState::OriginalNotFound;
  // Another file at a copy's path, or the copy edited: either way deleting it would lose data.
  // Another file at a renamed item's path is not the renamed item.
  switch (JudgeNewPath(List, item)) {
  case TAtNewPath::Recorded: break;
  case TAtNewPath::Other: return IsFileCopy(List) ? TUndoItemState::CopyChanged : TUndoItemState::NewNotFound;
  case TAtNewPath::Unproven: return TUndoItemState::Unproven;
  }
  // A case-only rename leaves one file under both names on a case-insensitive mount.
  if (List.BatchMode != bmCopy && IsKind(item.OldFilename, type) && item.OldFilename != item.NewFilename &&
      !IsSameFile(item.OldFilename, item.NewFilename))
    return TUndoItemState::OriginalStillExists;
  return TUndoItemState::Ok;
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
  case TUndoItemState::AlreadyReverted: return LangText("lang.txtitemrevertedok");
  case TUndoItemState::InvalidName: return LangText("lang.undonamezerobyte");
  case TUndoItemState::NotFullPath: return LangText("lang.undonamenotfullpath");
  case TUndoItemState::Unproven: return LangText("lang.undoitemunproven");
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

TUndoRevertResult RevertUndoList(TUndoList& List, const std::vector<bool>& Chosen)
{
  TUndoRevertResult result;
  result.Items.resize(List.Items.size());
  for (size_t i = 0; i < List.Items.size(); ++i) result.Items[i].Chosen = i < Chosen.size() && Chosen[i];
  TUndoSession session(List.FileName);
  session.BeginUndo(List);
  session.SettleStandIns();
  session.SettleSetAside(List);
  PrepareRevert(List, result.Items);
  // Last operation first: undoing a chain in the batch's own order would find every old
  // path still taken by the next item.
  for (int i = List.Count() - 1; i >= 0; --i) {
    TUndoRevertOutcome& outcome = result.Items[static_cast<size_t>(i)];
    if (!outcome.Chosen) continue;
    const TUndoItem& item = List.Items[static_cast<size_t>(i)];
    if (NamesAFile(item)) {
      if (item.Reverting) SettleCutRevert(item, session.Notes());
      // A note that cannot be written does not stop the undo (see NoteBack).
      const TOperationTrace trace{session.Notes().Token,
                                  [&](const TFileNote& Note) {
                                    session.NoteBack(item, Note);
                                    return true;
                                  },
                                  {}};
      if (RevertedAlready(List, item) ||
          (JudgeNewPath(List, item) == TAtNewPath::Recorded &&
           RevertFileOperation(item.NewFilename, item.OldFilename, List.BatchMode, &trace, CopyProof(List, item)))) {
        outcome.Reverted = true;
        List.Delete(i);
        continue;
      }
    }
    // Asked only on failure: a failed revert leaves both paths as they were.
    const TUndoItemState state = GetUndoItemState(List, i);
    ++result.ErrorCount;
    outcome.Reason = state == TUndoItemState::Ok ? LangText("lang.txtitemnotreverted")
                                                 : UndoItemStateText(state, List.UndoType, List.BatchMode);
  }
  // The undo is over: the items it chose are as their states say; the others keep their marks.
  size_t left = 0;
  for (const TUndoRevertOutcome& outcome : result.Items) {
    if (outcome.Reverted) continue;
    if (outcome.Chosen) List.Items[left].Reverting = false;
    ++left;
  }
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
