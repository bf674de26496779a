/*
 * File helpers built directly on POSIX calls. WriteFileAtomic writes through WriteAll into a
 * temporary sibling and renames it over the target. ReadFileBytes reads through OpenRegularFile,
 * which refuses anything but a regular file. IsNamedBy, PathExists and ForceDirectories inspect or
 * create paths. Failures are reported through errno or through an exception carrying strerror's
 * text.
 */
#include "util/AtomicFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string ErrnoText(int err) { return std::strerror(err); }

} // namespace

bool WriteAll(int Fd, std::string_view Data)
{
  while (!Data.empty()) {
    ssize_t n = ::write(Fd, Data.data(), Data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    Data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

void WriteFileAtomic(const std::string& Path, std::string_view Data)
{
  std::string tmpl = Path + ".tmpXXXXXX";
  // mkostemp replaces the six X's to make a unique name in the same folder, so that rename can
  // replace Path in one step.
  int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
  if (fd < 0)
    throw std::runtime_error("Cannot write file \"" + Path + "\": " + ErrnoText(errno));
  // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
  struct stat st{};
  if (::stat(Path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    // umask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  bool ok = WriteAll(fd, Data) && ::fsync(fd) == 0;
  // errno is saved before close or unlink can overwrite it; a later close or rename failure
  // replaces it only while no earlier error is held.
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmpl.c_str(), Path.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    throw std::runtime_error("Cannot write file \"" + Path + "\": " + ErrnoText(err));
  }
}

int OpenRegularFile(const std::string& Path, struct stat& St, bool NoFollow)
{
  // O_NONBLOCK keeps open from waiting on a FIFO; fstat on the open descriptor then checks the
  // very file that was opened.
  int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (NoFollow ? O_NOFOLLOW : 0));
  if (fd < 0) return -1;
  int err = 0;
  if (::fstat(fd, &St) != 0)
    err = errno;
  else if (!S_ISREG(St.st_mode))
    err = S_ISDIR(St.st_mode) ? EISDIR : EINVAL; // so a caller can tell the user why
  if (err != 0) {
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

bool IsNamedBy(int Fd, const std::string& Path)
{
  struct stat held{}, named{};
  return ::fstat(Fd, &held) == 0 && ::lstat(Path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

bool ReadFileBytes(const std::string& Path, std::string& Out)
{
  Out.clear();
  struct stat st{};
  int fd = OpenRegularFile(Path, st);
  if (fd < 0) return false;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      Out.clear();
      errno = err;
      return false;
    }
    if (n == 0) break;
    Out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool PathExists(const std::string& Path)
{
  struct stat st{};
  return ::lstat(Path.c_str(), &st) == 0;
}

bool ForceDirectories(const std::string& Path, unsigned Mode)
{
  if (Path.empty()) return false;
  std::string p = Path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st{};
  // Something else standing there is no folder: the caller's message must say so.
  auto isFolder = [&] {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  };
  if (::stat(p.c_str(), &st) == 0) return isFolder();
  auto slash = p.find_last_of('/');
  // The condition slash > 0 stops the recursion at the root: for "/a" the slash is at 0, so "/" is
  // not recursed into.
  if (slash != std::string::npos && slash > 0) {
    if (!ForceDirectories(p.substr(0, slash), 0777)) return false;
  }
  if (::mkdir(p.c_str(), Mode) == 0) return true;
  // EEXIST with a folder now present means it was created between the stat and the mkdir; that
  // counts as success.
  return errno == EEXIST && ::stat(p.c_str(), &st) == 0 && isFolder();
}
