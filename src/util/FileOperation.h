#pragma once
#include "util/BatchMode.h"
#include "util/FileIdentity.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file operation a batch performs on each item, its reverse for undo, and the tests the
// batch runner makes before it. Nothing here ever replaces an existing file or folder:
// rename(2) would, so every move goes through renameat2 with RENAME_NOREPLACE or an equally
// safe fallback, and every copy takes its target's name by a link or a move that refuses an
// existing name.

// A file an operation is about to leave under a name of its own, and what it was made from: the
// proof, after a kill, that a file is that one and not another that happens to look like it.
// A copy (its data go to that file before it takes its target's name), or a file a case-only
// rename parks for a moment (then the file and its source are one).
struct TFileNote {
  // The copy, or the parked file, with the size and modification time it has once the operation
  // is through with it: a copy takes its source's (noted again when complete where its file
  // system keeps another time). A file that differs was changed since, and stays. No change time:
  // it moves when the file takes its name.
  TFileStamp File;
  TFileStamp Source;    // what it was copied from, as it was copied
  bool ForMove = false; // a move's copy: its source goes once it has its name
  bool Parked = false;  // a file parked by a case-only rename
};

// Ties what an operation leaves beside its target to whoever runs it (a batch's journal, an
// undo's notes), so that only they clear it up after a kill, and never a look-alike:
// - Token (hexadecimal digits) is part of the names of copies in the making, of files parked by
//   a case-only rename and of files set aside to be removed; without one they get names nothing
//   ever clears.
// - Note, when set, is told of a copy as soon as its file is made (before any data, so a copy in
//   the making is proven too), and of a file a case-only rename is about to park; false (errno
//   set) fails the operation before either is done.
// - Stranded, when set, is told the hidden name a case-only rename left its file under when
//   neither its second rename nor the way back succeeded.
// - Displaced, when set, is told the name a file came back under when a removal could not prove
//   it and its own name was taken meanwhile (a move's source that was written to while it moved).
// - Linking, when set, is told when a move where the file system lacks RENAME_NOREPLACE is about
//   to link its new name (Made false; false back, errno set, fails the move before the link) and
//   once it has (Made true): until its old name goes, the file stands under both. Only such a
//   note lets anyone take two names of one file for the move's own and remove one. A copy whose
//   file system keeps nothing lasting tells it (Made false) before it takes its name: only then
//   may a file found at that name after a kill be the copy.
struct TOperationTrace {
  std::string Token;
  std::function<bool(const TFileNote& Note)> Note;
  std::function<void(const std::string& Hidden)> Stranded;
  std::function<void(const std::string& Where)> Displaced;
  std::function<bool(bool Made)> Linking;
};

// Renames or moves (one operation on Linux) or copies Source to Target after creating Target's
// folder, never replacing an existing file or folder. A Source equal to Target is a rename that
// changes nothing (a copy onto itself fails). A folder is never moved to another mount; a file is
// copied there, synced with its new name, and only then removed; where the source is gone by then,
// or another file stands in its place, the copy stays and the move counts as done; where it was
// written to meanwhile, it stays, the copy goes and the move fails with EBUSY (the trace's
// Displaced is told where it came back, if its name was taken). A copy keeps the source's
// modification time. Raises std::invalid_argument "Unknown batch mode (%d)".
bool ExecuteFileOperation(const std::string& Source, const std::string& Target, TBatchMode Mode,
                          const TOperationTrace* Trace = nullptr);
// How far the byte compares of one judgement may go; without one, they read in full. Skip reads
// no byte: where only two files' bytes could tell, a compare answers false at once and Skipped
// turns true, so that a state can be shown at once and its compare left to a later look. Cancel,
// once set, stops a compare within a block: it answers false, Cancelled turns true, and whoever
// asked acts on nothing.
struct TByteCompare {
  bool Skip = false;
  const std::atomic<bool>* Cancel = nullptr;
  bool Skipped = false;
  bool Cancelled = false;
};

// Whether a file whose change time was ChangedNs had been left alone for minutes (the margin) when
// a copy of it began at BeganNs, in nanoseconds since 1970: only then does its identity with that
// change time prove that it still holds what was copied. A store through a shared writable mapping
// moves no time while its page is dirty (docs/undo.md).
bool SettledBefore(int64_t ChangedNs, int64_t BeganNs);
constexpr int64_t DefaultSettleMargin = int64_t{600} * 1000000000; // ten minutes
// Tests change the margin (a negative one takes a file changed just before for settled).
void SetSettleMargin(int64_t Nanoseconds);

