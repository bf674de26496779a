#include "util/FileOperation.h"

#include "common/TestEnv.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <dirent.h>
#include <fcntl.h>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& Path)
{
  struct stat st{};
  return ::lstat(Path.c_str(), &st) == 0;
}

int EntryCount(const std::string& Folder)
{
  int n = 0;
  DIR* d = ::opendir(Folder.c_str());
  while (dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  ::closedir(d);
  return n;
}

void SetMTime(const std::string& Path, time_t Seconds, long Nanoseconds)
{
  struct timespec t[2] = {{0, UTIME_OMIT}, {Seconds, Nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), t, 0), 0);
}

struct timespec MTime(const std::string& Path)
{
  struct stat st{};
  ::stat(Path.c_str(), &st);
  return st.st_mtim;
}

// Test seams are process-wide: every test leaves them as it found them.
class FileOperationTest : public ::testing::Test {
protected:
  void SetUp() override { dir = testenv::MakeTempDir("fileop"); }
  void TearDown() override
  {
    SetFileIdentityFunc({});
    SetRenameNoReplaceFunc({});
    SetFileStepHook({});
    SetUnnamedCopies(true);
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  std::string dir;
};

TEST_F(FileOperationTest, NeverReplacesAnExistingTarget)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    bool sourceIsFolder, targetIsFolder;
  } rows[] = {
      {"rename file onto file", bmRename, false, false},
      {"move file onto file", bmMove, false, false},
      {"copy file onto file", bmCopy, false, false},
      {"rename folder onto empty folder", bmRename, true, true},
      {"rename file onto empty folder", bmRename, false, true},
      {"rename folder onto file", bmRename, true, false},
  };
  for (const auto& r : rows) {
    std::string src = P(std::string(r.name) + " src"), dst = P(std::string(r.name) + " dst");
    if (r.sourceIsFolder)
      testenv::WriteFile(src + "/inner", "source");
    else
      testenv::WriteFile(src, "source");
    if (r.targetIsFolder)
      ASSERT_EQ(::mkdir(dst.c_str(), 0700), 0);
    else
      testenv::WriteFile(dst, "target");
    EXPECT_FALSE(ExecuteFileOperation(src, dst, r.mode)) << r.name;
    EXPECT_EQ(testenv::ReadFile(r.sourceIsFolder ? src + "/inner" : src), "source") << r.name;
    if (r.targetIsFolder)
      EXPECT_EQ(EntryCount(dst), 0) << r.name;
    else
      EXPECT_EQ(testenv::ReadFile(dst), "target") << r.name;
  }
}

TEST_F(FileOperationTest, RenamesMovesAndCopies)
{
  testenv::WriteFile(P("a"), "A");
  EXPECT_TRUE(ExecuteFileOperation(P("a"), P("b"), bmRename));
  EXPECT_FALSE(Exists(P("a")));
  EXPECT_EQ(testenv::ReadFile(P("b")), "A");

  // The target's folders are made first.
  EXPECT_TRUE(ExecuteFileOperation(P("b"), P("new/deeper/b"), bmMove));
  EXPECT_EQ(testenv::ReadFile(P("new/deeper/b")), "A");

  testenv::WriteFile(P("folder/f"), "F");
  EXPECT_TRUE(ExecuteFileOperation(P("folder"), P("moved"), bmMove));
  EXPECT_EQ(testenv::ReadFile(P("moved/f")), "F");

  SetMTime(P("moved/f"), 1600000000, 123456789);
  EXPECT_TRUE(ExecuteFileOperation(P("moved/f"), P("copies/f"), bmCopy));
  EXPECT_EQ(testenv::ReadFile(P("copies/f")), "F");
  EXPECT_EQ(testenv::ReadFile(P("moved/f")), "F");
  EXPECT_EQ(MTime(P("copies/f")).tv_sec, 1600000000);
  EXPECT_EQ(MTime(P("copies/f")).tv_nsec, 123456789);
}

TEST_F(FileOperationTest, UnchangedItemsAndFailures)
{
  testenv::WriteFile(P("same"), "S");
  EXPECT_TRUE(ExecuteFileOperation(P("same"), P("same"), bmRename));
  EXPECT_TRUE(ExecuteFileOperation(P("same"), P("same"), bmMove));
  EXPECT_FALSE(ExecuteFileOperation(P("same"), P("same"), bmCopy)); // the copy's target exists
  EXPECT_EQ(testenv::ReadFile(P("same")), "S");

  EXPECT_FALSE(ExecuteFileOperation(P("missing"), P("x"), bmRename));
  EXPECT_FALSE(ExecuteFileOperation(P("missing"), P("x"), bmCopy));
  // A regular file where the target's folder should be.
  EXPECT_FALSE(ExecuteFileOperation(P("same"), P("same/inside"), bmMove));
  EXPECT_FALSE(ExecuteFileOperation(P("same"), "/proc/tolvane-test", bmCopy));
  testenv::WriteFile(P("folder/f"), "");
  EXPECT_FALSE(ExecuteFileOperation(P("folder"), P("folder copy"), bmCopy));
  EXPECT_FALSE(Exists(P("folder copy")));
  EXPECT_EQ(testenv::ReadFile(P("same")), "S");
}

