// Batches and their undos on real mounts other than the disk the tests run on: FUSE mounts
// (bindfs, NTFS, exFAT), XFS and btrfs, an overlay, an ext4 image mounted again from another
// loop device and a tmpfs taken away. The undo must find every file the batch left as the batch
// noted it, and must never count an item it cannot see as one that went back.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/TestMounts.h"
#include "engine/batch/UndoJournal.h"
#include "engine/batch/UndoRevert.h"
#include "strings/Lang.h"

#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

  // The journals the undo folder holds.
  std::vector<std::string> Journals()
  {
    std::vector<std::string> found;
    for (const std::string& name : AllEntries(undo))
      if (name.ends_with(".journal")) found.push_back(name);
    return found;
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

// A Move within a camera card (DCIM/100CANON to DCIM/101CANON), undone while a backup of that card
// is in the reader, made with "cp -rp" before the move: the same names, sizes and times at the
// old paths, on another volume. Nothing there is the card's: no item is reverted, the record stays,
// and once the card is back its undo goes through.
TEST_F(MountedDiskTest, AMoveOnACardIsNeverTakenForUndoneOnABackupOfIt)
{
  const std::string card = Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << skipped;
  const std::string from = card + "/DCIM/100CANON", to = card + "/DCIM/101CANON";
  auto fill = [&] {
    ASSERT_TRUE(ForceDirectories(from));
    for (int i = 0; i < 5; ++i) {
      testenv::WriteFile(from + "/" + Name(i), Name(i));
      const struct timespec times[2] = {{1600000000, 0}, {1600000000 + i, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (from + "/" + Name(i)).c_str(), times, 0), 0);
    }
  };
  fill();
  ASSERT_TRUE(mounts.SwapImage(card)) << mounts.Missing;
  fill(); // the backup
  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
  const std::string record = Batch(bmMove, 5, from, to);
  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing; // the backup is in

  TUndoList shown;
  shown.LoadFromFile(record);
  for (int i = 0; i < shown.Count(); ++i)
    EXPECT_EQ(GetUndoItemState(shown, i), TUndoItemState::Unreachable) << Name(i);
  const TUndoRevertResult result = UndoAll(record);
  EXPECT_EQ(result.ErrorCount, 5) << Reasons(result);
  EXPECT_FALSE(result.RecordDeleted);
  EXPECT_EQ(RecordOperations(record).size(), 5u) << "every item stays in the record";
  EXPECT_EQ(AllEntries(from), Names(5)) << "the backup is as it was";

  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
  ExpectUndone(record, 5, from, to);
}

// A Move off a card onto the test's disk, undone while the card is out, and while another card is
// in: a move back writes only onto the volume it came from, never into the empty mount point nor
// onto another card; once the card is back, it goes through.
TEST_F(MountedDiskTest, AMoveOffACardGoesBackOnlyOntoThatCard)
{
  const std::string card = Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << skipped;
  const std::string from = card + "/DCIM/100CANON";
  ASSERT_TRUE(ForceDirectories(from));
  const std::string to = testenv::MakeTempDir("photos");
  const std::string record = Batch(bmMove, 5, from, to);
  ASSERT_EQ(AllEntries(from), std::vector<std::string>{});
  ASSERT_TRUE(mounts.Pull(card)) << mounts.Missing;
  for (const bool other : {false, true}) {
    SCOPED_TRACE(other ? "another card in" : "the card out");
    if (other) {
      ASSERT_TRUE(mounts.PlugIn(card)) << mounts.Missing;
      ASSERT_TRUE(mounts.SwapImage(card)) << mounts.Missing;
    }
    const TUndoRevertResult result = UndoAll(record);
    EXPECT_EQ(result.ErrorCount, 5) << Reasons(result);
    EXPECT_EQ(Reasons(result), "5 x \"" + LangText("lang.undoitemunreachable") + "\" ");
    EXPECT_EQ(AllEntries(card), std::vector<std::string>{}) << "nothing made there";
    EXPECT_EQ(AllEntries(to), Names(5)) << "the moved files stay";
    EXPECT_EQ(RecordOperations(record).size(), 5u);
  }
  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
  ExpectUndone(record, 5, from, to);
}

// The record of a Move off a card onto the test's disk, written by an earlier version, which did not
// note the volume the files came from: undone while the card is out (its mount point an empty
// folder on the test's disk), and while it is in, nothing is moved back: the record cannot tell
// where the files came from, and says so; every item stays in it.
TEST_F(MountedDiskTest, AMoveRecordThatDidNotNoteWhereItCameFromNeverMovesBack)
{
  const std::string card = Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << skipped;
  const std::string from = card + "/DCIM";
  ASSERT_TRUE(ForceDirectories(from));
  const std::string to = testenv::MakeTempDir("photos");
  const std::string record = Batch(bmMove, 3, from, to);
  TUndoList older;
  older.LoadFromFile(record);
  for (TUndoItem& item : older.Items) item.OldVolume.reset();
  older.SaveToFile(record);
  for (const bool in : {false, true}) {
    SCOPED_TRACE(in ? "the card in" : "the card out");
    if (in) {
      ASSERT_TRUE(mounts.PlugIn(card)) << mounts.Missing;
    } else {
      ASSERT_TRUE(mounts.Pull(card)) << mounts.Missing;
    }
    const TUndoRevertResult result = UndoAll(record);
    EXPECT_EQ(Reasons(result), "3 x \"" + LangText("lang.undoitemvolumeunknown") + "\" ");
    EXPECT_EQ(AllEntries(in ? from : card), std::vector<std::string>{}) << "nothing moved back";
    EXPECT_EQ(AllEntries(to), Names(3));
    EXPECT_EQ(RecordOperations(record).size(), 3u);
  }
}

// A card whose UUID cannot be read (no udev, and a user who may not read the device): its volume
// cannot be told, so a backup card of the same layout in the same reader, with the same device
// number, never takes a rename's undo.
TEST_F(MountedDiskTest, ACardWithoutAReadableUuidIsNeverTakenForAnother)
{
  struct TRestore {
    ~TRestore() { SetDeviceUuidsRead(true); }
  } restore;
  SetDeviceUuidsRead(false);
  const std::string card = Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << skipped;
  const std::string folder = card + "/DCIM";
  ASSERT_TRUE(ForceDirectories(folder));
  for (int i = 0; i < 5; ++i) testenv::WriteFile(folder + "/" + Name(i), Name(i));
  ASSERT_TRUE(mounts.SwapImage(card)) << mounts.Missing;
  ASSERT_TRUE(ForceDirectories(folder));
  for (int i = 0; i < 5; ++i) testenv::WriteFile(folder + "/" + Name(i), Name(i));
  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
  // The files keep their times on both cards: the same size and time at the same names.
  for (int i = 0; i < 5; ++i) {
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + Name(i)).c_str(), times, 0), 0);
  }
  const std::string record = Batch(bmRename, 5, folder, folder);
  ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing; // the backup, not renamed
  for (int i = 0; i < 5; ++i) {
    const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + Name(i)).c_str(), times, 0), 0);
  }
  const TUndoRevertResult result = UndoAll(record);
  EXPECT_EQ(result.ErrorCount, 5) << Reasons(result);
  EXPECT_FALSE(result.RecordDeleted);
  EXPECT_EQ(RecordOperations(record).size(), 5u) << "every item stays in the record";
}