// What proves that removing a file loses nothing (RemoveProven):
// - Noted: the file as the operation left it, to be found by its identity, unchanged since;
// - Twin: a file that may hold its bytes (its original, or its copy; maybe another name of it);
// - JustCopied: the file and Twin are the two ends of a copy this very operation has just made;
// - Original: for a copy, its original as it was copied, with its change time then.
// It goes where Twin holds its bytes, compared in full; or without a byte read, where its file
// system proves it the noted file, unchanged since, and it is one end of a copy just made, or its
// original is proven the very file it was copied from, untouched since and settled when the copy
// began (the copy's birth). A file under a private name goes only on Twin's bytes: setting it
// aside moved its change time, so nothing proves what it holds.
struct TRemovalProof {
  TRemovalProof() = default;
  explicit TRemovalProof(std::string ATwin, std::optional<TFileStamp> ANoted = std::nullopt)
      : Noted(std::move(ANoted)), Twin(std::move(ATwin))
  {
  }
  std::optional<TFileStamp> Noted;
  std::string Twin;
  bool JustCopied = false;
  std::optional<TFileStamp> Original;
  TByteCompare* Compare = nullptr; // how its twin's bytes are compared
};

// The reverse for undo: moves NewPath back to OldPath, or for a copy deletes NewPath while its
// original stands at OldPath (OriginalStands) and CopyProof holds for it with OldPath as its Twin;
// otherwise the copy stays. Back, when given, gets the name a copy came back under when it could
// not be proven and its own was taken meanwhile.
bool RevertFileOperation(const std::string& NewPath, const std::string& OldPath, TBatchMode Mode,
                         const TOperationTrace* Trace = nullptr, const TRemovalProof& CopyProof = {},
                         std::string* Back = nullptr);
// Whether a regular file stands at Original (a link is not followed: one that points at the copy
// holds nothing of its own) that is not the file at Copy under another name.
bool OriginalStands(const std::string& Copy, const std::string& Original);
// Whether RemoveProven would let the file at Path (a visible name) go by Proof, as it stands now:
// the undo window's state of a copy, asked before anything is set aside.
bool RemovalProves(const std::string& Path, const TRemovalProof& Proof);

// Moves Source to Target without ever replacing anything there (see ExecuteFileOperation).
bool MoveNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace = nullptr);
// Copies the regular file Source to a new file Target (never an existing one) with Source's
// permission bits and modification time; false (and no Target left) on any failure.
bool CopyFileNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace = nullptr);

// True when Copy is a regular file holding exactly the bytes of the regular file Original (with
// Prefix, the first bytes of it), read in full, or the same file under another name; or both are
// links with the same target. A link is never followed.
bool CopyMatchesOriginal(const std::string& Original, const std::string& Copy, bool Prefix = false,
                         TByteCompare* Compare = nullptr);

// The one way recovery, undo and a failed operation remove a file that is theirs: Proof judges
// the entry at Path, and only when it holds is the entry renamed aside to a private name beside it
// (".tolvane-gone-<token>-..."), where it is removed while it is still the very file judged, and
// else brought back (BringBack): a file another program saved under Path meanwhile is never the
// one removed. A file under a private name already is judged and removed where it is. False
// (errno set; ESTALE when Proof did not hold, ECANCELED when its compare was cancelled) when
// nothing was removed; Back then gets where the file stands: Path, a free name beside it, its
// private name when it could not come back from there, or "" when nothing stood at Path.
bool RemoveProven(const std::string& Path, std::string_view Token, const TRemovalProof& Proof,
                  std::string* Back = nullptr);
// Brings the file at the private name Aside back beside it, never replacing anything: under
// Path, or where that is taken, under the first free name of "<stem> (2)<ext>", "<stem> (3)<ext>"
// ... Where one of those names holds its bytes already (it came back there before, and a kill
// cut the removal of its private name), the private name goes instead. Where the file system has
// neither RENAME_NOREPLACE nor links, by one plain rename onto a name found free. Returns where it
// went; "" (errno set) when it could not move.
std::string BringBack(const std::string& Aside, const std::string& Path);