TEST_F(FileOperationTest, FailuresLeaveTheSystemsReason)
{
  testenv::WriteFile(P("file"), "F");
  testenv::WriteFile(P("other"), "O");
  testenv::WriteFile(P("folder/inner"), "I");
  struct Row {
    const char* name;
    std::string source, target;
    TBatchMode mode;
    int reason;
  } rows[] = {
      {"source gone", P("missing"), P("x"), bmRename, ENOENT},
      {"copy of a source gone", P("missing"), P("x"), bmCopy, ENOENT},
      {"target taken", P("file"), P("other"), bmRename, EEXIST},
      {"copy onto a taken target", P("file"), P("other"), bmCopy, EEXIST},
      {"a file where the folder should be", P("file"), P("other/inside"), bmMove, ENOTDIR},
      {"copy of a folder", P("folder"), P("folder copy"), bmCopy, EISDIR},
      {"zero byte in the target", P("file"), P("x") + std::string(1, '\0') + "y", bmRename, EINVAL},
      {"zero byte in the source", P("file") + std::string(1, '\0'), P("x"), bmMove, EINVAL},
  };
  for (const auto& r : rows) {
    errno = 0;
    EXPECT_FALSE(ExecuteFileOperation(r.source, r.target, r.mode)) << r.name;
    EXPECT_EQ(errno, r.reason) << r.name << ": " << std::strerror(errno);
  }
  EXPECT_FALSE(RevertFileOperation(P("file"), P("x") + std::string(1, '\0'), bmRename));
  EXPECT_EQ(errno, EINVAL);
  // Nothing was made under the names cut at the zero byte, and nothing moved.
  EXPECT_FALSE(Exists(P("x")));
  EXPECT_EQ(testenv::ReadFile(P("file")), "F");
  EXPECT_EQ(EntryCount(dir), 3);
}

TEST_F(FileOperationTest, ACopyTakesItsNameOnlyWhenComplete)
{
  testenv::WriteFile(P("big"), std::string(300000, 'b'));
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    SetUnnamedCopies(unnamed);
    const std::string out = P(unnamed ? "unnamed" : "named");
    const std::string target = out + "/big";
    // Once the data are written, the target is not there yet: the copy has no name at all, or
    // stands whole under a hidden one beside it.
    int steps = 0;
    SetFileStepHook([&](std::string_view Step) {
      EXPECT_EQ(Step, "copying");
      ++steps;
      EXPECT_FALSE(Exists(target));
      EXPECT_EQ(EntryCount(out), unnamed ? 0 : 1);
    });
    bool placed = false;
    SetRenameNoReplaceFunc([&](const char* s, const char* t) {
      EXPECT_EQ(std::string(t), target);
      EXPECT_EQ(std::string(s).rfind(out + "/.tolvane-copy-", 0), 0u) << s;
      EXPECT_EQ(testenv::ReadFile(s).size(), 300000u);
      placed = true;
      return ::renameat2(AT_FDCWD, s, AT_FDCWD, t, RENAME_NOREPLACE);
    });
    EXPECT_TRUE(ExecuteFileOperation(P("big"), target, bmCopy));
    EXPECT_EQ(steps, 1);
    EXPECT_EQ(placed, !unnamed);
    EXPECT_EQ(testenv::ReadFile(target), std::string(300000, 'b'));
    EXPECT_EQ(EntryCount(out), 1) << "no hidden copy left behind";
  }
}

TEST_F(FileOperationTest, ACopyThatCannotTakeItsNameLeavesNothing)
{
  testenv::WriteFile(P("src"), "S");
  struct Row {
    const char* name;
    bool unnamed;
    std::function<int(const char*, const char*)> place; // the named copy's move to its name
    std::function<void(const std::string&)> meanwhile;   // done while the copy is made, with the target
    int reason;
    const char* target; // what the target holds afterwards; null: it does not exist
  } rows[] = {
      {"placing fails", false,
       [](const char*, const char*) {
         errno = EIO;
         return -1;
       },
       {}, EIO, nullptr},
      {"the target appears meanwhile", false, {},
       [](const std::string& Target) { testenv::WriteFile(Target, "someone else's"); }, EEXIST, "someone else's"},
      {"the target appears meanwhile, unnamed", true, {},
       [](const std::string& Target) { testenv::WriteFile(Target, "someone else's"); }, EEXIST, "someone else's"},
  };
  for (const auto& r : rows) {
    const std::string out = P(std::string("out ") + r.name);
    SetUnnamedCopies(r.unnamed);
    SetRenameNoReplaceFunc(r.place);
    SetFileStepHook([&](std::string_view) {
      if (r.meanwhile) r.meanwhile(out + "/copy");
    });
    errno = 0;
    EXPECT_FALSE(ExecuteFileOperation(P("src"), out + "/copy", bmCopy)) << r.name;
    EXPECT_EQ(errno, r.reason) << r.name;
    SetRenameNoReplaceFunc({});
    if (r.target)
      EXPECT_EQ(testenv::ReadFile(out + "/copy"), r.target) << r.name;
    else
      EXPECT_FALSE(Exists(out + "/copy")) << r.name;
    EXPECT_EQ(EntryCount(out), r.target ? 1 : 0) << r.name << ": the hidden copy is removed";
    EXPECT_EQ(testenv::ReadFile(P("src")), "S") << r.name;
  }
}

