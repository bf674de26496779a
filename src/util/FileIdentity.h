#pragma once
#include <cstdint>
#include <optional>
#include <string>

// What tells one file from every other, for as long as the file lives, as far as its file system
// keeps anything for that: ext4 hands a freed inode number to the very next file made in its
// folder, and its birth time comes from a coarse clock, so neither the number nor the birth
// alone proves anything after a kill; the two with the generation (which the file handle
// carries) do. FUSE mounts (NTFS, exFAT, bindfs, sshfs, phones), overlayfs and FAT keep nothing
// of the kind: inode numbers are handed out anew (sshfs and unionfs-fuse even give each name its
// own), and change times move or are made up. There a file is found by its volume, its path, its
// size and modification time, and a folder by its volume and path; nothing is ever proven by
// identity there.
struct TFileIdentity {
  enum TKept : uint8_t {
    kUnnoted, // noted by a version that kept device and inode only: compared as then
    kNothing, // its file system keeps nothing for the file's life
    kLasting, // its file system keeps what Birth and Generation hold for the file's life
  };
  // The number the volume was mounted under, which a disk plugged in again, a FUSE mount made
  // again or another loop device changes: it names the volume only where it has no id of its
  // own, and in records of earlier versions, together with the path.
  uint64_t Device = 0;
  uint64_t Inode = 0;
  // The volume's own id, which it keeps wherever and whenever it is mounted (from its UUID or
  // serial; for FUSE without a device, its type and source); 0 where none was found or noted.
  uint64_t FsId = 0;
  TKept Kept = kUnnoted;
  bool HasBirth = false;
  bool HasGeneration = false;
  int64_t Birth = 0;      // the birth time in nanoseconds since 1970
  int64_t Generation = 0; // a hash of the file handle, which holds the inode number and generation
  bool operator==(const TFileIdentity&) const = default;
};

// A file's identity with its size, modification and change time: what stood under a name at a
// moment. A file edited since keeps its identity and loses its stamp; the change time moves with
// every write, link and rename, and no program can set it back.
struct TFileStamp : TFileIdentity {
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  int64_t ChangedNs = 0; // 0 where it was not noted (an earlier version)
  bool Folder = false;   // read from the disk only, never noted
  bool operator==(const TFileStamp&) const = default;
};

// How much a stamp reads: all of it, or without the generation (one system call less), where
// only finding the file matters and nothing will be removed on it.
enum class TStampRead : uint8_t { Full, Quick };

// The stamp of the entry at Path (a link itself, not its target), or of the open file Fd; none
// when it cannot be read. Attributes are read afresh from a FUSE daemon or a network server.
std::optional<TFileStamp> ReadFileStamp(const std::string& Path, TStampRead How = TStampRead::Full);
std::optional<TFileStamp> ReadFileStamp(int Fd, TStampRead How = TStampRead::Full);

// Whether A and B lie on one volume: the same id where both have one, else the same device.
bool SameFileSystem(const TFileIdentity& A, const TFileIdentity& B);
// Whether Now is where the noted file stands, as far as its file system can tell, on the same
// volume: where it keeps a lasting identity, the same inode, birth and generation (each where
// both were noted); where it keeps none, the same size and modification time (the path is the
// caller's), or Now is a folder; for an identity noted by an earlier version, the same inode.
// Enough to find a file and move it back, which never replaces anything; never enough to remove.
bool IsNotedFile(const TFileStamp& Noted, const TFileStamp& Now);
// Whether Now is proven the noted file by what its file system keeps for the file's life, on the
// volume the noted id names (never by a device number).
bool IsProvenFile(const TFileIdentity& Noted, const TFileIdentity& Now);
// Whether Now has the noted size and modification time, and where its file system keeps a
// lasting identity, change time (where it was noted): elsewhere change times are not kept.
bool IsUnchanged(const TFileStamp& Noted, const TFileStamp& Now);

// The stamp of the entry at Path, or where nothing stands there, of the nearest folder above it
// that exists: what tells the volume a path stands on now (an empty mount point where a disk was
// unplugged, another disk where one was swapped). None for a relative path.
std::optional<TFileStamp> ReadVolumeStamp(std::string Path);

// Whether the entry at Path (no link followed) is the noted file (IsNotedFile).
bool HoldsNotedFile(const std::string& Path, const TFileStamp& Noted);

// Tests act out a file system that keeps nothing lasting with false; true restores the real
// reading.
void SetFileBirthsKept(bool Kept);
// Tests act out a kernel that hands out no unique mount ids (before Linux 6.8) with false; true
// restores asking for them.
void SetUniqueMountIdsAsked(bool Asked);
