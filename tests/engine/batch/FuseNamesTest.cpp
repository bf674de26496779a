// What batches and undos leave under names where a file system has no RENAME_NOREPLACE (FUSE:
// a rename is then a link and a removal) and no unnamed files (a copy is made under a hidden
// name): after the next start or undo every file stands under one visible name, nothing under a
// private or a second name, and no operation that left its source is reported done.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/TestMounts.h"
#include "engine/batch/UndoStore.h"
#include "util/AtomicFile.h"

#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

class FuseNamesTest : public UndoFolderFixture {
protected:
  void TearDown() override
  {
    mounts.Clear();
    UndoFolderFixture::TearDown();
  }
  TTestMounts mounts;
};

// A rename on bindfs (no RENAME_NOREPLACE) links the new name, then removes the old one; killed in
// between, the file stands under both. The start keeps it under its new name and records the
// rename; an undo killed so is finished by the next, which keeps it under its old name.
TEST_F(FuseNamesTest, ARenameKilledBetweenItsLinkAndTheRemovalOfItsOldNameKeepsOneName)
{
  for (const bool undo : {false, true}) {
    SCOPED_TRACE(undo ? "the undo killed" : "the batch killed");
    StartAfresh("names");
    dir = mounts.Mount(TFs::Bindfs);
    if (dir.empty()) GTEST_SKIP() << mounts.Missing;
    AddFilesNamed({{"a", "ra"}, {"b", "rb"}, {"c", "rc"}});
    std::string record;
    if (!undo) {
      RunKilledAtStep(runner, "linked", 2);
      ASSERT_EQ(FolderEntries(dir), (std::vector<std::string>{"b", "c", "ra", "rb"})) << "two names of b";
      const std::vector<std::string> records = RecoverUndoJournals();
      ASSERT_EQ(records.size(), 1u);
      record = records[0];
      EXPECT_EQ(RecordOperations(record), (std::vector<std::string>{"a>ra", "b>rb"}));
      EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{"c", "ra", "rb"}));
    } else {
      runner.Execute(false);
      ASSERT_EQ(runner.ErrorCount, 0);
      record = runner.UndoFileName;
      ASSERT_TRUE(RunKilledAtStepOf([&] { UndoAll(record); }, "linked", 1));
      ASSERT_EQ(FolderEntries(dir), (std::vector<std::string>{"c", "ra", "rb", "rc"})) << "two names of c";
    }
    const TUndoRevertResult result = UndoAll(record);
    EXPECT_EQ(result.ErrorCount, 0);
    EXPECT_TRUE(result.RecordDeleted);
    EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{"a", "b", "c"}));
    for (const char* name : {"a", "b", "c"}) {
      EXPECT_EQ(testenv::ReadFile(P(name)), name);
    }
    mounts.Clear();
  }
}

// A rename on bindfs killed once its intents were written, before it renamed anything, and the
// user's copy of a file with its times (cp -p) saved under the file's planned new name: the two
// look like two names of one file, but the journal shows no link, and the next start removes
// neither.
TEST_F(FuseNamesTest, AUsersCopyUnderAPlannedNewNameIsNoSecondNameOfTheFile)
{
  dir = mounts.Mount(TFs::Bindfs);
  if (dir.empty()) GTEST_SKIP() << mounts.Missing;
  AddFilesNamed({{"a", "ra"}, {"b", "rb"}});
  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    TUndoJournal::SetWriteFunc([&](int Fd, std::string_view Data) {
      const bool written = WriteAll(Fd, Data);
      if (Data.find("\"oldfilename\"") != std::string_view::npos) {
        Now();
        for (;;) ::pause();
      }
      return written;
    });
    runner.Execute(false);
  }));
  ASSERT_EQ(FolderEntries(dir), (std::vector<std::string>{"a", "b"})) << "nothing renamed yet";
  testenv::WriteFile(P("ra"), "a");
  struct stat st{};
  ASSERT_EQ(::stat(P("a").c_str(), &st), 0);
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, P("ra").c_str(), times, 0), 0);
  RecoverUndoJournals();
  EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{"a", "b", "ra"}));
  EXPECT_EQ(testenv::ReadFile(P("a")), "a");
  EXPECT_EQ(testenv::ReadFile(P("ra")), "a");
}