// Runs Operation in a child process that is killed with SIGKILL at the step named.
void KilledAt(std::string_view Step, const std::function<void()>& Operation)
{
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileStepHook([Step](std::string_view Now) {
      if (Now == Step) ::raise(SIGKILL);
    });
    Operation();
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status)) << "the operation never reached " << Step;
}

constexpr const char* Token = "0123456789abcdef0123456789abcdef";

// A trace whose notes reach this process from a child that is killed: through a pipe.
class TNotesFromAChild {
public:
  TNotesFromAChild()
  {
    EXPECT_EQ(::pipe(FPipe), 0);
    Trace.Note = [this](const TFileNote& Noted) {
      return ::write(FPipe[1], &Noted, sizeof Noted) == static_cast<ssize_t>(sizeof Noted);
    };
  }
  ~TNotesFromAChild()
  {
    ::close(FPipe[0]);
    ::close(FPipe[1]);
  }
  // What the child noted, once it is gone.
  std::vector<TFileNote> Notes()
  {
    ::close(FPipe[1]);
    FPipe[1] = -1;
    std::vector<TFileNote> notes;
    for (TFileNote noted; ::read(FPipe[0], &noted, sizeof noted) == static_cast<ssize_t>(sizeof noted);)
      notes.push_back(noted);
    return notes;
  }
  TOperationTrace Trace{Token, {}, {}, {}};

private:
  int FPipe[2] = {-1, -1};
};

// Removes the file at Path when it is proven the noted file, unchanged since, as a move to another
// mount removes its source once the copy just made holds its bytes.
bool RemoveNotedFile(const std::string& Path, std::string_view Token, const TFileStamp& Noted)
{
  TRemovalProof proof({}, Noted);
  proof.JustCopied = true;
  return RemoveProven(Path, Token, proof);
}

bool HoldsProvenFile(const std::string& Path, const TFileStamp& Noted)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path);
  return now && IsProvenFile(Noted, *now);
}

// The copies in the making of Token beside Target, made from Source.
void SettleCopiesOf(const std::string& Target, std::string_view Token, const std::string& Source)
{
  SettlePrivateFiles(Token, {{Target, Source}});
}