// What a kill in the middle of an operation can leave under private names beside the names it
// used: a copy in the making (".tolvane-copy-<token>-<hash of its target's name>-..."), where the
// file system has no unnamed files; a file set aside to be removed (".tolvane-gone-..."); a file a
// case-only rename parks for a moment (".tolvane-case-...": FindParkedFile gives where the noted
// file stands parked on its way to Target, "" where it does not). SettlePrivateFiles is the one
// rule for the first two, for a batch's end, a start and an undo alike (docs/undo.md): every such
// file of Token in the folders of Origins goes where its origin's twin, or the origin itself,
// holds all its bytes (a copy in the making: a first part of them, or any bytes while its source
// stands as it was copied; an empty one always), and otherwise comes back under its origin's name
// or a free name beside it. Its identity is never enough. Files named by earlier versions, without
// the hash of their name, go where a file of their folder's origins holds their bytes. A file of
// another token, or of none, is never touched. A compare cancelled ends the settling where it is.
// Returns the files that came back under another name than their own, as (own name, where).
struct TPrivateOrigin {
  std::string_view Path; // a full path an operation used, kept by the caller
  std::string_view Twin; // where the bytes of a file that came from it may stand; may be empty
  // What a copy in the making into Path was made from, at Twin: nobody else writes a file under
  // its private name, so while Twin stands so, whatever it holds (a disk pulled midway) may go.
  const TFileStamp* Source = nullptr;
};
std::vector<std::pair<std::string, std::string>> SettlePrivateFiles(std::string_view Token,
                                                                    const std::vector<TPrivateOrigin>& Origins,
                                                                    TByteCompare* Compare = nullptr);
std::string FindParkedFile(const std::string& Target, std::string_view Token, const TFileNote& Parked);
// A token can tie files to their maker only when it is 8 to 64 hexadecimal digits: anything else
// read from a damaged file ties nothing.
bool IsTraceToken(std::string_view Token);
// A token nothing else gets: 128 random bits as 32 hexadecimal digits.
std::string NewTraceToken();

// Called at the moments a kill leaves the most behind: "copying" (a copy's data are written,
// before it takes its name), "copied" (a move's copy has its name, before the source goes),
// "linked" (a move without RENAME_NOREPLACE has linked its new name, before the old one goes),
// "parked" (between the two renames of a case-only rename) and "set aside" (a file judged fit to
// be removed stands under its private name, before it goes). Tests stop a child process there; an
// empty function (the default) does nothing.
using TFileStepHook = std::function<void(std::string_view Step)>;
void SetFileStepHook(TFileStepHook Hook);
// Tests turn unnamed copies off to reach the named ones; true restores the default.
void SetUnnamedCopies(bool Allowed);

// Copies the rest of In to Out from their current offsets (copy_file_range where the file
// systems allow it, read and write otherwise), up to its end, or once Size bytes are copied where
// Size is above 0 (the size the caller found it to have: asking for the end would cost a call);
// false on a read or write error.
bool CopyFileData(int In, int Out, int64_t Size = 0);

// Whether Second is another name of the file at First, as a move made by a link and a removal
// leaves it where a kill cut between the two: the same entry where the file system keeps lasting
// inode numbers; elsewhere (whatever link counts and inode numbers it shows), a file of the noted
// size and modification time under both names, holding the same bytes. Names that differ only in
// case are never two names of one file here: on a case-insensitive mount they are one name.
bool IsSecondName(const std::string& First, const std::string& Second, const TFileStamp& Noted,
                  TByteCompare* Compare = nullptr);

// True when the existing entries A and B are one file reached by names that differ only in
// case: the same file on a case-insensitive mount.
bool IsSameFile(const std::string& A, const std::string& B);
// The identity test behind IsSameFile: true when both paths exist (links not followed) and are
// the same entry. Replaceable so tests can act out a case-insensitive mount.
using TFileIdentityFunc = std::function<bool(const std::string& A, const std::string& B)>;
void SetFileIdentityFunc(TFileIdentityFunc Func); // an empty function restores the real test
bool IsSameEntry(const std::string& A, const std::string& B);

// True when Target (which may not exist yet; its nearest existing ancestor counts) lies on
// another mount than Source: rename(2) cannot move a folder between them.
bool IsOnDifferentMount(const std::string& Source, const std::string& Target);
// The longest file name in bytes that the file system of Folder (or of its nearest existing
// ancestor) accepts; 255 when it cannot be asked.
long MaxNameLength(const std::string& Folder);
// Path itself, or the closest folder above it that exists; "" when none does (a relative path).
std::string NearestExistingAncestor(const std::string& Path);

// The system call behind MoveNoReplace: renameat2 with RENAME_NOREPLACE, 0 or -1 with errno.
// Replaceable so tests can act out file systems that lack the flag.
using TRenameNoReplaceFunc = std::function<int(const char* Source, const char* Target)>;
void SetRenameNoReplaceFunc(TRenameNoReplaceFunc Func); // an empty function restores the real call
