#pragma once
// Batches and undos killed in a child process at the moment a test chooses, and what the tests
// of the next start look at afterwards.
#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/UndoJournal.h"
#include "engine/batch/UndoStore.h"

#include <csignal>
#include <filesystem>
#include <random>
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Looks at the journal after every item, while the batch runs.
class TWatchingRunner : public TBatchRunner {
public:
  std::function<void()> OnItemDone;
  void DoItemDone(TRenInfo&) override { OnItemDone(); }
};

// Runs Work in a child process, which calls its argument at the moment it chooses; this one
// then kills it with SIGKILL. Work may wait there for the kill, or go on, so the kill lands
// wherever it happens to be. A child that ends first waits for the kill. False when the
// moment never came.
inline bool RunKilledWhen(const std::function<void(const std::function<void()>& Now)>& Work)
{
  int ready[2];
  if (::pipe(ready) != 0) return false;
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    ::close(ready[0]);
    try {
      Work([&] { [[maybe_unused]] ssize_t n = ::write(ready[1], "k", 1); });
    } catch (const std::exception&) {
    }
    [[maybe_unused]] ssize_t n = ::write(ready[1], "e", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char said = 0;
  const ssize_t n = ::read(ready[0], &said, 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  return ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && n == 1 && said == 'k';
}

// Runs Batch in a child process that is killed once it has done Items items: while it waits
// there (Pause), or at once while it goes on.
inline void RunKilledAfter(TWatchingRunner& Batch, int Items, bool Pause)
{
  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    int done = 0;
    Batch.OnItemDone = [&] {
      if (++done != Items) return;
      Now();
      while (Pause) ::pause();
    };
    Batch.Execute(false);
  })) << "the batch ended before its item " << Items;
}

