// What the next start and the undo do after a kill, on files whose names or bytes look like
// the batch's own: only what the batch or the undo noted is ever removed or moved.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/UndoJournal.h"
#include "util/AtomicFile.h"
#include "util/Utf8Case.h"

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class RecoveryProofTest : public UndoFolderFixture {
protected:
  void TearDown() override
  {
    if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
    UndoFolderFixture::TearDown();
  }
  // A small file system of its own, which only root may mount.
  bool SmallMount(const char* Size)
  {
    const std::string folder = testenv::MakeTempDir("small");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + Size).c_str()) != 0) return false;
    mounted = folder;
    return true;
  }
  // Every record of the undo folder reverted whole; the errors of all of them.
  int UndoEverything()
  {
    int errors = 0;
    TUndoJobList jobs;
    jobs.LoadFromFolder();
    for (const TUndoJob& job : jobs.Jobs) {
      TUndoList record;
      record.LoadFromFile(job.FileName);
      errors += RevertUndoList(record, std::vector<bool>(static_cast<size_t>(record.Count()), true)).ErrorCount;
    }
    return errors;
  }
  std::string mounted;
};

std::string Numbered(const char* Stem, int Number)
{
  char name[32];
  std::snprintf(name, sizeof name, "%s%05d", Stem, Number);
  return name;
}

void SetTimes(const std::string& Path, time_t Seconds, long Nanoseconds)
{
  const struct timespec times[2] = {{Seconds, Nanoseconds}, {Seconds, Nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << Path;
}

// What cp -p makes: a new file with the bytes and times of Source.
void CopyLikeTheUser(const std::string& Source, const std::string& Copy)
{
  testenv::WriteFile(Copy, testenv::ReadFile(Source));
  struct stat st{};
  ASSERT_EQ(::stat(Source.c_str(), &st), 0);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, Copy.c_str(), times, 0), 0);
}

TEST_F(RecoveryProofTest, AChainWithDuplicateFilesKilledAtARandomMomentIsUndoneToEveryNamesOwnContent)
{
  // own00000 ... own19999, each renamed one number up, the last first so that every new name is
  // free in its turn. Every 50th file is an exact duplicate of the one before it, and all have
  // one time: a duplicate photo, files from an archive.
  constexpr int Count = 20000;
  std::map<std::string, std::string> had;
  for (int i = 0; i < Count; ++i) {
    const std::string name = Numbered("own", i);
    had[name] = i % 50 == 1 ? had[Numbered("own", i - 1)] : name;
    testenv::WriteFile(P(name), had[name]);
    SetTimes(P(name), 1500000000, 0);
  }
  for (int i = Count - 1; i >= 0; --i) {
    list.Add(std::make_unique<TRenInfo>(P(Numbered("own", i)), true));
    names.Names[Numbered("own", i)] = Numbered("own", i + 1);
  }
  SCOPED_TRACE("killed after item " + std::to_string(RunKilledAtRandom(list, names, fail, Count)));

  RecoverUndoJournals();
  EXPECT_EQ(FolderEntries(dir).size(), static_cast<size_t>(Count)) << "no file is lost";
  EXPECT_EQ(UndoEverything(), 0);
  std::map<std::string, std::string> now;
  for (const std::string& name : FolderEntries(dir)) now[name] = testenv::ReadFile(P(name));
  EXPECT_EQ(now, had);
  EXPECT_TRUE(UndoFiles().empty());
}

TEST_F(RecoveryProofTest, TheUsersCopiesAtPlannedNamesAfterAKillStay)
{
  std::vector<std::pair<std::string, std::string>> renames;
  for (int i = 0; i < 300; ++i) renames.emplace_back(Numbered("f", i), Numbered("g", i));
  AddFilesNamed(renames);
  RunListKilledAfter(37);
  // The user copies two files not renamed yet to their planned names, times and all.
  CopyLikeTheUser(P("f00040"), P("g00040"));
  CopyLikeTheUser(P("f00200"), P("g00200"));

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]).size(), 37u);
  EXPECT_EQ(UndoEverything(), 0);
  std::vector<std::string> expected;
  for (int i = 0; i < 300; ++i) expected.push_back(Numbered("f", i));
  expected.push_back("g00040");
  expected.push_back("g00200");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(FolderEntries(dir), expected);
  EXPECT_EQ(testenv::ReadFile(P("g00040")), "f00040");
  EXPECT_EQ(testenv::ReadFile(P("f00040")), "f00040");
}

