#include "util/FileIdentity.h"

#include "util/Fnv1a.h"

#include <atomic>
#include <cerrno>
#include <blkid/blkid.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <libmount/libmount.h>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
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
constexpr long FsFuse = 0x65735546, FsOverlay = 0x794c7630;

struct TFsInfo {
  long Type = 0;
  uint64_t Id = 0; // the volume's own id; 0 where none was found
};

std::atomic<bool> UniqueMountIds{true};

// What each mounted file system is, kept once its id is found: the mount id that statx gives is
// never handed out again where the kernel offers a unique one, so a disk mounted anew is asked anew.
// Where it offers none (before Linux 6.8), another card put in the same reader may get the same
// id and device number: then what was asked goes whenever the mount table changed since, which
// the kernel marks on /proc/self/mountinfo (POLLPRI, once for each change).
class TFsInfos {
public:
  TFsInfos() : FWatch(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC)) {}
  // Whether a mount id that may be handed out again can be kept.
  bool Watching() const { return FWatch >= 0; }
  // A number that differs from every earlier one once the mount table changed; without the watch,
  // at every call.
  uint64_t Changes()
  {
    std::lock_guard<std::mutex> lock(FMutex);
    return Poll();
  }
  std::optional<TFsInfo> Find(uint64_t Mount, bool Unique)
  {
    std::lock_guard<std::mutex> lock(FMutex);
    if (!Unique && FWatch >= 0 && Poll() != FCleared) {
      FInfos.clear();
      FCleared = FChanges;
    }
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
  uint64_t Poll()
  {
    pollfd changed{FWatch, POLLPRI, 0};
    if (FWatch < 0 || (::poll(&changed, 1, 0) > 0 && (changed.revents & (POLLPRI | POLLERR)))) ++FChanges;
    return FChanges;
  }

  std::mutex FMutex;
  const int FWatch;
  uint64_t FChanges = 0, FCleared = 0;
  std::unordered_map<uint64_t, TFsInfo> FInfos;
};

TFsInfos& FsInfos()
{
  static TFsInfos infos;
  return infos;
}

// XFS's geometry as its first ioctl gives it, to every user: its UUID follows 64 bytes of sizes.
struct TXfsGeometry {
  char Sizes[64], Uuid[16], More[32];
};
static_assert(sizeof(TXfsGeometry) == 112, "the kernel's struct xfs_fsop_geom_v1");
constexpr unsigned long XfsGeometryV1 = _IOR('X', 100, TXfsGeometry);

std::atomic<bool> DeviceUuidsRead{true};