// Mounts that list the same type and source (fuse-overlayfs names itself as the source of every
// mount), and an overlay without a uuid of its own (statfs gives its upper file system's id), are
// volumes of their own all the same; an XFS volume's top folder, asked first, names the volume
// itself, not the one it is mounted on, also once mounted again.
TEST_F(MountedDiskTest, EveryVolumeIsNamedByWhatItKeeps)
{
  auto id = [](const std::string& Path) {
    const std::optional<TFileStamp> stamp = ReadFileStamp(Path);
    return stamp ? stamp->FsId : 0;
  };
  const std::string first = mounts.FuseOverlayfs({"a"}), second = first.empty() ? "" : mounts.FuseOverlayfs({"a"});
  if (second.empty()) {
    skipped += mounts.Missing + "; ";
  } else {
    EXPECT_NE(id(first), 0u);
    EXPECT_NE(id(first + "/a"), id(second + "/a")) << "two fuse-overlayfs mounts";
  }
  const std::string overlay = mounts.Overlay({"a"}, "uuid=off");
  if (overlay.empty()) {
    skipped += mounts.Missing + "; ";
  } else {
    EXPECT_NE(id(overlay + "/a"), 0u);
    EXPECT_NE(id(overlay + "/a"), id(dir)) << "an overlay without a uuid and the disk under it";
  }
  const std::string xfs = Mount(TFs::Xfs);
  if (!xfs.empty()) {
    const uint64_t top = id(xfs);
    testenv::WriteFile(xfs + "/f", "f");
    EXPECT_NE(top, id(dir)) << "the XFS volume's top folder";
    EXPECT_EQ(top, id(xfs + "/f"));
    ASSERT_TRUE(mounts.MountAgainFromAnotherLoop(xfs)) << mounts.Missing;
    EXPECT_EQ(id(xfs), top) << "mounted again";
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A user may pass a folder on XFS that he may not read (0711): the volume is named all the same,
// through the file in it or else the mount's top folder, and where he can open nothing there, at
// the next file he reads. Each row reads in a child that takes on the "nobody" user, and that
// has not read this volume before: the test's own process never does.
TEST_F(MountedDiskTest, AnXfsVolumeIsNamedToAUserWhoMayNotReadTheFolder)
{
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act out another user";
  const std::string xfs = Mount(TFs::Xfs);
  if (xfs.empty()) GTEST_SKIP() << skipped;
  ASSERT_EQ(::chmod(testenv::Root().c_str(), 0711), 0);
  ASSERT_TRUE(ForceDirectories(xfs + "/locked") && ForceDirectories(xfs + "/open"));
  ASSERT_EQ(::chmod((xfs + "/locked").c_str(), 0711), 0);
  for (const char* file : {"readable", "shut", "locked/shut", "open/shut"}) {
    testenv::WriteFile(xfs + "/" + file, file);
    ASSERT_EQ(::chmod((xfs + "/" + file).c_str(), 0600), 0);
  }
  ASSERT_EQ(::chmod((xfs + "/readable").c_str(), 0644), 0);
  const struct {
    mode_t top;        // of the volume's top folder
    const char* first; // the file read first
    bool named;        // whether it names the volume
  } rows[] = {{0711, "readable", true}, {0755, "locked/shut", true}, {0711, "shut", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.first);
    ASSERT_EQ(::chmod(xfs.c_str(), row.top), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(99);
      const std::optional<TFileStamp> first = ReadFileStamp(xfs + "/" + row.first);
      const std::optional<TFileStamp> next = ReadFileStamp(xfs + "/open/shut");
      if (!first || !next || next->FsId == 0) ::_exit(1);
      ::_exit(first->FsId == next->FsId || (!row.named && first->FsId == 0) ? 0 : 2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "the user nobody could not be taken on";
    EXPECT_EQ(WEXITSTATUS(status), 0) << (WEXITSTATUS(status) == 1 ? "no id for a file in a folder that may be read"
                                                                    : "no id, or another, for the file read first");
  }
}

// A file of one XFS volume mounted over a file of another is named by its own volume, not by the
// folder that holds it.
TEST_F(MountedDiskTest, AnXfsFileMountedOverAnothersIsNamedByItsOwnVolume)
{
  const std::string own = Mount(TFs::Xfs), other = own.empty() ? "" : Mount(TFs::Xfs);
  if (other.empty()) GTEST_SKIP() << skipped;
  testenv::WriteFile(own + "/f", "f");
  testenv::WriteFile(other + "/f", "g");
  ASSERT_EQ(::mount((own + "/f").c_str(), (other + "/f").c_str(), nullptr, MS_BIND, nullptr), 0) << std::strerror(errno);
  const std::optional<TFileStamp> there = ReadFileStamp(own + "/f"), over = ReadFileStamp(other + "/f");
  ::umount2((other + "/f").c_str(), MNT_DETACH);
  ASSERT_TRUE(there && over);
  EXPECT_NE(there->FsId, 0u);
  EXPECT_EQ(over->FsId, there->FsId);
}

// A folder reached through a symbolic link to another disk (~/Pictures to /data/Pictures): its
// volume is where the link leads. A batch killed there becomes a record at the next start, a copy
// the user deleted there counts as undone, and the rest is undone.
TEST_F(MountedDiskTest, AFolderReachedThroughALinkToAnotherDiskIsOnThatDisk)
{
  const std::string data = mounts.Tmpfs("8m");
  if (data.empty()) GTEST_SKIP() << mounts.Missing;
  const std::string pictures = testenv::MakeTempDir("home") + "/Pictures";
  ASSERT_EQ(::symlink(data.c_str(), pictures.c_str()), 0);
  Batch(bmRename, 4, pictures, pictures, 2);
  const std::string renamed = Recovered(bmRename, 2);
  EXPECT_TRUE(Journals().empty());
  ExpectUndone(renamed, 4, pictures, pictures);

  const std::string from = testenv::MakeTempDir("from");
  const std::string record = Batch(bmCopy, 3, from, pictures + "/backup");
  ASSERT_EQ(::unlink((pictures + "/backup/" + Name(0)).c_str()), 0);
  TUndoList shown;
  shown.LoadFromFile(record);
  EXPECT_EQ(GetUndoItemState(shown, 0), TUndoItemState::AlreadyReverted);
  ExpectUndone(record, 3, from, pictures + "/backup");
}

// A killed batch with items on a tmpfs that is gone at the next start (a reboot): the items on the
// disks that are here are recorded at once, and only those on the tmpfs wait in the journal.
TEST_F(MountedDiskTest, AKilledBatchIsRecordedForTheVolumesThatAreHere)
{
  const std::string scratch = mounts.Tmpfs();
  if (scratch.empty()) GTEST_SKIP() << mounts.Missing;
  for (const std::string& folder : {dir, scratch})
    for (int i = 0; i < 2; ++i) testenv::WriteFile(folder + "/" + Name(i), Name(i));
  list.Clear();
  names.Names.clear();
  for (const std::string& folder : {dir, scratch})
    for (int i = 0; i < 2; ++i) list.Add(std::make_unique<TRenInfo>(folder + "/" + Name(i), true));
  for (int i = 0; i < 2; ++i) names.Names[Name(i)] = "r" + Name(i);
  RunListKilledAfter(3);
  ASSERT_TRUE(mounts.Unmount(scratch));
  ASSERT_FALSE(mounts.Tmpfs().empty()) << "another tmpfs"; // at another folder
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]),
            (std::vector<std::string>{Name(0) + ">r" + Name(0), Name(1) + ">r" + Name(1)}));
  EXPECT_EQ(Journals().size(), 1u) << "the tmpfs's intent waits";
  EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{}) << "and makes no second record";
  EXPECT_EQ(Journals().size(), 1u);
}