// A Copy killed after a copy took its name, before its outcome was written, and the user's edit of
// that copy, keeping its size and modification time. The start finds it by its note and records it
// with its change time as it stands: nothing proves it unchanged, so its undo goes on its bytes
// alone, never on its original's identity (even one left alone for long before the copy), and the
// edited copy stays.
TEST_F(RecoveryProofTest, ACopyRecordedAfterAKillAndEditedSinceIsKept)
{
  SetSettleMargin(-DefaultSettleMargin);
  AddFilesNamed({{"a", "out/a"}, {"b", "out/b"}, {"c", "out/c"}}, 1000);
  RunListKilledAfter(2, bmCopy);
  struct stat st{};
  ASSERT_EQ(::stat(P("out/b").c_str(), &st), 0);
  testenv::WriteFile(P("out/b"), std::string(1000, 'e'));
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, P("out/b").c_str(), times, 0), 0);

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  ASSERT_EQ(RecordOperations(records[0]), (std::vector<std::string>{"a>a", "b>b"}));
  const TUndoRevertResult result = UndoAll(records[0]);
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(FolderEntries(P("out")), std::vector<std::string>{"b"});
  EXPECT_EQ(testenv::ReadFile(P("out/b")), std::string(1000, 'e'));
}

// A copy in the making under its private name whose bytes are not its source's (a disk pulled
// while it was written keeps what had reached it, holes of zeros included). Nobody but its copier
// writes there: while its source stands as it was copied, it goes at the next start, whatever it
// holds, and nothing of it comes back under a visible name.
TEST_F(RecoveryProofTest, ACopyInTheMakingGoesWhateverItHoldsWhileItsSourceStandsAsCopied)
{
  SetUnnamedCopies(false);
  AddFilesNamed({{"a", "out/a"}, {"b", "out/b"}}, 1000);
  TWatchingRunner batch;
  batch.Items = &list;
  batch.Methods = {&names};
  batch.NameCollisionRule = &fail;
  batch.BatchMode = bmCopy;
  batch.OnItemDone = [] {};
  RunKilledAtStep(batch, "copying", 1);
  const std::vector<std::string> hidden = Hidden({P("out")});
  ASSERT_EQ(hidden.size(), 1u);
  const int fd = ::open(hidden[0].c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const std::string zeros(1000, '\0');
  ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), 1000);
  ::close(fd);

  EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{});
  EXPECT_EQ(AllEntries(P("out")), std::vector<std::string>{});
  EXPECT_EQ(testenv::ReadFile(P("a")), std::string(1000, 'a'));
}

// A journal that an earlier version kept at its batch's end (for a disk that was away), marking
// nothing recorded, and whose record an undo then deleted: the next start never makes a second
// record of what that record held.
TEST_F(RecoveryProofTest, AKeptJournalWhoseRecordWasUndoneNeverBecomesASecondRecord)
{
  AddFilesNamed({{"a", "ra"}, {"b", "rb"}});
  std::string journal;
  TUndoJournal::SetWriteFunc([&](int Fd, std::string_view Data) {
    journal.append(Data);
    return WriteAll(Fd, Data);
  });
  runner.Execute(false);
  TUndoJournal::SetWriteFunc({});
  ASSERT_EQ(journal.find("recorded"), std::string::npos);
  testenv::WriteFile(undo + "1700000000.journal", journal);
  ASSERT_TRUE(UndoAll(runner.UndoFileName).RecordDeleted);
  EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{});
  EXPECT_EQ(UndoFiles(), std::vector<std::string>{});
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a", "b"}));
}

