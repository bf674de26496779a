#include "engine/batch/BatchRunnerFixture.h"
#include "engine/batch/KilledBatch.h"
#include "engine/batch/UndoJournal.h"
#include "util/Utf8Case.h"

#include <csignal>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class UndoJournalTest : public UndoFolderFixture {
protected:
  std::vector<std::string> Journals()
  {
    std::vector<std::string> found;
    for (const std::string& name : FolderEntries(undo))
      if (name.ends_with(".journal")) found.push_back(name);
    return found;
  }
  // Empty files f00000, f00001 ... in the list, each to be renamed to g00000, g00001 ...
  std::vector<std::string> AddEmptyFilesToRename(int Count)
  {
    std::vector<std::string> made;
    for (int i = 0; i < Count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "f%05d", i);
      const int fd = ::open(P(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      EXPECT_GE(fd, 0) << name;
      ::close(fd);
      made.push_back(name);
      names.Names[name] = std::string("g") + (name + 1);
      list.Add(std::make_unique<TRenInfo>(P(name), true));
    }
    return made;
  }
  // Every item of the record at Path carries the stamp of what now stands at its new path.
  void ExpectStampsOfTheDisk(const std::string& Path)
  {
    TUndoList record;
    record.LoadFromFile(Path);
    for (const TUndoItem& item : record.Items) {
      ASSERT_TRUE(item.Stamp) << item.NewFilename;
      EXPECT_TRUE(StampsFile(item.Stamp, item.NewFilename)) << item.NewFilename;
    }
  }
};

TEST_F(UndoJournalTest, IntentsGoAheadOfTheOperationsAndOutcomesCarryTheStamps)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"b.txt", "b?.txt"}, {"c.txt", "z.txt"}};
  TWatchingRunner watching;
  watching.Items = &list;
  watching.Methods = {&names};
  watching.NameCollisionRule = &fail;
  auto journalLines = [&] {
    const std::vector<std::string> journals = Journals();
    std::vector<std::string> lines;
    if (journals.size() != 1) return lines;
    const std::string text = testenv::ReadFile(undo + journals[0]);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
      lines.push_back(text.substr(start, end - start));
    return lines;
  };
  // While each rename runs, the journal holds its intent: both went ahead in one block.
  std::vector<std::vector<std::string>> duringRename;
  SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
    if (std::string(Source).starts_with(dir)) duringRename.push_back(journalLines());
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  std::vector<size_t> lines;
  std::vector<std::string> last;
  watching.OnItemDone = [&] {
    last = journalLines();
    lines.push_back(last.size());
  };
  // Every intent carries the file it acts on, as it stood when it was planned.
  auto intent = [this](const char* Old, const char* New) {
    const TFileStamp stamp = *ReadFileStamp(P(Old));
    nlohmann::ordered_json line = {{"oldfilename", P(Old)}, {"newfilename", P(New)}};
    if (stamp.FsId == 0) line["device"] = stamp.Device;
    line["inode"] = stamp.Inode;
    if (stamp.FsId != 0) line["fsid"] = static_cast<int64_t>(stamp.FsId);
    line["birth"] = stamp.Birth;
    line["size"] = stamp.Size;
    line["mtime"] = stamp.ModifiedNs;
    line["ctime"] = stamp.ChangedNs;
    return line;
  };
  const nlohmann::ordered_json intentA = intent("a.txt", "x.txt"), intentC = intent("c.txt", "z.txt");
  watching.Execute(false);
  // The header and the block of both intents; a's outcome, written before the blocked b is
  // reported; c's outcome waits for the end.
  ASSERT_EQ(duringRename.size(), 2u);
  EXPECT_EQ(duringRename[0].size(), 3u);
  EXPECT_EQ(duringRename[1].size(), 4u);
  for (const std::vector<std::string>& during : duringRename) {
    ASSERT_GE(during.size(), 3u);
    EXPECT_EQ(during[1], intentA.dump());
    EXPECT_EQ(during[2], intentC.dump());
  }
  EXPECT_EQ(lines, (std::vector<size_t>{3, 4, 4}));
  ASSERT_EQ(last.size(), 4u);
  EXPECT_TRUE(std::regex_match(last[0], std::regex(R"(\{"undotype":"files","batchmode":"Rename","token":"[0-9a-f]{32}"\})")))
      << last[0];
  // The outcome holds what the rename left: the planned file, its change time moved.
  EXPECT_EQ(last[3], R"({"done":true,"ctime":)" + std::to_string(ReadFileStamp(P("x.txt"))->ChangedNs) + "}");
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(RecordOperations(watching.UndoFileName), (std::vector<std::string>{"a.txt>x.txt", "c.txt>z.txt"}));
  ExpectStampsOfTheDisk(watching.UndoFileName);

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
  // Killed while its fourth item is reported: that item's outcome is not written yet.
  RunListKilledAfter(4);

  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"f4", "f5", "f6", "f7", "f8", "f9", "g0", "g1", "g2", "g3"}));
  EXPECT_EQ(UndoFiles().size(), 1u) << "only the journal, no record yet";

  // What the next start does.
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]), (std::vector<std::string>{"f0>g0", "f1>g1", "f2>g2", "f3>g3"}));
  ExpectStampsOfTheDisk(records[0]);
  EXPECT_TRUE(Journals().empty());

  TUndoList record;
  record.LoadFromFile(records[0]);
  EXPECT_EQ(RevertUndoList(record, std::vector<bool>(4, true)).ErrorCount, 0);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"f0", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9"}));
}

TEST_F(UndoJournalTest, ABatchKilledAtARandomMomentLeavesEveryRenamedFileInTheRecordWithItsStamp)
{
  constexpr int Count = 20000;
  AddEmptyFilesToRename(Count);
  const int after = RunKilledAtRandom(list, names, fail, Count);
  SCOPED_TRACE("killed after item " + std::to_string(after));

  RecoverUndoJournals();
  std::set<std::string> renamed;
  for (const std::string& name : FolderEntries(dir))
    if (name[0] == 'g') renamed.insert(P(name));
  EXPECT_GE(renamed.size(), static_cast<size_t>(after));
  std::set<std::string> recorded;
  for (const std::string& name : UndoFiles()) {
    ASSERT_TRUE(name.ends_with(".json")) << name;
    TUndoList record;
    record.LoadFromFile(undo + name);
    for (const TUndoItem& item : record.Items) {
      EXPECT_TRUE(recorded.insert(item.NewFilename).second) << "twice: " << item.NewFilename;
      EXPECT_TRUE(renamed.count(item.NewFilename)) << "not renamed: " << item.NewFilename;
      EXPECT_FALSE(Exists(item.OldFilename)) << item.OldFilename;
      EXPECT_TRUE(StampsFile(item.Stamp, item.NewFilename)) << item.NewFilename;
    }
  }
  EXPECT_EQ(recorded, renamed);
}