TEST_F(FileOperationTest, ACopyKilledMidwayLeavesOnlyStandInsItNoted)
{
  testenv::WriteFile(P("src"), std::string(1 << 20, 's'));
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    SetUnnamedCopies(unnamed);
    const std::string out = P(unnamed ? "unnamed" : "named");
    TNotesFromAChild child;
    KilledAt("copying", [&] { ExecuteFileOperation(P("src"), out + "/copy", bmCopy, &child.Trace); });
    ASSERT_EQ(child.Notes().size(), 1u) << "noted as soon as it was made";
    EXPECT_EQ(EntryCount(out), unnamed ? 0 : 1);
    SettleCopiesOf(out + "/copy", "fedcba9876543210fedcba9876543210", P("src"));
    SettlePrivateFiles(Token, {});
    EXPECT_EQ(EntryCount(out), unnamed ? 0 : 1)
        << "another token's clean-up, or one without the copy's name, leaves it";
    SettleCopiesOf(out + "/copy", Token, P("src"));
    EXPECT_EQ(EntryCount(out), 0) << "it held a first part of its source";
    EXPECT_EQ(testenv::ReadFile(P("src")), std::string(1 << 20, 's'));
  }
  // Of the files named with the token (here as an earlier version named them), those nobody holds
  // go while the source holds their bytes; the others come back under a visible name. The user's
  // look-alikes, other forms and other tokens' files stay as they are.
  testenv::WriteFile(P("notes"), "my notes, and more");
  const std::string out = P("others");
  const std::string mine = std::string(".tolvane-copy-") + Token;
  for (const std::string& name :
       std::vector<std::string>{mine + "-12-3", mine + "-12-4", ".tolvane-copy-1-2-deadbeef",
                                ".tolvane-copy-12-3-0123abcd", mine + "-12-3x", mine + "-x-3",
                                ".tolvane-copy-fedcba9876543210fedcba9876543210-12-3", ".tolvane-12-3-0123abcd",
                                ".tolvane-case-0123456789abcdef-0", "tolvane-copy-1-2-0123abcd"})
    testenv::WriteFile(out + "/" + name, "my notes");
  testenv::WriteFile(out + "/" + mine + "-12-6", "other bytes");
  ASSERT_EQ(::symlink("anywhere", (out + "/" + mine + "-12-5").c_str()), 0);
  const int held = ::open((out + "/" + mine + "-12-4").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  SettleCopiesOf(out + "/copy", "", P("notes"));
  SettleCopiesOf(out + "/copy", "not hex!", P("notes"));
  EXPECT_EQ(EntryCount(out), 12) << "no token, no clean-up";
  SettleCopiesOf(out + "/copy", Token, P("notes"));
  ::close(held);
  EXPECT_FALSE(Exists(out + "/" + mine + "-12-3"));
  EXPECT_EQ(testenv::ReadFile(out + "/" + mine + "-12-4"), "my notes") << "held by its copier";
  EXPECT_EQ(testenv::ReadFile(out + "/" + mine.substr(1) + "-12-6"), "other bytes");
  struct stat link{};
  EXPECT_EQ(::lstat((out + "/" + mine.substr(1) + "-12-5").c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(EntryCount(out), 11);
  EXPECT_EQ(testenv::ReadFile(out + "/.tolvane-copy-1-2-deadbeef"), "my notes");
}

TEST_F(FileOperationTest, ACaseOnlyRenameKilledWhileParkedIsFoundByItsNote)
{
  // Act out a case-insensitive mount, as above, and kill the rename between its two steps.
  testenv::WriteFile(P("photo.jpg"), "P");
  const TFileIdentity photo = *ReadFileStamp(P("photo.jpg"));
  SetFileIdentityFunc([](const std::string&, const std::string&) { return true; });
  SetRenameNoReplaceFunc([](const char* s, const char* t) {
    if (std::string_view(s).ends_with("/photo.jpg") && std::string_view(t).ends_with("/photo.JPG")) {
      errno = EEXIST;
      return -1;
    }
    return ::renameat2(AT_FDCWD, s, AT_FDCWD, t, RENAME_NOREPLACE);
  });
  TNotesFromAChild child;
  KilledAt("parked", [&] { ExecuteFileOperation(P("photo.jpg"), P("photo.JPG"), bmRename, &child.Trace); });
  const std::vector<TFileNote> noted = child.Notes();
  ASSERT_EQ(noted.size(), 1u) << "noted before it was parked";
  EXPECT_TRUE(noted[0].Parked);
  EXPECT_EQ(noted[0].File, photo);
  EXPECT_FALSE(Exists(P("photo.jpg")));
  EXPECT_EQ(EntryCount(dir), 1) << "parked under a hidden name";
  EXPECT_EQ(FindParkedFile(P("other.JPG"), Token, noted[0]), "") << "parked on the way to another name";
  EXPECT_EQ(FindParkedFile(P("photo.JPG"), "fedcba9876543210fedcba9876543210", noted[0]), "") << "by another token";
  TFileNote other = noted[0];
  ++other.File.Birth;
  EXPECT_EQ(FindParkedFile(P("photo.JPG"), Token, other), "") << "another file than the one noted";
  const std::string parked = FindParkedFile(P("photo.JPG"), Token, noted[0]);
  ASSERT_NE(parked, "");
  EXPECT_EQ(testenv::ReadFile(parked), "P");
  EXPECT_TRUE(MoveNoReplace(parked, P("photo.jpg")));
  EXPECT_EQ(FindParkedFile(P("photo.JPG"), Token, noted[0]), "") << "nothing parked any more";
}

TEST_F(FileOperationTest, OnlyTheNotedFileAsNotedIsRemoved)
{
  testenv::WriteFile(P("Photo.jpg"), "P");
  const TFileStamp noted = *ReadFileStamp(P("Photo.jpg"));
  ASSERT_EQ(noted.Kept, TFileIdentity::kLasting) << "the test folder's file system keeps births";
  TFileStamp other = noted;
  ++other.Inode;
  EXPECT_FALSE(RemoveNotedFile(P("Photo.jpg"), Token, other));
  EXPECT_EQ(errno, ESTALE);
  // A birth repeats within a tick of ext4's coarse clock: the generation must match as well.
  ASSERT_TRUE(noted.HasGeneration);
  other = noted;
  other.Generation ^= 1;
  EXPECT_FALSE(IsProvenFile(other, noted));
  EXPECT_FALSE(RemoveNotedFile(P("Photo.jpg"), Token, other));
  // A device number, which a disk plugged in again may give another one, names no volume.
  other = noted;
  other.FsId = 0;
  EXPECT_FALSE(IsProvenFile(other, noted));
  EXPECT_EQ(testenv::ReadFile(P("Photo.jpg")), "P");
  testenv::WriteFile(P("Photo.jpg"), "edited");
  EXPECT_FALSE(RemoveNotedFile(P("Photo.jpg"), Token, noted)) << "edited since it was noted";
  EXPECT_EQ(testenv::ReadFile(P("Photo.jpg")), "edited");
  EXPECT_EQ(EntryCount(dir), 1) << "put back, nothing left aside";
  EXPECT_TRUE(HoldsProvenFile(P("Photo.jpg"), noted));
  EXPECT_TRUE(RemoveNotedFile(P("Photo.jpg"), Token, *ReadFileStamp(P("Photo.jpg")))) << "noted as edited";
  EXPECT_EQ(EntryCount(dir), 0);
  // ext4 gives the freed inode number to the next file made in the folder: device and inode
  // are the noted ones, and it is still another file. Another program on a busy machine may
  // take the number first: then it is tried anew.
  TFileStamp removed = noted;
  bool reused = false;
  for (int attempt = 0; attempt < 50 && !reused; ++attempt) {
    testenv::WriteFile(P("Photo.jpg"), "saved by the user");
    const TFileStamp now = *ReadFileStamp(P("Photo.jpg"));
    reused = now.Device == removed.Device && now.Inode == removed.Inode;
    if (reused) break;
    removed = now;
    ASSERT_EQ(::unlink(P("Photo.jpg").c_str()), 0);
  }
  if (!reused) GTEST_SKIP() << "this file system never gave the new file the freed inode number: no reuse to act on";
  const TFileStamp& gone = removed;
  EXPECT_FALSE(HoldsProvenFile(P("Photo.jpg"), gone));
  EXPECT_FALSE(HoldsNotedFile(P("Photo.jpg"), gone));
  EXPECT_FALSE(RemoveNotedFile(P("Photo.jpg"), Token, gone));
  EXPECT_EQ(testenv::ReadFile(P("Photo.jpg")), "saved by the user");
  // A file system that keeps neither births nor generations proves nothing.
  SetFileBirthsKept(false);
  const TFileStamp unproven = *ReadFileStamp(P("Photo.jpg"));
  EXPECT_EQ(unproven.Kept, TFileIdentity::kNothing);
  EXPECT_TRUE(HoldsNotedFile(P("Photo.jpg"), unproven));
  EXPECT_FALSE(RemoveNotedFile(P("Photo.jpg"), Token, unproven));
  SetFileBirthsKept(true);
  EXPECT_EQ(EntryCount(dir), 1);
}

// Where the file system has no RENAME_NOREPLACE (network mounts answer EINVAL), the file still
// goes aside in one step before it is judged, and one that is not the noted file comes back.
TEST_F(FileOperationTest, ARemovalWithoutTheFlagSetsTheFileAsideAllTheSame)
{
  std::vector<std::string> renamedTo;
  SetRenameNoReplaceFunc([&](const char*, const char* Target) {
    renamedTo.emplace_back(Target);
    errno = EINVAL;
    return -1;
  });
  testenv::WriteFile(P("mine"), "M");
  testenv::WriteFile(P("noted"), "N");
  const TFileStamp noted = *ReadFileStamp(P("noted"));
  EXPECT_FALSE(RemoveNotedFile(P("mine"), Token, noted));
  EXPECT_EQ(errno, ESTALE);
  EXPECT_EQ(testenv::ReadFile(P("mine")), "M");
  EXPECT_TRUE(RemoveNotedFile(P("noted"), Token, noted));
  EXPECT_EQ(EntryCount(dir), 1) << "nothing left aside";
  ASSERT_FALSE(renamedTo.empty());
  EXPECT_NE(renamedTo[0].find("/.tolvane-gone-" + std::string(Token) + "-"), std::string::npos) << renamedTo[0];
}

TEST_F(FileOperationTest, UnknownModeRaises)
{
  using TOp = std::function<bool(const std::string&, const std::string&, TBatchMode)>;
  for (const TOp& op : {TOp([](auto& A, auto& B, TBatchMode M) { return ExecuteFileOperation(A, B, M); }),
                        TOp([](auto& A, auto& B, TBatchMode M) { return RevertFileOperation(A, B, M); })}) {
    try {
      op(P("a"), P("b"), static_cast<TBatchMode>(7));
      FAIL() << "no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Unknown batch mode (7)");
    }
  }
}

TEST_F(FileOperationTest, RevertMovesBackOrDeletesTheCopy)
{
  testenv::WriteFile(P("new"), "N");
  EXPECT_TRUE(RevertFileOperation(P("new"), P("old/place"), bmRename));
  EXPECT_EQ(testenv::ReadFile(P("old/place")), "N");

  testenv::WriteFile(P("taken"), "T");
  testenv::WriteFile(P("back"), "B");
  EXPECT_FALSE(RevertFileOperation(P("taken"), P("back"), bmMove));
  EXPECT_EQ(testenv::ReadFile(P("back")), "B");
  EXPECT_EQ(testenv::ReadFile(P("taken")), "T");

  testenv::WriteFile(P("orig"), "O");
  testenv::WriteFile(P("copy"), "O");
  EXPECT_TRUE(RevertFileOperation(P("copy"), P("orig"), bmCopy));
  EXPECT_FALSE(Exists(P("copy")));
  EXPECT_EQ(testenv::ReadFile(P("orig")), "O");

  // The original is gone: the copy stays.
  testenv::WriteFile(P("copy2"), "C");
  EXPECT_FALSE(RevertFileOperation(P("copy2"), P("gone"), bmCopy));
  EXPECT_EQ(testenv::ReadFile(P("copy2")), "C");
  // One name for both: deleting the "copy" would delete the original.
  EXPECT_FALSE(RevertFileOperation(P("orig"), P("orig"), bmCopy));
  ASSERT_EQ(::link(P("orig").c_str(), P("hard").c_str()), 0);
  EXPECT_FALSE(RevertFileOperation(P("hard"), P("orig"), bmCopy));
  EXPECT_EQ(testenv::ReadFile(P("orig")), "O");
}

// A time whose nanoseconds 64 bits do not hold (after 2262, before 1677) reads as the limit, and
// one before 1970 that they hold reads exactly. A row whose time the file system does not take
// (ext4 keeps nothing before 1901) is left out.
TEST_F(FileOperationTest, FileTimesBeyondWhatNanosecondsHoldStayAtTheLimit)
{
  const struct {
    time_t seconds;
    long nanoseconds;
    int64_t expected;
  } rows[] = {
      {13569465600, 0, INT64_MAX},                    // 2400
      {9223372036, 854775808, INT64_MAX},             // one nanosecond past the last that fits
      {9223372036, 854775807, INT64_MAX},             // the last that fits
      {-315619200, 250000000, -315619199750000000},   // 1960
      {-9223372037, 145224192, INT64_MIN},            // the first that fits
      {-9223372037, 145224191, INT64_MIN},            // one nanosecond before it
      {-11676096000, 0, INT64_MIN},                   // 1600
  };
  testenv::WriteFile(P("f"), "f");
  bool past = false;
  for (const auto& r : rows) {
    SetMTime(P("f"), r.seconds, r.nanoseconds);
    if (MTime(P("f")).tv_sec != r.seconds || MTime(P("f")).tv_nsec != r.nanoseconds) continue;
    past = past || r.expected == INT64_MAX;
    const std::optional<TFileStamp> stamp = ReadFileStamp(P("f"));
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->ModifiedNs, r.expected) << r.seconds << "." << r.nanoseconds;
  }
  if (!past) GTEST_SKIP() << "the file system takes no time past 2262";
}