TEST_F(RecoveryProofTest, AMoveToAnotherMountCutAfterItsCopyIsSettledByItsNoteAlone)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  struct Row {
    const char* name;
    std::function<void(const std::string& Copy)> then; // what happens to the cut copy before the start
    bool copyStays;
    std::vector<std::string> recorded = {"a.txt>a.txt"};
    int undoErrors = 0;
  } rows[] = {
      {"as the kill left it", [](const std::string&) {}, false},
      // Changed after the kill: it is no longer only what the batch put there, so both stay, and
      // the record shows them to the undo, which leaves them.
      {"its time changed since", [](const std::string& Copy) { SetTimes(Copy, 1500000000, 0); }, true,
       {"a.txt>a.txt", "b.txt>b.txt"}, 1},
      {"appended to since", [](const std::string& Copy) { std::ofstream(Copy, std::ios::app) << "mine"; }, true,
       {"a.txt>a.txt", "b.txt>b.txt"}, 1},
      // The user's own copy of the same bytes and times in its place is not the batch's.
      {"replaced by the user's copy",
       [this](const std::string& Copy) {
         ASSERT_EQ(::unlink(Copy.c_str()), 0);
         CopyLikeTheUser(P("b.txt"), Copy);
       },
       true},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StartAfresh("cut");
    AddFilesNamed({{"a.txt", shm + "/a.txt"}, {"b.txt", shm + "/b.txt"}, {"c.txt", shm + "/c.txt"}}, 100000);
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) SetTimes(P(f), 1500000000, 123456789);
    runner.BatchMode = bmMove;
    RunKilledAtStep(runner, "copied", 2);
    ASSERT_TRUE(Exists(shm + "/b.txt"));
    r.then(shm + "/b.txt");

    const std::vector<std::string> records = RecoverUndoJournals();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RecordOperations(records[0]), r.recorded);
    EXPECT_EQ(testenv::ReadFile(P("b.txt")), std::string(100000, 't')) << "the source stays";
    EXPECT_EQ(Exists(shm + "/b.txt"), r.copyStays);
    for (const std::string& name : AllEntries(shm)) EXPECT_NE(name[0], '.') << name;
    EXPECT_EQ(UndoEverything(), r.undoErrors);
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
  }
}

// The inode number of the copy the journal noted last: the file a kill of its maker freed.
uint64_t LastNotedCopyInode(const std::string& Undo)
{
  uint64_t inode = 0;
  for (const std::string& name : AllEntries(Undo)) {
    if (!name.ends_with(".journal")) continue;
    const std::string text = testenv::ReadFile(Undo + name);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      if (text.compare(start, 12, R"({"copy":true)") == 0)
        inode = nlohmann::json::parse(text.substr(start, end - start))["inode"].get<uint64_t>();
  }
  return inode;
}

// ext4 gives a freed inode number to the very next file made in its folder: a file saved by a
// program after a kill has the device and inode the batch noted, and is still another file.
TEST_F(RecoveryProofTest, ANewFileUnderAMovedSourcesNameIsNeverTakenForTheSource)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  // Another program on a busy machine may take the freed number first: the kill is tried anew.
  bool reused = false;
  for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
    StartAfresh("from");
    AddFilesNamed({{"a.txt", shm + "/a.txt"}, {"b.txt", shm + "/b.txt"}}, 1000);
    const TFileStamp source = *ReadFileStamp(P("a.txt"));
    RunListKilledAfter(1, bmMove); // a.txt moved, its source removed, its outcome still in memory
    ASSERT_FALSE(Exists(P("a.txt")));
    testenv::WriteFile(P("a.txt"), "saved by another program");
    reused = ReadFileStamp(P("a.txt"))->Inode == source.Inode;
  }
  if (!reused) GTEST_SKIP() << "this file system never gave the new file the freed inode number: no reuse to act on";

  const std::vector<std::string> records = RecoverUndoJournals();
  EXPECT_EQ(testenv::ReadFile(shm + "/a.txt"), std::string(1000, 't')) << "the moved file is all there is of it";
  EXPECT_EQ(testenv::ReadFile(P("a.txt")), "saved by another program");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]), std::vector<std::string>{"a.txt>a.txt"});
}

