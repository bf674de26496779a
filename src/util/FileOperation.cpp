#include "util/FileOperation.h"

#include "util/AtomicFile.h"
#include "util/Utf8Case.h"

#include <algorithm>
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
constexpr const char* GonePrefix = ".tolvane-gone-";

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

// The token of Trace when it can tie files to their maker, else "".
std::string_view TokenOf(const TOperationTrace* Trace)
{
  return Trace && IsTraceToken(Trace->Token) ? std::string_view(Trace->Token) : std::string_view();
}

// A private name beside Path: "<Prefix><token>-<pid>-<n>" (a copy in the making, or a file set
// aside to be removed), or without a token "<Prefix><pid>-<n>-<hex>", which nothing ever removes.
std::string TemporaryNameBeside(const std::string& Path, std::string_view Token, const char* Prefix = CopyPrefix)
{
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  char buf[128];
  if (Token.empty())
    std::snprintf(buf, sizeof buf, "%s%d-%u-%08x", Prefix, static_cast<int>(::getpid()), counter++,
                  static_cast<unsigned>(random()));
  else
    std::snprintf(buf, sizeof buf, "%s%.*s-%d-%u", Prefix, static_cast<int>(Token.size()), Token.data(),
                  static_cast<int>(::getpid()), counter++);
  return Beside(Path, buf);
}

// The note of a file made from Source, which it takes the size and modification time of.
TFileNote NoteOf(const TFileStamp& File, const TFileStamp& Source, bool ForMove)
{
  return {File, Source, Source.Size, Source.ModifiedNs, ForMove};
}

