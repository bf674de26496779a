#include "util/FileIdentity.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <unordered_map>

#ifndef STATX_MNT_ID
#define STATX_MNT_ID 0x00001000U
#endif
#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace {

std::atomic<bool> BirthsKept{true};

// The file systems that keep a file's birth time and generation for its life, through renames,
// links, evictions and remounts. Any other (FUSE, overlayfs, network file systems ...) is taken
// to keep nothing.
constexpr long FsExt = 0xEF53, FsXfs = 0x58465342, FsBtrfs = 0x9123683E, FsTmpfs = 0x01021994;
constexpr long FsFuse = 0x65735546;

struct TFsInfo {
  long Type = 0;
  uint64_t Id = 0;
};

// What each mounted file system is, asked once per mount: the mount id that statx gives is never
// handed out again where the kernel offers a unique one, so a disk mounted anew is asked anew.
class TFsInfos {
public:
  std::optional<TFsInfo> Find(uint64_t Mount)
  {
    std::lock_guard<std::mutex> lock(FMutex);
    auto it = FInfos.find(Mount);
    return it == FInfos.end() ? std::nullopt : std::optional<TFsInfo>(it->second);
  }
  void Add(uint64_t Mount, const TFsInfo& Info)
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (FInfos.size() > 4096) FInfos.clear();
    FInfos.insert_or_assign(Mount, Info);
  }

private:
  std::mutex FMutex;
  std::unordered_map<uint64_t, TFsInfo> FInfos;
};

TFsInfos& FsInfos()
{
  static TFsInfos infos;
  return infos;
}

// XFS's geometry as its first ioctl gives it, to every user: it holds the file system's UUID.
struct TXfsGeometry {
  uint32_t BlockSize, RtExtSize, AgBlocks, AgCount, LogBlocks, SectSize, InodeSize, ImaxPct;
  uint64_t DataBlocks, RtBlocks, RtExtents, LogStart;
  unsigned char Uuid[16];
  uint32_t Sunit, Swidth;
  int32_t Version;
  uint32_t Flags, LogSectSize, RtSectSize, DirBlockSize;
};
static_assert(sizeof(TXfsGeometry) == 112, "the kernel's struct xfs_fsop_geom_v1");
constexpr unsigned long XfsGeometryV1 = _IOR('X', 100, TXfsGeometry);

// The type and id of the file system that Fd is open on: statfs's id, which comes from the UUID
// on ext4 and btrfs.
std::optional<TFsInfo> AskFs(int Fd)
{
  struct statfs st{};
  if (::fstatfs(Fd, &st) != 0) return std::nullopt;
  TFsInfo info;
  info.Type = static_cast<long>(st.f_type);
  uint64_t id = 0;
  std::memcpy(&id, &st.f_fsid, std::min(sizeof id, sizeof st.f_fsid));
  info.Id = id;
  return info;
}

// XFS builds statfs's id from the device number: its UUID, asked through a folder open on it,
// names it wherever it is mounted.
void AskXfsUuid(int Folder, TFsInfo& Info)
{
  TXfsGeometry geometry{};
  if (Folder < 0 || ::ioctl(Folder, XfsGeometryV1, &geometry) != 0) return;
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char byte : geometry.Uuid) hash = (hash ^ byte) * 1099511628211ull;
  Info.Id = hash;
}