// A rename on bindfs whose disk stops taking changes right after the link of its new name (a
// connection lost, then found again): neither name can go, and the item fails. By the batch's
// end its file stands under its old name alone, and the record holds only what was done.
TEST_F(FuseNamesTest, ARenameCutAfterItsLinkKeepsItsFileUnderItsOldNameAlone)
{
  dir = mounts.Mount(TFs::Bindfs);
  if (dir.empty()) GTEST_SKIP() << mounts.Missing;
  AddFilesNamed({{"a", "ra"}, {"b", "rb"}});
  // A read-only mount refuses root too.
  auto readOnly = [this](bool On) {
    return ::mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | (On ? MS_RDONLY : 0), nullptr) == 0;
  };
  int linked = 0;
  SetFileStepHook([&](std::string_view Step) {
    if (Step == "linked" && ++linked == 1) {
      EXPECT_TRUE(readOnly(true)) << std::strerror(errno);
    }
  });
  TWatchingRunner batch;
  batch.Items = &list;
  batch.Methods = {&names};
  batch.NameCollisionRule = &fail;
  batch.OnItemDone = [&] { EXPECT_TRUE(readOnly(false)) << std::strerror(errno); };
  batch.Execute(false);
  SetFileStepHook({});
  ASSERT_EQ(linked, 2);
  EXPECT_EQ(Item("a").ErrorCode(), 101);
  EXPECT_EQ(Item("b").ErrorCode(), 100);
  EXPECT_EQ(AllEntries(dir), (std::vector<std::string>{"a", "rb"}));
  EXPECT_EQ(testenv::ReadFile(P("a")), "a");
  EXPECT_EQ(RecordOperations(batch.UndoFileName), std::vector<std::string>{"b>rb"});
  EXPECT_EQ(UndoFiles(), std::vector<std::string>{std::string(ExtractItemName(batch.UndoFileName))});
}

// A stick pulled out right after a rename on it linked its new name: the item fails, and so do
// those after it. The journal stays, and once the stick is back the next start keeps that file
// under its old name alone; the record holds what was done.
TEST_F(FuseNamesTest, ARenameCutAfterItsLinkByAPulledStickIsSettledOnceItIsBack)
{
  dir = mounts.Mount(TFs::Ntfs);
  if (dir.empty()) GTEST_SKIP() << mounts.Missing;
  const std::string stick = dir;
  AddFilesNamed({{"a", "ra"}, {"b", "rb"}, {"c", "rc"}});
  int linked = 0;
  SetFileStepHook([&](std::string_view Step) {
    if (Step == "linked" && ++linked == 2) {
      EXPECT_TRUE(mounts.Pull(stick)) << mounts.Missing;
    }
  });
  runner.Execute(false);
  SetFileStepHook({});
  ASSERT_EQ(linked, 2) << "a rename on NTFS here is a link and a removal";
  EXPECT_EQ(Item("a").ErrorCode(), 100);
  EXPECT_EQ(Item("b").ErrorCode(), 101);
  EXPECT_EQ(Item("c").ErrorCode(), 101);
  EXPECT_EQ(RecordOperations(runner.UndoFileName), std::vector<std::string>{"a>ra"});

  ASSERT_TRUE(mounts.PlugIn(stick)) << mounts.Missing;
  ASSERT_EQ(FolderEntries(stick), (std::vector<std::string>{"b", "c", "ra", "rb"})) << "two names of b";
  EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{}) << "the record was written already";
  EXPECT_EQ(AllEntries(stick), (std::vector<std::string>{"b", "c", "ra"}));
  EXPECT_EQ(testenv::ReadFile(P("b")), "b");
  EXPECT_EQ(UndoFiles(), std::vector<std::string>{std::string(ExtractItemName(runner.UndoFileName))});
}