// Tells the trace what a copy, or a file about to be parked, is.
bool Note(const TOperationTrace* Trace, const TFileNote& Noted)
{
  return !Trace || !Trace->Note || Trace->Note(Noted);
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

// A new hidden file beside Target, locked for as long as it is open: RemoveTiedStandIns takes
// only files nobody holds. It is looked up once more by its name after the lock, so what is
// written goes to the file that the name holds.
int OpenNamedTemporary(const std::string& Target, mode_t Mode, std::string_view Token, std::string& Name)
{
  for (int attempt = 0; attempt < 100; ++attempt) {
    Name = TemporaryNameBeside(Target, Token);
    const int fd = ::open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, Mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    // Where there are no locks, nobody can take it for a dead one either.
    ::flock(fd, LOCK_EX);
    if (IsNamedBy(fd, Name)) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Copies a regular file to a new Target. The data goes to an unnamed file in Target's folder
// where the file system offers one, else to a hidden named file beside Target; either takes
// Target's name only when complete, once the trace has noted what it is, and only while nothing
// stands there. A copy that is cut short never leaves a piece under the real name, and a kill
// leaves no unnamed file at all. For a move the copy gets the exact permission bits and both
// times and is synced, since the source is removed right after; a source that was written to
// while it was copied (its size or change time moved) fails the move with EBUSY, so that what
// was added is not lost with it. Made is the note of the copy.
bool CopyRegularFile(const std::string& Source, const std::string& Target, bool ForMove, const TOperationTrace* Trace,
                     TFileNote& Made)
{
  // Copying first and finding the name taken afterwards would only waste the copy.
  if (PathExists(Target)) {
    errno = EEXIST;
    return false;
  }
  struct stat st{};
  int in = OpenRegularFile(Source, st);
  if (in < 0) return false;
  const std::optional<TFileStamp> source = ReadFileStamp(in);
  std::string temp; // empty while the copy is unnamed
  int out = source ? OpenUnnamed(FolderOf(Target), st.st_mode & 0777) : -1;
  if (source && out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))
    out = OpenNamedTemporary(Target, st.st_mode & 0777, TokenOf(Trace), temp);
  if (out < 0) {
    TKeepErrno keep;
    ::close(in);
    return false;
  }
  const std::optional<TFileStamp> copy = ReadFileStamp(out);
  bool ok = copy.has_value();
  if (ok) Made = NoteOf(*copy, *source, ForMove);
  // Noted before any data: whatever a kill leaves of it is proven the operation's own.
  if (ok) ok = Note(Trace, Made);
  if (ok) ok = CopyFileData(in, out);
  if (ok && ForMove) ok = ::fchmod(out, st.st_mode & 0777) == 0;
  if (ok) {
    struct timespec times[2] = {ForMove ? st.st_atim : timespec{0, UTIME_OMIT}, st.st_mtim};
    ok = ::futimens(out, times) == 0;
  }
  if (ok && ForMove) ok = ::fsync(out) == 0;
  if (ok) Step("copying");
  if (ok && ForMove) {
    struct stat after{};
    ok = ::fstat(in, &after) == 0 && after.st_size == st.st_size && after.st_ctim.tv_sec == st.st_ctim.tv_sec &&
         after.st_ctim.tv_nsec == st.st_ctim.tv_nsec;
    if (!ok) errno = EBUSY;
  }
  // A file system with coarser times (FAT) keeps another time than the source's: the stamp the
  // copy has once complete is noted again before it takes its name.
  if (ok) {
    const std::optional<TFileStamp> complete = ReadFileStamp(out);
    ok = complete.has_value();
    if (ok && (complete->Size != Made.Size || complete->ModifiedNs != Made.ModifiedNs)) {
      Made.Size = complete->Size;
      Made.ModifiedNs = complete->ModifiedNs;
      ok = Note(Trace, Made);
    }
  }
  if (temp.empty()) {
    if (ok) ok = LinkUnnamed(out, Target);
    int err = ok ? 0 : errno;
    // A file system that writes back late (NFS) reports a lost write only here.
    if (::close(out) != 0 && ok) {
      ok = false;
      err = errno;
      RemoveNotedFile(Target, TokenOf(Trace), Made.File);
    }
    ::close(in);
    errno = err;
    return ok;
  }
  // The named copy is closed first: a write lost on closing never reaches the target's name.
  if (::close(out) != 0) ok = false;
  if (ok) ok = MoveNoReplace(temp, Target);
  const int err = ok ? 0 : errno;
  if (!ok && copy) RemoveNotedFile(temp, TokenOf(Trace), Made.File);
  ::close(in);
  errno = err;
  return ok;
}

// A link to another file system: made under a hidden name, noted, then moved to its name, so
// that no link takes the name before the trace knows it. The move falls back as MoveNoReplace
// does where the file system has no RENAME_NOREPLACE.
bool CopyLink(const std::string& Source, const struct stat& St, const TFileStamp& SourceStamp,
              const std::string& Target, const TOperationTrace* Trace, TFileNote& Made)
{
  std::vector<char> buf(static_cast<size_t>(St.st_size > 0 ? St.st_size : 4095) + 1);
  const ssize_t n = ::readlink(Source.c_str(), buf.data(), buf.size());
  if (n < 0 || static_cast<size_t>(n) >= buf.size()) return false;
  const std::string text(buf.data(), static_cast<size_t>(n));
  std::string temp;
  for (int attempt = 0;; ++attempt) {
    temp = TemporaryNameBeside(Target, TokenOf(Trace));
    if (::symlink(text.c_str(), temp.c_str()) == 0) break;
    if (errno != EEXIST || attempt == 100) return false;
  }
  const std::optional<TFileStamp> link = ReadFileStamp(temp);
  if (!link) return false;
  Made = NoteOf(*link, SourceStamp, true);
  // A link takes the time of its making: its own times are what the note must hold.
  Made.Size = link->Size;
  Made.ModifiedNs = link->ModifiedNs;
  const bool ok = Note(Trace, Made) && MoveNoReplace(temp, Target);
  if (!ok) {
    TKeepErrno keep;
    RemoveNotedFile(temp, TokenOf(Trace), Made.File);
  }
  return ok;
}

// Syncs the entries of a folder: a name given just before is on the disk afterwards.
void SyncFolder(const std::string& Folder)
{
  const int fd = ::open(Folder.empty() ? "." : Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A move to another file system: only files and links travel, by a copy that is complete, synced
// and named on the disk before the source goes away; a power cut then leaves both, never
// neither.
bool MoveAcrossMounts(const std::string& Source, const std::string& Target, const TOperationTrace* Trace)
{
  struct stat st{};
  if (::lstat(Source.c_str(), &st) != 0) return false;
  TFileNote made;
  if (S_ISLNK(st.st_mode)) {
    const std::optional<TFileStamp> source = ReadFileStamp(Source);
    if (!source || !CopyLink(Source, st, *source, Target, Trace, made)) return false;
  } else if (S_ISREG(st.st_mode)) {
    if (!CopyRegularFile(Source, Target, true, Trace, made)) return false;
  } else {
    errno = EXDEV; // folders are refused; devices, FIFOs and sockets are not copied
    return false;
  }
  SyncFolder(FolderOf(Target));
  Step("copied");
  // The source goes only while it is the file that was copied, as it was copied. Somebody else
  // took it away meanwhile, or put another file in its place: the copy is all that is left of
  // it, and nothing else is removed. Written to since: the copy lacks what was added, so it goes
  // and the source stays.
  if (RemoveProven(Source, TokenOf(Trace), [&made](const std::string&, const TFileStamp& Now) {
        return IsNotedFile(made.Source, Now) && made.Source.SameContentStamp(Now);
      }))
    return true;
  int err = errno;
  if (err == ESTALE && HoldsNotedFile(Source, made.Source)) err = EBUSY;
  if (err == ENOENT || err == ESTALE) return true;
  const TFileStamp copy = made.Stamp();
  RemoveNotedFile(Target, TokenOf(Trace), made.File, &copy);
  errno = err;
  return false;
}

// The name a case-only rename parks its file under for a moment, beside Target:
// ".tolvane-case-<token>-<hash of Target's name>-<n>", so that whoever finds it after a kill
// knows which rename it belongs to (FindParkedFile); without a token the token's part is left
// out, and nothing looks for it.
std::string ParkingName(const std::string& Target, std::string_view Token, int Attempt)
{
  const size_t slash = Target.rfind('/');
  uint64_t hash = 14695981039346656037ull; // FNV-1a: the same on every machine and every run
  for (size_t i = slash == std::string::npos ? 0 : slash + 1; i < Target.size(); ++i)
    hash = (hash ^ static_cast<unsigned char>(Target[i])) * 1099511628211ull;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s%.*s%s%016llx-%d", ParkPrefix, static_cast<int>(Token.size()), Token.data(),
                Token.empty() ? "" : "-", static_cast<unsigned long long>(hash), Attempt);
  return Beside(Target, buf);
}

// Source and Target are one file on a case-insensitive mount: go through a fresh name, since a
// direct rename onto the "existing" target is refused. Should neither the second rename nor the
// way back succeed, the file stays parked, and the trace is told where.
bool RenameCaseOnly(const std::string& Source, const std::string& Target, const TOperationTrace* Trace)
{
  const std::optional<TFileStamp> file = ReadFileStamp(Source);
  if (!file) return false;
  TFileNote parked = NoteOf(*file, *file, false);
  parked.Parked = true;
  if (!Note(Trace, parked)) return false;
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string temp = ParkingName(Target, TokenOf(Trace), attempt);
    if (RenameNoReplace(Source, temp) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    Step("parked");
    if (RenameNoReplace(temp, Target) == 0) return true;
    TKeepErrno keep;
    if (RenameNoReplace(temp, Source) != 0 && Trace && Trace->Stranded) Trace->Stranded(temp);
    return false;
  }
  return false;
}

// For file systems without RENAME_NOREPLACE: a hard link cannot replace anything; where there
// are none, a reservation of our own is the only thing rename(2) may replace.
bool MoveWithoutFlag(const std::string& Source, const std::string& Target)
{
  struct stat st{};
  const std::optional<TFileStamp> source = ReadFileStamp(Source);
  if (!source || ::lstat(Source.c_str(), &st) != 0) return false;
  if (::link(Source.c_str(), Target.c_str()) == 0) {
    if (::unlink(Source.c_str()) == 0) return true;
    TKeepErrno keep;
    RemoveNotedFile(Target, {}, *source); // the second link just made
    return false;
  }
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK) return false;
  const bool folder = S_ISDIR(st.st_mode);
  if (folder) {
    if (::mkdir(Target.c_str(), 0700) != 0) return false;
  } else {
    int fd = ::open(Target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    ::close(fd);
  }
  const std::optional<TFileStamp> reserved = ReadFileStamp(Target);
  if (::rename(Source.c_str(), Target.c_str()) == 0) return true;
  TKeepErrno keep;
  if (!reserved) return false;
  if (folder) {
    if (HoldsNotedFile(Target, *reserved)) ::rmdir(Target.c_str()); // only ever an empty one
  } else {
    RemoveNotedFile(Target, {}, *reserved, &*reserved);
  }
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

bool MoveNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace)
{
  // The batch hands unchanged items over too; renameat2 would answer EEXIST for them.
  if (Source == Target) return true;
  if (RefuseZeroBytes(Source, Target)) return false;
  if (RenameNoReplace(Source, Target) == 0) return true;
  switch (errno) {
  case EEXIST:
    if (IsSameFile(Source, Target)) return RenameCaseOnly(Source, Target, Trace);
    errno = EEXIST;
    return false;
  case EINVAL:
  case ENOSYS: return MoveWithoutFlag(Source, Target);
  case EXDEV: return MoveAcrossMounts(Source, Target, Trace);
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

bool CopyFileNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace)
{
  TFileNote made;
  return CopyRegularFile(Source, Target, false, Trace, made);
}

bool ExecuteFileOperation(const std::string& Source, const std::string& Target, TBatchMode Mode,
                          const TOperationTrace* Trace)
{
  CheckMode(Mode);
  if (Mode != bmCopy && Source == Target) return true;
  if (RefuseZeroBytes(Source, Target)) return false;
  std::string folder = FolderOf(Target);
  if (!folder.empty()) ForceDirectories(folder);
  return Mode == bmCopy ? CopyFileNoReplace(Source, Target, Trace) : MoveNoReplace(Source, Target, Trace);
}

bool RevertFileOperation(const std::string& NewPath, const std::string& OldPath, TBatchMode Mode,
                         const TOperationTrace* Trace, const TRemovalProof& CopyProof)
{
  CheckMode(Mode);
  if (RefuseZeroBytes(NewPath, OldPath)) return false;
  std::string folder = FolderOf(OldPath);
  if (!folder.empty()) ForceDirectories(folder);
  if (Mode != bmCopy) return MoveNoReplace(NewPath, OldPath, Trace);
  // The copy goes only while the original is there, and never when both names are one file.
  struct stat st{};
  if (::stat(OldPath.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (NewPath == OldPath || IsSameEntry(NewPath, OldPath)) return false;
  return RemoveProven(NewPath, TokenOf(Trace), [&](const std::string& Aside, const TFileStamp& Now) {
    return !CopyProof || CopyProof(Aside, Now);
  });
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

bool IsTraceToken(std::string_view Token)
{
  return Token.size() >= 8 && Token.size() <= 64 &&
         std::all_of(Token.begin(), Token.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::string NewTraceToken()
{
  std::random_device random;
  char text[33];
  std::snprintf(text, sizeof text, "%08x%08x%08x%08x", random(), random(), random(), random());
  return text;
}

namespace {

// Moves a file set aside back to its name, without ever replacing anything there.
bool PutBack(const std::string& Aside, const std::string& Path)
{
  if (RenameNoReplace(Aside, Path) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  return ::link(Aside.c_str(), Path.c_str()) == 0 && ::unlink(Aside.c_str()) == 0;
}

} // namespace

bool RemoveProven(const std::string& Path, std::string_view Token,
                  const std::function<bool(const std::string& Aside, const TFileStamp& Now)>& Proof)
{
  if (Path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  // A private name is nobody's to save under: judged and removed where it is.
  const size_t slash = Path.rfind('/');
  const std::string_view name = std::string_view(Path).substr(slash == std::string::npos ? 0 : slash + 1);
  if (name.starts_with(CopyPrefix) || name.starts_with(GonePrefix) || name.starts_with(ParkPrefix)) {
    const std::optional<TFileStamp> now = ReadFileStamp(Path);
    if (!now) return false;
    if (!Proof(Path, *now)) {
      errno = ESTALE;
      return false;
    }
    return ::unlink(Path.c_str()) == 0;
  }
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) {
      errno = EEXIST;
      return false;
    }
    aside = TemporaryNameBeside(Path, Token, GonePrefix);
    if (RenameNoReplace(Path, aside) == 0) break;
    if (errno == EEXIST) continue;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Without RENAME_NOREPLACE a plain rename moves whatever stands under Path at that instant,
    // in one step; all it could replace is the private name, under which nobody saves a file,
    // and one that stands there already is passed over.
    if (PathExists(aside)) continue;
    if (::rename(Path.c_str(), aside.c_str()) == 0) break;
    return false;
  }
  Step("set aside");
  const std::optional<TFileStamp> now = ReadFileStamp(aside);
  if (now && Proof(aside, *now)) {
    if (::unlink(aside.c_str()) == 0) return true;
    TKeepErrno keep;
    PutBack(aside, Path);
    return false;
  }
  // Not the one: it goes back where it was, unchanged.
  PutBack(aside, Path);
  errno = ESTALE;
  return false;
}

bool RemoveNotedFile(const std::string& Path, std::string_view Token, const TFileIdentity& Noted,
                     const TFileStamp* Stamp)
{
  return RemoveProven(Path, Token, [&](const std::string&, const TFileStamp& Now) {
    return IsProvenFile(Noted, Now) && (!Stamp || Stamp->SameContentStamp(Now));
  });
}

namespace {

// "<Prefix><Token>-<pid>-<n>", as TemporaryNameBeside makes them with that token.
bool IsTiedName(std::string_view Name, const char* Prefix, std::string_view Token)
{
  if (!Name.starts_with(Prefix)) return false;
  Name.remove_prefix(std::strlen(Prefix));
  if (!Name.starts_with(Token) || !Name.substr(Token.size()).starts_with("-")) return false;
  Name.remove_prefix(Token.size() + 1);
  const size_t dash = Name.find('-');
  auto digits = [](std::string_view Run) {
    return !Run.empty() && Run.size() <= 10 &&
           std::all_of(Run.begin(), Run.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
  };
  return dash != std::string_view::npos && digits(Name.substr(0, dash)) && digits(Name.substr(dash + 1));
}

} // namespace

void RemoveTiedStandIns(const std::string& Folder, std::string_view Token, const std::vector<TFileNote>& Noted)
{
  if (!IsTraceToken(Token) || Noted.empty()) return;
  // A copy in the making is one whose note proves it; a copy set aside to be removed must also
  // be as complete (its original stands; a move's source set aside is its caller's to judge).
  auto inMaking = [&Noted](const TFileStamp& Now) {
    return std::any_of(Noted.begin(), Noted.end(),
                       [&Now](const TFileNote& Note) { return !Note.Parked && IsProvenFile(Note.File, Now); });
  };
  auto setAside = [&Noted](const TFileStamp& Now) {
    return std::any_of(Noted.begin(), Noted.end(),
                       [&Now](const TFileNote& Note) { return !Note.Parked && Note.ProvesUnchanged(Now); });
  };
  const std::string folder = Folder.empty() || Folder.back() == '/' ? Folder : Folder + "/";
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* entry = ::readdir(dir)) {
    if (IsTiedName(entry->d_name, CopyPrefix, Token) || IsTiedName(entry->d_name, GonePrefix, Token))
      names.emplace_back(entry->d_name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    const std::string path = folder + name;
    if (name.starts_with(GonePrefix)) {
      RemoveProven(path, Token, [&](const std::string&, const TFileStamp& Now) { return setAside(Now); });
      continue;
    }
    const std::optional<TFileStamp> seen = ReadFileStamp(path);
    if (!seen || !inMaking(*seen)) continue;
    // Only a regular file that nobody holds locked (its copier still runs); a link in the
    // making cannot be locked, and the identity noted for it is its proof.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 && errno != ELOOP) continue;
    struct stat held{};
    const bool free =
        fd < 0 || (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0);
    if (free) RemoveProven(path, Token, [&](const std::string&, const TFileStamp& Now) { return inMaking(Now); });
    if (fd >= 0) ::close(fd);
  }
}

void TSetAsideFiles::Settle(const std::string& Path, const TFileStamp& Noted, bool Remove)
{
  if (!IsTraceToken(FToken)) return;
  const std::string folder = Path.substr(0, Path.rfind('/') + 1);
  auto [files, added] = FByFolder.try_emplace(folder);
  if (added)
    if (DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        if (!IsTiedName(entry->d_name, GonePrefix, FToken)) continue;
        std::string path = folder + entry->d_name;
        if (const std::optional<TFileStamp> stamp = ReadFileStamp(path))
          files->second.emplace_back(std::move(path), *stamp);
      }
      ::closedir(dir);
    }
  auto unchanged = [&Noted](const TFileStamp& Now) { return IsProvenFile(Noted, Now) && Noted.SameContentStamp(Now); };
  for (const auto& [path, stamp] : files->second) {
    if (!unchanged(stamp)) continue;
    if (Remove)
      RemoveProven(path, FToken, [&](const std::string&, const TFileStamp& Now) { return unchanged(Now); });
    else
      MoveNoReplace(path, Path);
    return;
  }
}

void RemoveTiedStandInsBeside(const std::vector<std::string_view>& Paths, std::string_view Token,
                              const std::vector<TFileNote>& Noted)
{
  if (!IsTraceToken(Token) || Noted.empty()) return;
  std::set<std::string_view> folders;
  for (const std::string_view path : Paths) {
    const size_t slash = path.rfind('/');
    // A name that is no full path has no folder to look in.
    if (slash != std::string_view::npos && folders.insert(path.substr(0, slash + 1)).second)
      RemoveTiedStandIns(std::string(path.substr(0, slash + 1)), Token, Noted);
  }
}

std::string FindParkedFile(const std::string& Target, std::string_view Token, const TFileNote& Parked)
{
  if (!IsTraceToken(Token) || !Parked.Parked) return {};
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string parked = ParkingName(Target, Token, attempt);
    if (HoldsProvenFile(parked, Parked.File)) return parked;
  }
  return {};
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