TEST_F(UndoJournalTest, AnUndoKilledAtARandomMomentIsFinishedByTheNextStartAndUndo)
{
  constexpr int Count = 20000;
  const std::vector<std::string> had = AddEmptyFilesToRename(Count);
  runner.Execute(false);
  ASSERT_EQ(UndoFiles(), std::vector<std::string>{std::string(ExtractItemName(runner.UndoFileName))});
  std::mt19937 random(std::random_device{}());
  const int after = std::uniform_int_distribution<int>(1, Count)(random);
  SCOPED_TRACE("killed after " + std::to_string(after) + " renames back");

  ASSERT_TRUE(RunKilledWhen([&](const std::function<void()>& Now) {
    int renames = 0;
    SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
      const int result = ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
      if (++renames == after) Now();
      return result;
    });
    TUndoList record;
    record.LoadFromFile(runner.UndoFileName);
    RevertUndoList(record, std::vector<bool>(Count, true));
  }));

  // The next start, and one more undo of what is left.
  RecoverUndoJournals();
  TUndoJobList jobs;
  jobs.LoadFromFolder();
  ASSERT_LE(jobs.Count(), 1);
  if (jobs.Count() == 1) {
    TUndoList record;
    record.LoadFromFile(jobs.Jobs[0].FileName);
    const TUndoRevertResult result = RevertUndoList(record, std::vector<bool>(static_cast<size_t>(record.Count()), true));
    EXPECT_EQ(result.ErrorCount, 0);
    EXPECT_TRUE(result.RecordDeleted);
  }
  EXPECT_EQ(FolderEntries(dir), had);
  EXPECT_TRUE(UndoFiles().empty());
}

TEST_F(UndoJournalTest, JournalsLeftBehindBecomeRecords)
{
  const std::string head = "{\"undotype\":\"folders\",\"batchmode\":\"Move\"}\n";
  const std::string op1 = "{\"oldfilename\":\"/a/1\",\"newfilename\":\"/b/1\"}\n";
  const std::string op2 = "{\"oldfilename\":\"/a/2\",\"newfilename\":\"/b/2\"}\n";
  const std::string done = "{\"done\":true,\"device\":1,\"inode\":2,\"size\":3,\"mtime\":4}\n";
  const std::string failed = "{\"done\":false}\n";
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> operations; // of the record written; none: no record
    bool kept;                           // the journal is still there afterwards
  } rows[] = {
      {"complete lines", head + op1 + done + op2 + done, {"1>1", "2>2"}, false},
      {"a line cut off by the kill", head + op1 + done + op2.substr(0, 20), {"1>1"}, false},
      {"an outcome cut off by the kill", head + op1 + done.substr(0, 30), {}, false},
      {"a garbled line among good ones", head + op1 + done + std::string("{\"oldfil\0\0\n", 11) + op2 + done,
       {"1>1", "2>2"}, false},
      {"a failed operation", head + op1 + failed + op2 + done, {"2>2"}, false},
      {"a done without a stamp", head + op1 + "{\"done\":true}\n", {"1>1"}, false},
      {"an outcome with no intent before it", head + done + op1 + done + failed, {"1>1"}, false},
      {"a block of intents, then their outcomes", head + op1 + op2 + failed + done, {"2>2"}, false},
      {"a line without a new name", head + "{\"oldfilename\":\"/a/3\"}\n" + done + op2 + done, {"2>2"}, false},
      {"nested too deep", head + std::string(65, '[') + std::string(65, ']') + "\n" + op1 + done, {"1>1"}, false},
      {"no operation done", head, {}, false},
      {"killed while its first line was written", head.substr(0, 10), {}, false},
      {"killed before its first line", "", {}, false},
      // Judged from the disk: a folder changed, so a move.
      {"an unknown batch mode", "{\"undotype\":\"folders\",\"batchmode\":\"Shred\"}\n" + op1 + done, {"1>1"}, false},
  };
  for (const auto& r : rows) {
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    testenv::WriteFile(undo + "1700000000.journal", r.text);
    const std::vector<std::string> records = RecoverUndoJournals();
    EXPECT_EQ(records.size(), r.operations.empty() ? 0u : 1u) << r.name;
    if (!records.empty()) {
      EXPECT_EQ(RecordOperations(records[0]), r.operations) << r.name;
      TUndoList record;
      record.LoadFromFile(records[0]);
      EXPECT_EQ(record.UndoType, utFolders) << r.name;
      EXPECT_EQ(record.BatchMode, bmMove) << r.name;
      // The paths of these rows are nowhere on disk: every item comes from an outcome line.
      const bool stamped = record.Count() > 0 && record.Items.back().Stamp.has_value();
      EXPECT_EQ(stamped, std::string(r.name) != "a done without a stamp") << r.name;
      if (stamped) {
        TFileStamp earlier{{1, 2}, 3, 4};
        earlier.ByDevice = true; // an earlier version's: it names its volume by the device number
        EXPECT_EQ(record.Items.back().Stamp, earlier) << r.name;
      }
    }
    EXPECT_EQ(Journals().size(), r.kept ? 1u : 0u) << r.name;
  }
}

TEST_F(UndoJournalTest, AJournalWhoseRecordWasWrittenIsOnlyRemoved)
{
  // Killed after the record took its name and before the journal was removed: the record
  // names the journal's token, and no second record of the same operations is made.
  const std::string journal = "{\"undotype\":\"files\",\"batchmode\":\"Rename\",\"token\":\"0123abcd\"}\n"
                              "{\"oldfilename\":\"/a/1\",\"newfilename\":\"/b/1\"}\n{\"done\":true}\n";
  for (const char* token : {"0123abcd", "0123abce"}) {
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    TUndoList written;
    written.Add("/a/1", "/b/1");
    written.Journal = token;
    const std::string path = written.SaveToNewFile("", 1700000000);
    EXPECT_NE(testenv::ReadFile(path).find(std::string("\"journal\": \"") + token + "\""), std::string::npos);
    testenv::WriteFile(undo + "1700000000.journal", journal);
    const std::vector<std::string> records = RecoverUndoJournals();
    EXPECT_EQ(records.size(), std::string(token) == "0123abcd" ? 0u : 1u) << token;
    EXPECT_TRUE(Journals().empty()) << token;
  }
  // The record the last start-up made names its journal too: a start-up killed before it
  // removed the journal makes no second record either.
  testenv::WriteFile(undo + "1700000001.journal", journal.substr(0, journal.find("0123abcd")) + "0123abce" +
                                                      journal.substr(journal.find("0123abcd") + 8));
  EXPECT_TRUE(RecoverUndoJournals().empty());
  EXPECT_TRUE(Journals().empty());
  // A batch's record names its journal.
  AddFiles({"a.txt"});
  names.Names = {{"a.txt", "x.txt"}};
  runner.Execute(false);
  const auto record = nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName));
  EXPECT_TRUE(std::regex_match(record["journal"].get<std::string>(), std::regex("[0-9a-f]{32}")));
}