// A batch on a FUSE mount killed before its third item was done, then the user's copy of that
// item's file, made with its times (cp -p), under its planned new name: path, size and time alike.
// The journal shows that the item's operation never began, or never gave its copy that name (a
// rename's old name still holds the file; a copy's note stands, but not the line written before
// the copy takes its name): the start records the two items done and no other, and their undo
// leaves the user's copy and the file as they stand. On bindfs and exFAT, for a Rename, a Move
// and a Copy (killed while the third copy is written).
TEST_F(FuseNamesTest, AUsersCopyAtAPlannedNameAfterAKillIsNeverTakenForTheBatchs)
{
  std::string skipped;
  for (const TFs fs : {TFs::Bindfs, TFs::Exfat})
    for (const TBatchMode mode : {bmRename, bmMove, bmCopy}) {
      SCOPED_TRACE(TTestMounts::FsName(fs) + ", " + BatchModeToStr(mode));
      StartAfresh("planned");
      dir = mounts.Mount(fs);
      if (dir.empty()) {
        skipped += mounts.Missing + "; ";
        continue;
      }
      auto planned = [&](const std::string& Name) { return mode == bmRename ? "r" + Name : "out/" + Name; };
      std::vector<std::pair<std::string, std::string>> names;
      for (const char* name : {"f1", "f2", "f3", "f4"}) names.emplace_back(name, planned(name));
      AddFilesNamed(names, 100);
      if (mode == bmCopy) {
        TWatchingRunner batch;
        batch.Items = &list;
        batch.Methods = {&this->names};
        batch.NameCollisionRule = &fail;
        batch.BatchMode = mode;
        batch.OnItemDone = [] {};
        RunKilledAtStep(batch, "copying", 3);
      } else {
        RunListKilledAfter(2, mode);
      }
      ASSERT_TRUE(ForceDirectories(P("out")));
      testenv::WriteFile(P(planned("f3")), testenv::ReadFile(P("f3")));
      struct stat st{};
      ASSERT_EQ(::stat(P("f3").c_str(), &st), 0);
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, P(planned("f3")).c_str(), times, 0), 0);

      const std::vector<std::string> records = RecoverUndoJournals();
      ASSERT_EQ(records.size(), 1u);
      EXPECT_EQ(RecordOperations(records[0]), (std::vector<std::string>{"f1>" + std::string(ExtractItemName(planned("f1"))),
                                                                        "f2>" + std::string(ExtractItemName(planned("f2")))}));
      const TUndoRevertResult result = UndoAll(records[0]);
      EXPECT_EQ(result.ErrorCount, 0);
      EXPECT_TRUE(result.RecordDeleted);
      for (const char* name : {"f1", "f2", "f3", "f4"}) {
        EXPECT_EQ(testenv::ReadFile(P(name)), std::string(100, name[1])) << name;
      }
      EXPECT_EQ(testenv::ReadFile(P(planned("f3"))), std::string(100, '3')) << "the user's copy";
      EXPECT_EQ(Hidden({dir, P("out")}), std::vector<std::string>{});
      mounts.Clear();
    }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A Copy onto exFAT (no unnamed files) killed right after the hidden file of a copy was made,
// before the journal noted it: the start leaves no empty file behind, hidden or not.
TEST_F(FuseNamesTest, ACopyKilledRightAfterItsFileWasMadeLeavesNoEmptyFile)
{
  const std::string disk = mounts.Mount(TFs::Exfat);
  if (disk.empty()) GTEST_SKIP() << mounts.Missing;
  AddFilesNamed({{"a", disk + "/a"}, {"b", disk + "/b"}, {"c", disk + "/c"}}, 100);
  runner.BatchMode = bmCopy;
  // Killed as the note of b's copy, whose source b is, is about to be written.
  const std::string ofB = "\"sinode\":" + std::to_string(ReadFileStamp(P("b"))->Inode) + ",";
  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    TUndoJournal::SetWriteFunc([&](int Fd, std::string_view Data) {
      if (Data.find(ofB) != std::string_view::npos) {
        Now();
        for (;;) ::pause();
      }
      return WriteAll(Fd, Data);
    });
    runner.Execute(false);
  }));
  ASSERT_EQ(Hidden({disk}).size(), 1u) << "the second copy's file, made and still empty";
  ASSERT_EQ(RecoverUndoJournals().size(), 1u);
  EXPECT_EQ(AllEntries(disk), std::vector<std::string>{"a"});
}

