#pragma once
#include "util/BatchMode.h"
#include "util/DateTime.h"
#include "util/FileOperation.h"

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// An undo record: one JSON file per real batch in the undo folder, holding the old and new full
// path of every item the batch renamed, moved or copied, so the batch can be reverted.

enum TUndoType : uint8_t {
  utFiles = 0,
  utFolders = 1,
};

// What stood at an item's new path right after its operation (a TFileStamp, util/FileIdentity.h).
// A revert checks it first, so it never moves away a file that was put at that path since, nor
// deletes a copy edited since. Stored as extra members of the item that readers without them
// ignore: "inode", "fsid" (the file system's own id, where it has one; else "device", the
// number it was mounted under), what the file system keeps for the file's life ("birth" in
// nanoseconds and "generation"; "birth": "none"
// where it keeps nothing; neither in records of earlier versions), "size", "mtime" and "ctime"
// in nanoseconds.

// One member of a stamp as read: whether it was there, and its value when it is a whole number.
struct TStampMember {
  bool Seen = false;
  std::optional<int64_t> Number;
};
// The members of a stamp as a reader finds them, judged alike by every reader: a stamp needs a
// whole "inode", and a whole "fsid" or "device"; a "birth" or "generation" that is there but no
// whole number means the file system keeps nothing; a "birth" or "generation" that is a whole
// number is what it keeps (both count); the members only this version writes ("fsid", "ctime",
// or in a note "size") without either mean nothing is kept; none of them at all is an earlier
// version's (device and inode alone).
struct TStampMembers {
  static constexpr size_t Count = 8;
  static constexpr const char* Keys[Count] = {"device", "inode", "size",  "mtime",
                                              "ctime",  "fsid",  "birth", "generation"};
  TStampMember Values[Count];
  // The place of Key among Keys; Count when it is none of them.
  static size_t IndexOf(std::string_view Key);
  // The stamp they give; size and times are -1 where missing. Note: the members of a file note.
  std::optional<TFileStamp> Stamp(bool Note) const;
};

// One line of a journal or of an undo's notes, read as a JSON object: a member given twice
// counts the last time, and a value counts only with the right JSON type.
class TUndoLine {
public:
  TUndoLine();
  ~TUndoLine();
  // Reads Text as one JSON object; false for anything else (no JSON, nesting deeper than
  // MaxJsonDepth, util/JsonValue.h, or no object), which tells nothing.
  bool Read(std::string_view Text);
  bool Has(std::string_view Key) const { return Find(Key); }
  // The member's text; "" where it is missing or no string.
  std::string Text(std::string_view Key) const;
  // The member's value where it is a boolean, or a whole number (unsigned ones beyond 64 bits
  // signed wrap).
  std::optional<bool> Flag(std::string_view Key) const;
  std::optional<int64_t> Number(std::string_view Key) const;
  // The stamp that the members after Prefix give (see TStampMembers).
  std::optional<TFileStamp> Stamp(std::string_view Prefix, bool Note) const;

private:
  struct TMember;
  struct TParser;
  const TMember* Find(std::string_view Key) const;
  std::unique_ptr<TParser> FParser;
  std::vector<TMember> FMembers;
};

// Appends the members of Stamp to a JSON object being written: each as Lead, the quoted key,
// Colon and the value (",\n      " and ": " in a record, "," and ":" in a journal line).
void AppendUndoStamp(std::string& Out, const TFileStamp& Stamp, std::string_view Lead, std::string_view Colon);
// The stamp those members of Line give; none unless device, inode, size and mtime are whole
// numbers.
std::optional<TFileStamp> UndoStampMembers(const TUndoLine& Line);
// The members of a file note, as journals and an undo's notes write them: {"copy":true} or
// {"park":true}, the file's stamp as it is once complete (no change time: it moves when the
// file takes its name), for a copy its source's as it was copied ("sdevice", "sinode", "sfsid",
// "sbirth", "sgeneration", "ssize", "smtime", "sctime"), and "move":true for a move's copy.
// Appends them to a JSON object being written, after its opening brace.
void AppendFileNote(std::string& Out, const TFileNote& Note);
// The note those members of Line give; none unless it is one. Notes of earlier versions (a
// parked file as {"copy":true,"park":true}, no births, no size) are read as they were written.
std::optional<TFileNote> FileNoteMembers(const TUndoLine& Line);

// Folder with a trailing "/", or the undo folder of the data folder when Folder is empty.
std::string UndoFolderPath(const std::string& Folder);
// "Cannot write file "<Path>": <the system's reason for Err>", for the files of the undo folder.
std::runtime_error UndoWriteError(const std::string& Path, int Err);
// "Cannot delete file "<Path>": <the system's reason for Err>", for a record that cannot go.
std::runtime_error UndoDeleteError(const std::string& Path, int Err);

// One performed operation. Both paths are full paths and never empty.
class TUndoItem {
public:
  // Raises std::invalid_argument "Old filename cannot be blank" / "New filename cannot be blank".
  TUndoItem(std::string OldFilename, std::string NewFilename);

  std::string OldFilename;
  std::string NewFilename;
  std::optional<TFileStamp> Stamp; // none in records written without it
  // A copy's original as it was copied, where its file system keeps what tells a file for its
  // life (the extra members "oinode", "ofsid", "obirth", "ogeneration", and "octime", its change
  // time then): while the file at the old path is proven that very file, untouched since, the
  // copy's undo reads no byte. None in records written without it and where nothing lasting was
  // kept: the original's bytes decide then, and so they do without its change time.
  std::optional<TFileStamp> Original;
  // The volume of a rename's or move's old folder, by its own id (the extra member "oldfsid"; 0
  // where it had none), for every item whose folder changed: a move back writes only there.
  std::optional<uint64_t> OldVolume;
  // An undo was about to revert it when the record was last written (the extra member
  // "reverting"): an undo cut short by a kill may have reverted it, or left it half done.
  bool Reverting = false;
  // The copy an undo made back at the old path (a move back from another mount), as the undo
  // noted it before the copy took that name: proof that the file there is the item's, whatever
  // was done to it since. Kept in the record's notes file (see RevertUndoList).
  std::optional<TFileNote> Back;
};

