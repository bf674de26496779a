#include "engine/batch/TargetIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// Below this many items a folder is asked name by name.
constexpr size_t MinItemsForListing = 64;

// True when a name in Folder can only ever match itself: a file system that compares names
// byte for byte, and no case-folding flag on the folder.
bool NamesAreExact(int Fd)
{
  struct statfs fs{};
  if (::fstatfs(Fd, &fs) != 0) return false;
  bool mayFold = false;
  switch (static_cast<unsigned long>(fs.f_type)) {
  case 0x9123683EUL: // btrfs
  case 0x58465342UL: // XFS
    break;
  case 0xEF53UL:     // ext2/3/4
  case 0x01021994UL: // tmpfs
  case 0xF2F52010UL: // F2FS
    mayFold = true;  // these can fold case per folder
    break;
  default: return false;
  }
  if (!mayFold) return true;
  int flags = 0;
  if (::ioctl(Fd, FS_IOC_GETFLAGS, &flags) != 0) return false;
  constexpr int CaseFold = 0x40000000; // FS_CASEFOLD_FL
  return (flags & CaseFold) == 0;
}

bool ReadListing(const std::string& Folder, size_t Expected, TTextMap<unsigned char>& Entries)
{
  const int fd = ::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  // A listing far longer than the names asked for costs more than asking: at roughly 32
  // bytes of folder per entry, allow 16 entries per item.
  const bool worth = ::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) / 32 <= Expected * 16;
  if (!worth || !NamesAreExact(fd)) {
    ::close(fd);
    return false;
  }
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return false;
  }
  Entries.reserve(static_cast<size_t>(st.st_size) / 32 + Expected);
  while (dirent* entry = ::readdir(dir)) Entries.emplace(entry->d_name, entry->d_type);
  ::closedir(dir);
  return true;
}

bool StatExists(const std::string& Path, bool Folder)
{
  struct stat st{};
  if (::stat(Path.c_str(), &st) != 0) return false;
  return Folder == S_ISDIR(st.st_mode);
}

} // namespace

void TTargetIndex::Expect(std::string_view Folder, size_t Count)
{
  auto listing = FFolders.find(Folder);
  if (listing == FFolders.end()) listing = FFolders.emplace(std::string(Folder), TListing()).first;
  listing->second.Expected += Count;
}

void TTargetIndex::Prepare()
{
  for (auto& [folder, listing] : FFolders)
    if (listing.Expected >= MinItemsForListing) listing.Read = ReadListing(folder, listing.Expected, listing.Entries);
}

bool TTargetIndex::Exists(const std::string& Path, bool Folder) const
{
  const size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return StatExists(Path, Folder);
  const std::string_view path = Path;
  auto listing = FFolders.find(path.substr(0, slash + 1));
  if (listing == FFolders.end() || !listing->second.Read) return StatExists(Path, Folder);
  auto entry = listing->second.Entries.find(path.substr(slash + 1));
  if (entry == listing->second.Entries.end()) return false;
  switch (entry->second) {
  case DT_DIR: return Folder;
  case DT_REG: return !Folder;
  default: return StatExists(Path, Folder); // links are followed; some file systems give no type
  }
}