TEST_F(UndoJournalTest, AnIntentWithoutItsOutcomeIsLookedUpOnTheDisk)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    std::map<std::string, std::string> files; // on disk at recovery: name -> content
    const char* planned;                      // where the file its intent noted stands ("": nowhere)
    bool noted;                               // the journal notes the file at new as the copy of old
    bool done;
    std::vector<std::string> left = {}; // what is on disk afterwards, when not the files
    bool editedAfterTheKill = false;     // the file at new is written to after the kill
  } rows[] = {
      {"renamed", bmRename, {{"new", "x"}}, "new", false, true},
      {"moved", bmMove, {{"new", "x"}}, "new", false, true},
      {"not renamed yet", bmRename, {{"old", "x"}}, "old", false, false},
      {"refused by a file in the way", bmRename, {{"old", "x"}, {"new", "y"}}, "old", false, false},
      {"not renamed yet, with a copy of it at its new name", bmRename, {{"old", "x"}, {"new", "x"}}, "old", false,
       false},
      // The planned file was deleted, and another one now stands at the new name: not the one.
      {"its file deleted, another one at its new name", bmRename, {{"new", "x"}}, "", false, false},
      {"neither there", bmRename, {}, "", false, false},
      {"copied", bmCopy, {{"old", "x"}, {"new", "x"}}, "old", true, true},
      {"copied, and the copy edited since", bmCopy, {{"old", "x"}, {"new", "x"}}, "old", true, true, {}, true},
      {"copied, and the original deleted since", bmCopy, {{"new", "x"}}, "", true, true},
      {"not copied yet", bmCopy, {{"old", "x"}}, "old", false, false},
      {"not copied yet, an equal file at its name", bmCopy, {{"old", "x"}, {"new", "x"}}, "old", false, false},
      {"refused by another file in the way", bmCopy, {{"old", "x"}, {"new", "other"}}, "old", false, false},
      // A move to another mount: the copy is the batch's only when it is the one the journal noted.
      {"moved to another mount", bmMove, {{"new", "x"}}, "", true, true},
      {"moved to another mount, cut before its source went", bmMove, {{"old", "x"}, {"new", "x"}}, "old", true, false,
       {"old"}},
      // Written to after the kill: the copy holds what the user added, so both stay and the record
      // shows them.
      {"moved to another mount, cut before its source went, the copy edited since", bmMove,
       {{"old", "x"}, {"new", "x"}}, "old", true, true, {"new", "old"}, true},
      {"not moved yet, an equal file at its name", bmMove, {{"old", "x"}, {"new", "x"}}, "old", false, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    const std::string base = testenv::MakeTempDir("disk");
    for (const auto& [name, content] : r.files) testenv::WriteFile(base + "/" + name, content);
    // A copy takes its source's time.
    if (r.noted && r.files.count("old")) {
      struct stat st{};
      ASSERT_EQ(::stat((base + "/old").c_str(), &st), 0);
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ASSERT_EQ(::utimensat(AT_FDCWD, (base + "/new").c_str(), times, 0), 0);
    }
    // An operation done and recorded, then the one the batch was killed in.
    testenv::WriteFile(base + "/first new", "first");
    const nlohmann::ordered_json first = {{"oldfilename", base + "/first old"}, {"newfilename", base + "/first new"}};
    std::string killed =
        nlohmann::ordered_json({{"oldfilename", base + "/old"}, {"newfilename", base + "/new"}}).dump();
    TFileStamp planned = StampOfNoFile();
    if (*r.planned) planned = *ReadFileStamp(base + "/" + r.planned);
    killed.pop_back();
    AppendUndoStamp(killed, planned, ",", ":");
    const std::string note = r.noted ? CopyNote(base + "/new", base + "/old", r.mode == bmMove) : std::string();
    testenv::WriteFile(undo + "1700000000.journal",
                       "{\"undotype\":\"files\",\"batchmode\":\"" + BatchModeToStr(r.mode) + "\"}\n" + first.dump() +
                           "\n{\"done\":true}\n" + killed + "}\n" + note);
    TUndoLine line;
    const std::optional<TFileNote> copy =
        r.noted && line.Read(note) ? FileNoteMembers(line) : std::optional<TFileNote>();
    if (r.editedAfterTheKill) {
      std::ofstream(base + "/new", std::ios::app) << " and more";
    }
    const std::vector<std::string> records = RecoverUndoJournals();
    ASSERT_EQ(records.size(), 1u);
    TUndoList record;
    record.LoadFromFile(records[0]);
    std::vector<std::string> left;
    for (const std::string& name : FolderEntries(base))
      if (name != "first new") left.push_back(name);
    std::vector<std::string> expected = r.left;
    if (expected.empty())
      for (const auto& file : r.files) expected.push_back(file.first);
    EXPECT_EQ(left, expected);
    for (const auto& [name, content] : r.files)
      if (Exists(base + "/" + name)) {
        const std::string added = r.editedAfterTheKill && name == "new" ? " and more" : "";
        EXPECT_EQ(testenv::ReadFile(base + "/" + name), content + added);
      }
    ASSERT_EQ(record.Count(), r.done ? 2 : 1);
    if (!r.done) continue;
    EXPECT_EQ(record.GetItem(1).NewFilename, base + "/new");
    // Stamped with what the batch noted, never with what stands there now: an edit made after
    // the kill shows as one to the undo. A rename, or a copy taking its name, moved the change time.
    TFileStamp expectedStamp = copy ? copy->File : planned;
    expectedStamp.ChangedNs = ReadFileStamp(base + "/new")->ChangedNs;
    EXPECT_EQ(record.GetItem(1).Stamp, AsKept(expectedStamp));
  }
}

