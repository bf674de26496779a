// What becomes of a file that a removal set aside under its private name (".tolvane-gone-...")
// when a kill, the user or the file system keeps it from being judged and settled at once: it
// never stays hidden for good, and no undo says it is done while an item was not reverted.
// Beside them, three faults in how the batch, the next start and the undo tell one file from
// another: a folder followed along a later rename, a copy edited with its time set back, and a
// file saved anew after the batch planned it.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/TestMounts.h"
#include "engine/batch/UndoJournal.h"
#include "engine/batch/UndoStore.h"

#include <fcntl.h>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

class SetAsideTest : public UndoFolderFixture {
protected:
  void TearDown() override
  {
    mounts.Clear();
    UndoFolderFixture::TearDown();
  }
  // A Copy of f0, f1 and f2 to the folder "out"; its record.
  std::string CopyBatch()
  {
    AddFilesNamed({{"f0", "out/f0"}, {"f1", "out/f1"}, {"f2", "out/f2"}}, 100);
    runner.BatchMode = bmCopy;
    runner.Execute(false);
    EXPECT_EQ(runner.ErrorCount, 0);
    return runner.UndoFileName;
  }
  TTestMounts mounts;
};

// Every record of the undo folder reverted whole; the errors of all of them.
int UndoEverything()
{
  int errors = 0;
  TUndoJobList jobs;
  jobs.LoadFromFolder();
  for (const TUndoJob& job : jobs.Jobs) errors += UndoAll(job.FileName).ErrorCount;
  return errors;
}

// Runs Work in a child process killed at the first "set aside" step of Source; there it first
// appends Line to the file set aside, when Line is not empty: a file written to after its last
// look, in the moment before it was set aside, which its proof then finds changed.
void KillAtSetAside(const std::function<void()>& Work, const std::string& Source, const std::string& Line)
{
  const std::string folder = Source.substr(0, Source.rfind('/'));
  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    SetFileStepHook([&](std::string_view Step) {
      if (Step != "set aside" || Exists(Source)) return;
      if (!Line.empty())
        for (const std::string& name : AllEntries(folder))
          if (name.starts_with(".tolvane-gone-")) std::ofstream(folder + "/" + name, std::ios::app) << Line;
      Now();
      for (;;) ::pause();
    });
    Work();
  })) << "nothing was ever set aside";
}

// The record at Path as an earlier version wrote it: its items name the files and nothing else.
void StripStamps(const std::string& Path)
{
  nlohmann::ordered_json record = nlohmann::ordered_json::parse(testenv::ReadFile(Path));
  for (nlohmann::ordered_json& item : record["files"]) {
    nlohmann::ordered_json names = nlohmann::ordered_json::object();
    for (const char* key : {"oldfilename", "newfilename"}) names[key] = item[key];
    item = names;
  }
  testenv::WriteFile(Path, record.dump(2));
}

