#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/UndoJournal.h"

#include <csignal>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class UndoJournalTest : public BatchRunnerFixture {
protected:
  void SetUp() override
  {
    BatchRunnerFixture::SetUp();
    undo = GetAppPath(apkUndoFolder);
    ForceDirectories(undo, 0700);
  }
  std::vector<std::string> Journals()
  {
    std::vector<std::string> found;
    for (const std::string& name : FolderEntries(undo))
      if (name.ends_with(".journal")) found.push_back(name);
    return found;
  }
  // The operations of a record as "old>new" with the names only.
  std::vector<std::string> Operations(const std::string& Path)
  {
    TUndoList record;
    record.LoadFromFile(Path);
    std::vector<std::string> ops;
    for (const TUndoItem& item : record.Items)
      ops.push_back(std::string(ExtractItemName(item.OldFilename)) + ">" + std::string(ExtractItemName(item.NewFilename)));
    return ops;
  }
  std::string undo;
};

// Looks at the journal after every item, while the batch runs.
class TWatchingRunner : public TBatchRunner {
public:
  std::function<void()> OnItemDone;
  void DoItemDone(TRenInfo&) override { OnItemDone(); }
};

TEST_F(UndoJournalTest, EveryOperationIsJournalledAsItIsDoneAndTheJournalGivesWayToTheRecord)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"b.txt", "b?.txt"}, {"c.txt", "z.txt"}};
  TWatchingRunner watching;
  watching.Items = &list;
  watching.Methods = {&names};
  watching.NameCollisionRule = &fail;
  std::vector<size_t> lines;
  watching.OnItemDone = [&] {
    const std::vector<std::string> journals = Journals();
    ASSERT_EQ(journals.size(), 1u);
    const std::string text = testenv::ReadFile(undo + journals[0]);
    lines.push_back(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')));
    EXPECT_EQ(text.substr(0, text.find('\n')), R"({"undotype":"files","batchmode":"Rename"})");
  };
  watching.Execute(false);
  // The header, then one line per item done; the blocked b.txt adds none.
  EXPECT_EQ(lines, (std::vector<size_t>{2, 2, 3}));
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(Operations(watching.UndoFileName), (std::vector<std::string>{"a.txt>x.txt", "c.txt>z.txt"}));

  watching.OnItemDone = [] {};
  watching.Execute(true);
  EXPECT_TRUE(Journals().empty()) << "a preview keeps no journal";
}

TEST_F(UndoJournalTest, ABatchKilledHalfWayLeavesARecordOfExactlyWhatItRenamed)
{
  std::vector<const char*> files = {"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"};
  for (const char* f : files) {
    AddFiles({f});
    names.Names[f] = std::string("g") + (f + 1);
  }
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The batch runs in this process and tells the parent when it has done four items; the
    // parent then kills it with SIGKILL, in the middle of the batch.
    ::close(ready[0]);
    TWatchingRunner batch;
    batch.Items = &list;
    batch.Methods = {&names};
    batch.NameCollisionRule = &fail;
    int done = 0;
    batch.OnItemDone = [&] {
      if (++done < 4) return;
      [[maybe_unused]] ssize_t n = ::write(ready[1], "4", 1);
      for (;;) ::pause();
    };
    try {
      batch.Execute(false);
    } catch (const std::exception&) {
    }
    ::_exit(1); // never reached when all goes well
  }
  ::close(ready[1]);
  char signal = 0;
  const ssize_t n = ::read(ready[0], &signal, 1);
  ::close(ready[0]);
  ::kill(child, SIGKILL);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_EQ(n, 1) << "the batch ended before its fourth item";
  ASSERT_TRUE(WIFSIGNALED(status));

  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"f4", "f5", "f6", "f7", "f8", "f9", "g0", "g1", "g2", "g3"}));
  EXPECT_EQ(UndoFiles().size(), 1u) << "only the journal, no record yet";

  // What the next start does.
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(Operations(records[0]), (std::vector<std::string>{"f0>g0", "f1>g1", "f2>g2", "f3>g3"}));
  EXPECT_TRUE(Journals().empty());

  TUndoList record;
  record.LoadFromFile(records[0]);
  EXPECT_EQ(RevertUndoList(record, std::vector<bool>(4, true)).ErrorCount, 0);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}));
}

TEST_F(UndoJournalTest, JournalsLeftBehindBecomeRecords)
{
  const std::string head = "{\"undotype\":\"folders\",\"batchmode\":\"Move\"}\n";
  const std::string op1 = "{\"oldfilename\":\"/a/1\",\"newfilename\":\"/b/1\"}\n";
  const std::string op2 = "{\"oldfilename\":\"/a/2\",\"newfilename\":\"/b/2\"}\n";
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> operations; // of the record written; none: no record
    bool kept;                           // the journal is still there afterwards
  } rows[] = {
      {"complete lines", head + op1 + op2, {"1>1", "2>2"}, false},
      {"a line cut off by the kill", head + op1 + op2.substr(0, 20), {"1>1"}, false},
      {"a garbled line among good ones", head + op1 + std::string("{\"oldfil\0\0\n", 11) + op2, {"1>1", "2>2"}, false},
      {"a line without a new name", head + "{\"oldfilename\":\"/a/3\"}\n" + op2, {"2>2"}, false},
      {"nested too deep", head + std::string(65, '[') + std::string(65, ']') + "\n" + op1, {"1>1"}, false},
      {"no operation done", head, {}, false},
      {"its first line is still being written", head.substr(0, 10), {}, true},
      {"an unknown batch mode", "{\"undotype\":\"files\",\"batchmode\":\"Shred\"}\n" + op1, {}, true},
  };
  for (const auto& r : rows) {
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    testenv::WriteFile(undo + "1700000000.journal", r.text);
    const std::vector<std::string> records = RecoverUndoJournals();
    EXPECT_EQ(records.size(), r.operations.empty() ? 0u : 1u) << r.name;
    if (!records.empty()) {
      EXPECT_EQ(Operations(records[0]), r.operations) << r.name;
      TUndoList record;
      record.LoadFromFile(records[0]);
      EXPECT_EQ(record.UndoType, utFolders) << r.name;
      EXPECT_EQ(record.BatchMode, bmMove) << r.name;
    }
    EXPECT_EQ(Journals().size(), r.kept ? 1u : 0u) << r.name;
  }
}

TEST_F(UndoJournalTest, AJournalOfARunningBatchIsLeftAlone)
{
  TUndoJournal running;
  running.Open("", utFiles, bmRename);
  ASSERT_TRUE(running.Append("/a/old", "/a/new"));
  EXPECT_TRUE(RecoverUndoJournals().empty());
  EXPECT_EQ(Journals().size(), 1u);

  TUndoList record;
  record.Add("/a/old", "/a/new");
  const std::string path = running.Finish(record);
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(Operations(path), std::vector<std::string>{"old>new"});
}

TEST_F(UndoJournalTest, NothingIsRenamedWithoutAJournal)
{
  // A regular file where the undo folder should be: root cannot get past that.
  ::rmdir(undo.c_str());
  testenv::WriteFile(undo.substr(0, undo.size() - 1), "not a folder");
  AddFiles({"a.txt"});
  names.Names = {{"a.txt", "b.txt"}};
  EXPECT_THROW(runner.Execute(false), std::runtime_error);
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"a.txt"});
}

} // namespace
