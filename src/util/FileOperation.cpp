#include "util/FileOperation.h"

#include "util/AtomicFile.h"
#include "util/Utf8Case.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <random>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

TFileIdentityFunc& IdentityFunc()
{
  static TFileIdentityFunc f;
  return f;
}

TRenameNoReplaceFunc& RenameFunc()
{
  static TRenameNoReplaceFunc f;
  return f;
}

int RenameNoReplace(const std::string& Source, const std::string& Target)
{
  if (RenameFunc()) return RenameFunc()(Source.c_str(), Target.c_str());
  return ::renameat2(AT_FDCWD, Source.c_str(), AT_FDCWD, Target.c_str(), RENAME_NOREPLACE);
}

std::string FolderOf(const std::string& Path)
{
  auto slash = Path.find_last_of('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : Path.substr(0, slash);
}

void CheckMode(TBatchMode Mode)
{
  if (Mode != bmRename && Mode != bmMove && Mode != bmCopy)
    throw std::invalid_argument("Unknown batch mode (" + std::to_string(static_cast<int>(Mode)) + ")");
}

// Clearing up after a failed step must not lose the reason the step failed.
struct TKeepErrno {
  int Saved = errno;
  ~TKeepErrno() { errno = Saved; }
};

// The system would cut such a path at the zero byte and act on another file.
bool RefuseZeroBytes(const std::string& A, const std::string& B)
{
  if (A.find('\0') == std::string::npos && B.find('\0') == std::string::npos) return false;
  errno = EINVAL;
  return true;
}

std::string TemporaryNameBeside(const std::string& Path)
{
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, ".tolvane-%d-%u-%08x", static_cast<int>(::getpid()), counter++,
                static_cast<unsigned>(random()));
  std::string folder = FolderOf(Path);
  return folder.empty() ? buf : (folder == "/" ? "/" : folder + "/") + buf;
}

// Copies a regular file to a new Target. The data goes to a hidden file beside Target first,
// which takes Target's name only when complete and only while nothing stands there: a copy
// that is cut short never leaves a piece under the real name. For a move the copy gets the
// exact permission bits and both times and is synced, since the source is removed right after.
bool CopyRegularFile(const std::string& Source, const std::string& Target, bool ForMove)
{
  // Copying first and finding the name taken afterwards would only waste the copy.
  if (PathExists(Target)) {
    errno = EEXIST;
    return false;
  }
  struct stat st{};
  int in = OpenRegularFile(Source, st);
  if (in < 0) return false;
  const std::string temp = TemporaryNameBeside(Target);
  int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    TKeepErrno keep;
    ::close(in);
    return false;
  }
  bool ok = CopyFileData(in, out);
  if (ok && ForMove) ok = ::fchmod(out, st.st_mode & 0777) == 0;
  if (ok) {
    struct timespec times[2] = {ForMove ? st.st_atim : timespec{0, UTIME_OMIT}, st.st_mtim};
    ok = ::futimens(out, times) == 0;
  }
  if (ok && ForMove) ok = ::fsync(out) == 0;
  int err = ok ? 0 : errno;
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
  }
  ::close(in);
  if (ok && !MoveNoReplace(temp, Target)) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(temp.c_str());
    errno = err;
  }
  return ok;
}