TEST_F(RecoveryProofTest, AUsersFileThatGotAKilledCopysNumberAtItsPlannedNameStays)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  for (const TBatchMode mode : {bmMove, bmCopy}) {
    SCOPED_TRACE(BatchModeToStr(mode));
    // Another program on a busy machine may take the freed number first: the kill is tried anew.
    bool reused = false;
    for (int attempt = 0; attempt < 20 && !reused; ++attempt) {
      StartAfresh("into");
      for (int i = 0; i < 8; ++i) {
        const std::string name = Numbered("f", i);
        testenv::WriteFile(shm + "/" + name, std::string(5000, static_cast<char>('a' + i)));
        list.Add(std::make_unique<TRenInfo>(shm + "/" + name, true));
        names.Names[name] = P(Numbered("g", i));
      }
      runner.BatchMode = mode;
      RunKilledAtStep(runner, "copying", 5); // the fifth copy written to its unnamed file, noted
      const uint64_t freed = LastNotedCopyInode(undo);
      ASSERT_NE(freed, 0u);
      testenv::WriteFile(P("g00004"), "the user's own");
      reused = ReadFileStamp(P("g00004"))->Inode == freed;
    }
    if (!reused) GTEST_SKIP() << "this file system never gave the new file the freed inode number: no reuse to act on";

    const std::vector<std::string> records = RecoverUndoJournals();
    EXPECT_EQ(testenv::ReadFile(P("g00004")), "the user's own");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RecordOperations(records[0]).size(), 4u);
    EXPECT_EQ(UndoEverything(), 0);
    EXPECT_EQ(testenv::ReadFile(P("g00004")), "the user's own");
    EXPECT_EQ(testenv::ReadFile(shm + "/f00004"), std::string(5000, 'e'));
    EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"g00004"});
    EXPECT_EQ(FolderEntries(shm).size(), 8u);
  }
}

// Identity proves a file is the one the batch made; only its noted stamp proves it holds nothing
// but what the batch put there.
TEST_F(RecoveryProofTest, ACopyWrittenToAfterTheKillIsKept)
{
  // A Copy killed right after its 50th copy took its name, its outcome still in memory.
  std::vector<std::pair<std::string, std::string>> copies;
  for (int i = 0; i < 80; ++i) copies.emplace_back(Numbered("f", i), Numbered("c", i));
  AddFilesNamed(copies);
  RunListKilledAfter(50, bmCopy);
  std::ofstream(P("c00049"), std::ios::app) << " and a line of mine";
  std::ofstream(P("c00048"), std::ios::app) << " and a line of mine";

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]).size(), 50u);
  EXPECT_EQ(UndoEverything(), 2) << "Copied file was changed, twice";
  EXPECT_EQ(testenv::ReadFile(P("c00049")), "f00049 and a line of mine");
  EXPECT_EQ(testenv::ReadFile(P("c00048")), "f00048 and a line of mine");
  EXPECT_EQ(FolderEntries(dir).size(), 82u);

  // A move from another mount into the folder, killed between a copy taking its name and the
  // removal of its source: the line written into the copy since is kept, and so is the source.
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  StartAfresh("into");
  for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
    testenv::WriteFile(shm + "/" + name, name);
    list.Add(std::make_unique<TRenInfo>(shm + "/" + name, true));
    names.Names[name] = P(name);
  }
  runner.BatchMode = bmMove;
  RunKilledAtStep(runner, "copied", 2);
  std::ofstream(P("b.txt"), std::ios::app) << " and a line of mine";
  const std::vector<std::string> moved = RecoverUndoJournals();
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(RecordOperations(moved[0]), (std::vector<std::string>{"a.txt>a.txt", "b.txt>b.txt"}));
  EXPECT_EQ(testenv::ReadFile(P("b.txt")), "b.txt and a line of mine");
  EXPECT_EQ(testenv::ReadFile(shm + "/b.txt"), "b.txt");
  EXPECT_EQ(UndoEverything(), 1) << "the moved file's source still exists";
  EXPECT_EQ(testenv::ReadFile(P("b.txt")), "b.txt and a line of mine");
  EXPECT_EQ(testenv::ReadFile(shm + "/a.txt"), "a.txt");
}

