// What an undo proves before it removes or moves a file, what it does where it cannot finish
// its record, and how a record goes with what undos noted beside it.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/UndoStore.h"

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class UndoProofTest : public UndoFolderFixture {
protected:
  void TearDown() override
  {
    for (const std::string& folder : mounts) ::umount2(folder.c_str(), MNT_DETACH);
    UndoFolderFixture::TearDown();
  }
  // A small file system of its own, which only root may mount; "" where none can be.
  std::string SmallMount(const char* Size)
  {
    const std::string folder = testenv::MakeTempDir("small");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + Size).c_str()) != 0) return "";
    mounts.push_back(folder);
    return folder;
  }
  // A batch of Count files of a fresh folder in Mode: copied to its folder "out", moved to the
  // other mount, or renamed with an "r" before their names. Returns its record.
  std::string Batch(TBatchMode Mode, int Count)
  {
    dir = testenv::MakeTempDir("proof");
    list.Clear();
    names.Names.clear();
    std::vector<std::pair<std::string, std::string>> items;
    for (int i = 0; i < Count; ++i) {
      const std::string name = "f" + std::to_string(100 + i);
      items.emplace_back(name, Mode == bmCopy ? "out/" + name : Mode == bmMove ? shm + "/" + name : "r" + name);
    }
    AddFilesNamed(items, 100);
    runner.BatchMode = Mode;
    runner.Execute(false);
    EXPECT_EQ(runner.ErrorCount, 0);
    return runner.UndoFileName;
  }
  std::vector<std::string> mounts;
};

std::string Name(int Number) { return "f" + std::to_string(100 + Number); }

// Reverts every item of the record at Path; what it raised, if anything, goes to Error.
TUndoRevertResult UndoAll(const std::string& Path, std::string& Error)
{
  Error.clear();
  TUndoList record;
  record.LoadFromFile(Path);
  try {
    return RevertUndoList(record, std::vector<bool>(static_cast<size_t>(record.Count()), true));
  } catch (const std::exception& e) {
    Error = e.what();
  }
  return {};
}

// Reverts the record at Path in a child process killed the Nth time a file operation reaches
// Step.
void KillUndoAt(const std::string& Path, std::string_view Step, int Nth)
{
  std::string error;
  ASSERT_TRUE(RunKilledAtStepOf([&] { UndoAll(Path, error); }, Step, Nth))
      << "the undo never reached " << Step << " " << Nth << " times";
}

// The note the undo of the record at Record wrote of its copy back to Old.
std::optional<TFileNote> NotedBack(const std::string& Record, const std::string& Old)
{
  const TUndoNotes notes = ReadUndoNotes(Record);
  const auto it = notes.Backs.find(Old);
  return it == notes.Backs.end() ? std::nullopt : std::optional<TFileNote>(it->second);
}

