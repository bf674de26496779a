#include "util/FileIdentity.h"

#include <atomic>
#include <cstddef>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

std::atomic<bool> BirthsKept{true};

// Where statx gives no birth time: the file handle, which names the inode with its generation
// on every file system that can hand one out (NFS serves files by it).
std::optional<int64_t> HandleHash(int Dir, const char* Name, int Flags)
{
  alignas(struct file_handle) unsigned char buffer[sizeof(struct file_handle) + MAX_HANDLE_SZ] = {};
  auto* head = reinterpret_cast<struct file_handle*>(buffer);
  head->handle_bytes = MAX_HANDLE_SZ;
  int mount = 0;
  if (::name_to_handle_at(Dir, Name, head, &mount, Flags) != 0 || head->handle_bytes > MAX_HANDLE_SZ)
    return std::nullopt;
  const unsigned char* bytes = buffer + offsetof(struct file_handle, f_handle);
  uint64_t hash = 14695981039346656037ull; // FNV-1a: the same on every machine and every run
  auto add = [&hash](unsigned char Byte) { hash = (hash ^ Byte) * 1099511628211ull; };
  for (int shift = 0; shift < 32; shift += 8) add(static_cast<unsigned char>(head->handle_type >> shift));
  for (unsigned i = 0; i < head->handle_bytes; ++i) add(bytes[i]);
  return static_cast<int64_t>(hash >> 1);
}

std::optional<TFileStamp> Read(int Dir, const char* Name, int Flags)
{
  struct statx st{};
  if (::statx(Dir, Name, Flags, STATX_BASIC_STATS | STATX_BTIME, &st) != 0) return std::nullopt;
  TFileStamp stamp;
  stamp.Device = makedev(st.stx_dev_major, st.stx_dev_minor);
  stamp.Inode = st.stx_ino;
  stamp.Size = static_cast<int64_t>(st.stx_size);
  stamp.ModifiedNs = static_cast<int64_t>(st.stx_mtime.tv_sec) * 1000000000 + st.stx_mtime.tv_nsec;
  stamp.BirthKind = TFileIdentity::bkNone;
  if (!BirthsKept) return stamp;
  if (st.stx_mask & STATX_BTIME) {
    stamp.BirthKind = TFileIdentity::bkTime;
    stamp.Birth = static_cast<int64_t>(st.stx_btime.tv_sec) * 1000000000 + st.stx_btime.tv_nsec;
  } else if (const std::optional<int64_t> hash = HandleHash(Dir, Name, Flags & AT_EMPTY_PATH)) {
    stamp.BirthKind = TFileIdentity::bkGeneration;
    stamp.Birth = *hash;
  }
  return stamp;
}

} // namespace

std::optional<TFileStamp> ReadFileStamp(const std::string& Path)
{
  return Read(AT_FDCWD, Path.c_str(), AT_SYMLINK_NOFOLLOW);
}

std::optional<TFileStamp> ReadFileStamp(int Fd) { return Read(Fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW); }

bool IsNotedFile(const TFileIdentity& Noted, const TFileIdentity& Now)
{
  if (Noted.Device != Now.Device || Noted.Inode != Now.Inode) return false;
  const bool births = Noted.BirthKind >= TFileIdentity::bkTime && Now.BirthKind >= TFileIdentity::bkTime;
  return !births || (Noted.BirthKind == Now.BirthKind && Noted.Birth == Now.Birth);
}

bool IsProvenFile(const TFileIdentity& Noted, const TFileIdentity& Now)
{
  if (Noted.BirthKind == TFileIdentity::bkNone || !IsNotedFile(Noted, Now)) return false;
  return Noted.BirthKind == TFileIdentity::bkUnnoted || Noted.BirthKind == Now.BirthKind;
}

bool HoldsNotedFile(const std::string& Path, const TFileIdentity& Noted)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path);
  return now && IsNotedFile(Noted, *now);
}

bool HoldsProvenFile(const std::string& Path, const TFileIdentity& Noted)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path);
  return now && IsProvenFile(Noted, *now);
}

void SetFileBirthsKept(bool Kept) { BirthsKept = Kept; }
