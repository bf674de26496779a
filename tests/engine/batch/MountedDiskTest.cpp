// Batches and their undos on real mounts other than the disk the tests run on: FUSE mounts
// (bindfs, NTFS, exFAT), XFS and btrfs, an overlay, an ext4 image mounted again from another
// loop device and a tmpfs taken away. The undo must find every file the batch left as the batch
// noted it, and must never count an item it cannot see as one that went back.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/TestMounts.h"
#include "engine/batch/UndoJournal.h"
#include "engine/batch/UndoRevert.h"

#include <map>
#include <sys/stat.h>

namespace {

// The file systems besides the tests' own that a batch meets on other disks: FUSE mounts, where a
// file keeps nothing for its life and may be numbered anew, and the kernel's XFS and btrfs.
constexpr TFs kOtherFileSystems[] = {TFs::Bindfs, TFs::Ntfs, TFs::Exfat, TFs::Xfs, TFs::Btrfs};

std::string Name(int Number) { return "f" + std::to_string(100 + Number); }

// The names of a batch's first Count files.
std::vector<std::string> Names(int Count)
{
  std::vector<std::string> names;
  for (int i = 0; i < Count; ++i) names.push_back(Name(i));
  return names;
}

// Each reason the items of Result failed for, with how many did.
std::string Reasons(const TUndoRevertResult& Result)
{
  std::map<std::string, int> counts;
  for (const TUndoRevertOutcome& item : Result.Items)
    if (item.Chosen && !item.Reverted) ++counts[item.Reason];
  std::string text;
  for (const auto& [reason, count] : counts) text += std::to_string(count) + " x \"" + reason + "\" ";
  return text;
}

// Reverts every item of the record at Path.
TUndoRevertResult UndoAll(const std::string& Path)
{
  TUndoList record;
  record.LoadFromFile(Path);
  try {
    return RevertUndoList(record, std::vector<bool>(static_cast<size_t>(record.Count()), true));
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the undo raised: " << e.what();
  }
  return {};
}

class MountedDiskTest : public UndoFolderFixture {
protected:
  void TearDown() override
  {
    mounts.Clear();
    UndoFolderFixture::TearDown();
  }
  // Copies onto a card, the card swapped for another of the same layout, undone, and undone again
  // once the first card is back.
  void SwapCards();
  // The list of a batch of Mode over Count files of From ("f100" ..., each holding its name;
  // made there unless they are there already): renamed with an "r" before their names, or copied
  // or moved into To; an empty undo folder.
  void Prepare(TBatchMode Mode, int Count, const std::string& From, const std::string& To)
  {
    for (const std::string& file : AllEntries(undo)) ::unlink((undo + file).c_str());
    list.Clear();
    names.Names.clear();
    for (int i = 0; i < Count; ++i) {
      const std::string path = From + "/" + Name(i);
      if (!Exists(path)) testenv::WriteFile(path, Name(i));
      list.Add(std::make_unique<TRenInfo>(path, true));
      names.Names[Name(i)] = Mode == bmRename ? "r" + Name(i) : To + "/" + Name(i);
    }
    runner.BatchMode = Mode;
  }
  // That batch, run whole, every item done, or in a child killed once it has done KilledAfter
  // items. Returns the record of a whole run.
  std::string Batch(TBatchMode Mode, int Count, const std::string& From, const std::string& To, int KilledAfter = 0)
  {
    Prepare(Mode, Count, From, To);
    if (KilledAfter) {
      RunListKilledAfter(KilledAfter, Mode);
      return "";
    }
    runner.Execute(false);
    EXPECT_EQ(runner.ErrorCount, 0);
    for (TRenInfo* item : list.Items())
      EXPECT_EQ(item->ErrorCode(), 100) << item->Filename << ": " << item->ErrorMessage;
    return runner.UndoFileName;
  }
  // The one record the next start makes of a killed batch of Mode: its first Done items.
  std::string Recovered(TBatchMode Mode, int Done)
  {
    const std::vector<std::string> records = RecoverUndoJournals();
    EXPECT_EQ(records.size(), 1u);
    if (records.empty()) return "";
    std::vector<std::string> done;
    for (int i = 0; i < Done; ++i) done.push_back(Name(i) + ">" + (Mode == bmRename ? "r" : "") + Name(i));
    EXPECT_EQ(RecordOperations(records[0]), done);
    return records[0];
  }
  // The undo of the whole record at Record puts the Count files back into From, each under its
  // own name with its own bytes (the first one with First, where given), leaves nothing else in
  // From nor anything in To (unless it is From), and deletes the record with its notes.
  void ExpectUndone(const std::string& Record, int Count, const std::string& From, const std::string& To,
                    const std::string& First = "")
  {
    ASSERT_FALSE(Record.empty()) << "no record to undo";
    ASSERT_TRUE(Exists(Record)) << Record;
    const TUndoRevertResult result = UndoAll(Record);
    EXPECT_EQ(result.ErrorCount, 0) << Reasons(result);
    EXPECT_TRUE(result.RecordDeleted);
    EXPECT_EQ(AllEntries(undo), std::vector<std::string>{}) << "neither the record nor its notes";
    EXPECT_EQ(AllEntries(From), Names(Count));
    for (int i = 0; i < Count; ++i) {
      if (Exists(From + "/" + Name(i))) {
        EXPECT_EQ(testenv::ReadFile(From + "/" + Name(i)), i == 0 && !First.empty() ? First : Name(i));
      }
    }
    if (To != From) {
      EXPECT_EQ(AllEntries(To), std::vector<std::string>{});
    }
  }