// Every intent is judged by the file it acts on: a file the batch never reached, deleted after
// the kill, does not make the files before and after it look renamed.
TEST_F(RecoveryProofTest, AChainWithAFileDeletedAfterTheKillIsRecordedExactly)
{
  constexpr int Count = 600;
  std::map<std::string, std::string> had;
  for (int i = 0; i < Count; ++i) {
    testenv::WriteFile(P(Numbered("n", i)), Numbered("n", i));
    had[Numbered("n", i)] = Numbered("n", i);
  }
  // One number up, the last first: every new name is free in its turn.
  for (int i = Count - 1; i >= 0; --i) {
    list.Add(std::make_unique<TRenInfo>(P(Numbered("n", i)), true));
    names.Names[Numbered("n", i)] = Numbered("n", i + 1);
  }
  RunListKilledAfter(100); // the block's intents written, no outcome yet
  // n00499 ... n00599 were renamed; n00450's intent was written, and the batch never got to it.
  ASSERT_EQ(::unlink(P("n00450").c_str()), 0);
  had.erase("n00450");

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]).size(), 100u);
  EXPECT_EQ(UndoEverything(), 0);
  std::map<std::string, std::string> now;
  for (const std::string& name : FolderEntries(dir)) now[name] = testenv::ReadFile(P(name));
  EXPECT_EQ(now, had) << "every name holds its own file again";
}

TEST_F(RecoveryProofTest, ACopyKilledLeavesTheUsersReservedLookingFilesAlone)
{
  std::vector<std::pair<std::string, std::string>> copies;
  for (int i = 0; i < 60; ++i) copies.emplace_back(Numbered("f", i), "out/" + Numbered("f", i));
  AddFilesNamed(copies, 5000);
  // The user's own files, named as copies in the making once were named.
  for (const std::string& folder : {P("out"), dir}) testenv::WriteFile(folder + "/.tolvane-copy-1-2-deadbeef", "my notes");
  SetUnnamedCopies(false); // a copy in the making under a hidden name is cut short too
  runner.BatchMode = bmCopy;
  RunKilledAtStep(runner, "copying", 50);
  EXPECT_EQ(AllEntries(P("out")).size(), 51u) << "49 copies, the one cut short and the user's";

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]).size(), 49u);
  std::vector<std::string> out = AllEntries(P("out"));
  EXPECT_EQ(out.size(), 50u);
  EXPECT_EQ(out.front(), ".tolvane-copy-1-2-deadbeef");
  EXPECT_EQ(UndoEverything(), 0);
  EXPECT_EQ(AllEntries(P("out")), std::vector<std::string>{".tolvane-copy-1-2-deadbeef"});
  for (const std::string& folder : {P("out"), dir})
    EXPECT_EQ(testenv::ReadFile(folder + "/.tolvane-copy-1-2-deadbeef"), "my notes");
  EXPECT_EQ(FolderEntries(dir).size(), 61u);
}

TEST_F(RecoveryProofTest, AKilledUndoOfEditedMovedFilesIsFinishedByTheNextWithoutAnError)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  std::vector<std::pair<std::string, std::string>> moves;
  for (int i = 0; i < 5; ++i) moves.emplace_back(Numbered("f", i), shm + "/" + Numbered("f", i));
  AddFilesNamed(moves, 20000);
  runner.BatchMode = bmMove;
  runner.Execute(false);
  ASSERT_EQ(FolderEntries(shm).size(), 5u);
  // The user appends to the last moved file, which the undo takes back first, and touches another.
  {
    std::ofstream more(shm + "/f00004", std::ios::app);
    more << "an edit";
  }
  SetTimes(shm + "/f00003", 1600000000, 0);
  // The undo is killed after its first copy back took its name, before its source went.
  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    SetFileStepHook([&](std::string_view Step) {
      if (Step != "copied") return;
      Now();
      for (;;) ::pause();
    });
    TUndoList record;
    record.LoadFromFile(runner.UndoFileName);
    RevertUndoList(record, std::vector<bool>(5, true));
  }));
  EXPECT_TRUE(Exists(P("f00004")));
  EXPECT_TRUE(Exists(shm + "/f00004"));

  RecoverUndoJournals();
  EXPECT_EQ(UndoEverything(), 0);
  EXPECT_TRUE(UndoFiles().empty()) << "the record and its notes are gone";
  EXPECT_TRUE(AllEntries(shm).empty());
  EXPECT_EQ(testenv::ReadFile(P("f00004")), std::string(20000, '4') + "an edit");
  EXPECT_EQ(FolderEntries(dir).size(), 5u);
}