// The file system of the entry that statx just read (a link itself, not its target).
std::optional<TFsInfo> FsOf(int Dir, const char* Name, bool EmptyPath, const struct statx& St)
{
  const bool unique = St.stx_mask & STATX_MNT_ID_UNIQUE;
  const bool mounted = unique || (St.stx_mask & STATX_MNT_ID);
  // A mount id that is not unique may be handed out again: it is paired with the device.
  const uint64_t key = !mounted ? 0
                       : unique ? St.stx_mnt_id
                                : (St.stx_mnt_id << 32) ^ makedev(St.stx_dev_major, St.stx_dev_minor);
  if (mounted)
    if (std::optional<TFsInfo> known = FsInfos().Find(key)) return known;
  std::optional<TFsInfo> info;
  if (EmptyPath) {
    info = AskFs(Dir);
    if (info && info->Type == FsXfs) AskXfsUuid(Dir, *info);
  } else {
    const int fd = ::openat(Dir, Name, O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    info = AskFs(fd);
    ::close(fd);
    if (info && info->Type == FsXfs) {
      // The folder that holds the entry: opening the entry itself could be a device's or a FIFO's.
      const char* slash = std::strrchr(Name, '/');
      const std::string folder = !slash ? "." : slash == Name ? "/" : std::string(Name, slash);
      const int open = ::openat(Dir, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      AskXfsUuid(open, *info);
      if (open >= 0) ::close(open);
    }
  }
  if (info && mounted) FsInfos().Add(key, *info);
  return info;
}

struct THandle {
  int Type = 0;
  unsigned Bytes = 0;
  unsigned char Data[MAX_HANDLE_SZ] = {};
};

std::optional<THandle> ReadHandle(int Dir, const char* Name, int Flags)
{
  alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ] = {};
  auto* head = reinterpret_cast<struct file_handle*>(buffer);
  head->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (::name_to_handle_at(Dir, Name, head, &mount, Flags) != 0 || head->handle_bytes > MAX_HANDLE_SZ)
    return std::nullopt;
  THandle handle;
  handle.Type = head->handle_type;
  handle.Bytes = head->handle_bytes;
  std::memcpy(handle.Data, buffer + offsetof(struct file_handle, f_handle), handle.Bytes);
  return handle;
}

// The handle names the inode with its generation on every file system that keeps one.
int64_t HandleHash(const THandle& Handle)
{
  uint64_t hash = 14695981039346656037ull; // FNV-1a: the same on every machine and every run
  auto add = [&hash](unsigned char Byte) { hash = (hash ^ Byte) * 1099511628211ull; };
  for (int shift = 0; shift < 32; shift += 8) add(static_cast<unsigned char>(Handle.Type >> shift));
  for (unsigned i = 0; i < Handle.Bytes; ++i) add(Handle.Data[i]);
  return static_cast<int64_t>(hash >> 1);
}

// A FUSE handle holds the node id (two 32-bit halves, high first): where the inode number is
// that node id, the mount numbers its files anew whenever the kernel forgets them.
bool NumbersByNodeId(const THandle& Handle, uint64_t Inode)
{
  if ((Handle.Type != 0x81 && Handle.Type != 0x82) || Handle.Bytes < 8) return false;
  uint32_t high = 0, low = 0;
  std::memcpy(&high, Handle.Data, 4);
  std::memcpy(&low, Handle.Data + 4, 4);
  return ((static_cast<uint64_t>(high) << 32) | low) == Inode;
}

int64_t Nanoseconds(const struct statx_timestamp& Time)
{
  return static_cast<int64_t>(Time.tv_sec) * 1000000000 + Time.tv_nsec;
}

std::optional<TFileStamp> Read(int Dir, const char* Name, int Flags, TStampRead How)
{
  struct statx st{};
  // A FUSE daemon or a network server is asked afresh: attributes cached from before a write
  // would tell of another file than the one there now.
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID | STATX_MNT_ID_UNIQUE;
  if (::statx(Dir, Name, Flags | AT_STATX_FORCE_SYNC, mask, &st) != 0) return std::nullopt;
  TFileStamp stamp;
  stamp.Device = makedev(st.stx_dev_major, st.stx_dev_minor);
  stamp.Inode = st.stx_ino;
  stamp.Size = static_cast<int64_t>(st.stx_size);
  stamp.ModifiedNs = Nanoseconds(st.stx_mtime);
  stamp.ChangedNs = Nanoseconds(st.stx_ctime);
  stamp.Kept = TFileIdentity::kNothing;
  const std::optional<TFsInfo> fs = FsOf(Dir, Name, Flags & AT_EMPTY_PATH, st);
  if (fs) stamp.FsId = fs->Id;
  const int handleFlags = Flags & AT_EMPTY_PATH;
  if (fs && fs->Type == FsFuse) {
    const std::optional<THandle> handle = ReadHandle(Dir, Name, handleFlags);
    stamp.InodeLasting = !handle || !NumbersByNodeId(*handle, stamp.Inode);
  }
  const bool lasting = fs && (fs->Type == FsExt || fs->Type == FsXfs || fs->Type == FsBtrfs || fs->Type == FsTmpfs);
  if (!lasting || !BirthsKept) return stamp;
  stamp.Kept = TFileIdentity::kLasting;
  if (st.stx_mask & STATX_BTIME) {
    stamp.HasBirth = true;
    stamp.Birth = Nanoseconds(st.stx_btime);
  }
  if (How == TStampRead::Full || !stamp.HasBirth)
    if (const std::optional<THandle> handle = ReadHandle(Dir, Name, handleFlags)) {
      stamp.HasGeneration = true;
      stamp.Generation = HandleHash(*handle);
    }
  // Neither could be read: nothing proves this file.
  if (!stamp.HasBirth && !stamp.HasGeneration) stamp.Kept = TFileIdentity::kNothing;
  return stamp;
}

} // namespace

