#pragma once
#include <cstdint>
#include <optional>
#include <string>

// What tells one file from every other, also from a later file that got the inode number of
// one removed meanwhile: ext4 hands a freed number to the very next file made in its folder, so
// the device and the inode number alone prove nothing after a kill. The birth time does, or
// where a file system keeps none, the inode's generation (which its file handle carries).
struct TFileIdentity {
  enum TBirthKind : uint8_t {
    bkUnnoted,    // noted by a version that kept device and inode only: compared as then
    bkNone,       // its file system keeps neither: the file can be found, never proven
    bkTime,       // Birth: the birth time in nanoseconds since 1970
    bkGeneration, // Birth: a hash of the file handle, which holds the inode's generation
  };
  uint64_t Device = 0;
  uint64_t Inode = 0;
  TBirthKind BirthKind = bkUnnoted;
  int64_t Birth = 0;
  bool operator==(const TFileIdentity&) const = default;
};

// A file's identity with its size and modification time: what stood under a name at a moment.
// A file edited since keeps its identity and loses its stamp.
struct TFileStamp : TFileIdentity {
  int64_t Size = 0;
  int64_t ModifiedNs = 0;
  bool operator==(const TFileStamp&) const = default;
  // Size and modification time, which a copy takes from its source, are those of Other.
  bool SameContentStamp(const TFileStamp& Other) const { return Size == Other.Size && ModifiedNs == Other.ModifiedNs; }
};

// The stamp of the entry at Path (a link itself, not its target), or of the open file Fd;
// none when it cannot be read.
std::optional<TFileStamp> ReadFileStamp(const std::string& Path);
std::optional<TFileStamp> ReadFileStamp(int Fd);

// Whether Now is the file that was noted, as far as the disk can tell: the same device and
// inode, and the same birth where both were kept. What judges a record; never enough to remove.
bool IsNotedFile(const TFileIdentity& Noted, const TFileIdentity& Now);
// Whether Now is proven the noted file: the same device, inode and birth time or generation.
// A file on a file system that keeps neither is never proven; an identity noted before births
// were kept is compared by device and inode, as it was then.
bool IsProvenFile(const TFileIdentity& Noted, const TFileIdentity& Now);

// Whether the entry at Path (no link followed) is the noted file (IsNotedFile), or proven so
// (IsProvenFile).
bool HoldsNotedFile(const std::string& Path, const TFileIdentity& Noted);
bool HoldsProvenFile(const std::string& Path, const TFileIdentity& Noted);

// Tests act out a file system that keeps neither a birth time nor a generation with false; true
// restores the real reading.
void SetFileBirthsKept(bool Kept);