TEST_F(RecoveryProofTest, AnUndoOfSomeItemsClearsOnlyTheirMarks)
{
  std::vector<std::pair<std::string, std::string>> copies;
  for (int i = 1; i <= 10; ++i) copies.emplace_back(Numbered("f", i), "out/" + Numbered("f", i));
  AddFilesNamed(copies);
  runner.BatchMode = bmCopy;
  runner.Execute(false);
  // An undo of f6 to f10 is killed after it deleted two copies: a copy's revert looks at the
  // identity of both names just before it deletes.
  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    int looks = 0;
    SetFileIdentityFunc([&](const std::string& A, const std::string& B) {
      if (++looks == 3) {
        Now();
        for (;;) ::pause();
      }
      struct stat a{}, b{};
      return ::lstat(A.c_str(), &a) == 0 && ::lstat(B.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    });
    TUndoList record;
    record.LoadFromFile(runner.UndoFileName);
    std::vector<bool> chosen(10, false);
    for (int i = 5; i < 10; ++i) chosen[static_cast<size_t>(i)] = true;
    RevertUndoList(record, chosen);
  }));
  EXPECT_EQ(FolderEntries(P("out")).size(), 8u);

  RecoverUndoJournals();
  TUndoList record;
  record.LoadFromFile(runner.UndoFileName);
  std::vector<bool> first(10, false);
  for (int i = 0; i < 5; ++i) first[static_cast<size_t>(i)] = true;
  EXPECT_EQ(RevertUndoList(record, first).ErrorCount, 0);
  record.LoadFromFile(runner.UndoFileName);
  ASSERT_EQ(record.Count(), 5);
  const TUndoRevertResult rest = RevertUndoList(record, std::vector<bool>(5, true));
  EXPECT_EQ(rest.ErrorCount, 0);
  EXPECT_TRUE(rest.RecordDeleted);
  EXPECT_TRUE(FolderEntries(P("out")).empty());
  EXPECT_TRUE(UndoFiles().empty());
}

TEST_F(RecoveryProofTest, AnUndoWhoseRecordCannotBeWrittenStillRemovesTheCopies)
{
  if (!SmallMount("1m")) GTEST_SKIP() << "no file system of our own can be mounted here";
  std::vector<std::pair<std::string, std::string>> copies;
  for (int i = 0; i < 12; ++i) copies.emplace_back(Numbered("f", i), mounted + "/out/" + Numbered("f", i));
  AddFilesNamed(copies, 40000);
  runner.BatchMode = bmCopy;
  runner.Execute(false);
  // The record lies on the file system the copies filled up.
  const std::string record = mounted + "/1700000000.json";
  testenv::WriteFile(record, testenv::ReadFile(runner.UndoFileName));
  ASSERT_EQ(::unlink(runner.UndoFileName.c_str()), 0);
  {
    std::ofstream filler(mounted + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  errno = 0;
  ASSERT_FALSE(std::ofstream(mounted + "/more") << "x" << std::flush) << "the file system is full";
  std::ofstream(mounted + "/out/" + Numbered("f", 3), std::ios::app) << "an edit";

  TUndoList list;
  list.LoadFromFile(record);
  const TUndoRevertResult result = RevertUndoList(list, std::vector<bool>(12, true));
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[3].Reason, "Copied file was changed after the batch");
  EXPECT_EQ(FolderEntries(mounted + "/out"), std::vector<std::string>{Numbered("f", 3)});
  // The space the copies freed took the record with the one item left.
  list.LoadFromFile(record);
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(FolderEntries(dir).size(), 12u);
}

TEST_F(RecoveryProofTest, TwoUndosOfOneRecordNeverRunAtOnce)
{
  std::vector<std::pair<std::string, std::string>> renames;
  for (int i = 0; i < 10; ++i) renames.emplace_back(Numbered("f", i), Numbered("g", i));
  AddFilesNamed(renames);
  runner.Execute(false);
  TUndoList shown; // what a second window shows, read before the first undo started
  shown.LoadFromFile(runner.UndoFileName);

  // The first undo waits after three renames back; the second one starts meanwhile.
  int ready[2], go[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(go), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int renamesBack = 0;
    SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
      const int result = ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
      if (++renamesBack == 3) {
        [[maybe_unused]] ssize_t n = ::write(ready[1], "r", 1);
        char c;
        n = ::read(go[0], &c, 1);
      }
      return result;
    });
    TUndoList record;
    record.LoadFromFile(runner.UndoFileName);
    const TUndoRevertResult result = RevertUndoList(record, std::vector<bool>(10, true));
    ::_exit(result.ErrorCount == 0 && result.RecordDeleted ? 0 : 1);
  }
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  TUndoList second;
  second.LoadFromFile(runner.UndoFileName);
  std::string error;
  try {
    RevertUndoList(second, std::vector<bool>(10, true));
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Another undo is reverting this list right now. Try again when it has ended.");
  EXPECT_EQ(FolderEntries(dir).size(), 10u);
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // The window that showed the record before: the record it shows is gone, and nothing happens.
  error.clear();
  try {
    RevertUndoList(shown, std::vector<bool>(10, true));
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "This list has changed since it was shown, and is read again.");
  std::vector<std::string> back;
  for (int i = 0; i < 10; ++i) back.push_back(Numbered("f", i));
  EXPECT_EQ(FolderEntries(dir), back);
  EXPECT_TRUE(AllEntries(undo).empty()) << "no record, no notes";
}