// A Copy undo killed while a copy stood aside to be removed, and what the user did before the
// next undo.
TEST_F(SetAsideTest, ACopyAKilledUndoSetAsideIsNeverLeftHidden)
{
  enum TThen { Nothing, SavedOver, OriginalDeleted };
  struct Row {
    const char* name;
    bool stamps; // the record holds stamps; else it is one of an earlier version
    TThen then;  // a new file saved under the copy's name, or its original deleted
  } rows[] = {
      // The next undo looked for the copy set aside only while its name was free: it stayed
      // hidden, and the notes that named its token went with the undo's end.
      {"a new file saved under the copy's name", true, SavedOver},
      // It looked only while the original stood: the copy, now all there is of the file,
      // stayed hidden.
      {"its original deleted", true, OriginalDeleted},
      {"its original deleted, a record without stamps", false, OriginalDeleted},
      // Without a stamp it never looked: the undo called the item done, the copy left hidden.
      {"a record without stamps", false, Nothing},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StartAfresh("copy");
    const std::string record = CopyBatch();
    if (!r.stamps) StripStamps(record);
    ASSERT_TRUE(RunKilledAtStepOf([&] { UndoAll(record); }, "set aside", 1)) << "the undo removed nothing";
    ASSERT_FALSE(Exists(P("out/f2"))) << "the last copy goes first";
    ASSERT_EQ(Hidden({P("out")}).size(), 1u);
    switch (r.then) {
    case Nothing: break;
    case SavedOver: testenv::WriteFile(P("out/f2"), "mine"); break;
    case OriginalDeleted: ASSERT_EQ(::unlink(P("f2").c_str()), 0); break;
    }

    const TUndoRevertResult result = UndoAll(record);
    EXPECT_EQ(Hidden({dir, P("out")}), std::vector<std::string>{});
    if (r.then == OriginalDeleted) {
      EXPECT_TRUE(VisibleIn(P("out"), std::string(100, '2'))) << "the copy is all that is left of f2";
      ASSERT_EQ(result.Items.size(), 3u);
      EXPECT_FALSE(result.Items[2].Reverted);
      EXPECT_NE(result.Items[2].Reason, "");
      EXPECT_GT(result.ErrorCount, 0);
      EXPECT_FALSE(result.RecordDeleted);
    } else {
      EXPECT_EQ(testenv::ReadFile(P("f2")), std::string(100, '2'));
    }
    if (r.then == SavedOver) {
      EXPECT_EQ(testenv::ReadFile(P("out/f2")), "mine");
    }
    for (const char* name : {"f0", "f1"}) {
      EXPECT_FALSE(Exists(P("out/") + name)) << name;
      EXPECT_EQ(testenv::ReadFile(P(name)), std::string(100, name[1])) << name;
    }
  }
}

