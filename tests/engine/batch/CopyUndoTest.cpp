// What an undo may delete: a copy only while its bytes stand at its original's name, whatever the
// user did to the original since the batch; and a file that a kill left under a private name only
// while a twin holds its bytes, whatever was written to it through a descriptor held open.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/TestMounts.h"
#include "engine/batch/UndoStore.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* Replaced = "Original file was replaced or changed after the batch";

// Bytes enough that reading them shows in the process's count of bytes read.
std::string Photo(char Fill) { return std::string(1 << 20, Fill); }

// The bytes this process has read through read(2) and its kin so far.
long long BytesRead()
{
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

std::string StateOfFirst(const std::string& Record)
{
  TUndoList list;
  list.LoadFromFile(Record);
  return UndoItemStateText(GetUndoItemState(list, 0), list.UndoType, list.BatchMode);
}

// Rewrites the file open as Fd in place with other bytes of the same length, and sets its
// modification time back, as a tagger that keeps file dates does.
void RewriteKeepingSizeAndTime(int Fd, char Fill)
{
  struct stat st{};
  ASSERT_EQ(::fstat(Fd, &st), 0);
  const std::string bytes(static_cast<size_t>(st.st_size), Fill);
  ASSERT_EQ(::pwrite(Fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  const struct timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
  ASSERT_EQ(::futimens(Fd, times), 0);
}

class CopyUndoTest : public UndoFolderFixture {
protected:
  void TearDown() override
  {
    mounts.Clear();
    UndoFolderFixture::TearDown();
  }
  // As if every original had been left alone for minutes before its copy began: its identity then
  // proves what it holds.
  static void OriginalsLeftAlone() { SetSettleMargin(-DefaultSettleMargin); }
  // A fresh folder of the test's files in Parent, and an empty undo folder.
  void FreshFolder(const std::string& Parent, const std::string& Name)
  {
    StartAfresh("copyundo");
    dir = Parent + "/" + Name;
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  }
  // The files Names (each holding a photo's bytes of its first letter, unless Made already) copied
  // into "backup"; the batch's record.
  std::string CopyToBackup(const std::vector<std::string>& Names, bool Made = false)
  {
    for (const std::string& name : Names) {
      if (!Made) testenv::WriteFile(P(name), Photo(name[0]));
      list.Add(std::make_unique<TRenInfo>(P(name), true));
      names.Names[name] = "backup/" + name;
    }
    runner.BatchMode = bmCopy;
    runner.Execute(false);
    EXPECT_EQ(runner.ErrorCount, 0);
    return runner.UndoFileName;
  }
  // The disks the tests run on besides the test's own: an NTFS disk through FUSE, mounted again
  // from another loop device after the batch (Again), and an overlay; what could not be made
  // goes to Skipped.
  struct TDisk {
    std::string Name, Folder;
    bool Lasting, Again;
  };
  std::vector<TDisk> Disks(std::string& Skipped)
  {
    std::vector<TDisk> disks = {{"the test's disk", testenv::MakeTempDir("disk"), true, false}};
    const std::string ntfs = mounts.Mount(TFs::Ntfs);
    if (ntfs.empty()) Skipped += mounts.Missing + "; ";
    else disks.push_back({"NTFS mounted again", ntfs, false, true});
    const std::string overlay = mounts.Overlay({});
    if (overlay.empty()) Skipped += mounts.Missing + "; ";
    else disks.push_back({"overlay", overlay, false, false});
    return disks;
  }
  // Mounts Disk again where it is to be, as a disk plugged in again.
  void PlugInAgain(const TDisk& Disk)
  {
    if (Disk.Again) ASSERT_TRUE(mounts.MountAgainFromAnotherLoop(Disk.Folder)) << mounts.Missing;
  }
  TTestMounts mounts;
};

// A Copy of a photo to "backup", and what the user did to the original before the undo. Only
// while the original's name holds the very file that was copied, untouched since, or the copy's
// bytes may the undo delete the copy; otherwise the copy is the only place left where its bytes
// stand (an original written to since, even keeping its size and time, or with another photo
// copied over it, is no longer what was copied). On the test's own disk, a tmpfs, XFS and btrfs,
// which keep a file's identity; on NTFS through FUSE, mounted again after the batch, and on an
// overlay, which keep none, so that only the bytes decide.
TEST_F(CopyUndoTest, ACopyGoesOnlyWhileItsBytesStandAtItsOriginalsName)
{
  enum TThen {
    Untouched,
    EditedInPlace,
    LineAppended,
    RewrittenKeepingSizeAndTime,
    AnotherCopiedOver,
    ReplacedByAnEqualFile,
    DeletedThenAnotherSaved,
    ReplacedByALinkToTheCopy
  };
  struct TOutcome {
    const char* state; // before the undo
    bool deleted;      // the undo deleted the copy
    bool readsBytes;   // the undo had to compare the copy's bytes with the original's
  };
  struct Row {
    const char* name;
    TThen then;
    TOutcome lasting, elsewhere; // where the file system keeps a file's identity, and where not
  } rows[] = {
      {"untouched", Untouched, {"OK", true, false}, {"OK", true, true}},
      {"edited in place", EditedInPlace, {Replaced, false, false}, {Replaced, false, false}},
      {"with a line appended", LineAppended, {Replaced, false, false}, {Replaced, false, false}},
      {"rewritten keeping its size and time", RewrittenKeepingSizeAndTime, {Replaced, false, false},
       {Replaced, false, false}},
      {"with another photo copied over it", AnotherCopiedOver, {Replaced, false, false}, {Replaced, false, false}},
      {"replaced by an equal file", ReplacedByAnEqualFile, {"OK", true, true}, {"OK", true, true}},
      {"deleted, and another file saved under its name", DeletedThenAnotherSaved, {Replaced, false, false},
       {Replaced, false, false}},
      {"replaced by a link to its copy", ReplacedByALinkToTheCopy, {Replaced, false, false}, {Replaced, false, false}},
  };
  OriginalsLeftAlone();
  std::string skipped;
  std::vector<TDisk> disks = Disks(skipped);
  for (const char* kind : {"tmpfs", "XFS", "btrfs"}) {
    const std::string name = kind;
    const std::string disk =
        name == "tmpfs" ? mounts.Tmpfs("64m") : mounts.Mount(name == "XFS" ? TFs::Xfs : TFs::Btrfs);
    if (disk.empty()) skipped += mounts.Missing + "; ";
    else disks.push_back({name, disk, true, false});
  }
  for (const TDisk& disk : disks)
    for (const Row& row : rows) {
      SCOPED_TRACE(disk.Name + ", the original " + row.name);
      const TOutcome& r = disk.Lasting ? row.lasting : row.elsewhere;
      FreshFolder(disk.Folder, std::to_string(&row - rows));
      const std::string record = CopyToBackup({"photo"});
      const std::string copy = P("backup/photo");
      PlugInAgain(disk);
      switch (row.then) {
      case Untouched: break;
      case EditedInPlace: testenv::WriteFile(P("photo"), "retouched"); break;
      case LineAppended: {
        const int fd = ::open(P("photo").c_str(), O_WRONLY | O_APPEND);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "\n", 1), 1);
        ::close(fd);
        break;
      }
      case RewrittenKeepingSizeAndTime: {
        const int fd = ::open(P("photo").c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        RewriteKeepingSizeAndTime(fd, 'r');
        ::close(fd);
        break;
      }
      case AnotherCopiedOver: {
        // As "cp other.jpg photo" does: the same file, truncated and filled with other bytes.
        const int fd = ::open(P("photo").c_str(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(WriteAll(fd, Photo('o')));
        ::close(fd);
        break;
      }
      case ReplacedByAnEqualFile:
        ASSERT_EQ(::unlink(P("photo").c_str()), 0);
        testenv::WriteFile(P("photo"), Photo('p'));
        break;
      case DeletedThenAnotherSaved: {
        ASSERT_EQ(::unlink(P("photo").c_str()), 0);
        EXPECT_EQ(StateOfFirst(record), "Original file not found");
        const TUndoRevertResult first = UndoAll(record);
        EXPECT_EQ(first.ErrorCount, 1);
        ASSERT_TRUE(Exists(copy));
        testenv::WriteFile(P("photo"), "the camera's next photo under the same number");
        break;
      }
      case ReplacedByALinkToTheCopy:
        ASSERT_EQ(::unlink(P("photo").c_str()), 0);
        ASSERT_EQ(::symlink(copy.c_str(), P("photo").c_str()), 0);
        break;
      }
      EXPECT_EQ(StateOfFirst(record), r.state);
      const long long before = BytesRead();
      const TUndoRevertResult result = UndoAll(record);
      const long long read = BytesRead() - before;
      EXPECT_EQ(result.ErrorCount, r.deleted ? 0 : 1);
      EXPECT_EQ(result.RecordDeleted, r.deleted);
      EXPECT_EQ(Exists(copy), !r.deleted);
      if (!r.deleted) {
        EXPECT_TRUE(testenv::ReadFile(copy) == Photo('p')) << "the copy's bytes";
        EXPECT_EQ(result.Items[0].Reason, r.state);
      }
      if (r.readsBytes) {
        EXPECT_GE(read, 1 << 20);
      } else {
        EXPECT_LT(read, 1 << 20) << "the copy's bytes were read";
      }
      EXPECT_TRUE(Hidden({P("backup")}).empty());
    }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// An original changed just before its copy began proves nothing by its identity and change time:
// a program that holds it mapped shared and writable stores into a page still dirty without moving
// any time, and a file system that keeps whole seconds keeps the change time of a rewrite within
// the second. Its bytes decide: a copy whose original holds other bytes stays; one whose original
// is untouched goes, its bytes read.
TEST_F(CopyUndoTest, AnOriginalChangedJustBeforeItsCopyIsJudgedByItsBytes)
{
  enum TThen { Untouched, StoredThroughAMapping, RewrittenWithinTheSecond };
  struct Row {
    const char* disk;
    TThen then;
  } rows[] = {{"the test's disk", Untouched},
              {"the test's disk", StoredThroughAMapping},
              {"tmpfs", StoredThroughAMapping},
              {"ext4 with 128-byte inodes", RewrittenWithinTheSecond}};
  std::string skipped;
  for (const Row& r : rows) {
    SCOPED_TRACE(std::string(r.disk) + ", row " + std::to_string(r.then));
    const std::string name = r.disk;
    const std::string disk = name == "tmpfs"                       ? mounts.Tmpfs("64m")
                             : name == "ext4 with 128-byte inodes" ? mounts.Mount(TFs::Ext4Inode128)
                                                                   : testenv::MakeTempDir("disk");
    if (disk.empty()) {
      skipped += mounts.Missing + "; ";
      continue;
    }
    for (int attempt = 0;; ++attempt) {
      // A page written back meanwhile faults at the next store, which then moves the time.
      if (attempt == 10) {
        skipped += name + ": the change time moved at every store; ";
        break;
      }
      FreshFolder(disk, std::to_string(&r - rows) + "-" + std::to_string(attempt));
      testenv::WriteFile(P("photo"), Photo('p'));
      const int fd = ::open(P("photo").c_str(), O_RDWR);
      ASSERT_GE(fd, 0);
      void* mapped = ::mmap(nullptr, 1 << 20, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      ASSERT_NE(mapped, MAP_FAILED);
      char* bytes = static_cast<char*>(mapped);
      // The first store faults and moves the change time; the page stays dirty.
      if (r.then == StoredThroughAMapping) bytes[0] = 'm';
      const std::string record = CopyToBackup({"photo"}, true);
      const std::optional<TFileStamp> copied = ReadFileStamp(P("photo"));
      if (r.then == StoredThroughAMapping) bytes[1] = 'n';
      if (r.then == RewrittenWithinTheSecond) RewriteKeepingSizeAndTime(fd, 'r');
      const std::optional<TFileStamp> now = ReadFileStamp(P("photo"));
      ::munmap(mapped, 1 << 20);
      ::close(fd);
      // What this is about: the original's bytes changed, its change time did not.
      if (r.then != Untouched && (!copied || !now || copied->ChangedNs != now->ChangedNs)) continue;
      const long long before = BytesRead();
      const TUndoRevertResult result = UndoAll(record);
      if (r.then == Untouched) {
        EXPECT_GE(BytesRead() - before, 2 << 20) << "the bytes were not compared";
      }
      EXPECT_EQ(result.ErrorCount, r.then == Untouched ? 0 : 1);
      EXPECT_EQ(Exists(P("backup/photo")), r.then != Untouched);
      if (r.then == StoredThroughAMapping) {
        std::string kept = Photo('p');
        kept[0] = 'm';
        EXPECT_TRUE(testenv::ReadFile(P("backup/photo")) == kept) << "the copy's bytes";
      }
      if (r.then == RewrittenWithinTheSecond) {
        EXPECT_TRUE(testenv::ReadFile(P("backup/photo")) == Photo('p')) << "the copy's bytes";
      }
      break;
    }
  }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

// Where the file system keeps nothing lasting, only bytes tell whether a copy may go. The quick
// look the undo window shows at once reads none of them and says so where they are left to tell;
// the full look compares them; and the undo reads the copy and its original once, whether it
// deletes the copy or finds it may not (the reason it gives is the full look's all the same).
TEST_F(CopyUndoTest, AQuickLookReadsNoByteAndTheUndoReadsTheBytesOnce)
{
  enum TThen { Untouched, LastByteChanged, CutShort };
  constexpr const char* Comparing = "Comparing with the original...";
  struct Row {
    const char* name;
    bool stamped;
    TThen then;
    const char *quick, *full;
  } rows[] = {
      {"untouched", true, Untouched, Comparing, "OK"},
      {"the original's last byte changed", true, LastByteChanged, Comparing, Replaced},
      {"the original cut short", true, CutShort, Replaced, Replaced},
      {"untouched, the record without a stamp", false, Untouched, Comparing, "OK"},
      {"the original's last byte changed, the record without a stamp", false, LastByteChanged, Comparing,
       "Copied file was changed after the batch"},
  };
  SetFileBirthsKept(false);
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    FreshFolder(testenv::MakeTempDir("disk"), "files");
    const std::string record = CopyToBackup({"photo"});
    if (!r.stamped) {
      TUndoList unstamped;
      unstamped.LoadFromFile(record);
      unstamped.Items[0].Stamp.reset();
      unstamped.SaveToFile(record);
    }
    std::string photo = Photo('p');
    if (r.then == LastByteChanged) photo.back() = 'q';
    if (r.then == CutShort) photo.pop_back();
    if (r.then != Untouched) testenv::WriteFile(P("photo"), photo);
    TUndoList shown;
    shown.LoadFromFile(record);
    auto text = [&](TUndoItemState State) { return UndoItemStateText(State, shown.UndoType, shown.BatchMode); };
    long long before = BytesRead();
    TByteCompare quick{.Skip = true};
    EXPECT_EQ(text(GetUndoItemState(shown, 0, &quick)), r.quick);
    EXPECT_LT(BytesRead() - before, 1 << 20) << "the quick look read the bytes";
    EXPECT_EQ(text(GetUndoItemState(shown, 0)), r.full);
    before = BytesRead();
    const TUndoRevertResult result = UndoAll(record);
    const long long read = BytesRead() - before;
    const bool deleted = std::string(r.full) == "OK";
    EXPECT_EQ(Exists(P("backup/photo")), !deleted);
    EXPECT_EQ(result.Items[0].Reason, deleted ? "" : r.full);
    EXPECT_LT(read, 3 << 20) << "the copy or its original was read twice";
    if (r.quick == Comparing) {
      EXPECT_GE(read, 2 << 20) << "the bytes were not compared";
    }
  }
}

// A file that a kill left under its private name, rewritten through a descriptor held open since
// before (an editor, a tagger that keeps dates) with its size and modification time kept: nothing
// but bytes can tell the edit, so it comes back under a visible name and the edit stays.
// On the test's own disk, on NTFS through FUSE (mounted again after the kill) and on an overlay.
TEST_F(CopyUndoTest, AFileRewrittenWhileAKillLeftItAsideComesBackWithTheEdit)
{
  enum TKilled { MovesSource, MovesUndo, CopysUndo };
  struct Row {
    const char* name;
    TKilled killed;
  } rows[] = {
      {"a move to another disk, killed once its source stood aside; then a start", MovesSource},
      {"a move's undo, killed once the moved file stood aside; then the next undo", MovesUndo},
      {"a copy's undo, killed once the copy stood aside; then the next undo", CopysUndo},
  };
  std::string skipped;
  for (const TDisk& disk : Disks(skipped))
    for (const Row& r : rows) {
      SCOPED_TRACE(disk.Name + ": " + r.name);
      FreshFolder(disk.Folder, std::to_string(&r - rows));
      if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
      AddFilesNamed({{"song", r.killed == CopysUndo ? "out/song" : shm + "/song"}}, 4096);
      runner.BatchMode = r.killed == CopysUndo ? bmCopy : bmMove;
      // Where the file stands aside, and the folder it was set aside in.
      const std::string file = r.killed == MovesSource ? P("song")
                               : r.killed == MovesUndo  ? shm + "/song"
                                                        : P("out/song");
      const std::string folder = file.substr(0, file.rfind('/'));
      int held = -1;
      if (r.killed == MovesSource) {
        held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        RunKilledAtStep(runner, "set aside", 1);
      } else {
        runner.Execute(false);
        ASSERT_EQ(runner.ErrorCount, 0);
        held = ::open(file.c_str(), O_RDWR | O_CLOEXEC);
        const std::string record = runner.UndoFileName;
        ASSERT_TRUE(RunKilledAtStepOf([&] { UndoAll(record); }, "set aside", 1));
      }
      ASSERT_GE(held, 0);
      ASSERT_FALSE(Exists(file)) << "it stands aside";
      RewriteKeepingSizeAndTime(held, 'E');
      ::close(held);
      PlugInAgain(disk);
      if (r.killed == MovesSource) {
        RecoverUndoJournals();
      } else {
        TUndoJobList jobs;
        jobs.LoadFromFolder();
        ASSERT_EQ(jobs.Count(), 1);
        UndoAll(jobs.Jobs[0].FileName);
      }
      EXPECT_TRUE(VisibleIn(folder, std::string(4096, 'E'))) << "the edit is visible in " << folder;
      EXPECT_TRUE(Hidden({folder}).empty());
      EXPECT_TRUE(Hidden({dir}).empty());
      EXPECT_TRUE(Hidden({shm}).empty());
    }
  if (!skipped.empty()) GTEST_SKIP() << skipped;
}

} // namespace