TEST_F(UndoProofTest, AnUndoThatCannotFinishItsRecordSaysSoAndTheNextOneFinishesIt)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  constexpr int Count = 20;
  struct Row {
    const char* name;
    bool readOnly;   // the data folder is read-only; else it is full
    TBatchMode mode; // a copy beside the files, or a move to another mount
    bool killed;     // an undo killed midway came first
    const char* raised;
    int errorsAfter; // of the undo once the data folder takes the record again
  } rows[] = {
      {"full, one copy edited", false, bmCopy, false, "Cannot write file", 1},
      {"full, moved across mounts", false, bmMove, false, "Cannot write file", 0},
      {"full, after a killed undo", false, bmMove, true, "Cannot write file", 0},
      {"read-only, one copy edited", true, bmCopy, false, "Cannot write file", 1},
      {"read-only, moved across mounts", true, bmMove, false, "Cannot delete file", 0},
      {"read-only, after a killed undo", true, bmMove, true, "Cannot delete file", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_TRUE(OtherMount());
    const std::string data = SmallMount("1m");
    if (data.empty()) GTEST_SKIP() << "no file system of our own can be mounted here";
    // The record lies in a data folder of its own.
    const std::string made = Batch(r.mode, Count);
    const std::string record = data + "/1700000000.json";
    testenv::WriteFile(record, testenv::ReadFile(made));
    ASSERT_EQ(::unlink(made.c_str()), 0);
    if (r.killed) {
      // The undo moves the last item back first: killed after the third copy back took its name.
      KillUndoAt(record, "copied", 3);
      ASSERT_TRUE(Exists(P(Name(Count - 3))));
      ASSERT_TRUE(Exists(shm + "/" + Name(Count - 3)));
    }
    // An item that fails keeps the record: a copy edited, or the old name of a move taken.
    const std::string blocked = r.mode == bmCopy ? P("out/" + Name(0)) : P(Name(0));
    if (r.mode == bmCopy) std::ofstream(blocked, std::ios::app) << "an edit";
    else if (!r.readOnly) testenv::WriteFile(blocked, "mine");
    if (r.readOnly) {
      if (::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "the data folder cannot be made read-only here";
    } else {
      std::ofstream filler(data + "/filler", std::ios::binary);
      const std::string block(4096, 'x');
      while (filler.write(block.data(), block.size())) {
      }
    }

    std::string error;
    const TUndoRevertResult first = UndoAll(record, error);
    EXPECT_TRUE(error.starts_with(r.raised)) << error;
    EXPECT_NE(error.find(record), std::string::npos) << error;
    EXPECT_FALSE(first.RecordDeleted);
    // Every item that could go back is back.
    for (int i = 1; i < Count; ++i)
      EXPECT_EQ(Exists(P(r.mode == bmCopy ? "out/" + Name(i) : Name(i))), r.mode == bmMove) << Name(i);
    EXPECT_TRUE(Exists(record));

    // Room again, and the name freed: the items back count as reverted, whatever the notes hold.
    if (r.readOnly) {
      ASSERT_EQ(::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT, nullptr), 0);
    } else {
      ASSERT_EQ(::unlink((data + "/filler").c_str()), 0);
    }
    if (r.mode == bmMove && !r.readOnly) {
      ASSERT_EQ(::rename(blocked.c_str(), P("mine").c_str()), 0);
    }
    const TUndoRevertResult second = UndoAll(record, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(second.ErrorCount, r.errorsAfter);
    if (r.errorsAfter) {
      EXPECT_EQ(second.Items[0].Reason, "Copied file was changed after the batch");
    }
    EXPECT_EQ(second.RecordDeleted, r.errorsAfter == 0);
    for (int i = 0; i < Count; ++i) EXPECT_EQ(testenv::ReadFile(P(Name(i))), std::string(100, Name(i).back()));
    if (r.mode == bmMove) {
      EXPECT_TRUE(AllEntries(shm).empty());
    } else {
      EXPECT_EQ(AllEntries(P("out")), std::vector<std::string>{Name(0)});
    }
    ::umount2(data.c_str(), MNT_DETACH);
    mounts.pop_back();
  }
}

TEST_F(UndoProofTest, AnUndoRefusesANotesFileThatIsNoRegularFileWithoutWaitingOrFollowingIt)
{
  struct Row {
    const char* name;
    std::function<void(const std::string& Notes, const std::string& Target)> make;
  } rows[] = {
      {"a FIFO", [](const std::string& Notes, const std::string&) { ASSERT_EQ(::mkfifo(Notes.c_str(), 0600), 0); }},
      {"a dangling link",
       [](const std::string& Notes, const std::string& Target) {
         ASSERT_EQ(::symlink(Target.c_str(), Notes.c_str()), 0);
       }},
      {"a link to a file",
       [](const std::string& Notes, const std::string& Target) {
         testenv::WriteFile(Target, "the user's");
         ASSERT_EQ(::symlink(Target.c_str(), Notes.c_str()), 0);
       }},
      {"a folder", [](const std::string& Notes, const std::string&) { ASSERT_EQ(::mkdir(Notes.c_str(), 0700), 0); }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    dir = testenv::MakeTempDir("notes");
    list.Clear();
    AddFiles({"a"});
    names.Names = {{"a", "b"}};
    runner.Execute(false);
    const std::string notes = UndoNotesPath(runner.UndoFileName), target = P("target");
    const bool targetMade = std::string(r.name) == "a link to a file";
    r.make(notes, target);
    // In a child, so that an undo waiting for the FIFO for good fails here instead of hanging.
    int said[2];
    ASSERT_EQ(::pipe(said), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::alarm(60);
      std::string error;
      UndoAll(runner.UndoFileName, error);
      [[maybe_unused]] ssize_t n = ::write(said[1], error.data(), error.size());
      ::_exit(0);
    }
    ::close(said[1]);
    std::string error;
    char buf[512];
    for (ssize_t n; (n = ::read(said[0], buf, sizeof buf)) > 0;) error.append(buf, static_cast<size_t>(n));
    ::close(said[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status)) << "the undo hung";
    EXPECT_EQ(error, "The file \"" + notes + "\" beside this list is no regular file, so this list is not undone. "
                     "Remove it and try again.");
    EXPECT_EQ(testenv::ReadFile(P("b")), "a") << "nothing is reverted";
    EXPECT_FALSE(Exists(P("a")));
    EXPECT_EQ(Exists(target), targetMade) << "nothing is made where the link points";
    if (targetMade) {
      EXPECT_EQ(testenv::ReadFile(target), "the user's");
    }
    // Once it is removed, the undo goes through.
    std::filesystem::remove(notes);
    EXPECT_EQ(UndoAll(runner.UndoFileName, error).ErrorCount, 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(testenv::ReadFile(P("a")), "a");
    EXPECT_TRUE(UndoFiles().empty());
  }
}

TEST_F(UndoProofTest, ARecordGoesWithWhatItsNotesProveAndNothingElse)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  // The three ways a record goes: deleted in the window, expired at a listing, and gone (an
  // earlier version's window) before the next start.
  enum TWay { Deleted, Expired, AtStart };
  for (const TWay way : {Deleted, Expired, AtStart}) {
    SCOPED_TRACE(way);
    ASSERT_TRUE(OtherMount());
    const std::string record = Batch(bmMove, 3);
    // The undo is killed while its second copy back, under a hidden name, is written.
    SetUnnamedCopies(false);
    KillUndoAt(record, "copying", 2);
    SetUnnamedCopies(true);
    const TUndoNotes noted = ReadUndoNotes(record);
    ASSERT_TRUE(IsTraceToken(noted.Token));
    const std::string hidden = ".tolvane-copy-" + noted.Token + "-";
    auto hiddenCopies = [&] {
      int found = 0;
      for (const std::string& name : AllEntries(dir)) found += name.starts_with(hidden);
      return found;
    };
    ASSERT_EQ(hiddenCopies(), 1) << "the copy back cut short";
    // A file named as an earlier version named such a copy, holding bytes no file of the batch holds.
    testenv::WriteFile(P(hidden + "1-2"), "the user's");
    switch (way) {
    case Deleted: DeleteUndoRecord(record); break;
    case Expired: {
      const timespec written[2] = {{0, UTIME_OMIT}, {::time(nullptr) - 40 * 86400, 0}};
      ASSERT_EQ(::utimensat(AT_FDCWD, record.c_str(), written, 0), 0);
      TUndoJobList jobs;
      jobs.LoadFromFolder();
      EXPECT_EQ(jobs.Count(), 0);
      break;
    }
    case AtStart:
      ASSERT_EQ(::unlink(record.c_str()), 0);
      RecoverUndoJournals();
      break;
    }
    EXPECT_TRUE(AllEntries(undo).empty()) << "neither the record nor its notes";
    EXPECT_EQ(hiddenCopies(), 0) << "the copy back cut short held a first part of its file, and went";
    EXPECT_EQ(testenv::ReadFile(P(hidden.substr(1) + "1-2")), "the user's") << "back under a visible name";
    // The items stay where the killed undo left them: the last one back, the others moved.
    EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{Name(2), hidden.substr(1) + "1-2"}));
    EXPECT_EQ(AllEntries(shm), (std::vector<std::string>{Name(0), Name(1)}));
  }
}

