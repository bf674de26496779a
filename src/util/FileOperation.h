#pragma once
#include "util/BatchMode.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// The file operation a batch performs on each item, its reverse for undo, and the tests the
// batch runner makes before it. Nothing here ever replaces an existing file or folder:
// rename(2) would, so every move goes through renameat2 with RENAME_NOREPLACE or an equally
// safe fallback, and every copy takes its target's name by a link or a move that refuses an
// existing name.

// Renames or moves (one operation on Linux) or copies Source to Target after creating Target's
// folder. Never replaces an existing file or folder. A Source equal to Target byte for byte is a
// rename that changes nothing and succeeds (a copy onto itself fails). A folder is never moved
// to another mount; a file is copied there, synced, and only then removed. A copy keeps the
// source's modification time. Raises std::invalid_argument "Unknown batch mode (%d)".
bool ExecuteFileOperation(const std::string& Source, const std::string& Target, TBatchMode Mode);
// The reverse for undo: moves NewPath back to OldPath, or for a copy deletes NewPath when a file
// OldPath still exists and is not NewPath itself.
bool RevertFileOperation(const std::string& NewPath, const std::string& OldPath, TBatchMode Mode);

// Moves Source to Target without ever replacing anything there (see ExecuteFileOperation).
bool MoveNoReplace(const std::string& Source, const std::string& Target);
// Copies the regular file Source to a new file Target (never an existing one) with Source's
// permission bits and modification time; false (and no Target left) on any failure.
bool CopyFileNoReplace(const std::string& Source, const std::string& Target);

// True when Copy is a regular file holding exactly the bytes of the regular file Original:
// deleting such a copy loses nothing, even when nothing else tells what it is.
bool CopyMatchesOriginal(const std::string& Original, const std::string& Copy);

// What a kill in the middle of an operation can leave behind, and how it is put right:
// - A copy (a Copy batch, or a move to another mount) is written to an unnamed file where the
//   file system offers one, which a kill leaves nothing of; elsewhere to a hidden file
//   ".tolvane-copy-<pid>-<n>-<hex>" beside its target, locked while it is written.
//   RemoveDeadCopies removes such files of Folder that nobody holds.
// - A move to another mount copies, then removes its source: cut in between, both are there.
//   IsCompleteCopy tells whether Copy is another entry holding exactly what Source holds (a
//   file's bytes and modification time, or a link's target), so one of them can go.
// - A case-only rename on a case-insensitive mount parks its file beside Target for a moment,
//   under a name made from Target's name. RestoreParkedFile moves a file parked on the way to
//   Target to Destination (never replacing anything); false when there is none.
void RemoveDeadCopies(const std::string& Folder);
// RemoveDeadCopies in the folder of each full path, each folder once.
void RemoveDeadCopiesBeside(const std::vector<std::string_view>& Paths);
bool IsCompleteCopy(const std::string& Source, const std::string& Copy);
bool RestoreParkedFile(const std::string& Target, const std::string& Destination);

// Called at the moments a kill leaves the most behind: "copying" (a copy's data are written,
// before it takes its name), "copied" (a move's copy has its name, before the source goes) and
// "parked" (between the two renames of a case-only rename). Tests stop a child process there;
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
