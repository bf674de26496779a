#include "util/FileOperation.h"

#include "util/AtomicFile.h"
#include "util/Fnv1a.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <set>
#include <unordered_map>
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

// Whether the last part of Path is a private name: one nobody else saves under.
bool IsPrivatePath(std::string_view Path)
{
  const size_t slash = Path.rfind('/');
  const std::string_view name = Path.substr(slash == std::string_view::npos ? 0 : slash + 1);
  return name.starts_with(CopyPrefix) || name.starts_with(GonePrefix) || name.starts_with(ParkPrefix);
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

// The last part of Path's name, hashed (FNV-1a: the same on every machine and every run) into
// 16 hexadecimal digits: part of the private names of files made for it or set aside from it,
// so that whoever finds them after a kill knows where they belong.
std::string NameHash(std::string_view Path)
{
  const size_t slash = Path.rfind('/');
  const uint64_t hash = Fnv1a(Path.substr(slash == std::string_view::npos ? 0 : slash + 1));
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// A private name beside Path: "<Prefix><token>-<hash of Path's name>-<pid>-<n>" (a copy in the
// making, or a file set aside to be removed), or without a token "<Prefix><pid>-<n>-<hex>",
// which nothing ever removes.
std::string TemporaryNameBeside(const std::string& Path, std::string_view Token, const char* Prefix = CopyPrefix)
{
  static std::atomic<unsigned> counter{0};
  static std::mt19937 random{std::random_device{}()};
  char buf[160];
  if (Token.empty())
    std::snprintf(buf, sizeof buf, "%s%d-%u-%08x", Prefix, static_cast<int>(::getpid()), counter++,
                  static_cast<unsigned>(random()));
  else
    std::snprintf(buf, sizeof buf, "%s%.*s-%s-%d-%u", Prefix, static_cast<int>(Token.size()), Token.data(),
                  NameHash(Path).c_str(), static_cast<int>(::getpid()), counter++);
  return Beside(Path, buf);
}

// The note of a file made from Source, which it takes the size and modification time of.
TFileNote NoteOf(const TFileStamp& File, const TFileStamp& Source, bool ForMove)
{
  TFileNote note{File, Source, ForMove, false};
  note.File.Size = Source.Size;
  note.File.ModifiedNs = Source.ModifiedNs;
  note.File.ChangedNs = 0;
  return note;
}

// What proves one end of a copy the operation has just made (noted as Noted), the other end at
// Twin: its identity while unchanged since, or the other end's bytes.
TRemovalProof JustCopied(const std::string& Twin, const TFileStamp& Noted)
{
  TRemovalProof proof(Twin, Noted);
  proof.JustCopied = true;
  return proof;
}

int64_t RealTimeNs()
{
  struct timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::atomic<int64_t> SettleMargin{DefaultSettleMargin};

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

// A new hidden file beside Target, locked for as long as it is open: SettlePrivateFiles takes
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
// while it was copied (its size or change time moved, as its file system tells afresh) fails the
// move with EBUSY, so that what was added is not lost with it. Made is the note of the copy.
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
  if (ok) ok = CopyFileData(in, out, source->Size);
  if (ok && ForMove) ok = ::fchmod(out, st.st_mode & 0777) == 0;
  if (ok) {
    struct timespec times[2] = {ForMove ? st.st_atim : timespec{0, UTIME_OMIT}, st.st_mtim};
    ok = ::futimens(out, times) == 0;
  }
  if (ok && ForMove) ok = ::fsync(out) == 0;
  if (ok) Step("copying");
  if (ok && ForMove) {
    const std::optional<TFileStamp> after = ReadFileStamp(in, TStampRead::Quick);
    ok = after && after->Size == source->Size && after->ChangedNs == source->ChangedNs;
    if (!ok) errno = EBUSY;
  }
  // A file system with coarser times (FAT) keeps another time than the source's: the stamp the
  // copy has once complete is noted again before it takes its name. One that keeps birth times
  // keeps nanoseconds too.
  if (ok && !(copy->Kept == TFileIdentity::kLasting && copy->HasBirth)) {
    const std::optional<TFileStamp> complete = ReadFileStamp(out, TStampRead::Quick);
    ok = complete.has_value();
    if (ok && (complete->Size != Made.File.Size || complete->ModifiedNs != Made.File.ModifiedNs)) {
      Made.File.Size = complete->Size;
      Made.File.ModifiedNs = complete->ModifiedNs;
      ok = Note(Trace, Made);
    }
  }
  // Where its file system keeps nothing that tells this copy from a user's copy of the same file,
  // the trace is told before it takes its name: after a kill, only then may a file there be it.
  if (ok && copy->Kept != TFileIdentity::kLasting && Trace && Trace->Linking) ok = Trace->Linking(false);
  if (temp.empty()) {
    if (ok) ok = LinkUnnamed(out, Target);
    int err = ok ? 0 : errno;
    // A file system that writes back late (NFS) reports a lost write only here.
    if (::close(out) != 0 && ok) {
      ok = false;
      err = errno;
      // Its change time was never noted: only the source's bytes can prove it.
      RemoveProven(Target, TokenOf(Trace), TRemovalProof(Source, Made.File));
    }
    ::close(in);
    errno = err;
    return ok;
  }
  // The named copy is closed first: a write lost on closing never reaches the target's name.
  struct stat made{};
  const bool held = ::fstat(out, &made) == 0;
  if (::close(out) != 0) ok = false;
  if (ok) ok = MoveNoReplace(temp, Target);
  const int err = ok ? 0 : errno;
  // The copy in the making is this operation's own, made under a private name nobody else saves
  // under and written by it alone: while that name still holds it, it goes, as an unnamed one
  // would, as long as the very file it was read from still has a name (its bytes stand there);
  // where that was deleted meanwhile, it comes back beside its target instead.
  struct stat named{}, read{};
  if (!ok && held && ::lstat(temp.c_str(), &named) == 0 && named.st_dev == made.st_dev && named.st_ino == made.st_ino) {
    if (::fstat(in, &read) == 0 && read.st_nlink > 0) ::unlink(temp.c_str());
    else BringBack(temp, Target);
  }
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
  Made.File.Size = link->Size;
  Made.File.ModifiedNs = link->ModifiedNs;
  const bool ok = Note(Trace, Made) && MoveNoReplace(temp, Target);
  if (!ok) {
    TKeepErrno keep;
    RemoveProven(temp, TokenOf(Trace), TRemovalProof(Source)); // the source link points where it does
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
  const int64_t began = RealTimeNs();
  TFileNote made;
  if (S_ISLNK(st.st_mode)) {
    const std::optional<TFileStamp> source = ReadFileStamp(Source);
    if (!source || !CopyLink(Source, st, *source, Target, Trace, made)) return false;
  } else if (S_ISREG(st.st_mode)) {
    if (!CopyRegularFile(Source, Target, true, Trace, made)) return false;
    // Its change time, once it has its name: what a removal of it on a failure compares.
    if (const std::optional<TFileStamp> named = ReadFileStamp(Target); named && IsProvenFile(made.File, *named))
      made.File.ChangedNs = named->ChangedNs;
  } else {
    errno = EXDEV; // folders are refused; devices, FIFOs and sockets are not copied
    return false;
  }
  SyncFolder(FolderOf(Target));
  Step("copied");
  // The source goes only while it is the file that was copied, as it was copied, and where its
  // file system proves nothing or it was changed just before, while the copy holds its bytes.
  std::string back;
  const TRemovalProof proof = SettledBefore(made.Source.ChangedNs, began) ? JustCopied(Target, made.Source)
                                                                          : TRemovalProof(Target, made.Source);
  if (RemoveProven(Source, TokenOf(Trace), proof, &back)) {
    // A union file system may show a lower layer's file under the name once its own is gone.
    // Where that holds the moved bytes, the source still stands and the move is not done: the
    // copy goes. Else it is another file, and the moved one stands at Target alone.
    if (!HoldsNotedFile(Source, made.Source) || !RemoveProven(Target, TokenOf(Trace), TRemovalProof(Source)))
      return true;
    errno = EBUSY;
    return false;
  }
  int err = errno;
  // Somebody else took it away meanwhile: the copy is all that is left of it.
  if (err == ENOENT) return true;
  // Another file stands in its place, as its file system proves: the copy is all that is left of
  // it too, and nothing else is removed. Where nothing lasting is kept, that cannot be told from
  // the source written to since.
  if (err == ESTALE && back == Source && made.Source.Kept == TFileIdentity::kLasting &&
      !HoldsNotedFile(Source, made.Source))
    return true;
  // The source was written to since, or could not go: the move is not done. A source whose name
  // was taken meanwhile says where it came back; one that could not come back from its private
  // name says so, and its copy stays where it can be seen. Else the copy, this operation's own and
  // unchanged since it was made, goes.
  if (err == ESTALE) err = EBUSY;
  if (!back.empty() && back != Source && Trace && Trace->Displaced) Trace->Displaced(back);
  if (!back.empty() && !IsPrivatePath(back))
    RemoveProven(Target, TokenOf(Trace), JustCopied(back, made.File));
  errno = err;
  return false;
}

// The name a case-only rename parks its file under for a moment, beside Target:
// ".tolvane-case-<token>-<hash of Target's name>-<n>", so that whoever finds it after a kill
// knows which rename it belongs to (FindParkedFile); without a token the token's part is left
// out, and nothing looks for it.
std::string ParkingName(const std::string& Target, std::string_view Token, int Attempt)
{
  char buf[128];
  std::snprintf(buf, sizeof buf, "%s%.*s%s%s-%d", ParkPrefix, static_cast<int>(Token.size()), Token.data(),
                Token.empty() ? "" : "-", NameHash(Target).c_str(), Attempt);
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

// Whether the link just refused (errno) was refused because the file system has no links.
bool LinksRefused() { return errno == EPERM || errno == EOPNOTSUPP || errno == EMLINK || errno == ENOSYS; }

// Where a file system has neither RENAME_NOREPLACE nor links: one plain rename onto To, found
// free the moment before.
bool RenameOntoFreeName(const std::string& From, const std::string& To)
{
  if (PathExists(To)) {
    errno = EEXIST;
    return false;
  }
  return ::rename(From.c_str(), To.c_str()) == 0;
}

// Moves the file at the private name From onto the name To, which must be free, without ever
// replacing anything there: where the file system lacks RENAME_NOREPLACE, by a link, after which
// the private name goes while the file at To holds its bytes, whatever link counts and inode
// numbers the file system shows (where it cannot go, the next settling finds it so); where it has
// no links either, by one plain rename onto To found free. No reservation is made, which a kill
// would leave behind under To.
bool MoveOntoFreeName(const std::string& From, const std::string& To)
{
  if (RenameNoReplace(From, To) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  if (::link(From.c_str(), To.c_str()) == 0) {
    if (CopyMatchesOriginal(To, From)) ::unlink(From.c_str());
    return true;
  }
  return LinksRefused() && RenameOntoFreeName(From, To);
}

// For file systems without RENAME_NOREPLACE: a hard link cannot replace anything, and the source's
// name then goes as any removal does, set aside and proven the same file as the new name; where
// there are no links, one plain rename onto the target found free.
bool MoveWithoutFlag(const std::string& Source, const std::string& Target, const TOperationTrace* Trace)
{
  // Told before the link, so that a kill right after it still finds the second name told.
  const bool told = Trace && Trace->Linking;
  if (told && !Trace->Linking(false)) return false;
  if (::link(Source.c_str(), Target.c_str()) == 0) {
    if (told) Trace->Linking(true);
    Step("linked");
    std::string back;
    if (RemoveProven(Source, TokenOf(Trace), TRemovalProof(Target), &back)) return true;
    TKeepErrno keep;
    // Another file took the source's name meanwhile: the new name is the moved file's only one
    // once the source's goes; that other file stays.
    if (errno == ESTALE && back == Source) return true;
    // The second name just made goes again: the same file as its source.
    RemoveProven(Target, TokenOf(Trace), TRemovalProof(back.empty() ? Source : back));
    return false;
  }
  return LinksRefused() && RenameOntoFreeName(Source, Target);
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

bool IsSecondName(const std::string& First, const std::string& Second, const TFileStamp& Noted,
                  TByteCompare* Compare)
{
  if (SameTextIgnoringCase(First, Second)) return false;
  const std::optional<TFileStamp> first = ReadFileStamp(First, TStampRead::Quick);
  const std::optional<TFileStamp> second = ReadFileStamp(Second, TStampRead::Quick);
  if (!first || !second || first->Folder || second->Folder) return false;
  if (first->Kept == TFileIdentity::kLasting) return IsSameEntry(First, Second);
  return IsNotedFile(Noted, *first) && IsNotedFile(Noted, *second) &&
         CopyMatchesOriginal(First, Second, false, Compare);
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
  case ENOSYS: return MoveWithoutFlag(Source, Target, Trace);
  case EXDEV: return MoveAcrossMounts(Source, Target, Trace);
  default: return false;
  }
}

bool CopyFileData(int In, int Out, int64_t Size)
{
  bool useRange = true;
  int64_t copied = 0;
  for (;;) {
    if (Size > 0 && copied >= Size) return true;
    if (useRange) {
      ssize_t n = ::copy_file_range(In, nullptr, Out, nullptr, 1 << 30, 0);
      if (n > 0) {
        copied += n;
        continue;
      }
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
    copied += n;
  }
}

bool CopyFileNoReplace(const std::string& Source, const std::string& Target, const TOperationTrace* Trace)
{
  if (RefuseZeroBytes(Source, Target)) return false;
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
                         const TOperationTrace* Trace, const TRemovalProof& CopyProof, std::string* Back)
{
  CheckMode(Mode);
  if (RefuseZeroBytes(NewPath, OldPath)) return false;
  if (Mode != bmCopy) {
    // The caller made sure the nearest folder that stands is on the volume the item came from.
    if (const std::string folder = FolderOf(OldPath); !folder.empty()) ForceDirectories(folder);
    return MoveNoReplace(NewPath, OldPath, Trace);
  }
  if (!OriginalStands(NewPath, OldPath)) {
    errno = ENOENT;
    return false;
  }
  TRemovalProof proof = CopyProof;
  proof.Twin = OldPath;
  return RemoveProven(NewPath, TokenOf(Trace), proof, Back);
}

bool OriginalStands(const std::string& Copy, const std::string& Original)
{
  struct stat st{};
  return ::lstat(Original.c_str(), &st) == 0 && S_ISREG(st.st_mode) && Copy != Original &&
         !IsSameEntry(Copy, Original);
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

bool SettledBefore(int64_t ChangedNs, int64_t BeganNs)
{
  return ChangedNs != 0 && BeganNs != 0 && ChangedNs < BeganNs - SettleMargin;
}

void SetSettleMargin(int64_t Nanoseconds) { SettleMargin = Nanoseconds; }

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

// Whether a file with name Name (no folder) is one of Token's private files, and which part of
// the name tells where it belongs: "<Prefix><Token>-<16 hex digits>-<pid>-<n>", the hash of its
// own name; or as earlier versions named them, "<Prefix><Token>-<pid>-<n>" (Hash left empty).
bool IsTiedName(std::string_view Name, const char* Prefix, std::string_view Token, std::string_view* Hash = nullptr)
{
  if (!Name.starts_with(Prefix)) return false;
  Name.remove_prefix(std::strlen(Prefix));
  if (Token.empty() || !Name.starts_with(Token) || !Name.substr(Token.size()).starts_with("-")) return false;
  Name.remove_prefix(Token.size() + 1);
  auto all = [](std::string_view Run, size_t Most, int (*Is)(int)) {
    return !Run.empty() && Run.size() <= Most &&
           std::all_of(Run.begin(), Run.end(), [Is](char c) { return Is(static_cast<unsigned char>(c)) != 0; });
  };
  std::string_view hash;
  if (Name.size() > 17 && Name[16] == '-' && all(Name.substr(0, 16), 16, std::isxdigit)) {
    hash = Name.substr(0, 16);
    Name.remove_prefix(17);
  }
  const size_t dash = Name.find('-');
  if (dash == std::string_view::npos || !all(Name.substr(0, dash), 10, std::isdigit) ||
      !all(Name.substr(dash + 1), 10, std::isdigit))
    return false;
  if (Hash) *Hash = hash;
  return true;
}

// Whether Now is the file Proof noted, as noted: found by what its file system keeps, with its
// size, modification time and (unless the program's own rename aside moved it since) change time.
bool IsProofsFile(const TRemovalProof& Proof, const TFileStamp& Now, bool ChangeMoved)
{
  if (!Proof.Noted) return true;
  TFileStamp noted = *Proof.Noted;
  if (ChangeMoved) noted.ChangedNs = 0;
  return IsNotedFile(noted, Now) && IsUnchanged(noted, Now);
}

// Whether the file at Twin is the noted Source, unchanged since it was copied.
bool SourceStands(const std::string& Twin, const TFileStamp& Source)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Twin, TStampRead::Quick);
  return now && IsNotedFile(Source, *now) && IsUnchanged(Source, *now);
}

// Whether Proof's twin holds all the bytes of the file at Path.
bool TwinHolds(const TRemovalProof& Proof, const std::string& Path)
{
  return !Proof.Twin.empty() && CopyMatchesOriginal(Proof.Twin, Path, false, Proof.Compare);
}

// Whether the file at Path (Now), a visible name, found the proof's file, may go by Proof.
bool Proves(const TRemovalProof& Proof, const std::string& Path, const TFileStamp& Now)
{
  // Its file system proves it the noted file, unchanged since, and it is one end of a copy just
  // made, or its bytes stand in its original, proven the very file it was copied from and
  // untouched since.
  if (Proof.Noted && Proof.Noted->ChangedNs != 0 && IsProvenFile(*Proof.Noted, Now)) {
    if (Proof.JustCopied) return true;
    if (Proof.Original && Proof.Noted->HasBirth && SettledBefore(Proof.Original->ChangedNs, Proof.Noted->Birth))
      if (const std::optional<TFileStamp> original = ReadFileStamp(Proof.Twin);
          original && IsProvenFile(*Proof.Original, *original) && original->ChangedNs == Proof.Original->ChangedNs)
        return true;
  }
  // Else only bytes prove it: a twin that holds them all, so that removing it loses none.
  return TwinHolds(Proof, Path);
}

// Whether Proof lets the file at Path (Now) go, as it stands before anything is set aside. A file
// under a private name goes on its twin's bytes alone: the rename that set it aside moved its
// change time, so nothing proves what it holds. Any other must be the noted one, as noted (its
// change time compared here, before the rename aside moves it), and proven.
bool Holds(const TRemovalProof& Proof, const std::string& Path, const TFileStamp& Now)
{
  if (IsPrivatePath(Path)) return TwinHolds(Proof, Path);
  return IsProofsFile(Proof, Now, false) && Proves(Proof, Path, Now);
}

} // namespace

std::string BringBack(const std::string& Aside, const std::string& Path)
{
  const size_t slash = Path.rfind('/');
  const size_t dot = Path.rfind('.');
  // "name (2).ext"; a name that starts with its only dot has no extension.
  const size_t cut = dot != std::string::npos && dot > slash + 1 ? dot : Path.size();
  for (int n = 1; n < 1000; ++n) {
    const std::string name = n == 1 ? Path : Path.substr(0, cut) + " (" + std::to_string(n) + ")" + Path.substr(cut);
    if (MoveOntoFreeName(Aside, name)) return name;
    if (errno != EEXIST) return {};
    // It came back there before (a kill cut the removal of its private name), or its twin stands
    // there: it is not brought back again under another name.
    if (CopyMatchesOriginal(name, Aside)) {
      ::unlink(Aside.c_str());
      return name;
    }
  }
  errno = EEXIST;
  return {};
}

bool RemoveProven(const std::string& Path, std::string_view Token, const TRemovalProof& Proof, std::string* Back)
{
  if (Back) Back->clear();
  if (Path.find('\0') != std::string::npos) {
    errno = EINVAL;
    return false;
  }
  const std::optional<TFileStamp> before = ReadFileStamp(Path);
  if (!before) return false;
  if (Back) *Back = Path;
  // What fails the proof is never moved at all.
  if (!Holds(Proof, Path, *before)) {
    errno = Proof.Compare && Proof.Compare->Cancelled ? ECANCELED : ESTALE;
    return false;
  }
  // A private name is nobody's to save under: the file there is removed where it is.
  if (IsPrivatePath(Path)) return ::unlink(Path.c_str()) == 0;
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
    // in one step; all it could replace is the private name, found free, under which nobody
    // saves a file.
    if (RenameOntoFreeName(Path, aside)) break;
    if (errno != EEXIST) return false;
  }
  Step("set aside");
  // The very file that was judged, unchanged but for the change time the rename moved.
  const std::optional<TFileStamp> now = ReadFileStamp(aside, TStampRead::Quick);
  if (now && IsNotedFile(*before, *now) && IsProofsFile(Proof, *now, true)) {
    if (::unlink(aside.c_str()) == 0) return true;
    TKeepErrno keep;
    const std::string back = BringBack(aside, Path);
    if (Back) *Back = back.empty() ? aside : back;
    return false;
  }
  // Not the one: it comes back, unchanged, under its name or beside it.
  const std::string back = BringBack(aside, Path);
  if (Back) *Back = back.empty() ? aside : back;
  errno = ESTALE;
  return false;
}

bool RemovalProves(const std::string& Path, const TRemovalProof& Proof)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path);
  return now && Holds(Proof, Path, *now);
}

namespace {

// Whether the private file at Path may go: one of Twins holds all its bytes (a first part of one,
// for a copy in the making, which also goes when empty: it holds nothing).
bool TwinsHold(const std::vector<std::string_view>& Twins, const std::string& Path, bool InMaking,
               TByteCompare* Compare)
{
  struct stat st{};
  if (InMaking && ::lstat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) return true;
  return std::any_of(Twins.begin(), Twins.end(), [&](std::string_view Twin) {
    return CopyMatchesOriginal(std::string(Twin), Path, InMaking, Compare);
  });
}

// Whether the copy in the making at Path is still written by its copier, which holds it locked.
bool HeldByCopier(const std::string& Path)
{
  const int fd = ::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
  ::close(fd);
  return held;
}

} // namespace

std::vector<std::pair<std::string, std::string>> SettlePrivateFiles(std::string_view Token,
                                                                    const std::vector<TPrivateOrigin>& Origins,
                                                                    TByteCompare* Compare)
{
  std::vector<std::pair<std::string, std::string>> displaced;
  if (!IsTraceToken(Token)) return displaced;
  // The origins by folder; each folder is read once.
  std::unordered_map<std::string_view, std::vector<const TPrivateOrigin*>> folders;
  for (const TPrivateOrigin& origin : Origins) {
    const size_t slash = origin.Path.rfind('/');
    // A name that is no full path has no folder to look in.
    if (slash == std::string_view::npos || !origin.Path.starts_with('/')) continue;
    folders[origin.Path.substr(0, slash + 1)].push_back(&origin);
  }
  for (const auto& folderEntry : folders) {
    const std::string folder(folderEntry.first);
    // Not a structured binding: clang 14 lets no lambda capture one.
    const std::vector<const TPrivateOrigin*>& inFolder = folderEntry.second;
    std::vector<std::pair<std::string, std::string>> found; // name, hash
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        std::string_view hash;
        if (IsTiedName(entry->d_name, CopyPrefix, Token, &hash) || IsTiedName(entry->d_name, GonePrefix, Token, &hash))
          found.emplace_back(entry->d_name, hash);
      }
      ::closedir(dir);
    }
    if (found.empty()) continue;
    // The folder's origins by the hash of their names, made only where there is something to settle.
    std::map<std::string, std::vector<const TPrivateOrigin*>, std::less<>> byHash;
    for (const TPrivateOrigin* origin : inFolder) byHash[NameHash(origin->Path)].push_back(origin);
    // What they name by its size, made once a file named by an earlier version (which tells no
    // origin) is met: only a file of a fitting size can hold its bytes.
    std::multimap<off_t, std::string_view> bySize;
    auto sizeThem = [&] {
      if (!bySize.empty()) return;
      for (const TPrivateOrigin* origin : inFolder)
        for (const std::string_view twin : {origin->Path, origin->Twin}) {
          struct stat st{};
          if (!twin.empty() && ::lstat(std::string(twin).c_str(), &st) == 0) bySize.emplace(st.st_size, twin);
        }
    };
    for (const auto& [name, hash] : found) {
      const std::string path = folder + name;
      const bool inMaking = name.starts_with(CopyPrefix);
      if (inMaking && HeldByCopier(path)) continue;
      // Where its bytes may stand: its origin itself, and what its origin names. A file named by
      // an earlier version tells no origin: any of its folder's, of a fitting size.
      std::vector<std::string_view> twins;
      const TPrivateOrigin* home = nullptr;
      if (!hash.empty()) {
        if (auto it = byHash.find(hash); it != byHash.end()) {
          home = it->second.front();
          for (const TPrivateOrigin* origin : it->second) {
            twins.push_back(origin->Path);
            if (!origin->Twin.empty()) twins.push_back(origin->Twin);
          }
        }
      } else {
        struct stat own{};
        if (::lstat(path.c_str(), &own) != 0) continue;
        sizeThem();
        const auto first = inMaking ? bySize.lower_bound(own.st_size) : bySize.find(own.st_size);
        const auto last = inMaking ? bySize.end() : bySize.upper_bound(own.st_size);
        for (auto it = first; it != bySize.end() && it != last; ++it) twins.push_back(it->second);
      }
      const bool fromSource = inMaking && home && home->Source && SourceStands(std::string(home->Twin), *home->Source);
      if (fromSource || TwinsHold(twins, path, inMaking, Compare)) {
        ::unlink(path.c_str());
        continue;
      }
      if (Compare && Compare->Cancelled) return displaced;
      const std::string own = home ? std::string(home->Path) : folder + name.substr(1);
      const std::string where = BringBack(path, own);
      if (!where.empty() && where != own) displaced.emplace_back(own, where);
    }
  }
  return displaced;
}

