#include "util/FileOperation.h"

#include "util/AtomicFile.h"
#include "util/Utf8Case.h"

#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* CopyPrefix = ".tolvane-copy-";
constexpr const char* ParkPrefix = ".tolvane-case-";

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

std::string Beside(const std::string& Path, const char* Name)
{
  std::string folder = FolderOf(Path);
  return folder.empty() ? Name : (folder == "/" ? "/" : folder + "/") + Name;
}

// A name for a copy in the making beside Path: ".tolvane-copy-<pid>-<n>-<hex>".
std::string TemporaryNameBeside(const std::string& Path)
{
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%d-%u-%08x", CopyPrefix, static_cast<int>(::getpid()), counter++,
                static_cast<unsigned>(random()));
  return Beside(Path, buf);
}

TFileStepHook& StepHook()
{
  static TFileStepHook hook;
  return hook;
}

void Step(std::string_view Name)
{
  if (StepHook()) StepHook()(Name);
}

bool& UnnamedAllowed()
{
  static bool allowed = true;
  return allowed;
}

// An unnamed file in Folder that takes a name only by linkat through /proc, which must be
// there for it; -1 where the file system or the system offers none.
int OpenUnnamed(const std::string& Folder, mode_t Mode)
{
  static const bool proc = ::access("/proc/self/fd", X_OK) == 0;
  if (!proc || !UnnamedAllowed()) {
    errno = EOPNOTSUPP;
    return -1;
  }
  return ::open(Folder.empty() ? "." : Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, Mode);
}