TEST_F(FileOperationTest, SameFileNeedsOneEntryAndNamesEqualButForCase)
{
  testenv::WriteFile(P("a.txt"), "a");
  testenv::WriteFile(P("A.txt"), "A");
  ASSERT_EQ(::link(P("a.txt").c_str(), P("b.txt").c_str()), 0);
  EXPECT_FALSE(IsSameFile(P("a.txt"), P("A.txt"))); // two files on a case-sensitive mount
  EXPECT_FALSE(IsSameFile(P("a.txt"), P("b.txt"))); // one file, but other names
  EXPECT_TRUE(IsSameFile(P("a.txt"), P("a.txt")));
  SetFileIdentityFunc([](const std::string&, const std::string&) { return true; });
  EXPECT_TRUE(IsSameFile(P("a.txt"), P("A.TXT")));
  EXPECT_FALSE(IsSameFile(P("a.txt"), P("b.txt")));
}

TEST_F(FileOperationTest, CaseOnlyRenameOnACaseInsensitiveMount)
{
  // Act out such a mount: both names are one file, and the first rename sees it as existing.
  testenv::WriteFile(P("photo.jpg"), "P");
  SetFileIdentityFunc([](const std::string&, const std::string&) { return true; });
  bool refused = false;
  SetRenameNoReplaceFunc([&](const char* s, const char* t) {
    if (!refused) {
      refused = true;
      errno = EEXIST;
      return -1;
    }
    return ::renameat2(AT_FDCWD, s, AT_FDCWD, t, RENAME_NOREPLACE);
  });
  EXPECT_TRUE(ExecuteFileOperation(P("photo.jpg"), P("photo.JPG"), bmRename));
  EXPECT_EQ(testenv::ReadFile(P("photo.JPG")), "P");
  EXPECT_EQ(EntryCount(dir), 1);
}