// A move onto exFAT whose source is rewritten while it is copied fails, and the copy it was
// making, under a hidden name, goes with it: the source stands as it was rewritten.
TEST_F(FuseNamesTest, AMoveWhoseSourceIsRewrittenWhileCopiedLeavesNoCopyBehind)
{
  const std::string disk = mounts.Mount(TFs::Exfat);
  if (disk.empty()) GTEST_SKIP() << mounts.Missing;
  AddFilesNamed({{"a", disk + "/a"}}, 1000);
  runner.BatchMode = bmMove;
  SetFileStepHook([this](std::string_view Step) {
    if (Step == "copying") testenv::WriteFile(P("a"), std::string(1000, 'r'));
  });
  runner.Execute(false);
  SetFileStepHook({});
  EXPECT_EQ(Item("a").ErrorCode(), 101);
  EXPECT_EQ(Item("a").ErrorMessage, std::strerror(EBUSY));
  EXPECT_EQ(AllEntries(disk), std::vector<std::string>{});
  EXPECT_EQ(testenv::ReadFile(P("a")), std::string(1000, 'r'));
}

// A folder on bindfs is found by its volume and path: one renamed, into which the user then saved
// a file (which moved its modification time), is renamed back, and so is the folder in it.
TEST_F(FuseNamesTest, AFolderRenamedOnBindfsIsRenamedBackAfterAFileWasSavedIntoIt)
{
  dir = mounts.Mount(TFs::Bindfs);
  if (dir.empty()) GTEST_SKIP() << mounts.Missing;
  ASSERT_EQ(::mkdir(P("F").c_str(), 0700), 0);
  AddFolder(P("F/x"));
  AddFolder(P("F"));
  names.Names = {{"x", "y"}, {"F", "G"}};
  runner.FileMode = false;
  runner.Execute(false);
  ASSERT_EQ(runner.ErrorCount, 0);
  ASSERT_EQ(FolderEntries(P("G")), std::vector<std::string>{"y"});
  testenv::WriteFile(P("G/saved.txt"), "saved since");
  const TUndoRevertResult result = UndoAll(runner.UndoFileName);
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"F"});
  EXPECT_EQ(FolderEntries(P("F")), (std::vector<std::string>{"saved.txt", "x"}));
}

// A link moved to another file system is made under a hidden name and then takes its own: where
// another file took that name in the meantime, the move fails and the hidden link goes.
TEST_F(FuseNamesTest, ALinkMovedOntoANameTakenMeanwhileLeavesNoHiddenLink)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  ASSERT_EQ(::symlink("somewhere", P("link").c_str()), 0);
  list.Add(std::make_unique<TRenInfo>(P("link"), true));
  names.Names["link"] = shm + "/link";
  runner.BatchMode = bmMove;
  TUndoJournal::SetWriteFunc([this](int Fd, std::string_view Data) {
    if (Data.find("\"copy\":true") != std::string_view::npos) testenv::WriteFile(shm + "/link", "mine");
    return WriteAll(Fd, Data);
  });
  runner.Execute(false);
  TUndoJournal::SetWriteFunc({});
  EXPECT_EQ(Item("link").ErrorCode(), 101);
  EXPECT_EQ(AllEntries(shm), std::vector<std::string>{"link"});
  EXPECT_EQ(testenv::ReadFile(shm + "/link"), "mine");
  struct stat st{};
  ASSERT_EQ(::lstat(P("link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays where it was";
}

// A copy into FUSE is made under a hidden name, then named. Where another file took the name
// meanwhile, the hidden copy goes while the file it was read from still has a name; where that
// was deleted meanwhile, it comes back beside the other file, the only place its bytes stand.
TEST_F(FuseNamesTest, ACopyWhoseNameWasTakenMeanwhileGoesOnlyWhileItsSourceStands)
{
  const std::string disk = mounts.Mount(TFs::Bindfs);
  if (disk.empty()) GTEST_SKIP() << mounts.Missing;
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "its source deleted meanwhile" : "its source still there");
    StartAfresh("taken");
    const std::string target = disk + "/photo" + (deleted ? "1" : "0");
    testenv::WriteFile(P("photo"), "the photo");
    SetFileStepHook([&](std::string_view Step) {
      if (Step != "copying") return;
      if (deleted) ::unlink(P("photo").c_str());
      testenv::WriteFile(target, "the user's file");
    });
    EXPECT_FALSE(CopyFileNoReplace(P("photo"), target));
    SetFileStepHook(nullptr);
    EXPECT_EQ(testenv::ReadFile(target), "the user's file");
    EXPECT_EQ(Exists(target + " (2)"), deleted);
    if (deleted) EXPECT_EQ(testenv::ReadFile(target + " (2)"), "the photo");
    EXPECT_TRUE(Hidden({disk}).empty());
  }
}

} // namespace
