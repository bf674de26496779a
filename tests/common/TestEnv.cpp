#include "common/TestEnv.h"

#include "util/AtomicFile.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testenv {

namespace {

// Where a file or folder lies, read without following a symbolic link: Name below the folder
// open as Dir, or Dir itself when Name is empty.
bool Locate(int Dir, const char* Name, struct statx& Where)
{
  const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*Name ? 0 : AT_EMPTY_PATH);
  return ::statx(Dir, Name, flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &Where) == 0;
}

// The mount id tells bind mounts of the same file system apart; the device is the fallback
// of kernels that do not report it.
bool OnSameMount(const struct statx& A, const struct statx& B)
{
  if ((A.stx_mask & B.stx_mask & STATX_MNT_ID) && A.stx_mnt_id != B.stx_mnt_id) return false;
  return A.stx_dev_major == B.stx_dev_major && A.stx_dev_minor == B.stx_dev_minor;
}

bool EmptyFolder(int Dir, const std::string& Path, const struct statx& Top);

// Removes Name below the folder open as Dir (at Path). A mount point is detached first; one
// that stays mounted is left with everything in it.
bool RemoveEntry(int Dir, const std::string& Path, const char* Name, const struct statx& Top)
{
  struct statx where{};
  if (!Locate(Dir, Name, where)) return errno == ENOENT;
  const std::string path = Path + "/" + Name;
  if (!OnSameMount(where, Top)) {
    // A test that ended before unmounting what it mounted there.
    ::umount2(path.c_str(), MNT_DETACH | UMOUNT_NOFOLLOW);
    if (!Locate(Dir, Name, where) || !OnSameMount(where, Top)) return false;
  }
  if (!S_ISDIR(where.stx_mode)) return ::unlinkat(Dir, Name, 0) == 0 || errno == ENOENT;
  // A folder a test made read-only keeps its entries from anyone but root.
  if ((where.stx_mode & S_IRWXU) != S_IRWXU) ::fchmodat(Dir, Name, (where.stx_mode & 07777) | S_IRWXU, 0);
  const int sub = ::openat(Dir, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return false;
  // Checked again on the open folder: what was looked at may have been replaced since.
  struct statx opened{};
  const bool ours = Locate(sub, "", opened) && OnSameMount(opened, Top);
  const bool empty = ours && EmptyFolder(sub, path, Top);
  ::close(sub);
  return empty && ::unlinkat(Dir, Name, AT_REMOVEDIR) == 0;
}

// Removes everything in the folder open as Dir; true when nothing is left.
bool EmptyFolder(int Dir, const std::string& Path, const struct statx& Top)
{
  const int listed = ::dup(Dir);
  if (listed < 0) return false;
  DIR* d = ::fdopendir(listed);
  if (!d) {
    ::close(listed);
    return false;
  }
  // A listing need not show entries made or renamed while it is read: passes go on while they
  // remove something, a few at most, in case something still writes there.
  bool empty = false;
  for (int pass = 0; pass < 4 && !empty; ++pass) {
    ::rewinddir(d);
    bool seen = false, removed = false;
    while (const dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name == "." || name == "..") continue;
      seen = true;
      if (RemoveEntry(Dir, Path, name.c_str(), Top)) removed = true;
    }
    empty = !seen;
    if (!removed) break;
  }
  ::closedir(d);
  return empty;
}

// The root and the process that made it. The path outlives the static destructors, which run
// before the handler registered while the root was made.
const std::string* RootPath = nullptr;
pid_t RootMaker = 0;

void RemoveRootAtExit()
{
  // A forked child that ends through exit() runs this too: the root is its parent's.
  if (RootPath && ::getpid() == RootMaker) RemoveTree(*RootPath);
}

std::string MakeRoot()
{
  const char* base = std::getenv("TOLVANE_TEST_TMP");
  std::string tmpl = std::string(base && *base ? base : "/tmp") + "/tolvane-test.XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  const std::string root = tmpl;
  // Every test process makes one: a test run would otherwise leave a thousand of them.
  RootPath = new std::string(root);
  RootMaker = ::getpid();
  std::atexit(RemoveRootAtExit);
  const char* vars[][2] = {{"HOME", "/home"},           {"XDG_DATA_HOME", "/home/.local/share"},
                           {"XDG_CONFIG_HOME", "/home/.config"}, {"XDG_CACHE_HOME", "/home/.cache"},
                           {"XDG_RUNTIME_DIR", "/run"},  {"TMPDIR", "/tmp"}};
  for (auto& v : vars) {
    std::string p = root + v[1];
    ForceDirectories(p, 0700);
    ::setenv(v[0], p.c_str(), 1);
  }
  return root;
}

} // namespace

const std::string& Root()
{
  static const std::string root = MakeRoot();
  return root;
}

bool RemoveTree(const std::string& Path)
{
  struct statx top{};
  if (!Locate(AT_FDCWD, Path.c_str(), top)) return errno == ENOENT;
  if (!S_ISDIR(top.stx_mode)) return ::unlink(Path.c_str()) == 0;
  const int dir = ::open(Path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (dir < 0) return false;
  struct statx opened{};
  const bool empty = Locate(dir, "", opened) && OnSameMount(opened, top) && EmptyFolder(dir, Path, top);
  ::close(dir);
  return empty && ::rmdir(Path.c_str()) == 0;
}

std::string MakeTempDir(const std::string& Prefix)
{
  std::string tmpl = Root() + "/" + Prefix + ".XXXXXX";
  if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

void WriteFile(const std::string& Path, const std::string& Bytes)
{
  auto slash = Path.rfind('/');
  if (slash != std::string::npos && slash > 0) ForceDirectories(Path.substr(0, slash));
  std::ofstream f(Path, std::ios::binary | std::ios::trunc);
  f << Bytes;
  if (!f) throw std::runtime_error("cannot write " + Path);
}

std::string ReadFile(const std::string& Path)
{
  std::ifstream f(Path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

std::string BinDir() { return TOLVANE_BIN_DIR; }
std::string ProgramPath() { return BinDir() + "/tolvane"; }

} // namespace testenv