TEST_F(UndoProofTest, AFileSavedWithTheInodeNumberOfAKilledCopyBackIsNeverTakenForIt)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  std::string record;
  std::optional<TFileNote> back;
  // Another program making a file in that part of the disk first takes the number: tried anew.
  for (int attempt = 0; attempt < 10 && !Exists(P(Name(2))); ++attempt) {
    ASSERT_TRUE(OtherMount());
    record = Batch(bmMove, 3);
    // The undo is killed while its first copy back, an unnamed file on ext4, is written: the
    // kill frees it, and its inode number with it.
    KillUndoAt(record, "copying", 1);
    ASSERT_FALSE(Exists(P(Name(2))));
    back = NotedBack(record, P(Name(2)));
    ASSERT_TRUE(back);
    // The user saves a file there as editors do, under a name of its own first: ext4 hands the
    // freed number to one of the next files made in that folder.
    std::vector<std::string> drafts;
    for (int i = 0; i < 200 && !Exists(P(Name(2))); ++i) {
      drafts.push_back(P("draft" + std::to_string(i)));
      testenv::WriteFile(drafts.back(), "mine");
      struct stat st{};
      ASSERT_EQ(::stat(drafts.back().c_str(), &st), 0);
      if (st.st_ino == back->File.Inode) {
        ASSERT_EQ(::rename(drafts.back().c_str(), P(Name(2)).c_str()), 0);
        drafts.pop_back();
      }
    }
    for (const std::string& draft : drafts) ::unlink(draft.c_str());
  }
  if (!Exists(P(Name(2))))
    GTEST_SKIP() << "ext4 gave the freed inode number to no new file of that folder in ten tries";
  TFileStamp numbered; // the device and inode number alone, as an earlier version noted them
  numbered.Device = ReadFileStamp(dir)->Device;
  numbered.ByDevice = true;
  numbered.Inode = back->File.Inode;
  EXPECT_TRUE(HoldsNotedFile(P(Name(2)), numbered));

  std::string error;
  const TUndoRevertResult result = UndoAll(record, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[2].Reason, "Original file still exists");
  EXPECT_FALSE(result.RecordDeleted);
  EXPECT_EQ(testenv::ReadFile(P(Name(2))), "mine");
  EXPECT_EQ(testenv::ReadFile(shm + "/" + Name(2)), std::string(100, '2')) << "the moved file stays";
  EXPECT_EQ(AllEntries(shm), std::vector<std::string>{Name(2)});
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{Name(0), Name(1), Name(2)}));
}