// A block of intents whose outcomes were never written: a killed batch had done some of them,
// and one may have vacated the name another took.
TEST_F(UndoJournalTest, IntentsWithoutOutcomesAreJudgedFromTheLastToTheFirst)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    std::vector<std::string> intents;         // "old>new" in the journal's order
    std::map<std::string, std::string> files; // on disk at recovery: name -> content
    std::vector<std::string> planned;         // where the file each intent noted stands now ("": nowhere)
    std::vector<std::string> recorded;
    std::vector<std::string> standNow = {}; // where the recorded items stand now, when not at their new names
    TUndoType type = utFiles;
  } rows[] = {
      {"a chain, both done", bmRename, {"b>c", "a>b"}, {{"b", "A"}, {"c", "B"}}, {"c", "b"}, {"b>c", "a>b"}},
      {"a chain, the first done", bmRename, {"b>c", "a>b"}, {{"a", "A"}, {"c", "B"}}, {"c", "a"}, {"b>c"}},
      {"a chain, neither done", bmRename, {"b>c", "a>b"}, {{"a", "A"}, {"b", "B"}}, {"b", "a"}, {}},
      {"a longer chain, killed in its last operation", bmRename, {"c>d", "b>c", "a>b"},
       {{"a", "A"}, {"c", "B"}, {"d", "C"}}, {"d", "c", "a"}, {"c>d", "b>c"}},
      {"moved into a folder, a chain", bmMove, {"b>sub/b", "a>b"}, {{"b", "A"}, {"sub/b", "B"}}, {"sub/b", "b"},
       {"b>b", "a>b"}},
      {"a swap through a temporary name, killed before its last step", bmRename, {"a>t", "b>a", "t>b"},
       {{"a", "B"}, {"t", "A"}}, {"t", "a", ""}, {"a>t", "b>a"}},
      {"the rest of a block the batch never got to", bmRename, {"a>x", "b>y", "c>z"},
       {{"x", "A"}, {"b", "B"}, {"c", "C"}}, {"x", "b", "c"}, {"a>x"}},
      {"one refused by a file in the way, then one done", bmRename, {"a>x", "b>y"},
       {{"a", "A"}, {"x", "other"}, {"y", "B"}}, {"a", "y"}, {"b>y"}},
      {"files gone since", bmRename, {"a>x", "b>y"}, {}, {"", ""}, {}},
      // A file the batch never reached, deleted after the kill, scrambles nothing: every intent
      // is judged by its own file.
      {"a chain one number up, killed after its first rename, a later file deleted", bmRename,
       {"c>d", "b>c", "a>b"}, {{"a", "A"}, {"d", "C"}}, {"d", "", "a"}, {"c>d"}},
      // A case-only rename is told by the spelling the folder holds: on a case-insensitive
      // mount both spellings find the file.
      {"a case-only rename, done", bmRename, {"photo.jpg>Photo.jpg"}, {{"Photo.jpg", "P"}}, {"Photo.jpg"},
       {"photo.jpg>Photo.jpg"}},
      {"a case-only rename, not done", bmRename, {"photo.jpg>Photo.jpg"}, {{"photo.jpg", "P"}}, {"photo.jpg"}, {}},
      // A copy's note goes out with the outcomes before it: only the last copy can lack one.
      {"copies, both done", bmCopy, {"a>x", "b>y", "=note", "=done", "=note"},
       {{"a", "A"}, {"b", "B"}, {"x", "A"}, {"y", "B"}}, {"a", "b"}, {"a>x", "b>y"}},
      {"copies, the second not done", bmCopy, {"a>x", "b>y", "=note", "=done"}, {{"a", "A"}, {"b", "B"}, {"x", "A"}},
       {"a", "b"}, {"a>x"}},
      {"copies without notes: equal files at their names prove nothing", bmCopy, {"a>x", "b>y"},
       {{"a", "A"}, {"b", "B"}, {"x", "A"}, {"y", "B"}}, {"a", "b"}, {}},
      {"a copy onto a name that the copy before it copied", bmCopy, {"b>c", "a>b", "=note", "=done"},
       {{"a", "A"}, {"b", "B"}, {"c", "B"}}, {"b", "a"}, {"b>c"}},
      {"copies whose originals were deleted since", bmCopy, {"a>x", "b>y", "=note", "=done", "=note"}, {{"x", "A"}},
       {"", ""}, {"a>x"}},
      // Equal files (all of these have one time) and links to one place prove nothing either.
      {"a chain with equal files, killed after its first rename", bmRename, {"c>d", "b>c", "a>b"},
       {{"a", "X"}, {"b", "X"}, {"d", "C"}}, {"d", "b", "a"}, {"c>d"}},
      {"a chain with equal files at its planned names", bmRename, {"a>b", "c>d", "e>f"},
       {{"b", "A"}, {"c", "C"}, {"d", "C"}, {"e", "E"}, {"f", "E"}}, {"b", "c", "e"}, {"a>b"}},
      {"a chain of links to one place", bmRename, {"c>d", "b>c", "a>b"}, {{"a", "@t"}, {"b", "@t"}, {"d", "@u"}},
       {"d", "b", "a"}, {"c>d"}},
      // A folder renamed after an item inside it: the item's new name lives on inside the
      // folder's new name.
      {"a folder renamed after an item in it, both done", bmRename, {"d/s>d/t", "d>e"}, {{"e/t/f", "F"}},
       {"e/t", "e"}, {"s>t", "d>e"}, {"e/t", "e"}, utFolders},
      {"a folder renamed after an item in it, only the folder done", bmRename, {"d/s>d/t", "d>e"},
       {{"e/s/f", "F"}}, {"e/s", "e"}, {"d>e"}, {}, utFolders},
  };
  for (const auto& r : rows) {
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    const std::string base = testenv::MakeTempDir("tail");
    ForceDirectories(base + "/sub", 0700);
    for (const auto& [name, content] : r.files) {
      if (content[0] == '@')
        ASSERT_EQ(::symlink(content.c_str() + 1, (base + "/" + name).c_str()), 0);
      else
        testenv::WriteFile(base + "/" + name, content);
      const struct timespec times[2] = {{1500000000, 5}, {1500000000, 5}};
      ::utimensat(AT_FDCWD, (base + "/" + name).c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    std::string journal = "{\"undotype\":\"" + TUndoList::UndoTypeToStr(r.type) + "\",\"batchmode\":\"" +
                          BatchModeToStr(r.mode) + "\"}\n";
    std::vector<std::pair<std::string, std::string>> intents;
    size_t outcomes = 0;
    for (const std::string& intent : r.intents) {
      // "=note": the copy of the first intent without an outcome is noted; "=done": its outcome.
      if (intent == "=note" || intent == "=done") {
        const auto& [old, now] = intents[outcomes];
        if (intent == "=note") {
          journal += CopyNote(base + "/" + now, base + "/" + old);
        } else {
          journal += "{\"done\":true";
          AppendUndoStamp(journal, *ReadFileStamp(base + "/" + now), ",", ":");
          journal += "}\n";
          ++outcomes;
        }
        continue;
      }
      const size_t gt = intent.find('>');
      const std::string& planned = r.planned.at(intents.size());
      intents.emplace_back(intent.substr(0, gt), intent.substr(gt + 1));
      journal += nlohmann::ordered_json({{"oldfilename", base + "/" + intent.substr(0, gt)},
                                         {"newfilename", base + "/" + intent.substr(gt + 1)}})
                     .dump();
      journal.pop_back();
      // The file it acts on, as the batch noted it when it planned it; one gone since is
      // another file than any on disk.
      const TFileStamp gone = StampOfNoFile();
      AppendUndoStamp(journal, planned.empty() ? gone : *ReadFileStamp(base + "/" + planned), ",", ":");
      journal += "}\n";
    }
    testenv::WriteFile(undo + "1700000000.journal", journal);
    const std::vector<std::string> records = RecoverUndoJournals();
    // Judging changes nothing on disk.
    for (const auto& [name, content] : r.files) {
      std::string now;
      if (content[0] == '@')
        now = "@" + std::filesystem::read_symlink(base + "/" + name).string();
      else if (Exists(base + "/" + name))
        now = testenv::ReadFile(base + "/" + name);
      EXPECT_EQ(now, content) << r.name << ": " << name;
    }
    ASSERT_EQ(records.size(), r.recorded.empty() ? 0u : 1u) << r.name;
    EXPECT_TRUE(Journals().empty()) << r.name;
    if (records.empty()) continue;
    EXPECT_EQ(RecordOperations(records[0]), r.recorded) << r.name;
    // Stamped now, as the disk holds them.
    if (r.standNow.empty()) {
      ExpectStampsOfTheDisk(records[0]);
      continue;
    }
    TUndoList record;
    record.LoadFromFile(records[0]);
    ASSERT_EQ(record.Items.size(), r.standNow.size()) << r.name;
    for (size_t i = 0; i < r.standNow.size(); ++i) {
      ASSERT_TRUE(record.Items[i].Stamp) << r.name;
      EXPECT_TRUE(StampsFile(record.Items[i].Stamp, base + "/" + r.standNow[i])) << r.name << " " << i;
    }
  }
}

TEST_F(UndoJournalTest, AnOperationKilledMidwayLeavesNoHiddenFileAndTheUndoRestoresEverything)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    bool unnamed;      // copies are written to unnamed files
    bool acrossMounts; // a move between the two folders meets another mount
    const char* step;  // where the second operation is killed
    const char* target;
  } rows[] = {
      {"a copy", bmCopy, true, false, "copying", "out/"},
      {"a copy made under a hidden name", bmCopy, false, false, "copying", "out/"},
      {"a move to another mount, while copying", bmMove, true, true, "copying", "out/"},
      {"a move to another mount under a hidden name, while copying", bmMove, false, true, "copying", "out/"},
      {"a move to another mount, after its copy", bmMove, true, true, "copied", "out/"},
      {"a case-only rename, while parked", bmRename, true, false, "parked", ""},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const std::string& f : AllEntries(undo)) ::unlink((undo + f).c_str());
    dir = testenv::MakeTempDir("killed");
    list.Clear();
    names.Names.clear();
    std::map<std::string, std::string> had;
    for (const char* f : {"a.txt", "b.txt", "c.txt"}) {
      had[f] = std::string(100000, f[0]);
      testenv::WriteFile(P(f), had[f]);
      list.Add(std::make_unique<TRenInfo>(P(f), true));
      names.Names[f] = r.target + (*r.target ? std::string(f) : std::string(1, char(f[0] - 32)) + ".TXT");
    }
    SetUnnamedCopies(r.unnamed);
    const std::string here = dir;
    SetRenameNoReplaceFunc([&, here](const char* Source, const char* Target) {
      const std::string source = Source, target = Target;
      // A case-insensitive mount sees the new name as taken; another mount refuses the move.
      if (!r.acrossMounts && target != source && SameTextIgnoringCase(source, target)) {
        errno = EEXIST;
        return -1;
      }
      if (r.acrossMounts && source.find("/.tolvane-") == std::string::npos &&
          (source.rfind(here + "/out/", 0) == 0) != (target.rfind(here + "/out/", 0) == 0)) {
        errno = EXDEV;
        return -1;
      }
      return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
    });
    SetFileIdentityFunc([](const std::string& A, const std::string& B) { return SameTextIgnoringCase(A, B); });
    TTestRunner batch;
    batch.Items = &list;
    batch.Methods = {&names};
    batch.NameCollisionRule = &fail;
    batch.BatchMode = r.mode;
    RunKilledAtStep(batch, r.step, 2);

    // The next start: no hidden file, and a record of exactly the operation that was done.
    const std::vector<std::string> records = RecoverUndoJournals();
    const std::vector<std::string> done = {std::string("a.txt>") + (*r.target ? "a.txt" : "A.TXT")};
    for (const std::string& folder : {dir, P("out")})
      for (const std::string& name : AllEntries(folder)) EXPECT_NE(name[0], '.') << folder << "/" << name;
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(RecordOperations(records[0]), done);
    EXPECT_EQ(testenv::ReadFile(P("b.txt")), had["b.txt"]) << "the item cut short is where it was";
    EXPECT_TRUE(Journals().empty());

    // One more undo, and the user has exactly the files they had.
    TUndoList record;
    record.LoadFromFile(records[0]);
    const TUndoRevertResult result = RevertUndoList(record, {true});
    EXPECT_EQ(result.ErrorCount, 0);
    EXPECT_TRUE(result.RecordDeleted);
    std::vector<std::string> left;
    for (const std::string& name : AllEntries(dir))
      if (name != "out") left.push_back(name);
    EXPECT_EQ(left, (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    for (const auto& [name, content] : had) EXPECT_EQ(testenv::ReadFile(P(name)), content) << name;
    EXPECT_TRUE(AllEntries(P("out")).empty());
    SetRenameNoReplaceFunc({});
    SetFileIdentityFunc({});
  }
}