// The UUID (or serial) of the volume on the block device Device: as libblkid reads it from the
// device, where it may be read (udev updates its list a moment after a card was formatted or put
// in, so right after a swap it may still tell the last card's), else as udev lists it for every
// user. "" where neither tells.
std::string DeviceUuid(dev_t Device)
{
  if (!DeviceUuidsRead) return {};
  if (char* name = blkid_devno_to_devname(Device)) {
    blkid_probe probe = blkid_new_probe_from_filename(name);
    std::free(name);
    std::string uuid;
    if (probe) {
      const char* value = nullptr;
      blkid_probe_enable_superblocks(probe, 1);
      blkid_probe_set_superblocks_flags(probe, BLKID_SUBLKS_UUID);
      if (blkid_do_safeprobe(probe) == 0 && blkid_probe_lookup_value(probe, "UUID", &value, nullptr) == 0 && value)
        uuid = value;
      blkid_free_probe(probe);
    }
    if (!uuid.empty()) return uuid;
  }
  std::string found;
  if (DIR* dir = ::opendir("/dev/disk/by-uuid")) {
    while (dirent* entry = ::readdir(dir)) {
      struct stat st{};
      if (entry->d_name[0] != '.' && ::fstatat(::dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISBLK(st.st_mode) &&
          st.st_rdev == Device) {
        found = entry->d_name;
        break;
      }
    }
    ::closedir(dir);
  }
  return found;
}

// What Use makes of the mountinfo line of the mount of the entry at Dir/Name, found by the id
// statx gives without the unique flag; 0 where it is not listed.
template <typename TUse> uint64_t FromMountInfo(int Dir, const char* Name, int Flags, TUse Use)
{
  struct statx plain{};
  if (::statx(Dir, Name, Flags, STATX_MNT_ID, &plain) != 0 || !(plain.stx_mask & STATX_MNT_ID)) return 0;
  uint64_t found = 0;
  libmnt_table* table = mnt_new_table_from_file("/proc/self/mountinfo");
  libmnt_iter* iter = mnt_new_iter(MNT_ITER_FORWARD);
  libmnt_fs* fs = nullptr;
  while (table && iter && mnt_table_next_fs(table, iter, &fs) == 0) {
    if (static_cast<uint64_t>(mnt_fs_get_id(fs)) != plain.stx_mnt_id) continue;
    found = Use(fs);
    break;
  }
  mnt_free_iter(iter);
  mnt_unref_table(table);
  return found;
}

// A FUSE mount's type, source and the inode number its top folder shows, since fuse-overlayfs and
// unionfs-fuse give their program's name as the source of every mount, and fuse-overlayfs passes
// its upper layer's numbers through.
uint64_t FuseMountId(libmnt_fs* Fs)
{
  const char* type = mnt_fs_get_fstype(Fs);
  const char* source = mnt_fs_get_source(Fs);
  std::string name = std::string(type ? type : "") + '\0' + (source ? source : "");
  struct stat root{};
  const char* target = mnt_fs_get_target(Fs);
  if (target && ::lstat(target, &root) == 0) name += '\0' + std::to_string(root.st_ino);
  return Fnv1a(name, Fnv1a("mount"));
}

// An overlay's statfs id FsId where it has a uuid of its own, from which that is made (else it is
// its upper disk's); else its type and its layers as its options list them.
uint64_t OverlayMountId(libmnt_fs* Fs, uint64_t FsId)
{
  char *name = nullptr, *value = nullptr;
  size_t nameSize = 0, valueSize = 0;
  if (mnt_fs_get_option(Fs, "uuid", &value, &valueSize) == 0 && std::string_view(value, valueSize) == "on")
    return FsId;
  const char* type = mnt_fs_get_fstype(Fs);
  std::string layers = std::string(type ? type : "") + '\0';
  // Every layer option in its order (lowerdir, lowerdir+, datadir+, upperdir); not workdir,
  // which holds nothing of the files.
  char* options = const_cast<char*>(mnt_fs_get_fs_options(Fs));
  while (options && mnt_optstr_next_option(&options, &name, &nameSize, &value, &valueSize) == 0) {
    const std::string_view key(name, nameSize);
    if (key.starts_with("lowerdir") || key.starts_with("datadir") || key == "upperdir")
      layers.append(name, nameSize).append(1, '=').append(value ? value : "", value ? valueSize : 0).append(1, '\0');
  }
  return Fnv1a(layers, Fnv1a("mount"));
}

// XFS's UUID, which any file open on its device (not O_PATH) gives every user: the open file Dir,
// or the entry Dir/Name where it is a folder (a mount's root is on its own volume), else the folder
// that holds it, else the entry where it is a file that may be read, else the mount's root.
uint64_t XfsId(int Dir, const char* Name, int Flags, const struct statx& St)
{
  auto uuid = [&](int Fd) {
    struct stat st{};
    TXfsGeometry geometry{};
    const bool asked = Fd >= 0 && ::fstat(Fd, &st) == 0 && st.st_dev == makedev(St.stx_dev_major, St.stx_dev_minor) &&
                       ::ioctl(Fd, XfsGeometryV1, &geometry) == 0;
    if (Fd >= 0 && Fd != Dir) ::close(Fd);
    return asked ? Fnv1a(std::string_view(geometry.Uuid, sizeof geometry.Uuid)) : 0;
  };
  const bool entry = !(Flags & AT_EMPTY_PATH);
  const bool folder = S_ISDIR(St.stx_mode);
  const char* slash = folder ? nullptr : std::strrchr(Name, '/');
  const std::string holder = folder ? Name : slash ? std::string(Name, std::max(slash, Name + 1)) : ".";
  uint64_t id = uuid(entry ? ::openat(Dir, holder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : Dir);
  if (!id && entry && S_ISREG(St.stx_mode)) // never a device or a FIFO
    id = uuid(::openat(Dir, Name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  return id ? id : FromMountInfo(Dir, Name, Flags, [&](libmnt_fs* Fs) {
    const char* root = mnt_fs_get_target(Fs);
    return root ? uuid(::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC)) : 0;
  });
}

// What the file system of the entry at Dir/Name (or the open file Dir) is, and the volume's own id:
// - ext4 and btrfs build statfs's id from their UUID, tmpfs from one of its own: it is taken;
// - XFS builds it from the device number: its UUID (XfsId);
// - anything else mounted from a block device (NTFS and exFAT through FUSE, kernel FAT and exFAT,
//   a CD): the UUID or serial of the volume on it, which two cards of the same layout in one
//   reader do not share; where it cannot be read, none: its device number would name another
//   card put in the same reader as well;
// - FUSE without a device (sshfs, bindfs, fuse-overlayfs, unionfs-fuse) and overlayfs: what names
//   the mount (FuseMountId, OverlayMountId);
// - any other (network file systems): statfs's id, or where it has none, its type and source.
std::optional<TFsInfo> AskFs(int Dir, const char* Name, int Flags, const struct statx& St)
{
  const bool EmptyPath = Flags & AT_EMPTY_PATH;
  const int nofollow = Flags & AT_SYMLINK_NOFOLLOW ? O_NOFOLLOW : 0;
  const int fd = EmptyPath ? Dir : ::openat(Dir, Name, O_PATH | nofollow | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct statfs fs{};
  const bool asked = ::fstatfs(fd, &fs) == 0;
  if (!EmptyPath) ::close(fd);
  if (!asked) return std::nullopt;
  TFsInfo info;
  info.Type = static_cast<long>(fs.f_type);
  uint64_t fsid = 0;
  std::memcpy(&fsid, &fs.f_fsid, std::min(sizeof fsid, sizeof fs.f_fsid));
  if (info.Type == FsExt || info.Type == FsBtrfs || info.Type == FsTmpfs) {
    info.Id = fsid;
  } else if (info.Type == FsXfs) {
    info.Id = XfsId(Dir, Name, Flags, St);
  } else if (St.stx_dev_major != 0) {
    const std::string uuid = DeviceUuid(makedev(St.stx_dev_major, St.stx_dev_minor));
    if (!uuid.empty()) info.Id = Fnv1a(uuid, Fnv1a("uuid"));
  } else if (info.Type == FsOverlay) {
    info.Id = FromMountInfo(Dir, Name, Flags, [&](libmnt_fs* Fs) { return OverlayMountId(Fs, fsid); });
  } else if (info.Type == FsFuse || fsid == 0) {
    info.Id = FromMountInfo(Dir, Name, Flags, FuseMountId);
  } else {
    info.Id = fsid;
  }
  return info;
}

// The file system of the entry that statx just read with Flags.
std::optional<TFsInfo> FsOf(int Dir, const char* Name, int Flags, const struct statx& St)
{
  const bool unique = St.stx_mask & STATX_MNT_ID_UNIQUE;
  const bool mounted = unique || ((St.stx_mask & STATX_MNT_ID) && FsInfos().Watching());
  // A mount id that is not unique may be handed out again: it is paired with the device.
  const uint64_t key = !mounted ? 0
                       : unique ? St.stx_mnt_id
                                : (St.stx_mnt_id << 32) ^ makedev(St.stx_dev_major, St.stx_dev_minor);
  if (mounted)
    if (std::optional<TFsInfo> known = FsInfos().Find(key, unique)) return known;
  std::optional<TFsInfo> info = AskFs(Dir, Name, Flags, St);
  if (info && info->Id != 0 && mounted) FsInfos().Add(key, *info);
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
  const char type[4] = {static_cast<char>(Handle.Type), static_cast<char>(Handle.Type >> 8),
                        static_cast<char>(Handle.Type >> 16), static_cast<char>(Handle.Type >> 24)};
  const uint64_t hash = Fnv1a(std::string_view(reinterpret_cast<const char*>(Handle.Data), Handle.Bytes),
                              Fnv1a(std::string_view(type, sizeof type)));
  return static_cast<int64_t>(hash >> 1);
}

// A time after 2262 or before 1677 has more nanoseconds than 64 bits hold: it stays at the
// limit rather than wrapping around into another time. Before 1970 it is counted from the second
// after: the earliest second that fits does so only with its fraction.
int64_t Nanoseconds(const struct statx_timestamp& Time)
{
  const bool before = Time.tv_sec < 0;
  int64_t ns = 0;
  if (__builtin_mul_overflow(Time.tv_sec + before, 1000000000, &ns) ||
      __builtin_add_overflow(ns, static_cast<int64_t>(Time.tv_nsec) - (before ? 1000000000 : 0), &ns))
    return before ? INT64_MIN : INT64_MAX;
  return ns;
}

std::optional<TFileStamp> Read(int Dir, const char* Name, int Flags, TStampRead How)
{
  struct statx st{};
  // A FUSE daemon or a network server is asked afresh: attributes cached from before a write
  // would tell of another file than the one there now.
  const unsigned mask = STATX_BASIC_STATS | STATX_BTIME | STATX_MNT_ID |
                        (UniqueMountIds ? STATX_MNT_ID_UNIQUE : 0);
  if (::statx(Dir, Name, Flags | AT_STATX_FORCE_SYNC, mask, &st) != 0) return std::nullopt;
  TFileStamp stamp;
  stamp.Device = makedev(st.stx_dev_major, st.stx_dev_minor);
  stamp.Inode = st.stx_ino;
  stamp.Size = static_cast<int64_t>(st.stx_size);
  stamp.ModifiedNs = Nanoseconds(st.stx_mtime);
  stamp.ChangedNs = Nanoseconds(st.stx_ctime);
  stamp.Folder = S_ISDIR(st.stx_mode);
  stamp.Kept = TFileIdentity::kNothing;
  if (st.stx_mask & STATX_MNT_ID_UNIQUE) stamp.Mount = st.stx_mnt_id;
  const std::optional<TFsInfo> fs = FsOf(Dir, Name, Flags, st);
  if (fs) stamp.FsId = fs->Id;
  const bool lasting = fs && (fs->Type == FsExt || fs->Type == FsXfs || fs->Type == FsBtrfs || fs->Type == FsTmpfs);
  if (!lasting || !BirthsKept) return stamp;
  stamp.Kept = TFileIdentity::kLasting;
  if (st.stx_mask & STATX_BTIME) {
    stamp.HasBirth = true;
    stamp.Birth = Nanoseconds(st.stx_btime);
  }
  if (How == TStampRead::Full || !stamp.HasBirth)
    if (const std::optional<THandle> handle = ReadHandle(Dir, Name, Flags & AT_EMPTY_PATH)) {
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

TVolumeAnswer OnVolume(const TFileIdentity& Noted, const TFileIdentity& Now)
{
  if (Noted.ByDevice) return Noted.Device == Now.Device ? TVolumeAnswer::Here : TVolumeAnswer::NotHere;
  if (Noted.FsId != 0 && Now.FsId != 0) return Noted.FsId == Now.FsId ? TVolumeAnswer::Here : TVolumeAnswer::NotHere;
  // One mount is one volume for its life.
  return Noted.Mount != 0 && Noted.Mount == Now.Mount ? TVolumeAnswer::Here : TVolumeAnswer::CannotTell;
}

std::optional<TFileStamp> ReadFolderVolume(std::string Folder)
{
  while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
  while (Folder.starts_with('/')) {
    if (std::optional<TFileStamp> stamp = Read(AT_FDCWD, Folder.c_str(), 0, TStampRead::Quick)) return stamp;
    if (errno != ENOENT && errno != ENOTDIR) break;
    if (Folder == "/") break;
    const size_t slash = Folder.find_last_of('/');
    Folder.resize(slash == 0 ? 1 : slash);
  }
  return std::nullopt;
}

TVolumeAnswer FolderOnVolume(const TFileIdentity& Noted, const std::string& Folder)
{
  const std::optional<TFileStamp> now = ReadFolderVolume(Folder);
  return now ? OnVolume(Noted, *now) : TVolumeAnswer::CannotTell;
}

uint64_t MountTableChanges() { return FsInfos().Changes(); }

bool IsGone(const std::string& Path)
{
  struct stat st{};
  return ::lstat(Path.c_str(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool IsNotedFile(const TFileStamp& Noted, const TFileStamp& Now)
{
  if (OnVolume(Noted, Now) != TVolumeAnswer::Here) return false;
  switch (Noted.Kept) {
  case TFileIdentity::kUnnoted: return Noted.Inode == Now.Inode;
  case TFileIdentity::kLasting:
    // Its file system keeps what was noted: that decides (an edit since keeps it).
    if (Now.Kept == TFileIdentity::kLasting) {
      if (Noted.Inode != Now.Inode || (Noted.HasBirth && Now.HasBirth && Noted.Birth != Now.Birth)) return false;
      return !Noted.HasGeneration || !Now.HasGeneration || Noted.Generation == Now.Generation;
    }
    break;
  case TFileIdentity::kNothing: break;
  }
  return Now.Folder || (Noted.Size == Now.Size && Noted.ModifiedNs == Now.ModifiedNs);
}

bool IsProvenFile(const TFileIdentity& Noted, const TFileIdentity& Now)
{
  if (Noted.Kept != TFileIdentity::kLasting || Now.Kept != TFileIdentity::kLasting) return false;
  // Only the volume's own id names it for good: a device number is another disk's after a replug.
  if (Noted.FsId == 0 || Noted.FsId != Now.FsId || Noted.Inode != Now.Inode) return false;
  // A birth repeats within a tick of a coarse clock: where both were noted, both must match.
  const bool birth = Noted.HasBirth && Now.HasBirth;
  const bool generation = Noted.HasGeneration && Now.HasGeneration;
  if (!birth && !generation) return false;
  return (!birth || Noted.Birth == Now.Birth) && (!generation || Noted.Generation == Now.Generation);
}

bool IsUnchanged(const TFileStamp& Noted, const TFileStamp& Now)
{
  return Noted.Size == Now.Size && Noted.ModifiedNs == Now.ModifiedNs &&
         (Noted.Kept != TFileIdentity::kLasting || Noted.ChangedNs == 0 || Noted.ChangedNs == Now.ChangedNs);
}

bool HoldsNotedFile(const std::string& Path, const TFileStamp& Noted)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path, TStampRead::Quick);
  return now && IsNotedFile(Noted, *now);
}

void SetFileBirthsKept(bool Kept) { BirthsKept = Kept; }

void SetUniqueMountIdsAsked(bool Asked) { UniqueMountIds = Asked; }

void SetDeviceUuidsRead(bool Read) { DeviceUuidsRead = Read; }