// A copy in a folder that cannot be read (EACCES; a failing card gives EIO) cannot be told gone:
// its state never counts it as undone, which is the undo's judgement too. Only a user without root
// meets this: the check runs in a child that takes on the "nobody" user.
TEST_F(MountedDiskTest, ACopyInAFolderThatCannotBeReadIsNeverTakenForGone)
{
  if (::geteuid() != 0) GTEST_SKIP() << "only root may act out another user";
  // Every folder of the test's own on the way may be passed by that user.
  const size_t own = dir.find("/tolvane-test.");
  ASSERT_NE(own, std::string::npos) << dir;
  const std::string root = dir.substr(0, dir.find('/', own + 1));
  for (std::string path = dir; path.size() >= root.size(); path = path.substr(0, path.rfind('/')))
    ::chmod(path.c_str(), 0755);
  const std::string record = Batch(bmCopy, 2, dir, dir + "/locked");
  ASSERT_EQ(::chmod((dir + "/locked").c_str(), 0), 0);
  TUndoList shown;
  shown.LoadFromFile(record);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const bool user = ::setgid(65534) == 0 && ::setuid(65534) == 0;
    int code = user ? 0 : 99;
    for (int i = 0; user && i < shown.Count(); ++i)
      if (GetUndoItemState(shown, i) != TUndoItemState::Unreachable) code = 1;
    ::_exit(code);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ::chmod((dir + "/locked").c_str(), 0700);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 99) GTEST_SKIP() << "the user nobody could not be taken on";
  EXPECT_EQ(WEXITSTATUS(status), 0) << "a state told of an item that cannot be seen";
  EXPECT_EQ(AllEntries(dir + "/locked"), Names(2));
}