TEST_F(UndoJournalTest, AJournalWithoutAReadableHeaderStillBecomesARecord)
{
  // An intent with the file it planned to act on: the one standing at Planned once the disk is
  // laid out ("": one gone since).
  auto intent = [&](const std::string& Old, const std::string& New, const std::string& Planned) {
    std::string line = nlohmann::ordered_json({{"oldfilename", P(Old)}, {"newfilename", P(New)}}).dump();
    line.pop_back();
    return line + "<" + Planned + ">}\n";
  };
  const std::string done = "{\"done\":true}\n";
  // The outcome of an operation with the stamp of what stands at New once the disk is laid out.
  auto stamped = [](const std::string& New) { return "{\"done\":true<" + New + ">}\n"; };
  // A copy batch notes every copy as soon as its file is made: the file at Copy, made from the
  // one at Source.
  auto noted = [](const std::string& Copy, const std::string& Source) { return "[" + Copy + "|" + Source + "]\n"; };
  auto withStamps = [&](std::string Text) {
    for (size_t at; (at = Text.find('[')) != std::string::npos;) {
      const size_t bar = Text.find('|', at), end = Text.find(']', at);
      const std::string line = CopyNote(P(Text.substr(at + 1, bar - at - 1)), P(Text.substr(bar + 1, end - bar - 1)));
      Text.replace(at, end - at + 2, line);
    }
    for (size_t at; (at = Text.find('<')) != std::string::npos;) {
      const size_t end = Text.find('>', at);
      const std::string name = Text.substr(at + 1, end - at - 1);
      const TFileStamp gone = StampOfNoFile();
      std::string members;
      AppendUndoStamp(members, name.empty() || !Exists(P(name)) ? gone : *ReadFileStamp(P(name)), ",", ":");
      Text.replace(at, end - at + 1, members);
    }
    return Text;
  };
  const std::string failed = "{\"done\":false}\n";
  const std::string garbled = std::string("{\"undotype\":\"fi\0\0\0", 18) + "\n";
  struct Row {
    const char* name;
    std::string text;
    std::map<std::string, std::string> disk; // what stands on disk: name -> content ("/" a folder)
    std::vector<std::string> operations;     // of the record; none: no record
    TUndoType type;
    TBatchMode mode;
  } rows[] = {
      {"renames, the last one's outcome lost", garbled + intent("a", "x", "x") + done + intent("b", "y", "y"),
       {{"x", "A"}, {"y", "B"}}, {"a>x", "b>y"}, utFiles, bmRename},
      {"moves into a folder", garbled + intent("a", "sub/a", "sub/a") + done, {{"sub/a", "A"}}, {"a>a"}, utFiles, bmMove},
      {"copies",
       garbled + intent("a", "sub/a", "a") + noted("sub/a", "a") + stamped("sub/a") + intent("b", "sub/b", "b") +
           noted("sub/b", "b") + stamped("sub/b"),
       {{"a", "A"}, {"b", "B"}, {"sub/a", "A"}, {"sub/b", "B"}}, {"a>a", "b>b"}, utFiles, bmCopy},
      // What the copies' notes prove counts as a whole: one copy edited, one original removed
      // since or one copy refused does not turn them into moves.
      {"copies, one edited, one's original removed, one refused",
       garbled + intent("a", "sub/a", "a") + noted("sub/a", "a") + stamped("sub/a") + intent("b", "sub/b", "b") +
           noted("sub/b", "b") + stamped("sub/b") + intent("c", "sub/c", "") + noted("sub/c", "c") +
           stamped("sub/c") + intent("d", "sub/d", "d") + failed,
       {{"a", "A"}, {"b", "B"}, {"d", "D"}, {"sub/a", "A"}, {"sub/b", "edited"}, {"sub/c", "C"}, {"sub/d", "other"}},
       {"a>a", "b>b", "c>c"}, utFiles, bmCopy},
      // Old names taken again by new files tell nothing: the renamed files at their new names do.
      {"renames whose old names were taken again by new files",
       garbled + intent("a", "x", "x") + stamped("x") + intent("b", "y", "y") + stamped("y"),
       {{"a", "new A"}, {"b", "new B"}, {"x", "A"}, {"y", "B"}}, {"a>x", "b>y"}, utFiles, bmRename},
      // Equal bytes prove nothing: a rename not started, with an equal file at its new name.
      {"a rename not started, an equal file at its name",
       garbled + intent("b", "y", "b") + failed + intent("a", "x", "a"), {{"a", "A"}, {"b", "B"}, {"x", "A"}}, {},
       utFiles, bmRename},
      {"folders", garbled + intent("d", "e", "e") + done, {{"e", "/"}}, {"d>e"}, utFolders, bmRename},
      {"an undo type no batch writes",
       "{\"undotype\":\"Files\",\"batchmode\":\"Rename\"}\n" + intent("d", "e", "e") + done, {{"e", "/"}}, {"d>e"},
       utFolders, bmRename},
      {"an empty line in its place", "\n" + intent("a", "x", "x") + done, {{"x", "A"}}, {"a>x"}, utFiles, bmRename},
      {"a name holding a zero byte is refused",
       "{\"undotype\":\"files\",\"batchmode\":\"Rename\"}\n" +
           nlohmann::ordered_json({{"oldfilename", P("z") + std::string(1, '\0') + "old"}, {"newfilename", P("x")}}).dump() +
           "\n" + done + intent("b", "y", "y") + done,
       {{"z", "Z"}, {"x", "X"}, {"y", "B"}}, {"b>y"}, utFiles, bmRename},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    for (const std::string& f : AllEntries(undo)) ::unlink((undo + f).c_str());
    for (const std::string& f : AllEntries(dir)) std::filesystem::remove_all(P(f));
    for (const auto& [name, content] : r.disk) {
      if (content == "/")
        ForceDirectories(P(name));
      else
        testenv::WriteFile(P(name), content);
    }
    testenv::WriteFile(undo + "1700000000.journal", withStamps(r.text));
    const std::vector<std::string> records = RecoverUndoJournals();
    EXPECT_TRUE(Journals().empty());
    for (const auto& [name, content] : r.disk)
      if (content != "/") {
        EXPECT_EQ(testenv::ReadFile(P(name)), content) << "nothing is removed: " << name;
      }
    ASSERT_EQ(records.size(), r.operations.empty() ? 0u : 1u);
    if (records.empty()) continue;
    EXPECT_EQ(RecordOperations(records[0]), r.operations);
    TUndoList record;
    record.LoadFromFile(records[0]);
    EXPECT_EQ(record.UndoType, r.type);
    EXPECT_EQ(record.BatchMode, r.mode);
  }
  // A copy batch killed before its last copy's outcome, with one original removed since: its
  // note tells the last copy from a move's copy cut short, so it stays and is recorded.
  for (const std::string& f : AllEntries(dir)) std::filesystem::remove_all(P(f));
  for (const auto& [name, content] : std::map<std::string, std::string>{{"b", "B"}, {"sub/a", "A"}, {"sub/b", "B"}})
    testenv::WriteFile(P(name), content);
  testenv::WriteFile(undo + "1700000002.journal",
                     withStamps(garbled + intent("a", "sub/a", "") + noted("sub/a", "a") + stamped("sub/a") +
                                intent("b", "sub/b", "b") + noted("sub/b", "b")));
  const std::vector<std::string> lastCopy = RecoverUndoJournals();
  ASSERT_EQ(lastCopy.size(), 1u);
  EXPECT_EQ(RecordOperations(lastCopy[0]), (std::vector<std::string>{"a>a", "b>b"}));
  EXPECT_EQ(testenv::ReadFile(P("sub/b")), "B");
  for (const std::string& f : AllEntries(undo)) ::unlink((undo + f).c_str());

  // Reverting the judged copies deletes only those that are still what the batch left.
  TUndoList record;
  for (const std::string& f : AllEntries(dir)) std::filesystem::remove_all(P(f));
  for (const auto& [name, content] : std::map<std::string, std::string>{{"a", "A"}, {"sub/a", "A"}, {"b", "B"}, {"sub/b", "B"}})
    testenv::WriteFile(P(name), content);
  testenv::WriteFile(undo + "1700000001.journal",
                     withStamps(garbled + intent("a", "sub/a", "a") + noted("sub/a", "a") + stamped("sub/a") +
                                intent("b", "sub/b", "b") + noted("sub/b", "b") + stamped("sub/b")));
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  record.LoadFromFile(records[0]);
  testenv::WriteFile(P("sub/b"), "b edited");
  const TUndoRevertResult result = RevertUndoList(record, {true, true});
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_FALSE(Exists(P("sub/a")));
  EXPECT_EQ(testenv::ReadFile(P("sub/b")), "b edited");
}