TEST_F(UndoProofTest, AMovedFileEditedAfterAKilledUndoStaysBesideItsCopyBack)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  const std::string record = Batch(bmMove, 3);
  // Killed after its first copy back took the old name, before the moved file went.
  KillUndoAt(record, "copied", 1);
  ASSERT_TRUE(Exists(P(Name(2))));
  // The user appends to the moved file where it still is: the same file, and more in it.
  std::ofstream(shm + "/" + Name(2), std::ios::app) << "an edit";

  std::string error;
  const TUndoRevertResult result = UndoAll(record, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[2].Reason, "Original file still exists");
  EXPECT_EQ(testenv::ReadFile(shm + "/" + Name(2)), std::string(100, '2') + "an edit");
  EXPECT_EQ(testenv::ReadFile(P(Name(2))), std::string(100, '2'));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{Name(0), Name(1), Name(2)}));
}

TEST_F(UndoProofTest, WhereNothingLastingIsKeptAnUndoRemovesOnlyCopiesHoldingTheOriginalsBytes)
{
  // A file system that keeps nothing for a file's life (FUSE, overlayfs), from the batch on.
  SetFileBirthsKept(false);
  const std::string copies = Batch(bmCopy, 3);
  std::string error;
  TUndoList shown;
  shown.LoadFromFile(copies);
  ASSERT_TRUE(shown.Items[0].Stamp);
  EXPECT_EQ(shown.Items[0].Stamp->Kept, TFileIdentity::kNothing);
  EXPECT_EQ(GetUndoItemState(shown, 0), TUndoItemState::Ok);
  // One copy edited in place with its length and modification time kept: only its change time
  // moved, which such a file system does not keep; its bytes no longer match the original's.
  const std::string edited = shown.Items[1].NewFilename;
  struct stat before{};
  ASSERT_EQ(::stat(edited.c_str(), &before), 0);
  {
    const int fd = ::open(edited.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "EDIT", 4, 0), 4);
    ::close(fd);
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, edited.c_str(), times, 0), 0);
  }
  EXPECT_EQ(GetUndoItemState(shown, 1), TUndoItemState::OriginalReplaced);
  // And one whose original was edited since: the copy's bytes are all that is left of it.
  std::ofstream(shown.Items[2].OldFilename, std::ios::app) << "an edit";
  TUndoRevertResult result = UndoAll(copies, error);
  EXPECT_EQ(result.ErrorCount, 2);
  EXPECT_TRUE(result.Items[0].Reverted);
  EXPECT_EQ(result.Items[1].Reason, "Original file was replaced or changed after the batch");
  EXPECT_EQ(FolderEntries(P("out")), (std::vector<std::string>{Name(1), Name(2)}))
      << "only the copy that holds its original's bytes is removed";
  const std::string unproven = "This file system keeps no birth time, so this file cannot be proven the one the "
                               "batch left, and it is left alone.";
  EXPECT_EQ(UndoItemStateText(TUndoItemState::Unproven, utFiles, bmRename), unproven);

  // Renames: one left alone, one edited since, one touched since.
  const std::string renames = Batch(bmRename, 3);
  TUndoList record;
  record.LoadFromFile(renames);
  for (const TUndoItem& item : record.Items) ASSERT_NE(item.OldFilename, item.NewFilename);
  std::ofstream(record.Items[1].NewFilename, std::ios::app) << "an edit";
  const struct timespec times[2] = {{1500000000, 0}, {1500000000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, record.Items[2].NewFilename.c_str(), times, 0), 0);
  result = UndoAll(renames, error);
  EXPECT_EQ(result.ErrorCount, 2);
  EXPECT_TRUE(result.Items[0].Reverted);
  EXPECT_EQ(result.Items[1].Reason, unproven);
  EXPECT_EQ(result.Items[2].Reason, unproven);
  EXPECT_TRUE(Exists(record.Items[0].OldFilename));
  for (int i = 1; i < 3; ++i) {
    EXPECT_TRUE(Exists(record.Items[i].NewFilename));
    EXPECT_FALSE(Exists(record.Items[i].OldFilename));
  }

  // A record written before births were kept goes back as it always did.
  TUndoList earlier;
  earlier.Add(record.Items[1].OldFilename, record.Items[1].NewFilename);
  earlier.Items[0].Stamp = ReadFileStamp(record.Items[1].NewFilename);
  earlier.Items[0].Stamp->Kept = TFileIdentity::kUnnoted;
  earlier.Items[0].Stamp->Size = 1;
  EXPECT_EQ(GetUndoItemState(earlier, 0), TUndoItemState::Ok);
  EXPECT_TRUE(RevertUndoList(earlier, {true}).Items[0].Reverted);
  EXPECT_TRUE(Exists(record.Items[1].OldFilename));
}