// A card swapped during a batch for a backup of it (the same names, sizes and times): the batch
// stays on the volume it planned, so the items after the swap fail as on a disk that is away, and
// the backup's files are neither renamed in place nor moved off it.
TEST_F(MountedDiskTest, ABatchStaysOnTheCardItPlannedWhenAnotherIsPutIn)
{
  const std::string card = Mount(TFs::Ext4);
  if (card.empty()) GTEST_SKIP() << skipped;
  const std::string folder = card + "/DCIM";
  auto fill = [&] {
    ASSERT_TRUE(ForceDirectories(folder));
    for (int i = 0; i < 5; ++i) testenv::WriteFile(folder + "/" + Name(i), Name(i));
  };
  fill();
  ASSERT_TRUE(mounts.SwapImage(card)) << mounts.Missing;
  fill(); // the backup
  for (const TBatchMode mode : {bmRename, bmMove}) {
    SCOPED_TRACE(BatchModeToStr(mode));
    ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing; // the card in
    const std::string to = testenv::MakeTempDir("to");
    Prepare(mode, 5, folder, to);
    int done = 0;
    runner.OnItemDone = [&](TRenInfo&) {
      if (++done == 2) {
        EXPECT_TRUE(mounts.SwapBack(card)) << mounts.Missing; // the backup in
      }
    };
    runner.Execute(false);
    runner.OnItemDone = nullptr;
    for (int i = 0; i < 5; ++i) {
      const TRenInfo& item = *list.Items()[static_cast<size_t>(i)];
      EXPECT_EQ(item.ErrorCode(), i < 2 ? 100 : 101) << Name(i) << ": " << item.ErrorMessage;
      if (i >= 2) {
        EXPECT_EQ(item.ErrorMessage, LangText("lang.undoitemunreachable"));
      }
    }
    EXPECT_EQ(AllEntries(folder), Names(5)) << "the backup as it was";
    EXPECT_EQ(RecordOperations(runner.UndoFileName).size(), 2u);
    ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing; // the card in again
    const TUndoRevertResult result = UndoAll(runner.UndoFileName);
    EXPECT_EQ(result.ErrorCount, 0) << Reasons(result);
    EXPECT_EQ(AllEntries(folder), Names(5));
    ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing; // the backup, for the next row
    ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
    ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
  }
}

