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
  // serial; for FUSE without a device, its type, source and root; for overlayfs, its layers); 0
  // where none was found: then nothing can tell whether it is here.
  uint64_t FsId = 0;
  TKept Kept = kUnnoted;
  // Noted by an earlier version, which named the volume by its device number alone: only for it
  // is that number compared.
  bool ByDevice = false;
  // The mount it was read on, where the kernel gives mounts ids it never hands out again; 0
  // otherwise, and in whatever was noted: a volume is the same for a mount's life.
  uint64_t Mount = 0;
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

// Whether a volume that a record or a journal names is here. Only Here allows a claim that an
// item is done or undone, or a write there: a volume that cannot be told counts as away.
enum class TVolumeAnswer : uint8_t { Here, NotHere, CannotTell };
// Whether Now stands on the volume Noted names: by the volume's own id, which both must have, or
// for what was read in this session, one mount; for an identity noted by an earlier version
// (ByDevice), by the device number.
TVolumeAnswer OnVolume(const TFileIdentity& Noted, const TFileIdentity& Now);
// The stamp of the folder Folder, or where it is gone, of the nearest folder above it (an empty
// mount point where a disk was unplugged, another disk where one was swapped): what tells the
// volume it stands on now. Symbolic links on the way are followed: a folder's volume is where it
// leads. Only "no such file" (ENOENT, ENOTDIR) means gone: at any other error, and for a relative
// path, none.
std::optional<TFileStamp> ReadFolderVolume(std::string Folder);
// Whether the folder Folder (ReadFolderVolume) stands on the volume Noted names.
TVolumeAnswer FolderOnVolume(const TFileIdentity& Noted, const std::string& Folder);
// A number that differs from the one given before once any volume was mounted or unmounted since:
// while it stays, every path leads to the volume it led to.
uint64_t MountTableChanges();
// Whether nothing stands at Path (no link followed): ENOENT or ENOTDIR, never another error.
bool IsGone(const std::string& Path);
// Whether Now is where the noted file stands, as far as its file system can tell, on the volume
// Noted names (OnVolume): where it keeps a lasting identity, the same inode, birth and generation
// (each where both were noted); where it keeps none, the same size and modification time (the
// path is the caller's), or Now is a folder; for an identity noted by an earlier version, the
// same inode.
// Enough to find a file and move it back, which never replaces anything; never enough to remove.
bool IsNotedFile(const TFileStamp& Noted, const TFileStamp& Now);
// Whether Now is proven the noted file by what its file system keeps for the file's life, on the
// volume the noted id names (never by a device number).
bool IsProvenFile(const TFileIdentity& Noted, const TFileIdentity& Now);
// Whether Now has the noted size and modification time, and where its file system keeps a
// lasting identity, change time (where it was noted): elsewhere change times are not kept.
bool IsUnchanged(const TFileStamp& Noted, const TFileStamp& Now);

// Whether the entry at Path (no link followed) is the noted file (IsNotedFile).
bool HoldsNotedFile(const std::string& Path, const TFileStamp& Noted);

// Tests act out a file system that keeps nothing lasting with false; true restores the real
// reading.
void SetFileBirthsKept(bool Kept);
// Tests act out a kernel that hands out no unique mount ids (before Linux 6.8) with false; true
// restores asking for them.
void SetUniqueMountIdsAsked(bool Asked);
// Tests act out a system without udev, whose user cannot read block devices, with false: no
// block device's UUID can be read. True restores reading them.
void SetDeviceUuidsRead(bool Read);