// Every entry of Folder, hidden ones included.
inline std::vector<std::string> AllEntries(const std::string& Folder)
{
  std::vector<std::string> names;
  if (DIR* d = ::opendir(Folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The entries of Folders under a private name, as full paths: what a removal, a copy in the
// making or a case-only rename left hidden.
inline std::vector<std::string> Hidden(const std::vector<std::string>& Folders)
{
  std::vector<std::string> found;
  for (const std::string& folder : Folders)
    for (const std::string& name : AllEntries(folder))
      if (name.starts_with(".tolvane-")) found.push_back(folder + "/" + name);
  return found;
}

// Whether a regular file under a visible name in Folder holds exactly Bytes: whichever name it
// got where its own was taken.
inline bool VisibleIn(const std::string& Folder, const std::string& Bytes)
{
  for (const std::string& name : FolderEntries(Folder)) {
    struct stat st{};
    const std::string path = Folder + "/" + name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && testenv::ReadFile(path) == Bytes) return true;
  }
  return false;
}

// Reverts every item of the record at Path.
inline TUndoRevertResult UndoAll(const std::string& Path)
{
  TUndoList record;
  record.LoadFromFile(Path);
  return RevertUndoList(record, std::vector<bool>(static_cast<size_t>(record.Count()), true));
}

// The tests of journals, recovery and undo: an undo folder, and every test seam as it was
// afterwards.
class UndoFolderFixture : public BatchRunnerFixture {
protected:
  void SetUp() override
  {
    BatchRunnerFixture::SetUp();
    undo = GetAppPath(apkUndoFolder);
    ForceDirectories(undo, 0700);
  }
  void TearDown() override
  {
    TUndoJournal::SetWriteFunc({});
    TUndoJournal::SetBlockIntents(0);
    SetRenameNoReplaceFunc({});
    SetFileStepHook({});
    SetUnnamedCopies(true);
    SetSettleMargin(DefaultSettleMargin);
    SetFileBirthsKept(true);
    SetUniqueMountIdsAsked(true);
    if (!shm.empty()) std::filesystem::remove_all(shm);
    BatchRunnerFixture::TearDown();
  }
  // A fresh folder on another mount than the test's files, in shm: below /dev/shm where that is
  // one. False where it is not.
  bool OtherMount()
  {
    struct stat a{}, b{};
    if (::stat(dir.c_str(), &a) != 0 || ::stat("/dev/shm", &b) != 0 || a.st_dev == b.st_dev) return false;
    if (!shm.empty()) std::filesystem::remove_all(shm);
    char tmpl[] = "/dev/shm/tolvane-test.XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    shm = tmpl;
    return true;
  }
  // An empty undo folder, list and folder of the test's files (Prefix names it), and an empty
  // folder on the other mount, if there is one: a row, or an attempt, of its own.
  void StartAfresh(const char* Prefix)
  {
    for (const std::string& f : AllEntries(undo)) ::unlink((undo + f).c_str());
    if (!shm.empty()) {
      std::filesystem::remove_all(shm);
      ::mkdir(shm.c_str(), 0700);
    }
    dir = testenv::MakeTempDir(Prefix);
    list.Clear();
    names.Names.clear();
  }
  // The files in the list, each to be given the name the test chooses; Size bytes each (the
  // last letter of the name), or the name itself when Size is 0.
  void AddFilesNamed(const std::vector<std::pair<std::string, std::string>>& Names, size_t Size = 0)
  {
    for (const auto& [name, target] : Names) {
      testenv::WriteFile(P(name), Size ? std::string(Size, name.back()) : name);
      list.Add(std::make_unique<TRenInfo>(P(name), true));
      names.Names[name] = target;
    }
  }
  // The fixture's list, names and rule as a batch of Mode, run in a child that is killed once it
  // has done Items items, while it waits there.
  void RunListKilledAfter(int Items, TBatchMode Mode = bmRename)
  {
    TWatchingRunner batch;
    batch.Items = &list;
    batch.Methods = {&names};
    batch.NameCollisionRule = &fail;
    batch.BatchMode = Mode;
    RunKilledAfter(batch, Items, true);
  }
  std::string undo;
  std::string shm; // the folder on another mount, once OtherMount made it
};

// Runs the batch of List, Names and Rule in a child process that is killed at once, while it
// goes on, after a random one of its Count items. Returns that item's number.
inline int RunKilledAtRandom(TBatchList& List, TSetNames& Names, TNameCollisionRule& Rule, int Count)
{
  std::mt19937 random(std::random_device{}());
  const int after = std::uniform_int_distribution<int>(1, Count - 1)(random);
  TWatchingRunner batch;
  batch.Items = &List;
  batch.Methods = {&Names};
  batch.NameCollisionRule = &Rule;
  RunKilledAfter(batch, after, false);
  return after;
}


// Runs Work in a child process that is killed with SIGKILL the Nth time a file operation reaches
// Step (see SetFileStepHook). False when it never did.
inline bool RunKilledAtStepOf(const std::function<void()>& Work, std::string_view Step, int Nth)
{
  return RunKilledWhen([&](const std::function<void()>& Now) {
    int seen = 0;
    SetFileStepHook([&](std::string_view At) {
      if (At != Step || ++seen != Nth) return;
      Now();
      for (;;) ::pause();
    });
    Work();
  });
}

// Runs Batch so.
inline void RunKilledAtStep(TBatchRunner& Batch, std::string_view Step, int Nth)
{
  ASSERT_TRUE(RunKilledAtStepOf([&] { Batch.Execute(false); }, Step, Nth))
      << "the batch never reached " << Step << " " << Nth << " times";
}

// Whether Stamp, from a record, tells of the file at Path as it stands: found by it, with its size
// and modification time.
inline bool StampsFile(const std::optional<TFileStamp>& Stamp, const std::string& Path)
{
  const std::optional<TFileStamp> now = ReadFileStamp(Path);
  return Stamp && now && IsNotedFile(*Stamp, *now) && Stamp->Size == now->Size && Stamp->ModifiedNs == now->ModifiedNs;
}

// Stamp as a record or journal keeps it: its volume by its own id alone, and no mount, which is
// a session's.
inline TFileStamp AsKept(TFileStamp Stamp)
{
  Stamp.Device = 0;
  Stamp.Mount = 0;
  return Stamp;
}

// The stamp of a file that stands nowhere: its device, inode number and birth are no file's.
inline TFileStamp StampOfNoFile()
{
  TFileStamp stamp;
  stamp.Device = stamp.Inode = 1;
  stamp.ByDevice = true;
  stamp.Kept = TFileIdentity::kLasting;
  stamp.HasBirth = true;
  stamp.Birth = stamp.Size = stamp.ModifiedNs = 1;
  return stamp;
}

// The journal line that notes the copy at Copy of the file at Source (for a move when ForMove),
// as a batch writes it before the copy takes its name; a Source that is gone counts as a file
// nowhere.
inline std::string CopyNote(const std::string& Copy, const std::string& Source, bool ForMove = false)
{
  const std::optional<TFileStamp> copy = ReadFileStamp(Copy), source = ReadFileStamp(Source);
  TFileNote note;
  if (copy) note.File = *copy;
  else note.File = StampOfNoFile();
  if (source) note.Source = *source;
  else note.Source = StampOfNoFile();
  note.File.Size = source ? source->Size : 0;
  note.File.ModifiedNs = source ? source->ModifiedNs : 0;
  note.File.ChangedNs = 0;
  note.ForMove = ForMove;
  std::string line = "{";
  AppendFileNote(line, note);
  return line + "}\n";
}


// The operations of a record as "old>new" with the names only.
inline std::vector<std::string> RecordOperations(const std::string& Path)
{
  TUndoList record;
  record.LoadFromFile(Path);
  std::vector<std::string> ops;
  for (const TUndoItem& item : record.Items)
    ops.push_back(std::string(ExtractItemName(item.OldFilename)) + ">" + std::string(ExtractItemName(item.NewFilename)));
  return ops;
}