// A card pulled out, or swapped for its backup (the same folders and files), while a batch of 400
// photos runs on it: after its hundredth item, or right after the last item whose intent the
// journal's first block holds, so that the next block is planned with the change made. Every item
// after the change fails, its disk not there; nothing is made in the empty mount point nor on the
// backup, and once the card is back, the record undoes exactly what was done.
TEST_F(MountedDiskTest, ABatchStaysOnTheVolumesItBeganOnToItsLastItem)
{
  constexpr int kCount = 400;
  struct Row {
    TBatchMode mode; // a rename on the card; a copy or move onto it from the test's own disk
    bool swapped;    // else pulled
    int after;       // the items done before the change; 0: those of the journal's first block
  };
  std::vector<Row> rows;
  for (const TBatchMode mode : {bmCopy, bmMove, bmRename})
    for (const bool swapped : {false, true})
      for (const int after : {100, 0}) rows.push_back({mode, swapped, after});
  // The intents on disk: when the first item is done, those of the first block alone.
  auto intents = [&] {
    const std::vector<std::string> journals = Journals();
    const std::string text = journals.size() == 1 ? testenv::ReadFile(undo + journals[0]) : "";
    int count = 0;
    for (size_t at = 0; (at = text.find("{\"oldfilename\":", at)) != std::string::npos; ++at) ++count;
    return count;
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(BatchModeToStr(r.mode)) + (r.swapped ? ", swapped" : ", pulled") +
                 (r.after ? " after item 100" : " after the first block"));
    const std::string card = Mount(TFs::Exfat);
    if (card.empty()) continue;
    const std::string dcim = card + "/DCIM";
    auto fill = [&] {
      ASSERT_TRUE(ForceDirectories(dcim));
      if (r.mode == bmRename)
        for (int i = 0; i < kCount; ++i) testenv::WriteFile(dcim + "/" + Name(i), Name(i));
    };
    fill();
    if (r.swapped) {
      ASSERT_TRUE(mounts.SwapImage(card)) << mounts.Missing;
      fill(); // the backup
      ASSERT_TRUE(mounts.SwapBack(card)) << mounts.Missing;
    }
    // Copies and moves go into a folder the batch makes.
    const std::string from = r.mode == bmRename ? dcim : testenv::MakeTempDir("from");
    const std::string to = r.mode == bmRename ? dcim : dcim + "/in";
    Prepare(r.mode, kCount, from, to);
    int done = 0, at = r.after;
    runner.OnItemDone = [&](TRenInfo&) {
      if (++done == 1 && !at) at = intents();
      if (done == at) {
        EXPECT_TRUE(r.swapped ? mounts.SwapBack(card) : mounts.Pull(card)) << mounts.Missing;
      }
    };
    runner.Execute(false);
    runner.OnItemDone = nullptr;
    ASSERT_TRUE(at >= 100 && at < kCount) << at;
    int wrong = 0;
    std::string first;
    for (int i = 0; i < kCount; ++i) {
      const TRenInfo& item = *list.Items()[static_cast<size_t>(i)];
      const bool right = i < at ? item.ErrorCode() == 100
                                : item.ErrorCode() == 101 && item.ErrorMessage == LangText("lang.undoitemunreachable");
      if (!right && !wrong++) first = Name(i) + ": " + std::to_string(item.ErrorCode()) + " " + item.ErrorMessage;
    }
    EXPECT_EQ(wrong, 0) << "items done before the change, unreachable after it; the first other: " << first;
    if (r.swapped) {
      EXPECT_EQ(AllEntries(card), std::vector<std::string>{"DCIM"});
      EXPECT_EQ(AllEntries(dcim), r.mode == bmRename ? Names(kCount) : std::vector<std::string>{}) << "the backup";
    } else {
      EXPECT_EQ(AllEntries(card), std::vector<std::string>{}) << "nothing made in the empty mount point";
    }
    std::vector<std::string> ops;
    for (int i = 0; i < at; ++i) ops.push_back(Name(i) + ">" + (r.mode == bmRename ? "r" : "") + Name(i));
    const std::vector<std::string> recorded = RecordOperations(runner.UndoFileName);
    EXPECT_TRUE(recorded == ops) << recorded.size() << " items recorded, not the first " << at;
    if (!(r.swapped ? mounts.SwapBack(card) : mounts.PlugIn(card))) {
      ADD_FAILURE() << "the card cannot come back: " << mounts.Missing;
      continue;
    }
    EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{}) << "the record was written already";
    ExpectUndone(runner.UndoFileName, kCount, from, to);
    mounts.Unmount(card);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// An operation done just as its stick is pulled, so that what it left cannot be read: its item is