std::string FindParkedFile(const std::string& Target, std::string_view Token, const TFileNote& Parked)
{
  if (!IsTraceToken(Token) || !Parked.Parked) return {};
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string parked = ParkingName(Target, Token, attempt);
    // Found by what its file system keeps, or where it keeps nothing by its stamp: it only moves
    // back, which replaces nothing. Parking moved its change time.
    const std::optional<TFileStamp> now = ReadFileStamp(parked, TStampRead::Quick);
    if (now && IsNotedFile(Parked.File, *now)) return parked;
  }
  return {};
}

namespace {

// Whether the links A and B (their sizes from lstat) point at the same text.
bool SameLinkTarget(const std::string& A, off_t SizeA, const std::string& B, off_t SizeB)
{
  std::string x(static_cast<size_t>(SizeA) + 1, '\0'), y(static_cast<size_t>(SizeB) + 1, '\0');
  const ssize_t n = ::readlink(A.c_str(), x.data(), x.size());
  const ssize_t m = ::readlink(B.c_str(), y.data(), y.size());
  return n >= 0 && n == m && static_cast<size_t>(n) < x.size() &&
         x.compare(0, static_cast<size_t>(n), y, 0, static_cast<size_t>(m)) == 0;
}

} // namespace

bool CopyMatchesOriginal(const std::string& Original, const std::string& Copy, bool Prefix, TByteCompare* Compare)
{
  struct stat a{}, b{};
  if (::lstat(Original.c_str(), &a) != 0 || ::lstat(Copy.c_str(), &b) != 0) return false;
  // A link holds no bytes of its own: one that points at the copy is no twin of it.
  if (S_ISLNK(a.st_mode) || S_ISLNK(b.st_mode))
    return S_ISLNK(a.st_mode) && S_ISLNK(b.st_mode) && SameLinkTarget(Original, a.st_size, Copy, b.st_size);
  const int original = OpenRegularFile(Original, a, true);
  if (original < 0) return false;
  const int copy = OpenRegularFile(Copy, b, true);
  // Two names of one file hold the same bytes.
  bool same = copy >= 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
  bool compare = copy >= 0 && !same && (Prefix ? b.st_size <= a.st_size : a.st_size == b.st_size);
  if (compare && Compare && Compare->Skip) {
    Compare->Skipped = true;
    compare = false;
  }
  std::string x(1 << 16, '\0'), y(1 << 16, '\0');
  while (compare) {
    const ssize_t n = ::read(copy, y.data(), y.size());
    if (n <= 0) {
      same = n == 0 && (Prefix || ::read(original, x.data(), 1) == 0);
      break;
    }
    size_t got = 0;
    while (got < static_cast<size_t>(n)) {
      const ssize_t m = ::read(original, x.data() + got, static_cast<size_t>(n) - got);
      if (m <= 0) break;
      got += static_cast<size_t>(m);
    }
    compare = got == static_cast<size_t>(n) && std::memcmp(x.data(), y.data(), got) == 0;
    if (compare && Compare && Compare->Cancel && Compare->Cancel->load(std::memory_order_relaxed)) {
      Compare->Cancelled = true;
      compare = false;
    }
  }
  if (copy >= 0) ::close(copy);
  ::close(original);
  return same;
}