// An undo that cannot write its notes (a read-only data folder) killed while a copy stood aside:
// the next one, on the same read-only folder, finds it by the record it undoes.
TEST_F(SetAsideTest, ACopyAKilledUndoOnAReadOnlyDataFolderSetAsideIsSettledByTheNext)
{
  const std::string data = mounts.Tmpfs();
  if (data.empty()) GTEST_SKIP() << mounts.Missing;
  const std::string made = CopyBatch(), record = data + "/1700000000.json";
  testenv::WriteFile(record, testenv::ReadFile(made));
  ASSERT_EQ(::mount(nullptr, data.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  ASSERT_TRUE(RunKilledAtStepOf(
      [&] {
        try {
          UndoAll(record);
        } catch (const std::exception&) {
        }
      },
      "set aside", 1));
  ASSERT_EQ(Hidden({P("out")}).size(), 1u);
  try {
    UndoAll(record);
  } catch (const std::exception&) {
    // The record cannot go from a read-only folder: the next undo finds its items reverted.
  }
  EXPECT_EQ(Hidden({dir, P("out")}), std::vector<std::string>{});
  EXPECT_EQ(AllEntries(P("out")), std::vector<std::string>{});
}

// A move to another mount, or its undo's move back, killed while its source stood aside to be
// removed, and what the user did before the next start: the source's bytes come back under a
// visible name in its folder.
TEST_F(SetAsideTest, AMovesSourceSetAsideComesBackUnderAVisibleName)
{
  if (!OtherMount()) GTEST_SKIP() << "/dev/shm is not another mount here";
  const std::string line = "a line of mine\n";
  struct Row {
    const char* name;
    bool undo;     // the undo's move back is killed; else the batch's move
    bool appended; // a line is appended to the source once its copy has its name
    bool taken;    // then the user saves a file under the source's name and deletes the copy
    int errors;    // of the undo: the item cannot go back onto its old name, taken by the source
  } rows[] = {
      // Settled only while unchanged since it was noted: the source with the line stayed
      // hidden, and the undo called the item done without it.
      {"a move's source written to after its copy", false, true, false, 1},
      {"a move back's source written to after its copy", true, true, false, 1},
      // Put back only under its old name, which was taken; the move is not done.
      {"a move's source whose name was taken and whose copy was deleted", false, false, true, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    StartAfresh("move");
    AddFilesNamed({{"a.txt", shm + "/a.txt"}}, 1000);
    runner.BatchMode = bmMove;
    std::string record;
    if (r.undo) {
      runner.Execute(false);
      ASSERT_EQ(runner.ErrorCount, 0);
      record = runner.UndoFileName;
    }
    const std::string folder = r.undo ? shm : dir, source = folder + "/a.txt";
    KillAtSetAside(
        [&] {
          if (r.undo) UndoAll(record);
          else runner.Execute(false);
        },
        source, r.appended ? line : "");
    ASSERT_FALSE(Exists(source));
    ASSERT_EQ(Hidden({folder}).size(), 1u);
    if (r.taken) {
      testenv::WriteFile(source, "mine");
      ASSERT_EQ(::unlink((shm + "/a.txt").c_str()), 0);
    }
    const std::string bytes = std::string(1000, 't') + (r.appended ? line : "");

    RecoverUndoJournals();
    // The undo's notes are the next undo's to settle.
    if (!r.undo) {
      EXPECT_TRUE(VisibleIn(folder, bytes)) << "after the start";
      EXPECT_EQ(Hidden({dir, shm}), std::vector<std::string>{}) << "after the start";
    }
    // The undo reports what it could not do, and leaves the source's bytes where they can be seen.
    EXPECT_EQ(UndoEverything(), r.errors);
    EXPECT_TRUE(VisibleIn(folder, bytes)) << "after the undo";
    EXPECT_EQ(Hidden({dir, shm}), std::vector<std::string>{}) << "after the undo";
    if (r.taken) {
      EXPECT_EQ(testenv::ReadFile(source), "mine");
    }
  }
}

// Without RENAME_NOREPLACE and hard links, a source set aside by a plain rename could go back
// by neither: written to after its copy, it stayed hidden, and the move counted as done.
TEST_F(SetAsideTest, AMoveFromAFileSystemWithoutLinksKeepsASourceWrittenToAfterItsCopy)
{
  const std::string from = mounts.Mount(TFs::Exfat);
  if (from.empty()) GTEST_SKIP() << "no exFAT file system: " << mounts.Missing;
  testenv::WriteFile(from + "/a.txt", "a.txt\n");
  list.Add(std::make_unique<TRenInfo>(from + "/a.txt", true));
  names.Names["a.txt"] = P("a.txt");
  runner.BatchMode = bmMove;
  SetFileStepHook([&](std::string_view Step) {
    if (Step == "copied") std::ofstream(from + "/a.txt", std::ios::app) << "a line of mine\n";
  });
  runner.Execute(false);
  SetFileStepHook({});

  const TRenInfo& item = Item("a.txt");
  EXPECT_EQ(item.ErrorCode(), 101);
  EXPECT_NE(item.ErrorMessage, "");
  EXPECT_TRUE(VisibleIn(from, "a.txt\na line of mine\n"));
  EXPECT_EQ(Hidden({from, dir}), std::vector<std::string>{});
}

// A folder batch killed with its outcomes still in memory: a folder renamed before a later
// rename took its old name is followed to where it stands, not on along that later rename.
TEST_F(SetAsideTest, AFolderBatchKilledBeforeItsOutcomesWereWrittenIsRecordedWhole)
{
  ASSERT_EQ(::mkdir(P("F").c_str(), 0700), 0);
  AddFolder(P("F/x"));
  AddFolder(P("G"));
  AddFolder(P("F"));
  names.Names = {{"x", "y"}, {"G", "H"}, {"F", "G"}};
  TWatchingRunner batch;
  batch.Items = &list;
  batch.Methods = {&names};
  batch.NameCollisionRule = &fail;
  batch.FileMode = false;
  RunKilledAfter(batch, 3, true);
  ASSERT_EQ(FolderEntries(dir), (std::vector<std::string>{"G", "H"}));
  ASSERT_EQ(FolderEntries(P("G")), std::vector<std::string>{"y"});

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]), (std::vector<std::string>{"x>y", "G>H", "F>G"}));
  const TUndoRevertResult result = UndoAll(records[0]);
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"F", "G"}));
  EXPECT_EQ(FolderEntries(P("F")), std::vector<std::string>{"x"});
  EXPECT_EQ(FolderEntries(P("G")), std::vector<std::string>{});
}