  // A fresh mount of Fs, or "" with the reason noted in skipped: the other rows still run.
  std::string Mount(TFs Fs)
  {
    const std::string folder = mounts.Mount(Fs);
    if (folder.empty() && skipped.find(mounts.Missing) == std::string::npos)
      skipped += (skipped.empty() ? "" : "; ") + mounts.Missing;
    return folder;
  }

  TTestMounts mounts;
  std::string skipped; // why rows did not run
};

// A file renamed on another file system is still the file the batch renamed: the undo must find
// it under its new name, right after the batch and once the kernel has forgotten it as well.
TEST_F(MountedDiskTest, RenamesOnOtherFileSystemsAreUndone)
{
  for (const TFs fs : kOtherFileSystems)
    for (const bool dropped : {false, true}) {
      SCOPED_TRACE(mounts.FsName(fs) + (dropped ? ", the caches dropped before the undo" : ", undone at once"));
      const std::string disk = Mount(fs);
      if (disk.empty()) continue;
      const std::string record = Batch(bmRename, 20, disk, disk);
      if (dropped) {
        ASSERT_TRUE(DropCaches());
      }
      ExpectUndone(record, 20, disk, disk);
    }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Copies and moves made into another file system from the tests' own or from a tmpfs: the undo
// must take the copies for the unchanged ones the batch made, and a move's file back, at the first
// undo.
TEST_F(MountedDiskTest, CopiesAndMovesIntoOtherFileSystemsAreUndone)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    bool fromTmpfs; // else from the test's own folder, on the root disk
    bool dropped;   // the caches dropped before the undo
  } rows[] = {
      {"copied, the caches dropped", bmCopy, false, true},
      {"moved, the caches dropped", bmMove, false, true},
      {"moved from a tmpfs, undone at once", bmMove, true, false},
  };
  for (const TFs fs : kOtherFileSystems)
    for (const Row& r : rows) {
      SCOPED_TRACE(mounts.FsName(fs) + ", " + r.name);
      const std::string disk = Mount(fs);
      if (disk.empty()) continue;
      const std::string from = r.fromTmpfs ? mounts.Tmpfs() : testenv::MakeTempDir("from");
      if (from.empty()) GTEST_SKIP() << mounts.Missing;
      const std::string record = Batch(r.mode, 20, from, disk);
      EXPECT_EQ(AllEntries(disk), Names(20));
      EXPECT_EQ(AllEntries(from), r.mode == bmCopy ? Names(20) : std::vector<std::string>{});
      if (r.dropped) {
        ASSERT_TRUE(DropCaches());
      }
      ExpectUndone(record, 20, from, disk);
    }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// FUSE mounts over layers of folders (unionfs-fuse, fuse-overlayfs) number their files anew and
// report other change times once the kernel forgets them: the undo must find every file the batch
// left by its volume, path, size and modification time, and a move of their lower files to
// another disk must take its sources away, or say it could not.
TEST_F(MountedDiskTest, OnLayeredFuseMountsFilesAreFoundByVolumePathSizeAndTime)
{
  for (const bool unionfs : {true, false})
    for (const TBatchMode mode : {bmRename, bmCopy, bmMove}) {
      SCOPED_TRACE(std::string(unionfs ? "unionfs-fuse, " : "fuse-overlayfs, ") + BatchModeToStr(mode));
      const std::string disk = unionfs ? mounts.Unionfs(Names(10)) : mounts.FuseOverlayfs(Names(10));
      if (disk.empty()) {
        skipped += mounts.Missing + "; ";
        continue;
      }
      // Renamed where they lie, or copied or moved into the mount from the test's own disk.
      const std::string from = mode == bmRename ? disk : testenv::MakeTempDir("from");
      const std::string to = mode == bmRename ? disk : disk + "/in";
      const std::string record = Batch(mode, 10, from, to);
      ASSERT_TRUE(DropCaches());
      ExpectUndone(record, 10, from, to);
    }
  for (const bool unionfs : {true, false}) {
    SCOPED_TRACE(std::string(unionfs ? "unionfs-fuse" : "fuse-overlayfs") + ", its lower files moved to a tmpfs");
    const std::string disk = unionfs ? mounts.Unionfs(Names(10)) : mounts.FuseOverlayfs(Names(10));
    const std::string other = mounts.Tmpfs();
    if (disk.empty() || other.empty()) {
      skipped += mounts.Missing + "; ";
      continue;
    }
    // The first file edited in the mount (which copies it up), keeping its size and time: a lower
    // file that shows again once the edited one is gone must never be taken for it.
    const std::string first = disk + "/" + Name(0);
    struct stat lower{};
    ASSERT_EQ(::stat(first.c_str(), &lower), 0);
    const std::string edited(static_cast<size_t>(lower.st_size), 'E');
    testenv::WriteFile(first, edited);
    const struct timespec times[2] = {{0, UTIME_OMIT}, lower.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, first.c_str(), times, 0), 0);
    Prepare(bmMove, 10, disk, other);
    runner.Execute(false);
    const TRenInfo& firstItem = *list.Items()[0];
    EXPECT_EQ(testenv::ReadFile(firstItem.ErrorCode() == 100 ? other + "/" + Name(0) : first), edited)
        << "the edit stands where the item says";
    // Each item is done, its source gone, or failed, its source standing; nothing is hidden.
    for (int i = 1; i < 10; ++i) {
      const TRenInfo& item = *list.Items()[static_cast<size_t>(i)];
      EXPECT_EQ(Exists(disk + "/" + Name(i)), item.ErrorCode() != 100) << Name(i) << ": " << item.ErrorMessage;
      EXPECT_EQ(Exists(other + "/" + Name(i)), item.ErrorCode() == 100) << Name(i);
    }
    for (const std::string& name : AllEntries(disk)) EXPECT_FALSE(name.starts_with(".tolvane-")) << name;
    if (runner.ErrorCount == 0) ExpectUndone(runner.UndoFileName, 10, disk, other, edited);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A batch on a FUSE mount killed midway: the next start must record exactly what it did there,
// every rename done and every copy that stands at its new name, and that record must undo it.
TEST_F(MountedDiskTest, KilledBatchesOnFuseMountsAreRecordedWholeAndUndone)
{
  struct Row {
    const char* name;
    TFs fs;
    TBatchMode mode;
    int count, killedAfter;
  } rows[] = {
      {"renamed on bindfs", TFs::Bindfs, bmRename, 30, 29},
      {"copied into bindfs", TFs::Bindfs, bmCopy, 20, 12},
      {"renamed on NTFS", TFs::Ntfs, bmRename, 10, 9},
      {"renamed on exFAT", TFs::Exfat, bmRename, 10, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string disk = Mount(r.fs);
    if (disk.empty()) continue;
    const std::string from = r.mode == bmRename ? disk : testenv::MakeTempDir("from");
    Batch(r.mode, r.count, from, disk, r.killedAfter);
    if (r.mode == bmCopy) {
      ASSERT_EQ(AllEntries(disk), Names(r.killedAfter)) << "the copies the kill left";
    }
    const std::string record = Recovered(r.mode, r.killedAfter);
    ExpectUndone(record, r.count, from, disk);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Renaming a file of an overlay's lower layer copies it up: it is still the file the batch
// renamed, for the undo and for the next start after a kill.
TEST_F(MountedDiskTest, RenamesOfAnOverlaysLowerFilesAreUndone)
{
  for (const int killedAfter : {0, 5}) {
    SCOPED_TRACE(killedAfter ? "killed after its fifth item" : "undone at once");
    const std::string overlay = mounts.Overlay(Names(10));
    if (overlay.empty()) GTEST_SKIP() << mounts.Missing;
    std::string record = Batch(bmRename, 10, overlay, overlay, killedAfter);
    if (killedAfter) record = Recovered(bmRename, killedAfter);
    ExpectUndone(record, 10, overlay, overlay);
  }
}

// A move of an overlay's lower files to another mount copies them and removes the sources: a
// batch that says it is done must have removed them, and its undo must move them back.
TEST_F(MountedDiskTest, AMoveOutOfAnOverlayRemovesItsSourcesAndIsUndone)
{
  const std::string overlay = mounts.Overlay(Names(20));
  if (overlay.empty()) GTEST_SKIP() << mounts.Missing;
  const std::string other = mounts.Tmpfs();
  if (other.empty()) GTEST_SKIP() << mounts.Missing;
  const std::string record = Batch(bmMove, 20, overlay, other);
  EXPECT_EQ(AllEntries(overlay), std::vector<std::string>{}) << "the sources are gone";
  EXPECT_EQ(AllEntries(other), Names(20));
  ExpectUndone(record, 20, overlay, other);
}

// A disk unmounted and mounted again, as one plugged in again, gets another device number: the
// files the batch left on it are still its own, also those of a batch killed before the disk
// came back (the start after a crash), on every file system a user plugs in.
TEST_F(MountedDiskTest, BatchesOnADiskMountedAgainUnderAnotherDeviceNumberAreUndone)
{
  struct Row {
    TFs fs;
    TBatchMode mode; // a rename on the disk; a copy or move onto it from the test's own disk
    int killedAfter; // the batch was killed after so many items, before the disk came back
  } rows[] = {
      {TFs::Ext4, bmRename, 0},  {TFs::Ext4, bmCopy, 0},  {TFs::Xfs, bmRename, 0},   {TFs::Xfs, bmCopy, 0},
      {TFs::Ntfs, bmRename, 0},  {TFs::Ntfs, bmCopy, 0},  {TFs::Ntfs, bmMove, 0},    {TFs::Ntfs, bmRename, 9},
      {TFs::Exfat, bmRename, 0}, {TFs::Exfat, bmCopy, 0}, {TFs::Exfat, bmMove, 0},   {TFs::Exfat, bmRename, 9},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(mounts.FsName(r.fs) + " " + BatchModeToStr(r.mode) + (r.killedAfter ? ", killed" : ""));
    const std::string disk = Mount(r.fs);
    if (disk.empty()) continue;
    const std::string files = disk + "/files";
    ASSERT_EQ(::mkdir(files.c_str(), 0700), 0);
    const std::string from = r.mode == bmRename ? files : testenv::MakeTempDir("from");
    std::string record = Batch(r.mode, 10, from, files, r.killedAfter);
    struct stat before{}, after{};
    ASSERT_EQ(::stat(files.c_str(), &before), 0);
    ASSERT_TRUE(mounts.MountAgainFromAnotherLoop(disk)) << mounts.Missing;
    ASSERT_EQ(::stat(files.c_str(), &after), 0);
    ASSERT_NE(before.st_dev, after.st_dev) << "mounted again under the same device number";
    if (r.killedAfter) record = Recovered(r.mode, r.killedAfter);
    ExpectUndone(record, 10, from, files);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Two camera cards of the same layout, swapped in one reader: the same device number, the same
// mount point, the same folders. The copies made on the first are not on the second, and no
// undo may count them as gone; once the first is back, they go.
// Also where the kernel hands out no unique mount ids, and the other card is mounted under the
// id and device number the first one had.
TEST_F(MountedDiskTest, CopiesOnACardSwappedForAnotherOfTheSameLayoutAreNeverCountedAsUndone)
{
  for (const bool unique : {true, false}) {
    SCOPED_TRACE(unique ? "unique mount ids" : "mount ids handed out again");
    SetUniqueMountIdsAsked(unique);
    SwapCards();
  }
}

void MountedDiskTest::SwapCards()
{
  const std::string card = Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << skipped;
  const std::string folder = card + "/DCIM/100CANON";
  ASSERT_TRUE(ForceDirectories(folder));
  const std::string from = testenv::MakeTempDir("from");
  const std::string record = Batch(bmCopy, 10, from, folder);
  ASSERT_TRUE(mounts.SwapImage(card)) << mounts.Missing;
  ASSERT_TRUE(ForceDirectories(folder)) << "the other card, of the same layout";
  ASSERT_EQ(AllEntries(folder), std::vector<std::string>{});

  TUndoList shown;
  shown.LoadFromFile(record);
  for (int i = 0; i < shown.Count(); ++i)
    EXPECT_EQ(GetUndoItemState(shown, i), TUndoItemState::Unreachable) << Name(i);
  const TUndoRevertResult result = UndoAll(record);
  EXPECT_EQ(result.ErrorCount, 10) << Reasons(result);
  EXPECT_FALSE(result.RecordDeleted);
  ASSERT_TRUE(Exists(record));
  EXPECT_EQ(RecordOperations(record).size(), 10u) << "every item stays in the record";

  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
  ASSERT_EQ(AllEntries(folder), Names(10)) << "the first card holds the copies";
  ExpectUndone(record, 10, from, folder);
}

// Copies on a disk that is not mounted any more cannot be seen, let alone removed: the undo must
// say so for each of them and keep the record for when the disk is back.
TEST_F(MountedDiskTest, CopiesOnADiskThatIsAwayAreNeverCountedAsUndone)
{
  const std::string away = mounts.Tmpfs();
  if (away.empty()) GTEST_SKIP() << mounts.Missing;
  const std::string record = Batch(bmCopy, 10, dir, away);
  ASSERT_TRUE(mounts.Unmount(away));
  ASSERT_EQ(AllEntries(away), std::vector<std::string>{});

  TUndoList shown;
  shown.LoadFromFile(record);
  for (int i = 0; i < shown.Count(); ++i) {
    const TUndoItemState state = GetUndoItemState(shown, i);
    EXPECT_TRUE(state != TUndoItemState::AlreadyReverted)
        << Name(i) << ": " << UndoItemStateText(state, utFiles, bmCopy);
  }
  const TUndoRevertResult result = UndoAll(record);
  EXPECT_EQ(result.ErrorCount, 10) << Reasons(result);
  EXPECT_FALSE(result.RecordDeleted);
  ASSERT_TRUE(Exists(record));
  EXPECT_EQ(RecordOperations(record).size(), 10u) << "every item stays in the record";
  EXPECT_EQ(AllEntries(dir), Names(10)) << "the originals stay";
}

// A stick pulled out while a Copy onto it runs: the copy in hand is cut, and the items after it
// fail, their disk not mounted; nothing is made in the empty mount point. Once the stick is back,
// the next start clears what the cut copy left on it, and the record undoes what was copied.
TEST_F(MountedDiskTest, ADiskPulledOutDuringACopyIsLeftAsItWasAndSettledOnceItIsBack)
{
  const std::string stick = Mount(TFs::Exfat);
  if (stick.empty()) GTEST_SKIP() << skipped;
  const std::string folder = stick + "/DCIM";
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string from = testenv::MakeTempDir("from");
  Prepare(bmCopy, 10, from, folder);
  int copying = 0;
  SetFileStepHook([&](std::string_view Step) {
    if (Step == "copying" && ++copying == 4) {
      EXPECT_TRUE(mounts.Pull(stick)) << mounts.Missing;
    }
  });
  runner.Execute(false);
  SetFileStepHook({});
  for (int i = 0; i < 10; ++i) {
    const TRenInfo& item = *list.Items()[static_cast<size_t>(i)];
    EXPECT_EQ(item.ErrorCode(), i < 3 ? 100 : 101) << Name(i) << ": " << item.ErrorMessage;
  }
  EXPECT_EQ(AllEntries(stick), std::vector<std::string>{}) << "nothing made in the empty mount point";
  EXPECT_EQ(RecordOperations(runner.UndoFileName).size(), 3u);

  ASSERT_TRUE(mounts.PlugIn(stick)) << mounts.Missing;
  EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{}) << "the record was written already";
  EXPECT_EQ(AllEntries(folder), Names(3)) << "the cut copy is gone from the stick";
  ExpectUndone(runner.UndoFileName, 10, from, folder);
}

} // namespace