// Gives an unnamed file the name Target; a link never replaces anything there.
bool LinkUnnamed(int Fd, const std::string& Target)
{
  char path[40];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", Fd);
  return ::linkat(AT_FDCWD, path, AT_FDCWD, Target.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

// A new hidden file beside Target, locked for as long as it is open: RemoveDeadCopies takes
// only files nobody holds. A start-up may take it between its creation and the lock, so it is
// looked up once more by its name.
int OpenNamedTemporary(const std::string& Target, mode_t Mode, std::string& Name)
{
  for (int attempt = 0; attempt < 100; ++attempt) {
    Name = TemporaryNameBeside(Target);
    const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Where there are no locks, no start-up can take it for a dead one either.
    ::flock(fd, LOCK_EX);
    if (IsNamedBy(fd, Name)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Copies a regular file to a new Target. The data goes to an unnamed file in Target's folder
// where the file system offers one, else to a hidden named file beside Target; either takes
// Target's name only when complete and only while nothing stands there. A copy that is cut
// short never leaves a piece under the real name, and a kill leaves no unnamed file at all.
// For a move the copy gets the exact permission bits and both times and is synced, since the
// source is removed right after.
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
  std::string temp; // empty while the copy is unnamed
  int out = OpenUnnamed(FolderOf(Target), st.st_mode & 0777);
  if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    out = OpenNamedTemporary(Target, st.st_mode & 0777, temp);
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
  if (ok) Step("copying");
  if (ok) ok = temp.empty() ? LinkUnnamed(out, Target) : MoveNoReplace(temp, Target);
  int err = ok ? 0 : errno;
  if (!ok && !temp.empty()) ::unlink(temp.c_str());
  // A file system that writes back late (NFS) reports a lost write only here.
  if (::close(out) != 0 && ok) {
    ok = false;
    err = errno;
    ::unlink(Target.c_str());
  }
  ::close(in);
  errno = err;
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
  Step("copied");
  if (::unlink(Source.c_str()) != 0) {
    TKeepErrno keep;
    ::unlink(Target.c_str());
    return false;
  }
  return true;
}

// The name a case-only rename parks its file under for a moment, beside Target:
// ".tolvane-case-<hash of Target's name>-<n>", so that whoever finds it after a kill knows
// which rename it belongs to (RestoreParkedFile).
std::string ParkingName(const std::string& Target, int Attempt)
{
  const size_t slash = Target.rfind('/');
  uint64_t hash = 14695981039346656037ull; // FNV-1a: the same on every machine and every run
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < Target.size(); ++i)
    hash = (hash ^ static_cast<unsigned char>(Target[i])) * 1099511628211ull;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s%016llx-%d", ParkPrefix, static_cast<unsigned long long>(hash), Attempt);
  return Beside(Target, buf);
}

// Source and Target are one file on a case-insensitive mount: go through a fresh name, since a
// direct rename onto the "existing" target is refused.
bool RenameCaseOnly(const std::string& Source, const std::string& Target)
{
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string temp = ParkingName(Target, attempt);
    if (RenameNoReplace(Source, temp) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    Step("parked");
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

void SetFileStepHook(TFileStepHook Hook) { StepHook() = std::move(Hook); }

void SetUnnamedCopies(bool Allowed) { UnnamedAllowed() = Allowed; }

namespace {

// ".tolvane-copy-<pid>-<n>-<8 hex digits>", as TemporaryNameBeside makes them, and nothing else.
bool IsCopyName(std::string_view Name)
{
  if (!Name.starts_with(CopyPrefix)) return false;
  Name.remove_prefix(std::strlen(CopyPrefix));
  // Takes a run of Min to Max digits (hexadecimal ones when Hex) and what follows it, if given.
  auto take = [&Name](size_t Min, size_t Max, bool Hex, std::string_view Then) {
    size_t n = 0;
    while (n < Name.size() && (Hex ? std::isxdigit(static_cast<unsigned char>(Name[n]))
                                   : std::isdigit(static_cast<unsigned char>(Name[n]))))
      ++n;
    if (n < Min || n > Max || !Name.substr(n).starts_with(Then)) return false;
    Name.remove_prefix(n + Then.size());
    return true;
  };
  return take(1, 10, false, "-") && take(1, 10, false, "-") && take(8, 8, true, "") && Name.empty();
}

} // namespace

void RemoveDeadCopies(const std::string& Folder)
{
  const std::string folder = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  while (dirent* entry = ::readdir(dir)) {
    if (!IsCopyName(entry->d_name)) continue;
    const std::string path = folder + entry->d_name;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    // Only a regular file that nobody holds locked, and still the one that was opened.
    struct stat held{};
    if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && IsNamedBy(fd, path))
      ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

void RemoveDeadCopiesBeside(const std::vector<std::string_view>& Paths)
{
  std::set<std::string_view> folders;
  for (const std::string_view path : Paths) {
    const size_t slash = path.rfind('/');
    // A name that is no full path has no folder to look in.
    if (slash != std::string_view::npos && folders.insert(path.substr(0, slash + 1)).second)
      RemoveDeadCopies(std::string(path.substr(0, slash + 1)));
  }
}

bool RestoreParkedFile(const std::string& Target, const std::string& Destination)
{
  for (int attempt = 0; attempt < 8; ++attempt) {
    const std::string parked = ParkingName(Target, attempt);
    if (PathExists(parked)) return RenameNoReplace(parked, Destination) == 0;
  }
  return false;
}

bool CopyMatchesOriginal(const std::string& Original, const std::string& Copy)
{
  struct stat a{}, b{};
  const int original = OpenRegularFile(Original, a);
  if (original < 0) return false;
  const int copy = OpenRegularFile(Copy, b);
  bool same = copy >= 0 && a.st_size == b.st_size;
  std::string x(1 << 16, '\0'), y(1 << 16, '\0');
  while (same) {
    const ssize_t n = ::read(original, x.data(), x.size());
    if (n <= 0) {
      same = n == 0 && ::read(copy, y.data(), 1) == 0;
      break;
    }
    size_t got = 0;
    while (got < static_cast<size_t>(n)) {
      const ssize_t m = ::read(copy, y.data() + got, static_cast<size_t>(n) - got);
      if (m <= 0) break;
      got += static_cast<size_t>(m);
    }
    same = got == static_cast<size_t>(n) && std::memcmp(x.data(), y.data(), got) == 0;
  }
  if (copy >= 0) ::close(copy);
  ::close(original);
  return same;
}

bool IsCompleteCopy(const std::string& Source, const std::string& Copy)
{
  struct stat s{}, c{};
  if (::lstat(Source.c_str(), &s) != 0 || ::lstat(Copy.c_str(), &c) != 0) return false;
  if (s.st_dev == c.st_dev && s.st_ino == c.st_ino) return false;
  if (S_ISLNK(s.st_mode) && S_ISLNK(c.st_mode)) {
    auto target = [](const std::string& Link, const struct stat& St) {
      std::string text(static_cast<size_t>(St.st_size) + 1, '\0');
      const ssize_t n = ::readlink(Link.c_str(), text.data(), text.size());
      // A link that changed since it was looked at is no proof of anything.
      text.resize(n >= 0 && static_cast<size_t>(n) < text.size() ? static_cast<size_t>(n) : 0);
      return text;
    };
    const std::string a = target(Source, s);
    return !a.empty() && a == target(Copy, c);
  }
  // A move's copy keeps its source's modification time to the nanosecond the file system holds.
  return S_ISREG(s.st_mode) && S_ISREG(c.st_mode) && s.st_size == c.st_size && s.st_mtim.tv_sec == c.st_mtim.tv_sec &&
         s.st_mtim.tv_nsec == c.st_mtim.tv_nsec && CopyMatchesOriginal(Source, Copy);
}