TEST_F(FileOperationTest, CaseOnlyRenameOntoAnotherFileRollsBack)
{
  // The identity test is wrong on purpose: the second step meets the real A.txt and must undo the first.
  testenv::WriteFile(P("a.txt"), "a");
  testenv::WriteFile(P("A.txt"), "A");
  SetFileIdentityFunc([](const std::string&, const std::string&) { return true; });
  EXPECT_FALSE(ExecuteFileOperation(P("a.txt"), P("A.txt"), bmRename));
  EXPECT_EQ(testenv::ReadFile(P("a.txt")), "a");
  EXPECT_EQ(testenv::ReadFile(P("A.txt")), "A");
  EXPECT_EQ(EntryCount(dir), 2); // no temporary name left behind
}

TEST_F(FileOperationTest, FileSystemsWithoutNoReplaceFlag)
{
  SetRenameNoReplaceFunc([](const char*, const char*) {
    errno = EINVAL;
    return -1;
  });
  testenv::WriteFile(P("f"), "F");
  testenv::WriteFile(P("busy"), "B");
  testenv::WriteFile(P("d/inner"), "I");
  ASSERT_EQ(::mkdir(P("empty").c_str(), 0700), 0);

  EXPECT_FALSE(MoveNoReplace(P("f"), P("busy")));
  EXPECT_EQ(testenv::ReadFile(P("busy")), "B");
  EXPECT_TRUE(MoveNoReplace(P("f"), P("g")));
  EXPECT_FALSE(Exists(P("f")));
  EXPECT_EQ(testenv::ReadFile(P("g")), "F");

  EXPECT_FALSE(MoveNoReplace(P("d"), P("empty")));
  EXPECT_EQ(EntryCount(P("empty")), 0);
  EXPECT_TRUE(MoveNoReplace(P("d"), P("e")));
  EXPECT_EQ(testenv::ReadFile(P("e/inner")), "I");
  EXPECT_FALSE(Exists(P("d")));
}