TEST_F(RecoveryProofTest, NamesThatAreNoFullPathsAreNeverActedOn)
{
  // A hand-edited journal and record: the names would be looked up in the current folder.
  const std::string cwd = testenv::MakeTempDir("cwd");
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  testenv::WriteFile(cwd + "/n", "N");
  testenv::WriteFile(P("y"), "Y");
  // Each intent names the file it planned to act on: the one at n, and the one now at y.
  std::string killed = nlohmann::ordered_json({{"oldfilename", P("x")}, {"newfilename", P("y")}}).dump();
  std::string relative = R"({"oldfilename":"m","newfilename":"n")";
  killed.pop_back();
  AppendUndoStamp(relative, *ReadFileStamp(cwd + "/n"), ",", ":");
  AppendUndoStamp(killed, *ReadFileStamp(P("y")), ",", ":");
  testenv::WriteFile(undo + "1700000000.journal",
                     "{\"undotype\":\"files\",\"batchmode\":\"Rename\"}\n" + relative + "}\n" + killed + "}\n");
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]), std::vector<std::string>{"x>y"});

  TUndoList record;
  record.Add("m", "n");
  record.SaveToFile(undo + "1700000001.json");
  EXPECT_EQ(GetUndoItemState(record, 0), TUndoItemState::NotFullPath);
  const TUndoRevertResult result = RevertUndoList(record, {true});
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[0].Reason, "The name is no full path, so it does not tell which file is meant");
  EXPECT_EQ(testenv::ReadFile(cwd + "/n"), "N");
  EXPECT_FALSE(Exists(cwd + "/m"));
  ASSERT_EQ(::chdir(previous), 0);
}

TEST_F(RecoveryProofTest, AParkedFileWhoseOldNameWasTakenIsRecordedWhereItIs)
{
  // Act out a case-insensitive mount, and kill a case-only rename between its two steps.
  testenv::WriteFile(P("a.txt"), "A");
  list.Add(std::make_unique<TRenInfo>(P("a.txt"), true));
  names.Names["a.txt"] = "A.TXT";
  SetRenameNoReplaceFunc([](const char* Source, const char* Target) {
    if (std::string(Source) != Target && SameTextIgnoringCase(Source, Target)) {
      errno = EEXIST;
      return -1;
    }
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  SetFileIdentityFunc([](const std::string& A, const std::string& B) { return SameTextIgnoringCase(A, B); });
  RunKilledAtStep(runner, "parked", 1);
  // Another program's file of the same pattern, and the user's file at the old name.
  testenv::WriteFile(P(".tolvane-case-0123456789abcdef-0"), "theirs");
  testenv::WriteFile(P("a.txt"), "mine");

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  TUndoList record;
  record.LoadFromFile(records[0]);
  ASSERT_EQ(record.Count(), 1);
  const std::string parked = record.Items[0].NewFilename;
  EXPECT_TRUE(std::string(ExtractItemName(parked)).starts_with(".tolvane-case-")) << parked;
  EXPECT_EQ(testenv::ReadFile(parked), "A");
  EXPECT_EQ(GetUndoItemState(record, 0), TUndoItemState::OriginalStillExists);
  // Once the user frees the name, the undo puts the file back.
  ASSERT_EQ(::rename(P("a.txt").c_str(), P("mine.txt").c_str()), 0);
  const TUndoRevertResult result = RevertUndoList(record, {true});
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_EQ(testenv::ReadFile(P("a.txt")), "A");
  EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{".tolvane-case-0123456789abcdef-0", "a.txt", "mine.txt"}));
}