// recorded on the volume it was planned on (a copy as its note has it, a rename as its file was
// planned), so that no undo takes it for one that went back while the stick is away, and once
// the stick is back, the record undoes it.
TEST_F(MountedDiskTest, AnItemWhoseStampCannotBeReadIsRecordedOnTheVolumePlanned)
{
  struct TRestore {
    ~TRestore() { TBatchRunner::SetDoneStampsRead(true); }
  } restore;
  for (const TBatchMode mode : {bmCopy, bmMove, bmRename}) {
    SCOPED_TRACE(BatchModeToStr(mode));
    const std::string stick = Mount(TFs::Exfat);
    if (stick.empty()) continue;
    const std::string from = mode == bmRename ? stick : testenv::MakeTempDir("from");
    TBatchRunner::SetDoneStampsRead(false);
    const std::string record = Batch(mode, 3, from, stick);
    TBatchRunner::SetDoneStampsRead(true);
    TUndoList shown;
    shown.LoadFromFile(record);
    ASSERT_EQ(shown.Count(), 3);
    const uint64_t volume = ReadFileStamp(stick)->FsId;
    for (const TUndoItem& item : shown.Items) {
      EXPECT_TRUE(item.Stamp && item.Stamp->FsId == volume && item.Stamp->Size == 4) << item.NewFilename;
    }
    ASSERT_TRUE(mounts.Pull(stick)) << mounts.Missing;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(GetUndoItemState(shown, i), TUndoItemState::Unreachable) << Name(i);
    const TUndoRevertResult result = UndoAll(record);
    EXPECT_EQ(result.ErrorCount, 3) << Reasons(result);
    EXPECT_EQ(RecordOperations(record).size(), 3u) << "every item stays in the record";
    ASSERT_TRUE(mounts.PlugIn(stick)) << mounts.Missing;
    ExpectUndone(record, 3, from, stick);
    mounts.Unmount(stick);
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// A batch over files on the test's disk and on a stick, killed once the stick's first file was
// renamed, the stick pulled before the next start: what the start can judge is recorded, what
// waits for the stick stays in the journal, and once it is back the next start adds it to that
// same record, which undoes the whole batch.
TEST_F(MountedDiskTest, WhatWaitsForAStickGoesIntoTheSameRecordOnceItIsBack)
{
  const std::string stick = Mount(TFs::Ext4);
  if (stick.empty()) GTEST_SKIP() << skipped;
  list.Clear();
  names.Names.clear();
  for (const std::string& folder : {dir, stick})
    for (int i = 0; i < 2; ++i) {
      testenv::WriteFile(folder + "/" + Name(i + (folder == dir ? 0 : 2)), "x");
      list.Add(std::make_unique<TRenInfo>(folder + "/" + Name(i + (folder == dir ? 0 : 2)), true));
    }
  for (int i = 0; i < 4; ++i) names.Names[Name(i)] = "r" + Name(i);
  RunListKilledAfter(3);
  ASSERT_TRUE(mounts.Pull(stick)) << mounts.Missing;
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]).size(), 2u) << "the test's disk's";
  EXPECT_EQ(Journals().size(), 1u) << "the stick's wait";
  ASSERT_TRUE(mounts.PlugIn(stick)) << mounts.Missing;
  EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{}) << "no second record";
  EXPECT_EQ(Journals().size(), 0u);
  EXPECT_EQ(RecordOperations(records[0]),
            (std::vector<std::string>{Name(0) + ">r" + Name(0), Name(1) + ">r" + Name(1), Name(2) + ">r" + Name(2)}));
  const TUndoRevertResult result = UndoAll(records[0]);
  EXPECT_EQ(result.ErrorCount, 0) << Reasons(result);
  EXPECT_TRUE(Exists(stick + "/" + Name(2)) && Exists(stick + "/" + Name(3))) << "back under their names";
}