// An undo killed while a file it removes stood aside under its private name: the next undo
// finishes the removal, or puts the file back where the removal would lose it, and leaves no
// hidden file.
TEST_F(UndoProofTest, AFileAKilledUndoSetAsideIsRemovedOrPutBackByTheNext)
{
  struct Row {
    const char* name;
    TBatchMode mode;
  } rows[] = {{"a Copy's copy", bmCopy}, {"a move's file on its way back", bmMove}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    if (r.mode == bmMove && !OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
    for (const std::string& f : AllEntries(undo)) ::unlink((undo + f).c_str());
    const std::string record = Batch(r.mode, 3);
    const std::string where = r.mode == bmCopy ? P("out") : shm;
    KillUndoAt(record, "set aside", 1);
    ASSERT_EQ(AllEntries(where).size(), 3u) << "one of them set aside";

    std::string error;
    const TUndoRevertResult result = UndoAll(record, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(result.ErrorCount, 0);
    EXPECT_TRUE(result.RecordDeleted);
    EXPECT_EQ(AllEntries(where), std::vector<std::string>{});
    std::vector<std::string> originals{Name(0), Name(1), Name(2)};
    if (r.mode == bmCopy) originals.push_back("out");
    EXPECT_EQ(AllEntries(dir), originals);
  }
}

} // namespace