// A copy edited in place to its own length, its modification time set back: only its change
// time tells it from the copy the batch made.
TEST_F(SetAsideTest, ACopyEditedWithItsModificationTimeSetBackIsKept)
{
  const std::string record = CopyBatch();
  const std::string copy = P("out/f1");
  struct stat made{}, now{};
  ASSERT_EQ(::stat(copy.c_str(), &made), 0);
  // The coarse clock may not have moved since the batch: edited again until the change time did.
  do {
    const int fd = ::open(copy.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::pwrite(fd, "mine", 4, 10), 4);
    ::close(fd);
    const struct timespec times[2] = {made.st_atim, made.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, copy.c_str(), times, 0), 0);
    ASSERT_EQ(::stat(copy.c_str(), &now), 0);
  } while (now.st_ctim.tv_sec == made.st_ctim.tv_sec && now.st_ctim.tv_nsec == made.st_ctim.tv_nsec);
  ASSERT_EQ(now.st_size, made.st_size);
  ASSERT_TRUE(now.st_mtim.tv_sec == made.st_mtim.tv_sec && now.st_mtim.tv_nsec == made.st_mtim.tv_nsec);
  const std::string edited = std::string(10, '1') + "mine" + std::string(86, '1');
  ASSERT_EQ(testenv::ReadFile(copy), edited);

  TUndoList shown;
  shown.LoadFromFile(record);
  EXPECT_EQ(GetUndoItemState(shown, 1), TUndoItemState::CopyChanged);
  const TUndoRevertResult result = UndoAll(record);
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_FALSE(result.RecordDeleted);
  ASSERT_EQ(result.Items.size(), 3u);
  EXPECT_EQ(result.Items[1].Reason, UndoItemStateText(TUndoItemState::CopyChanged, utFiles, bmCopy));
  EXPECT_EQ(FolderEntries(P("out")), std::vector<std::string>{"f1"});
  EXPECT_EQ(testenv::ReadFile(copy), edited);
}

// A file that the user's editor saved anew (a new file renamed over its name) after the batch
// planned it, before its turn: the batch renames the file that stands there, and its record
// must prove that one.
TEST_F(SetAsideTest, AFileSavedAnewAfterItWasPlannedIsUndone)
{
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string> originals;
  for (int i = 0; i < 10; ++i) {
    renames.emplace_back("f" + std::to_string(i), "g" + std::to_string(i));
    originals.push_back("f" + std::to_string(i));
  }
  AddFilesNamed(renames);
  TWatchingRunner batch;
  batch.Items = &list;
  batch.Methods = {&names};
  batch.NameCollisionRule = &fail;
  bool saved = false;
  batch.OnItemDone = [&] {
    if (std::exchange(saved, true)) return;
    testenv::WriteFile(P("f6.saving"), "saved anew");
    ASSERT_EQ(::rename(P("f6.saving").c_str(), P("f6").c_str()), 0);
  };
  batch.Execute(false);
  ASSERT_EQ(Statuses(), std::vector<int>(10, 100));
  ASSERT_EQ(testenv::ReadFile(P("g6")), "saved anew");

  const TUndoRevertResult result = UndoAll(batch.UndoFileName);
  EXPECT_EQ(result.ErrorCount, 0);
  ASSERT_EQ(result.Items.size(), 10u);
  EXPECT_EQ(result.Items[6].Reason, "");
  EXPECT_TRUE(result.RecordDeleted);
  EXPECT_EQ(FolderEntries(dir), originals);
  EXPECT_EQ(testenv::ReadFile(P("f6")), "saved anew");
}

} // namespace