std::optional<TFileStamp> ReadFileStamp(const std::string& Path, TStampRead How)
{
  return Read(AT_FDCWD, Path.c_str(), AT_SYMLINK_NOFOLLOW, How);
}

std::optional<TFileStamp> ReadFileStamp(int Fd, TStampRead How)
{
  return Read(Fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, How);
}

bool SameFileSystem(const TFileIdentity& A, const TFileIdentity& B)
{
  return A.FsId != 0 && B.FsId != 0 ? A.FsId == B.FsId : A.Device == B.Device;
}

bool IsNotedFile(const TFileStamp& Noted, const TFileStamp& Now, bool ChangeMoved)
{
  if (!SameFileSystem(Noted, Now)) return false;
  if (Noted.InodeLasting && Now.InodeLasting && Noted.Inode != Now.Inode) return false;
  switch (Noted.Kept) {
  case TFileIdentity::kUnnoted: return Noted.Inode == Now.Inode;
  case TFileIdentity::kLasting:
    // Its file system keeps what was noted: that decides (an edit since keeps it).
    if (Now.Kept == TFileIdentity::kLasting) {
      if (Noted.HasBirth && Now.HasBirth && Noted.Birth != Now.Birth) return false;
      return !Noted.HasGeneration || !Now.HasGeneration || Noted.Generation == Now.Generation;
    }
    break;
  case TFileIdentity::kNothing: break;
  }
  return Noted.Size == Now.Size && Noted.ModifiedNs == Now.ModifiedNs &&
         (ChangeMoved || Noted.ChangedNs == 0 || Noted.ChangedNs == Now.ChangedNs);
}

bool IsProvenFile(const TFileIdentity& Noted, const TFileIdentity& Now)
{
  if (Noted.Kept != TFileIdentity::kLasting || Now.Kept != TFileIdentity::kLasting) return false;
  if (!SameFileSystem(Noted, Now) || Noted.Inode != Now.Inode) return false;
  // A birth repeats within a tick of a coarse clock: where both were noted, both must match.
  const bool birth = Noted.HasBirth && Now.HasBirth;
  const bool generation = Noted.HasGeneration && Now.HasGeneration;
  if (!birth && !generation) return false;
  return (!birth || Noted.Birth == Now.Birth) && (!generation || Noted.Generation == Now.Generation);
}

bool IsUnchanged(const TFileStamp& Noted, const TFileStamp& Now)
{
  return Noted.Size == Now.Size && Noted.ModifiedNs == Now.ModifiedNs &&
         (Noted.ChangedNs == 0 || Noted.ChangedNs == Now.ChangedNs);
}

bool HoldsNotedFile(const std::string& Path, const TFileStamp& Noted)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path, TStampRead::Quick);
  return now && IsNotedFile(Noted, *now);
}

void SetFileBirthsKept(bool Kept) { BirthsKept = Kept; }