// A copy that took its name before its operation failed (a stick pulled between the two), found
// by the next start: it goes only while its source holds all its bytes. A user's file saved at the
// source's name since, or an edit of the copy made after the kill, survives. On the test's disk,
// on NTFS through FUSE mounted again before the start, and on an overlay.
TEST_F(MountedDiskTest, AFailedCopyThatTookItsNameGoesOnlyOnItsSourcesBytes)
{
  struct TDisk {
    std::string Name, Folder;
    bool Again, Lasting;
  };
  std::vector<TDisk> disks = {{"the test's disk", testenv::MakeTempDir("disk"), false, true}};
  if (const std::string ntfs = Mount(TFs::Ntfs); !ntfs.empty())
    disks.push_back({"NTFS mounted again", ntfs, true, false});
  if (const std::string overlay = mounts.Overlay({}); !overlay.empty())
    disks.push_back({"overlay", overlay, false, false});
  else skipped += mounts.Missing;
  enum TThen { Untouched, CopyEdited, SourceReplaced };
  int n = 0;
  for (const TDisk& disk : disks)
    for (const TThen then : {Untouched, CopyEdited, SourceReplaced}) {
      SCOPED_TRACE(disk.Name + ", row " + std::to_string(then));
      for (const std::string& file : AllEntries(undo)) ::unlink((undo + file).c_str());
      const std::string base = disk.Folder + "/" + std::to_string(n++);
      ASSERT_TRUE(ForceDirectories(base));
      testenv::WriteFile(base + "/a", "photo");
      testenv::WriteFile(base + "/x", "photo");
      // The copy has its source's modification time, as a copy takes it.
      const struct timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
      for (const char* name : {"/a", "/x"}) ASSERT_EQ(::utimensat(AT_FDCWD, (base + name).c_str(), times, 0), 0);
      std::string journal = "{\"undotype\":\"files\",\"batchmode\":\"Copy\"}\n";
      journal += nlohmann::ordered_json({{"oldfilename", base + "/a"}, {"newfilename", base + "/x"}}).dump();
      journal.pop_back();
      AppendUndoStamp(journal, *ReadFileStamp(base + "/a"), ",", ":");
      // Where nothing lasting tells the copy from another file, the line before it took its name.
      journal += "}\n" + CopyNote(base + "/x", base + "/a") +
                 (disk.Lasting ? "{\"done\":false}\n" : "{\"link\":true}\n{\"done\":false,\"link\":true}\n");
      testenv::WriteFile(undo + "1700000000.journal", journal);
      if (disk.Again) ASSERT_TRUE(mounts.MountAgainFromAnotherLoop(disk.Folder)) << mounts.Missing;
      if (then == CopyEdited) testenv::WriteFile(base + "/x", "photo, retouched");
      if (then == SourceReplaced) {
        ASSERT_EQ(::unlink((base + "/a").c_str()), 0);
        testenv::WriteFile(base + "/a", "the user's own");
      }
      EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{});
      EXPECT_TRUE(Journals().empty());
      EXPECT_EQ(testenv::ReadFile(base + "/a"), then == SourceReplaced ? "the user's own" : "photo");
      if (then == Untouched) {
        EXPECT_FALSE(Exists(base + "/x"));
      } else {
        EXPECT_EQ(testenv::ReadFile(base + "/x"), then == CopyEdited ? "photo, retouched" : "photo");
      }
      EXPECT_EQ(Hidden({base}), std::vector<std::string>{});
    }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

} // namespace