class CrossMountTest : public FileOperationTest {
protected:
  void SetUp() override
  {
    FileOperationTest::SetUp();
    struct stat a{}, b{};
    if (::stat(dir.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev)
      GTEST_SKIP() << "/dev/shm is not another mount here";
    char tmpl[] = "/dev/shm/tolvane-test.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    shm = tmpl;
  }
  void TearDown() override
  {
    if (!shm.empty()) {
      std::string cmd = "rm -rf '" + shm + "'";
      EXPECT_EQ(std::system(cmd.c_str()), 0);
    }
    FileOperationTest::TearDown();
  }
  std::string shm;
};

TEST_F(CrossMountTest, FoldersStayFilesMoveWithTheirTimes)
{
  EXPECT_TRUE(IsOnDifferentMount(dir, shm + "/not/yet"));
  EXPECT_FALSE(IsOnDifferentMount(dir, dir + "/not/yet"));

  testenv::WriteFile(P("folder/f"), "F");
  EXPECT_FALSE(ExecuteFileOperation(P("folder"), shm + "/folder", bmMove));
  EXPECT_EQ(testenv::ReadFile(P("folder/f")), "F");
  EXPECT_FALSE(Exists(shm + "/folder"));

  testenv::WriteFile(P("file"), "data");
  SetMTime(P("file"), 1500000000, 987654321);
  EXPECT_TRUE(ExecuteFileOperation(P("file"), shm + "/sub/file", bmMove));
  EXPECT_FALSE(Exists(P("file")));
  EXPECT_EQ(testenv::ReadFile(shm + "/sub/file"), "data");
  EXPECT_EQ(MTime(shm + "/sub/file").tv_sec, 1500000000);
  EXPECT_EQ(MTime(shm + "/sub/file").tv_nsec, 987654321);

  testenv::WriteFile(P("again"), "new");
  EXPECT_FALSE(ExecuteFileOperation(P("again"), shm + "/sub/file", bmMove));
  EXPECT_EQ(testenv::ReadFile(P("again")), "new");
  EXPECT_EQ(testenv::ReadFile(shm + "/sub/file"), "data");
}

TEST_F(CrossMountTest, AMoveThatCannotTakeItsNameKeepsTheSource)
{
  testenv::WriteFile(P("file"), "data");
  // The move itself meets the other mount; placing the finished named copy there fails.
  SetUnnamedCopies(false);
  SetRenameNoReplaceFunc([](const char* s, const char* t) {
    if (std::string(s).find("/.tolvane-") == std::string::npos)
      return ::renameat2(AT_FDCWD, s, AT_FDCWD, t, RENAME_NOREPLACE);
    errno = ENOSPC;
    return -1;
  });
  errno = 0;
  EXPECT_FALSE(ExecuteFileOperation(P("file"), shm + "/sub/file", bmMove));
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_EQ(testenv::ReadFile(P("file")), "data");
  EXPECT_EQ(EntryCount(shm + "/sub"), 0);
}

TEST_F(CrossMountTest, AMoveKilledBetweenItsCopyAndTheRemovalLeavesTheCopyItNoted)
{
  testenv::WriteFile(P("file"), std::string(200000, 'f'));
  SetMTime(P("file"), 1500000000, 123456789);
  ASSERT_EQ(::symlink("somewhere/else", P("link").c_str()), 0);
  for (const bool unnamed : {true, false})
    for (const char* name : {"file", "link"}) {
      SCOPED_TRACE(std::string(name) + (unnamed ? "" : ", named"));
      SetUnnamedCopies(unnamed);
      const std::string target = shm + "/" + name;
      ::unlink(target.c_str());
      TNotesFromAChild child;
      KilledAt("copied", [&] { ExecuteFileOperation(P(name), target, bmMove, &child.Trace); });
      const std::vector<TFileNote> notes = child.Notes();
      ASSERT_EQ(notes.size(), 1u);
      const TFileNote& noted = notes[0];
      EXPECT_TRUE(noted.ForMove);
      EXPECT_TRUE(HoldsProvenFile(target, noted.File));
      EXPECT_TRUE(HoldsProvenFile(P(name), noted.Source));
      for (const std::string& entry : {std::string("file"), std::string("link")})
        if (!Exists(shm + "/" + entry)) {
          EXPECT_NE(entry, name);
        }
      EXPECT_EQ(EntryCount(shm), unnamed && std::string(name) == "file" ? 1 : 2) << "no stand-in is left";
    }
}

// A source written to while it is copied (or between its copy and its removal) holds bytes its
// copy lacks: it stays, the move fails, and the copy goes.
TEST_F(CrossMountTest, ASourceWrittenToWhileItIsCopiedStays)
{
  for (const char* step : {"copying", "copied"}) {
    SCOPED_TRACE(step);
    testenv::WriteFile(P("file"), std::string(100000, 'f'));
    SetFileStepHook([&](std::string_view At) {
      if (At == step) std::ofstream(P("file"), std::ios::app) << "added meanwhile";
    });
    errno = 0;
    EXPECT_FALSE(ExecuteFileOperation(P("file"), shm + "/file", bmMove));
    EXPECT_EQ(errno, EBUSY);
    EXPECT_EQ(testenv::ReadFile(P("file")), std::string(100000, 'f') + "added meanwhile");
    EXPECT_EQ(EntryCount(shm), 0) << "the copy is gone";
    EXPECT_EQ(EntryCount(dir), 1) << "nothing set aside is left";
    SetFileStepHook({});
    ::unlink(P("file").c_str());
  }
}

// A file system without RENAME_NOREPLACE (network mounts answer EINVAL) still takes a link that
// moves to it, and gives up the moved source, as any other move falls back there.
TEST_F(CrossMountTest, ALinkMovesToAFileSystemWithoutTheFlag)
{
  ASSERT_EQ(::symlink("somewhere/else", P("link").c_str()), 0);
  testenv::WriteFile(P("file"), "data");
  // Across mounts the system answers EXDEV before it asks the file system; on the other mount,
  // the file system refuses the flag.
  SetRenameNoReplaceFunc([this](const char* Source, const char* Target) {
    const bool from = std::string_view(Source).starts_with(shm), to = std::string_view(Target).starts_with(shm);
    if (from != to) {
      errno = EXDEV;
      return -1;
    }
    if (to) {
      errno = EINVAL;
      return -1;
    }
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  for (const char* name : {"link", "file"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(ExecuteFileOperation(P(name), shm + "/" + name, bmMove)) << std::strerror(errno);
    EXPECT_FALSE(Exists(P(name)));
  }
  EXPECT_EQ(std::filesystem::read_symlink(shm + "/link"), "somewhere/else");
  EXPECT_EQ(testenv::ReadFile(shm + "/file"), "data");
  EXPECT_EQ(EntryCount(shm), 2) << "no stand-in is left";
  EXPECT_EQ(EntryCount(dir), 0);
}

TEST_F(CrossMountTest, AMoveWhoseSourceIsGoneByThenKeepsItsCopy)
{
  testenv::WriteFile(P("file"), "data");
  // Somebody else (a second undo, the user) removes the source while it is copied.
  SetFileStepHook([&](std::string_view Step) {
    if (Step == "copied") ::unlink(P("file").c_str());
  });
  EXPECT_TRUE(ExecuteFileOperation(P("file"), shm + "/file", bmMove));
  EXPECT_EQ(testenv::ReadFile(shm + "/file"), "data");
  // Any other failure to remove the source takes back the copy it made, and only that.
  testenv::WriteFile(P("ro/file"), "data");
  ASSERT_EQ(::chmod(P("ro").c_str(), 0500), 0);
  SetFileStepHook({});
  if (::access(P("ro").c_str(), W_OK) != 0) { // root may write anyway
    EXPECT_FALSE(ExecuteFileOperation(P("ro/file"), shm + "/ro-file", bmMove));
    EXPECT_FALSE(Exists(shm + "/ro-file"));
  }
  ::chmod(P("ro").c_str(), 0700);
}

TEST_F(FileOperationTest, MountTestsLookAtTheNearestExistingFolder)
{
  testenv::WriteFile(P("a/b"), "");
  struct Row {
    const char* name;
    std::string path, expected;
  } rows[] = {
      {"existing file", P("a/b"), P("a/b")},
      {"missing names below", P("a/x/y/z"), P("a")},
      {"trailing slash", P("a/"), P("a")},
      {"relative and missing", "no-such-folder-here/x", ""},
  };
  for (const auto& r : rows) EXPECT_EQ(NearestExistingAncestor(r.path), r.expected) << r.name;
  EXPECT_EQ(MaxNameLength(P("a/x/y")), 255);
  EXPECT_FALSE(IsOnDifferentMount(P("a/b"), P("a/x/y")));
  EXPECT_TRUE(IsOnDifferentMount(P("a"), "/proc/self"));
}

} // namespace