TEST_F(UndoJournalTest, ARecoveredCopyRecordKeepsCopiesEditedOrReplacedSince)
{
  AddFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  names.Names = {{"a.txt", "out/a.txt"}, {"b.txt", "out/b.txt"}, {"c.txt", "out/c.txt"}, {"d.txt", "out/d.txt"}};
  RunListKilledAfter(3, bmCopy);
  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);

  // One copy gets a line more, another is replaced by a different file of the same size.
  {
    std::ofstream more(P("out/a.txt"), std::ios::app);
    more << "an edit\n";
  }
  testenv::WriteFile(P("out/other"), "B.TXT");
  ASSERT_EQ(::rename(P("out/other").c_str(), P("out/b.txt").c_str()), 0);

  TUndoList record;
  record.LoadFromFile(records[0]);
  ASSERT_EQ(record.Count(), 3);
  EXPECT_EQ(GetUndoItemState(record, 0), TUndoItemState::CopyChanged);
  EXPECT_EQ(GetUndoItemState(record, 1), TUndoItemState::CopyChanged);
  EXPECT_EQ(GetUndoItemState(record, 2), TUndoItemState::Ok);
  const TUndoRevertResult result = RevertUndoList(record, {true, true, true});
  EXPECT_EQ(result.ErrorCount, 2);
  EXPECT_EQ(result.Items[0].Reason, "Copied file was changed after the batch");
  EXPECT_EQ(result.Items[1].Reason, "Copied file was changed after the batch");
  EXPECT_EQ(testenv::ReadFile(P("out/a.txt")), "a.txtan edit\n");
  EXPECT_EQ(testenv::ReadFile(P("out/b.txt")), "B.TXT");
  EXPECT_FALSE(Exists(P("out/c.txt")));
  EXPECT_FALSE(Exists(P("out/d.txt"))) << "never copied";
}