// A move to another file system: only files and links travel, by a copy that is complete
// before the source goes away.
bool MoveAcrossMounts(const std::string& Source, const std::string& Target)
{
  struct stat st{};
  if (::lstat(Source.c_str(), &st) != 0) return false;
  if (S_ISLNK(st.st_mode)) {
    std::vector<char> buf(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
    ssize_t n = ::readlink(Source.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
    if (::symlink(std::string(buf.data(), static_cast<size_t>(n)).c_str(), Target.c_str()) != 0) return false;
  } else if (S_ISREG(st.st_mode)) {
    if (!CopyRegularFile(Source, Target, true)) return false;
  } else {
    errno = EXDEV; // folders are refused; devices, FIFOs and sockets are not copied
    return false;
  }
  if (::unlink(Source.c_str()) != 0) {
    TKeepErrno keep;
    ::unlink(Target.c_str());
    return false;
  }
  return true;
}

// Source and Target are one file on a case-insensitive mount: go through a fresh name, since a
// direct rename onto the "existing" target is refused.
bool RenameCaseOnly(const std::string& Source, const std::string& Target)
{
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string temp = TemporaryNameBeside(Target);
    if (RenameNoReplace(Source, temp) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    if (RenameNoReplace(temp, Target) == 0) return true;
    TKeepErrno keep;
    RenameNoReplace(temp, Source);
    return false;
  }
  return false;
}

// For file systems without RENAME_NOREPLACE: a hard link cannot replace anything; where there
// are none, a reservation of our own is the only thing rename(2) may replace.
bool MoveWithoutFlag(const std::string& Source, const std::string& Target)
{
  if (::link(Source.c_str(), Target.c_str()) == 0) {
    if (::unlink(Source.c_str()) == 0) return true;
    TKeepErrno keep;
    ::unlink(Target.c_str());
    return false;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
  struct stat st{};
  if (::lstat(Source.c_str(), &st) != 0) return false;
  const bool folder = S_ISDIR(st.st_mode);
  if (folder) {
    if (::mkdir(Target.c_str(), 0700) != 0) return false;
  } else {
    int fd = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
  }
  if (::rename(Source.c_str(), Target.c_str()) == 0) return true;
  TKeepErrno keep;
  if (folder)
    ::rmdir(Target.c_str());
  else
    ::unlink(Target.c_str());
  return false;
}

} // namespace

bool IsSameEntry(const std::string& A, const std::string& B)
{
  if (IdentityFunc()) return IdentityFunc()(A, B);
  struct stat a{}, b{};
  return ::lstat(A.c_str(), &a) == 0 && ::lstat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

void SetFileIdentityFunc(TFileIdentityFunc Func) { IdentityFunc() = std::move(Func); }

void SetRenameNoReplaceFunc(TRenameNoReplaceFunc Func) { RenameFunc() = std::move(Func); }

bool IsSameFile(const std::string& A, const std::string& B)
{
  return SameTextIgnoringCase(A, B) && IsSameEntry(A, B);
}

bool MoveNoReplace(const std::string& Source, const std::string& Target)
{
  // The batch hands unchanged items over too; renameat2 would answer EEXIST for them.
  if (Source == Target) return true;
  if (RefuseZeroBytes(Source, Target)) return false;
  if (RenameNoReplace(Source, Target) == 0) return true;
  switch (errno) {
  case EEXIST:
    if (IsSameFile(Source, Target)) return RenameCaseOnly(Source, Target);
    errno = EEXIST;
    return false;
  case EINVAL:
  case ENOSYS: return MoveWithoutFlag(Source, Target);
  case EXDEV: return MoveAcrossMounts(Source, Target);
  default: return false;
  }
}

bool CopyFileData(int In, int Out)
{
  bool useRange = true;
  for (;;) {
    if (useRange) {
      ssize_t n = ::copy_file_range(In, nullptr, Out, nullptr, 1 << 30, 0);
      if (n > 0) continue;
      if (n == 0) return true;
      if (errno == EINTR) continue;
      if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
      useRange = false; // nothing was copied by this call: go on from the same offsets
    }
    char buf[1 << 16];
    ssize_t n = ::read(In, buf, sizeof buf);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (!WriteAll(Out, {buf, static_cast<size_t>(n)})) return false;
  }
}

bool CopyFileNoReplace(const std::string& Source, const std::string& Target)
{
  return CopyRegularFile(Source, Target, false);
}

bool ExecuteFileOperation(const std::string& Source, const std::string& Target, TBatchMode Mode)
{
  CheckMode(Mode);
  if (Mode != bmCopy && Source == Target) return true;
  if (RefuseZeroBytes(Source, Target)) return false;
  std::string folder = FolderOf(Target);
  if (!folder.empty()) ForceDirectories(folder);
  return Mode == bmCopy ? CopyFileNoReplace(Source, Target) : MoveNoReplace(Source, Target);
}

bool RevertFileOperation(const std::string& NewPath, const std::string& OldPath, TBatchMode Mode)
{
  CheckMode(Mode);
  if (RefuseZeroBytes(NewPath, OldPath)) return false;
  std::string folder = FolderOf(OldPath);
  if (!folder.empty()) ForceDirectories(folder);
  if (Mode != bmCopy) return MoveNoReplace(NewPath, OldPath);
  // The copy goes only while the original is there, and never when both names are one file.
  struct stat st{};
  if (::stat(OldPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (NewPath == OldPath || IsSameEntry(NewPath, OldPath)) return false;
  return ::unlink(NewPath.c_str()) == 0;
}

std::string NearestExistingAncestor(const std::string& Path)
{
  std::string p = Path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  struct stat st{};
  while (!p.empty()) {
    if (::stat(p.c_str(), &st) == 0) return p;
    if (p == "/") break;
    p = FolderOf(p);
  }
  return {};
}

bool IsOnDifferentMount(const std::string& Source, const std::string& Target)
{
  const std::string target = NearestExistingAncestor(Target);
  struct statx s{}, t{};
  const unsigned mask = STATX_TYPE | STATX_MNT_ID;
  // The source itself: a link lives where its name is, not where it points.
  if (::statx(AT_FDCWD, Source.c_str(), AT_SYMLINK_NOFOLLOW, mask, &s) != 0) return false;
  if (::statx(AT_FDCWD, target.empty() ? "." : target.c_str(), 0, mask, &t) != 0) return false;
  if (s.stx_dev_major != t.stx_dev_major || s.stx_dev_minor != t.stx_dev_minor) return true;
  // Bind mounts and btrfs subvolumes can share a device and still refuse rename(2).
  return (s.stx_mask & t.stx_mask & STATX_MNT_ID) && s.stx_mnt_id != t.stx_mnt_id;
}

long MaxNameLength(const std::string& Folder)
{
  std::string p = NearestExistingAncestor(Folder);
  long n = ::pathconf(p.empty() ? "." : p.c_str(), _PC_NAME_MAX);
  return n > 0 ? n : 255;
}
