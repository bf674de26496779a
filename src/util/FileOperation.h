#pragma once
#include "util/BatchMode.h"
#include "util/FileIdentity.h"

#include <cstdint>
#include <functional>
#include <map>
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
  TFileIdentity File; // the copy, or the parked file
  TFileStamp Source;  // what it was copied from, as it was copied
  // The stamp the file has once the operation is through with it: a copy takes its source's
  // size and modification time (noted again when complete where its file system keeps another
  // time). A file that differs was changed since, and stays.
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  bool ForMove = false; // a move's copy: its source goes once it has its name
  bool Parked = false;  // a file parked by a case-only rename
  // Whether Now is this noted file as the operation left it: proven (IsProvenFile) and
  // unchanged since.
  bool ProvesUnchanged(const TFileStamp& Now) const
  {
    return IsProvenFile(File, Now) && Now.Size == Size && Now.ModifiedNs == ModifiedNs;
  }
  // The stamp of the file as the operation left it.
  TFileStamp Stamp() const
  {
    TFileStamp stamp;
    static_cast<TFileIdentity&>(stamp) = File;
    stamp.Size = Size;
    stamp.ModifiedNs = ModifiedNs;
    return stamp;
  }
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
struct TOperationTrace {
  std::string Token;
  std::function<bool(const TFileNote& Note)> Note;
  std::function<void(const std::string& Hidden)> Stranded;
};

// Renames or moves (one operation on Linux) or copies Source to Target after creating Target's
// folder. Never replaces an existing file or folder. A Source equal to Target byte for byte is a
// rename that changes nothing and succeeds (a copy onto itself fails). A folder is never moved
// to another mount; a file is copied there, synced with its new name, and only then removed;
// should the source be gone by then (removed by somebody else), the copy stays and the move
// counts as done; should it have been written to meanwhile, it stays, the copy goes and the move
// fails with EBUSY. A copy keeps the source's modification time. Raises std::invalid_argument
// "Unknown batch mode (%d)".
bool ExecuteFileOperation(const std::string& Source, const std::string& Target, TBatchMode Mode,
                          const TOperationTrace* Trace = nullptr);
// What proves that a file set aside to be removed is the one meant (see RemoveProven).
using TRemovalProof = std::function<bool(const std::string& Aside, const TFileStamp& Now)>;

// The reverse for undo: moves NewPath back to OldPath, or for a copy deletes NewPath when a file
// OldPath still exists and is not NewPath itself, and CopyProof (when given) holds for it.
bool RevertFileOperation(const std::string& NewPath, const std::string& OldPath, TBatchMode Mode,
                         const TOperationTrace* Trace = nullptr, const TRemovalProof& CopyProof = {});

// Moves Source to Target without ever replacing anything there (see ExecuteFileOperation).
bool MoveNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace = nullptr);
// Copies the regular file Source to a new file Target (never an existing one) with Source's
// permission bits and modification time; false (and no Target left) on any failure.
bool CopyFileNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace = nullptr);

// True when Copy is a regular file holding exactly the bytes of the regular file Original. Only
// records written without stamps rely on it.
bool CopyMatchesOriginal(const std::string& Original, const std::string& Copy);

// The one way recovery, undo and a failed operation remove a file that is theirs: the entry at
// Path is first renamed aside to a private name beside it (".tolvane-gone-<token>-<pid>-<n>",
// with RENAME_NOREPLACE, or where the file system lacks it by a plain rename onto such a name
// found free), where no other program saves a file; Proof then judges the file
// there, which is removed when it holds, and else put back under Path. So a file that another
// program saved under Path between a look and the removal is never the one removed. A file
// under such a private name already (".tolvane-copy-", ".tolvane-gone-", ".tolvane-case-") is
// judged and removed where it is. False (errno set; ESTALE when Proof did not hold) when
// nothing was removed.
bool RemoveProven(const std::string& Path, std::string_view Token, const TRemovalProof& Proof);
// RemoveProven with the proof of a noted file: its whole identity (IsProvenFile), and the size
// and modification time of Stamp when one is given.
bool RemoveNotedFile(const std::string& Path, std::string_view Token, const TFileIdentity& Noted,
                     const TFileStamp* Stamp = nullptr);

// What a kill in the middle of an operation can leave behind, and how it is put right:
// - A copy (a Copy batch, or a move to another mount) is written to an unnamed file where the
//   file system offers one, which a kill leaves nothing of; elsewhere to a hidden file
//   ".tolvane-copy-<token>-<pid>-<n>" beside its target. RemoveTiedStandIns removes the files of
//   Folder so named with Token that nobody holds and that are proven one of the Noted copies,
//   and the copies so set aside to be removed (".tolvane-gone-<token>-...") that are a noted
//   copy as it was complete; no other file, whatever its name or bytes.
// - A move to another mount copies, then removes its source: cut in between, both are there,
//   and only the identity its trace noted tells the copy from any other file.
// - A case-only rename on a case-insensitive mount parks its file beside Target for a moment,
//   under a name made from the token and Target's name. FindParkedFile gives the name under
//   which the noted file (Parked) stands parked on the way to Target; "" when it is not.
void RemoveTiedStandIns(const std::string& Folder, std::string_view Token, const std::vector<TFileNote>& Noted);
// RemoveTiedStandIns in the folder of each full path, each folder once.
void RemoveTiedStandInsBeside(const std::vector<std::string_view>& Paths, std::string_view Token,
                              const std::vector<TFileNote>& Noted);
std::string FindParkedFile(const std::string& Target, std::string_view Token, const TFileNote& Parked);
// The files that removals named with one token set aside (".tolvane-gone-<token>-...") and a
// kill left there. A copy set aside goes with RemoveTiedStandIns; a move's source set aside waits
// until its caller knows whether the move's copy stands.
class TSetAsideFiles {
public:
  explicit TSetAsideFiles(std::string_view Token) : FToken(Token) {}
  // Settles the file set aside beside Path that is Noted as it was noted (proven, same size and
  // time): it goes when Remove, else goes back under Path, where that is free. Each folder is
  // read once.
  void Settle(const std::string& Path, const TFileStamp& Noted, bool Remove);

private:
  std::string FToken;
  std::map<std::string, std::vector<std::pair<std::string, TFileStamp>>, std::less<>> FByFolder;
};
// A token can tie files to their maker only when it is 8 to 64 hexadecimal digits: anything else
// read from a damaged file ties nothing.
bool IsTraceToken(std::string_view Token);
// A token nothing else gets: 128 random bits as 32 hexadecimal digits.
std::string NewTraceToken();

// Called at the moments a kill leaves the most behind: "copying" (a copy's data are written,
// before it takes its name), "copied" (a move's copy has its name, before the source goes),
// "parked" (between the two renames of a case-only rename) and "set aside" (a file to be
// removed stands under its private name, before it is judged there). Tests stop a child process there;
// an empty function (the default) does nothing.
using TFileStepHook = std::function<void(std::string_view Step)>;
void SetFileStepHook(TFileStepHook Hook);
// Tests turn unnamed copies off to reach the named ones; true restores the default.
void SetUnnamedCopies(bool Allowed);

// Copies the rest of In to Out from their current offsets (copy_file_range where the file
// systems allow it, read and write otherwise); false on a read or write error.
bool CopyFileData(int In, int Out);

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