TEST_F(UndoJournalTest, AJournalThatCannotBeWrittenStopsTheBatchBeforeTheNextOperation)
{
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // Blocks of two intents: the header, a and b, c with the outcomes of a and b, c's outcome.
  TUndoJournal::SetBlockIntents(2);
  struct Row {
    const char* name;
    int writes; // the journal's writes that succeed
    std::vector<std::string> left;
    std::vector<std::string> calls;
    std::vector<std::string> recorded;
  } rows[] = {
      {"the first block", 1, {"a.txt", "b.txt", "c.txt", "e.txt"}, {"start", "applied", "errors?", "end"}, {}},
      {"the second block, with the first one's outcomes", 2, {"c.txt", "e.txt", "x.txt", "y.txt"},
       {"start", "applied", "errors?", "done a.txt", "done b.txt", "end"}, {"a.txt>x.txt", "b.txt>y.txt"}},
      {"the last outcome, before the blocked item is reported", 3, {"e.txt", "x.txt", "y.txt", "z.txt"},
       {"start", "applied", "errors?", "done a.txt", "done b.txt", "done c.txt", "end"},
       {"a.txt>x.txt", "b.txt>y.txt", "c.txt>z.txt"}},
  };
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("full");
    list.Clear();
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    AddFiles({"a.txt", "b.txt", "c.txt", "e.txt"});
    names.Names = {{"a.txt", "x.txt"}, {"b.txt", "y.txt"}, {"c.txt", "z.txt"}, {"e.txt", "e?.txt"}};
    int writes = 0;
    TUndoJournal::SetWriteFunc([&](int Fd, std::string_view Data) {
      return WriteAll(++writes <= r.writes ? Fd : full, Data);
    });
    runner.Calls.clear();
    std::string error;
    try {
      runner.Execute(false);
    } catch (const std::runtime_error& e) {
      error = e.what();
    }
    // The user learns why, with the system's reason; what was done is recorded and reported.
    EXPECT_TRUE(std::regex_match(error, std::regex("Cannot write file \".*/UndoLists/[0-9]+\\.journal\": "
                                                   "No space left on device")))
        << r.name << ": " << error;
    EXPECT_EQ(FolderEntries(dir), r.left) << r.name;
    EXPECT_EQ(runner.Calls, r.calls) << r.name;
    // Where nothing was done, there is nothing to undo and no record.
    ASSERT_EQ(runner.UndoFileName.empty(), r.recorded.empty()) << r.name;
    if (!r.recorded.empty()) {
      EXPECT_EQ(RecordOperations(runner.UndoFileName), r.recorded) << r.name;
      ExpectStampsOfTheDisk(runner.UndoFileName);
    }
    EXPECT_TRUE(Journals().empty()) << r.name;
  }
  ::close(full);
}