// The one answer to which volume each path of an item belongs to, as what was noted of it names
// them: its new path the volume of what its operation left there (Stamp); its old path the volume
// its old folder was on (OldVolume), or where its folder did not change, the new path's. None where
// nothing names one: no stamp, or a record of an earlier version that did not note where an item
// whose folder changed came from. Only what stands on the volume named is taken for the item's,
// and only there is anything written for it.
struct TItemVolumes {
  std::optional<TFileIdentity> New, Old;
};
TItemVolumes VolumesOf(const TUndoItem& Item);
TItemVolumes VolumesOf(std::string_view Old, std::string_view New, const std::optional<TFileStamp>& Stamp,
                       std::optional<uint64_t> OldVolume);
// Whether the folder of Path, or where it is gone the nearest above it, stands on Volume (see
// FolderOnVolume); where none is named, that cannot be told.
TVolumeAnswer FolderOfOnVolume(const std::optional<TFileIdentity>& Volume, const std::string& Path);

// One undo record.
class TUndoList {
public:
  std::vector<TUndoItem> Items; // in the order the operations were performed
  TUndoType UndoType = utFiles;
  std::string FileName; // the file last read or written; "" after Clear
  TBatchMode BatchMode = bmRename;
  // The token of the journal the record was made from, written as the extra member "journal"
  // when not empty: a start-up that finds the journal still there then knows the record was
  // written (see RecoverUndoJournals). Read back, so that every rewrite keeps naming it.
  std::string Journal;
  // The file's stamp when it was last read or written: an undo reverts only the record it
  // shows.
  std::optional<TFileStamp> FileStamp;

  void Add(const std::string& OldFilename, const std::string& NewFilename);
  const TUndoItem& GetItem(int Index) const; // raises std::out_of_range
  int Count() const { return static_cast<int>(Items.size()); }
  void Clear();

  // Writes the record (with "datetime" now) to Path whole, creating or replacing it.
  void SaveToFile(const std::string& Path);
  // Writes the record as a new file in Folder (the undo folder when empty) named by the seconds
  // since 1970 of the local wall clock, with 2, 3 ... inserted before ".json" while the name is
  // taken. The record is written whole under a temporary name first and then moved to the
  // name without replacing anything there, so two batches never pick the same file and a kill
  // never leaves an empty or partial record. Returns the path.
  std::string SaveToNewFile(const std::string& Folder);
  std::string SaveToNewFile(const std::string& Folder, int64_t Seconds);
  // Reads Path, and the copies back that its notes file names; raises a parse error for what is
  // no JSON or nests deeper than MaxJsonDepth (util/JsonValue.h), the type errors of a root that
  // is no object, a "files" that is no array and an item that is no object, "key 'files' not
  // found", "Unkown undotype: ..." and the batch-mode and blank-filename errors.
  void LoadFromFile(const std::string& Path);

  static std::string UndoTypeToStr(TUndoType Value);       // raises "Unknown undotype"
  static TUndoType StrToUndoType(const std::string& Text); // exact words; raises "Unkown undotype: ..."
};

// The local wall clock as seconds since 1970, the local time taken as if it were UTC: now, or
// at Moment.
int64_t LocalWallClockSeconds();
int64_t LocalWallClockSeconds(time_t Moment);

// The first of Stem + Ext, Stem + "2" + Ext, Stem + "3" + Ext ... that Claim takes. Claim
// answers false with errno EEXIST for a name that is taken; any other failure raises
// std::runtime_error with the name and the system's reason.
std::string ClaimNumberedName(const std::string& Stem, const std::string& Ext,
                              const std::function<bool(const std::string& Path)>& Claim);

// Writes Data to Path whole, in place of what is there, as a record is written: through a
// temporary file beside it ("<Path>.tmp" and six characters) held locked until it has taken
// Path's name. Raises std::runtime_error with the file and the system's reason.
void ReplaceUndoFile(const std::string& Path, std::string_view Data);

// What a killed writer of a record or of a journal's rewrite can leave in Folder (the undo
// folder when empty): its temporary files ("<name>.json.tmp" or "<name>.journal.tmp" and six
// characters) and the empty placeholders that earlier versions claimed a record's name with.
// Removes them; a temporary file that a running writer holds locked stays. The notes of records
// that are gone (removed by an earlier version or by hand) go as the record's deletion takes them
// (RemoveOrphanUndoNotes, UndoNotes.h).
void RemoveUndoRecordLeftovers(const std::string& Folder = "");

// One stored record, as listed.
struct TUndoJob {
  std::string FileName; // full path
  TDateTime DateTime = 0;
};

class TUndoJobList {
public:
  std::vector<TUndoJob> Jobs; // newest first

  // Lists the "*.json" records of Folder (the undo folder when empty), each dated by the time
  // its file was last written (which is when its "datetime" was written) in local time, newest
  // first, and deletes those dated 30 days ago or earlier as DeleteUndoRecord does
  // (UndoNotes.h): one that an undo holds, or that cannot be removed, stays. No record is read.
  void LoadFromFolder(const std::string& Folder = "");
  void Clear() { Jobs.clear(); }
  int Count() const { return static_cast<int>(Jobs.size()); }
};