// A case-only rename on a case-insensitive mount whose second step and whose way back both fail
// leaves its file under the hidden name: the item says so, and the record keeps it there.
TEST_F(RecoveryProofTest, ACaseOnlyRenameThatCanNeitherFinishNorGoBackIsRecordedWhereItIs)
{
  AddFilesNamed({{"a.txt", "A.TXT"}, {"b.txt", "c.txt"}});
  SetRenameNoReplaceFunc([](const char* Source, const char* Target) {
    const bool hidden = std::string(Source).find("/.tolvane-case-") != std::string::npos;
    if ((std::string(Source) != Target && SameTextIgnoringCase(Source, Target)) || hidden) {
      errno = hidden ? EIO : EEXIST;
      return -1;
    }
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  SetFileIdentityFunc([](const std::string& A, const std::string& B) { return SameTextIgnoringCase(A, B); });
  runner.Execute(false);
  SetRenameNoReplaceFunc({});
  TRenInfo& item = *list.Items()[0];
  EXPECT_EQ(item.ErrorCode(), 101);
  EXPECT_NE(item.ErrorMessage.find("the item stays under the hidden name \"" + P(".tolvane-case-")), std::string::npos)
      << item.ErrorMessage;
  TUndoList record;
  record.LoadFromFile(runner.UndoFileName);
  ASSERT_EQ(record.Count(), 2);
  const std::string hidden = record.Items[0].NewFilename;
  EXPECT_EQ(record.Items[0].OldFilename, P("a.txt"));
  EXPECT_TRUE(std::string(ExtractItemName(hidden)).starts_with(".tolvane-case-")) << hidden;
  EXPECT_EQ(testenv::ReadFile(hidden), "a.txt");
  EXPECT_EQ(GetUndoItemState(record, 0), TUndoItemState::Ok);
  const TUndoRevertResult result = RevertUndoList(record, {true, true});
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
}

// A move to another mount killed while its source stood aside to be removed: the source goes
// only while its copy stands; without it, it goes back to its name.
TEST_F(RecoveryProofTest, AMovesSourceKilledWhileSetAsideGoesOnlyWhileItsCopyStands)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  for (const bool copyDeleted : {false, true}) {
    SCOPED_TRACE(copyDeleted ? "the copy deleted after the kill" : "as the kill left it");
    StartAfresh("aside");
    AddFilesNamed({{"a.txt", shm + "/a.txt"}, {"b.txt", shm + "/b.txt"}}, 1000);
    runner.BatchMode = bmMove;
    RunKilledAtStep(runner, "set aside", 1);
    ASSERT_EQ(AllEntries(dir).size(), 2u) << "a.txt set aside, b.txt";
    ASSERT_FALSE(Exists(P("a.txt")));
    if (copyDeleted) {
      ASSERT_EQ(::unlink((shm + "/a.txt").c_str()), 0);
    }

    const std::vector<std::string> records = RecoverUndoJournals();
    if (copyDeleted) {
      EXPECT_TRUE(records.empty());
      EXPECT_EQ(testenv::ReadFile(P("a.txt")), std::string(1000, 't')) << "back under its name";
      EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{"a.txt", "b.txt"}));
      continue;
    }
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RecordOperations(records[0]), std::vector<std::string>{"a.txt>a.txt"});
    EXPECT_EQ(AllEntries(dir), std::vector<std::string>{"b.txt"}) << "the source set aside is gone";
    EXPECT_EQ(UndoEverything(), 0);
    EXPECT_EQ(testenv::ReadFile(P("a.txt")), std::string(1000, 't'));
  }
}

} // namespace