TEST_F(UndoJournalTest, ARecordThatCannotBeWrittenEitherLeavesTheJournalForTheNextStart)
{
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  AddFiles({"a.txt", "b.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"b.txt", "y.txt"}};
  // The header and a block with a's intent go out; the next block does not.
  TUndoJournal::SetBlockIntents(1);
  int writes = 0;
  TUndoJournal::SetWriteFunc([&](int Fd, std::string_view Data) { return WriteAll(++writes <= 2 ? Fd : full, Data); });
  // The disk fills up for good: after the first item, a regular file stands where the record
  // is to go.
  const std::string moved = Home + "/moved undo";
  struct TBlockingRunner : TTestRunner {
    std::function<void()> Block;
    void DoItemDone(TRenInfo& Item) override
    {
      TTestRunner::DoItemDone(Item);
      if (Block) std::exchange(Block, nullptr)();
    }
  } blocking;
  blocking.Items = &list;
  blocking.Methods = {&names};
  blocking.NameCollisionRule = &fail;
  blocking.Block = [&] {
    ASSERT_EQ(::rename(undo.c_str(), moved.c_str()), 0);
    testenv::WriteFile(undo.substr(0, undo.size() - 1), "not a folder");
  };
  std::string error;
  try {
    blocking.Execute(false);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_NE(error.find(".journal\": No space left on device\n"), std::string::npos) << error;
  EXPECT_NE(error.find("Cannot create folder"), std::string::npos) << error;
  EXPECT_EQ(blocking.Calls, (std::vector<std::string>{"start", "applied", "done a.txt", "end"}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "x.txt"}));
  // The journal holds a's intent; its outcome could not be written, the disk tells it.
  const std::vector<std::string> records = RecoverUndoJournals(moved);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(RecordOperations(records[0]), std::vector<std::string>{"a.txt>x.txt"});
  ExpectStampsOfTheDisk(records[0]);
  ::close(full);
}

TEST_F(UndoJournalTest, AnItemWhoseNameNoLineCanHoldIsNotRenamed)
{
  AddFiles({"a.txt", "b\xff.txt", "c.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"b\xff.txt", "y.txt"}, {"c.txt", "z.txt"}};
  runner.Execute(false);
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 101, 100}));
  EXPECT_NE(Item("b\xff.txt").ErrorMessage.find("UTF-8"), std::string::npos) << Item("b\xff.txt").ErrorMessage;
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b\xff.txt", "x.txt", "z.txt"}));
  EXPECT_EQ(RecordOperations(runner.UndoFileName), (std::vector<std::string>{"a.txt>x.txt", "c.txt>z.txt"}));
  EXPECT_TRUE(Journals().empty());
}

TEST_F(UndoJournalTest, AJournalOfARunningBatchIsLeftAlone)
{
  TUndoJournal running;
  running.Open("", utFiles, bmRename);
  running.Intent("/a/old", "/a/new", std::nullopt);
  running.Done(std::nullopt);
  ASSERT_TRUE(running.Flush());
  EXPECT_TRUE(RecoverUndoJournals().empty());
  EXPECT_EQ(Journals().size(), 1u);

  TUndoList record;
  record.Add("/a/old", "/a/new");
  const std::string path = running.Finish(record);
  EXPECT_TRUE(Journals().empty());
  EXPECT_EQ(RecordOperations(path), std::vector<std::string>{"old>new"});
}

// A batch whose every operation failed has nothing to undo: it writes no record. A journal kept
// for what a failed operation may have left on a volume that is away stays while it is, and
// then goes without a record either.
TEST_F(UndoJournalTest, ABatchThatDidNothingLeavesNoRecord)
{
  TFileStamp elsewhere; // a volume that is not mounted
  elsewhere.Device = 1;
  elsewhere.Inode = 2;
  elsewhere.FsId = 0x7e57;
  const struct {
    const char* name;
    bool keep;
    std::optional<TFileStamp> planned;
    size_t kept; // journals left by the next start
  } rows[] = {
      {"journal removed", false, std::nullopt, 0},
      {"journal kept", true, std::nullopt, 0},
      {"journal kept, its volume away", true, elsewhere, 1},
  };
  for (const auto& r : rows) {
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    TUndoJournal journal;
    journal.Open("", utFiles, bmMove);
    journal.Intent(P("a.txt"), P("b/a.txt"), r.planned);
    ASSERT_TRUE(journal.Flush());
    journal.Failed();
    TUndoList record;
    EXPECT_EQ(journal.Finish(record, r.keep), "") << r.name;
    EXPECT_EQ(Journals().size(), r.keep ? 1u : 0u) << r.name;
    EXPECT_EQ(FolderEntries(undo).size(), r.keep ? 1u : 0u) << r.name << ": no record";
    EXPECT_TRUE(RecoverUndoJournals().empty()) << r.name;
    EXPECT_EQ(Journals().size(), r.kept) << r.name;
    EXPECT_EQ(FolderEntries(undo).size(), r.kept) << r.name << ": no record";
  }
}

TEST_F(UndoJournalTest, NothingIsRenamedWithoutAJournal)
{
  // A regular file where the undo folder should be: root cannot get past that.
  ::rmdir(undo.c_str());
  testenv::WriteFile(undo.substr(0, undo.size() - 1), "not a folder");
  AddFiles({"a.txt"});
  names.Names = {{"a.txt", "b.txt"}};
  std::string error;
  try {
    runner.Execute(false);
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "Cannot write file \"" + undo + "\": Not a directory");
  EXPECT_EQ(FolderEntries(dir), std::vector<std::string>{"a.txt"});
}

TEST_F(UndoJournalTest, WhatAKilledWriterOfARecordOrOfAJournalLeftIsClearedAndNeverListed)
{
  // A kill while the record was written: the journal, an empty placeholder as earlier versions
  // claimed the name with, and a half-written temporary file; and a start killed while it
  // rewrote a journal that waits for a volume.
  testenv::WriteFile(P("new"), "x");
  const nlohmann::ordered_json op = {{"oldfilename", P("old")}, {"newfilename", P("new")}};
  testenv::WriteFile(undo + "1700000000.journal", "{\"undotype\":\"files\",\"batchmode\":\"Rename\"}\n" + op.dump() +
                                                      "\n{\"done\":true}\n");
  testenv::WriteFile(undo + "1700000001.json", "");
  testenv::WriteFile(undo + "1700000001.json.tmpAbC123", "{\n  \"type\": \"undo\",\n  \"datet");
  testenv::WriteFile(undo + "1700000003.journal.tmpDeF456", "{\"undotype\":\"files\"");
  // A record being written by a running batch, and a journal being rewritten by a running start,
  // hold their temporary files locked.
  std::vector<int> held;
  for (const std::string name : {"1700000002.json.tmpXyZ789", "1700000004.journal.tmpUvW012"}) {
    testenv::WriteFile(undo + name, "{\n  \"type\"");
    held.push_back(::open((undo + name).c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_GE(held.back(), 0);
    ASSERT_EQ(::flock(held.back(), LOCK_EX), 0);
  }

  const std::vector<std::string> records = RecoverUndoJournals();
  ASSERT_EQ(records.size(), 1u);
  const std::string record(ExtractItemName(records[0]));
  std::vector<std::string> expected = {record, "1700000002.json.tmpXyZ789", "1700000004.journal.tmpUvW012"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(UndoFiles(), expected);
  TUndoJobList jobs;
  jobs.LoadFromFolder();
  EXPECT_EQ(jobs.Count(), 1);
  for (const int fd : held) ::close(fd);
  RemoveUndoRecordLeftovers();
  EXPECT_EQ(UndoFiles(), std::vector<std::string>{record});
}

TEST_F(UndoJournalTest, ARecordTakesItsNameOnlyWhole)
{
  TUndoList record;
  record.Add(P("old"), P("new"));
  // Every name taken by the move is looked at: it must never find an empty or partial record.
  std::vector<std::string> seen;
  SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
    std::string text;
    ReadFileBytes(Source, text);
    seen.push_back(text);
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  testenv::WriteFile(undo + "1700000000.json", "a record of another batch");
  const std::string path = record.SaveToNewFile("", 1700000000);
  EXPECT_EQ(path, undo + "17000000002.json");
  ASSERT_EQ(seen.size(), 2u) << "the first name was taken";
  EXPECT_EQ(seen[0], testenv::ReadFile(path));
  EXPECT_EQ(seen[1], testenv::ReadFile(path));
  EXPECT_EQ(testenv::ReadFile(undo + "1700000000.json"), "a record of another batch");
  EXPECT_EQ(UndoFiles(), (std::vector<std::string>{"1700000000.json", "17000000002.json"}));

  // A move that fails leaves nothing behind.
  SetRenameNoReplaceFunc([](const char*, const char*) {
    errno = EIO;
    return -1;
  });
  EXPECT_THROW(record.SaveToNewFile("", 1700000100), std::runtime_error);
  EXPECT_EQ(UndoFiles(), (std::vector<std::string>{"1700000000.json", "17000000002.json"}));
}

// A copy that took its name before its operation failed (its disk went away between the two) is
// in no record: the next start removes it while its source holds all its bytes, and keeps it
// where they stand nowhere else.
TEST_F(UndoJournalTest, ACopyThatTookItsNameBeforeItsOperationFailedGoesOnItsSourcesBytes)
{
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "its source holds its bytes" : "its source was written to since");
    for (const std::string& f : FolderEntries(undo)) ::unlink((undo + f).c_str());
    const std::string base = testenv::MakeTempDir("failedcopy");
    testenv::WriteFile(base + "/a", "photo");
    testenv::WriteFile(base + "/x", "photo");
    std::string journal = "{\"undotype\":\"files\",\"batchmode\":\"Copy\"}\n";
    journal += nlohmann::ordered_json({{"oldfilename", base + "/a"}, {"newfilename", base + "/x"}}).dump();
    journal.pop_back();
    AppendUndoStamp(journal, *ReadFileStamp(base + "/a"), ",", ":");
    journal += "}\n" + CopyNote(base + "/x", base + "/a") + "{\"done\":false}\n";
    if (!same) testenv::WriteFile(base + "/a", "retouched");
    testenv::WriteFile(undo + "1700000000.journal", journal);
    EXPECT_EQ(RecoverUndoJournals(), std::vector<std::string>{});
    const std::vector<std::string> left = same ? std::vector<std::string>{"a"} : std::vector<std::string>{"a", "x"};
    EXPECT_EQ(FolderEntries(base), left);
    EXPECT_TRUE(Journals().empty());
  }
}

} // namespace
