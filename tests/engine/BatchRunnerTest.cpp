/*
 * Drives TBatchRunner end to end on real files in a per-test temporary folder. TSetNames, a
 * scripted method, chooses each item's new name or path, and TSetStatus stamps codes on items as a
 * failing method would. TTestRunner records every hook and gives the answers the test chooses to
 * the error and extension questions. Previews (Execute(true)) are judged by the status codes left
 * on the items and by the disk staying unchanged. Real runs are judged by folder contents, hook
 * order, the undo record and its revert. TearDown resets the file-identity hook and the batch
 * globals, which point at the fixture's list.
 */
#include "engine/BatchRunner.h"

#include "engine/BatchList.h"
#include "engine/BatchMethod.h"
#include "engine/BatchMethodPersist.h"
#include "engine/MethodOutputFolder.h"
#include "engine/NameCollisionRule.h"
#include "engine/UndoStore.h"
#include "settings/SettingsFixture.h"
#include "util/FileOperation.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"

#include <dirent.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <fcntl.h>
#include <stdio.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A method that gives named items the new names a test chooses: "name" or "folder/name"
// (relative to the item's folder, or absolute).
class TSetNames : public TBatchMethod {
public:
  std::map<std::string, std::string> Names; // current name -> new name
  std::string Summary;
  // Counts Apply calls, so a test can see that an inactive method is never applied.
  int Calls = 0;
  // Makes Apply throw before touching any item, to test the runner's clean-up.
  bool Throw = false;

  std::string GetDisplayName() const override { return "Set names"; }
  // Items whose name is absent from Names are left untouched. "out/deep/c.txt" sets NewName to
  // "c.txt" and NewPath to the item's Path plus "out/deep/", keeping the slash. A target starting
  // with "/" keeps its folder as given.
  void Apply(const TRenInfoList& Items, bool) override
  {
    ++Calls;
    if (Throw) throw std::runtime_error("method failed");
    for (TRenInfo* item : Items) {
      auto it = Names.find(std::string(ExtractItemName(item->Filename)));
      if (it == Names.end()) continue;
      const std::string& target = it->second;
      const auto slash = target.rfind('/');
      if (slash == std::string::npos) {
        item->NewName = target;
      } else {
        item->NewName = target.substr(slash + 1);
        item->NewPath = target[0] == '/' ? target.substr(0, slash + 1) : item->Path + target.substr(0, slash + 1);
      }
    }
  }
  void LoadFromParams(const TParamList&) override {}
  void SaveToParams(TParamList&) const override {}
  std::string GetMethodName() const override { return "setnames"; }
  std::string GetSummary() const override { return Summary; }
};

// A method that sets a status on named items, as a failing tag would.
class TSetStatus : public TSetNames {
public:
  std::map<std::string, int> Codes;
  // Only sets codes and leaves names alone, so it can follow a naming method in the list.
  void Apply(const TRenInfoList& Items, bool) override
  {
    for (TRenInfo* item : Items) {
      auto it = Codes.find(std::string(ExtractItemName(item->Filename)));
      if (it != Codes.end()) item->SetErrorCode(it->second);
    }
  }
};

// The runner as a window would subclass it: every hook is recorded, the answers are chosen.
class TTestRunner : public TBatchRunner {
public:
  bool AnswerErrors = true;
  bool AnswerExtension = true;
  // Runs while the extension question is open, after validation, so a test can change the disk
  // between the check and the operation.
  std::function<void()> BeforeExtensionAnswer;
  std::vector<std::string> Calls;

  void DoBatchStart() override { Calls.push_back("start"); }
  void DoBatchEnd() override { Calls.push_back("end"); }
  void DoItemDone(TRenInfo& Item) override { Calls.push_back("done " + std::string(ExtractItemName(Item.Filename))); }
  bool ConfirmExtensionChange() override
  {
    Calls.push_back("extension?");
    if (BeforeExtensionAnswer) BeforeExtensionAnswer();
    return AnswerExtension;
  }
  bool ConfirmErrors() override
  {
    Calls.push_back("errors?");
    return AnswerErrors;
  }
  void DoMethodApplied() override { Calls.push_back("applied"); }
};

// lstat, so a symbolic link counts as present without being followed.
bool Exists(const std::string& Path)
{
  struct stat st{};
  return ::lstat(Path.c_str(), &st) == 0;
}

// Sorted names without hidden ones (any leading dot), so comparisons ignore listing order; a
// folder that cannot be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& Folder)
{
  std::vector<std::string> names;
  if (DIR* d = ::opendir(Folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BatchRunnerTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    // Each test gets its own folder below the process root.
    dir = testenv::MakeTempDir("run");
    runner.Items = &list;
    runner.Methods = {&names};
    // The fail rule is the default, so clashes show as statuses unless a test swaps the rule.
    runner.NameCollisionRule = &fail;
  }
  void TearDown() override
  {
    SetFileIdentityFunc({});
    ResetBatchGlobals(); // the list dies with the test
    SettingsFixture::TearDown();
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  // Creates the files (content = their name) and adds them to the list.
  void AddFiles(std::initializer_list<const char*> Names)
  {
    for (const char* name : Names) {
      // A file a test already wrote keeps its content and is only added to the list.
      if (!Exists(P(name))) testenv::WriteFile(P(name), name);
      list.Add(std::make_unique<TRenInfo>(P(name), true));
    }
  }
  void AddFolder(const std::string& Path)
  {
    ::mkdir(Path.c_str(), 0700);
    list.Add(std::make_unique<TRenInfo>(Path, false));
  }
  // Finds an item by its current file name and throws logic_error when none matches, so a wrong
  // name in a test fails at once.
  TRenInfo& Item(const std::string& Name)
  {
    for (TRenInfo* item : list.Items())
      if (ExtractItemName(item->Filename) == Name) return *item;
    throw std::logic_error("no item " + Name);
  }
  // Codes in list order, matching the expected vectors.
  std::vector<int> Statuses()
  {
    std::vector<int> codes;
    for (TRenInfo* item : list.Items()) codes.push_back(item->ErrorCode());
    return codes;
  }
  // Files in the undo folder; each real run that writes a record adds one.
  std::vector<std::string> UndoFiles() { return FolderEntries(GetAppPath(apkUndoFolder)); }

  std::string dir;
  TBatchList list;
  TSetNames names;
  TNameCollisionRuleFail fail;
  TTestRunner runner;
};

// ---- Preview statuses ----

TEST_F(BatchRunnerTest, PreviewGivesEachProblemItsStatus)
{
  // The 255-byte limit shows in the byte rows: 251 "n" plus ".txt" passes, and one byte more
  // fails. Names differing only in case are two files, and a case-only rename passes unless
  // another file already has that spelling. An earlier item that moves away frees its name for a
  // later one, but not the reverse, so a swap clashes on both items.
  struct Row {
    const char* name;
    std::vector<const char*> files;           // in the list, in this order
    std::vector<const char*> others;          // on disk, not in the list
    std::map<std::string, std::string> rename; // current name -> new name
    // One code per listed file, in list order.
    std::vector<int> expected;
  } rows[] = {
      {"unchanged", {"a.txt"}, {}, {}, {100}},
      {"plain rename", {"a.txt"}, {}, {{"a.txt", "b.txt"}}, {100}},
      {"only dots left", {"a.txt"}, {}, {{"a.txt", "..."}}, {108}},
      {"forbidden character", {"a.txt"}, {}, {{"a.txt", "a?.txt"}}, {102}},
      {"each forbidden character", {"a", "b", "c", "d"}, {}, {{"a", "x<"}, {"b", "x>"}, {"c", "x:"}, {"d", "x|"}},
       {102, 102, 102, 102}},
      {"name of 256 bytes", {"a.txt"}, {}, {{"a.txt", std::string(252, 'n') + ".txt"}}, {104}},
      {"name of 255 bytes", {"a.txt"}, {}, {{"a.txt", std::string(251, 'n') + ".txt"}}, {100}},
      {"existing target", {"a.txt"}, {"b.txt"}, {{"a.txt", "b.txt"}}, {109}},
      {"two items, one new name", {"a.txt", "b.txt"}, {}, {{"a.txt", "c.txt"}, {"b.txt", "c.txt"}}, {109, 109}},
      {"names differing in case are two files", {"a.txt", "b.txt"}, {}, {{"a.txt", "c.txt"}, {"b.txt", "C.txt"}},
       {100, 100}},
      {"extension changed", {"a.jpg"}, {}, {{"a.jpg", "a.png"}}, {115}},
      {"extension changed in case only", {"a.jpg"}, {}, {{"a.jpg", "b.JPG"}}, {100}},
      {"case-only rename", {"photo.jpg"}, {}, {{"photo.jpg", "photo.JPG"}}, {100}},
      {"case-only rename onto another file", {"photo.jpg"}, {"photo.JPG"}, {{"photo.jpg", "photo.JPG"}}, {109}},
      {"earlier item vacates the target", {"b.txt", "a.txt"}, {}, {{"b.txt", "c.txt"}, {"a.txt", "b.txt"}},
       {100, 100}},
      {"later item does not vacate", {"a.txt", "b.txt"}, {}, {{"a.txt", "b.txt"}, {"b.txt", "c.txt"}}, {109, 100}},
      {"swap", {"a.txt", "b.txt"}, {}, {{"a.txt", "b.txt"}, {"b.txt", "a.txt"}}, {109, 109}},
  };
  // Each row gets a fresh folder and list, so files from an earlier row cannot clash. The other
  // files are written before validation runs.
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("status");
    list.Clear();
    for (const char* other : r.others) testenv::WriteFile(P(other), "other");
    for (const char* file : r.files) {
      testenv::WriteFile(P(file), file);
      list.Add(std::make_unique<TRenInfo>(P(file), true));
    }
    names.Names = r.rename;
    runner.Execute(true);
    EXPECT_EQ(Statuses(), r.expected) << r.name;
  }
  // The error question belongs only to real runs.
  EXPECT_TRUE(runner.Calls.end() == std::find(runner.Calls.begin(), runner.Calls.end(), "errors?"))
      << "a preview asks nothing";
}

// Several problems are put on one item at a time, and the expected codes fix which one is
// reported.
TEST_F(BatchRunnerTest, ValidationTestsInTheirOrder)
{
  AddFiles({"a.txt", "b.txt", "c.jpg"});
  testenv::WriteFile(P("x?.txt"), "a legal name on this disk");
  testenv::WriteFile(P("b.png"), "existing");
  TNameCollisionRuleIgnore ignore; // leaves the clashing item as it is
  runner.NameCollisionRule = &ignore;
  // a.txt gets 300 "?" (forbidden and too long), b.txt a forbidden name that also exists on disk,
  // and c.jpg a taken name with a new extension.
  names.Names = {{"a.txt", std::string(300, '?')}, {"b.txt", "x?.txt"}, {"c.jpg", "b.png"}};
  runner.Execute(true);
  // 102 before 104; 102 also after a clash; 105 before 115.
  EXPECT_EQ(Statuses(), (std::vector<int>{102, 102, 105}));
  // ErrorCount includes all three items.
  EXPECT_EQ(runner.ErrorCount, 3);
}

TEST_F(BatchRunnerTest, UnchangedItemsSucceedWithoutASystemCall)
{
  AddFiles({"a.txt", "b.txt"});
  names.Names = {{"b.txt", "c.txt"}};
  int calls = 0;
  // Counts the calls of the no-replace rename hook while still performing the rename. This shows
  // that only b.txt reaches the system and the unchanged a.txt does not.
  SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
    ++calls;
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  runner.Execute(false);
  // Resets the hook so later tests use the default.
  SetRenameNoReplaceFunc({});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 100}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "c.txt"}));
}

TEST_F(BatchRunnerTest, ManyItemsIntoOneFolderFindTheExistingTargets)
{
  // Enough items for the folder to be read once instead of asked name by name.
  for (int i = 0; i < 80; ++i) {
    const std::string name = "f" + std::to_string(i) + ".txt";
    testenv::WriteFile(P(name), name);
    list.Add(std::make_unique<TRenInfo>(P(name), true));
    // Every file maps to a fresh "g" name, so only the planted files below can clash.
    names.Names[name] = "g" + std::to_string(i) + ".txt";
  }
  // g5.txt already exists as a file, so item 5 clashes.
  testenv::WriteFile(P("g5.txt"), "other");
  ::mkdir(P("g6.txt").c_str(), 0700); // a folder does not block a file
  names.Names["f7.txt"] = "f8.txt";   // vacated by an item that is later in the list: a clash
  runner.Execute(true);
  for (int i = 0; i < 80; ++i) {
    // Exactly items 5 and 7 expect the clash status, and all 78 others pass.
    const int expected = i == 5 || i == 7 ? 109 : 100;
    EXPECT_EQ(list.GetItem(i).ErrorCode(), expected) << i;
  }
}

TEST_F(BatchRunnerTest, TrailingDotsGoOnlyFromNamesThatChange)
{
  AddFiles({"notes.", "a.txt", "b.txt", "c.txt"});
  Item("c.txt").Checked = false;
  // "x.." should lose its trailing dots to become "x", and the control character in "y.\x01txt" is
  // removed, giving "y.txt".
  names.Names = {{"a.txt", "x.."}, {"b.txt", "y.\x01txt"}, {"c.txt", "z.."}};
  runner.Execute(true);
  // notes. keeps its trailing dot because its name does not change.
  EXPECT_EQ(Item("notes.").NewName, "notes.");
  EXPECT_EQ(Item("a.txt").NewName, "x");
  EXPECT_EQ(Item("b.txt").NewName, "y.txt");
  EXPECT_EQ(Item("c.txt").NewName, "z..") << "unchecked items are left as the methods made them";
  // a.txt, now "x" without an extension, is the only item with the extension status.
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 115, 100, 100}));
}

TEST_F(BatchRunnerTest, CaseOnlyRenameOnACaseInsensitiveMountIsTheItemItself)
{
  AddFiles({"photo.jpg"});
  testenv::WriteFile(P("photo.JPG"), "stands for the same file");
  // Makes both spellings report as one file, as on a case-insensitive mount, so the existing
  // photo.JPG is the item itself and not a clash.
  SetFileIdentityFunc([](const std::string& A, const std::string& B) {
    return (A.find("photo.") != std::string::npos) && (B.find("photo.") != std::string::npos);
  });
  names.Names = {{"photo.jpg", "photo.JPG"}};
  runner.Execute(true);
  EXPECT_EQ(Item("photo.jpg").ErrorCode(), 100);
}

TEST_F(BatchRunnerTest, OverridesAndBlockedItems)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  TSetStatus status;
  // The method blocks a and b with 116. The typed overrides on a and c replace what methods made,
  // and a's trailing dot is dropped.
  status.Codes = {{"a.txt", 116}, {"b.txt", 116}};
  runner.Methods = {&status};
  Item("a.txt").NewNameOverride = "typed.txt.";
  Item("c.txt").NewNameOverride = "c.txt";
  runner.Execute(true);
  // Overridden items get their own status; only the blocked b counts as an error.
  EXPECT_EQ(Statuses(), (std::vector<int>{129, 116, 129}));
  EXPECT_EQ(Item("a.txt").NewName, "typed.txt");
  EXPECT_EQ(runner.ErrorCount, 1);
}

TEST_F(BatchRunnerTest, FolderMovedToAnotherMountGets123)
{
  // Skips unless /dev/shm is on a different device from the test folder.
  struct stat here{}, shm{};
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.c_str(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  AddFolder(P("set"));
  names.Names = {{"set", "/dev/shm/tolvane-test-never-made/set"}};
  // The runner works on folders here, matching the folder item.
  runner.FileMode = false;
  runner.Execute(true);
  EXPECT_EQ(Item("set").ErrorCode(), 123);
  EXPECT_FALSE(Exists("/dev/shm/tolvane-test-never-made")) << "a preview creates nothing";
}

TEST_F(BatchRunnerTest, PreviewTwiceGivesTheSameResult)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  names.Names = {{"a.txt", "z.txt"}, {"b.txt", "z.txt"}, {"c.txt", "c.doc"}};
  runner.Execute(true);
  const auto first = Statuses();
  runner.Execute(true);
  EXPECT_EQ(Statuses(), first);
  // a and b clash on z.txt and c changes extension; the second preview must reach exactly the same
  // codes.
  EXPECT_EQ(first, (std::vector<int>{109, 109, 115}));
  // Previews write no undo record and leave the files as they were.
  EXPECT_TRUE(UndoFiles().empty());
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// ---- Collision rules in a run ----

TEST_F(BatchRunnerTest, CollisionRulesSettleClashes)
{
  struct Row {
    const char* rule;
    // With fail, every item keeps the clashing name. With ignore, the first keeps it and the
    // others fall back to their current names. append_number numbers all three from 001 with the
    // separator.
    std::vector<int> expected;
    std::vector<std::string> newNames;
  } rows[] = {
      {"fail", {109, 109, 109}, {"c.txt", "c.txt", "c.txt"}},
      {"ignore", {100, 127, 127}, {"c.txt", "b.txt", "d.txt"}},
      {"append_number", {130, 130, 130}, {"c-001.txt", "c-002.txt", "c-003.txt"}},
      // The first takes the pattern, the second clashes with it again, the third is alone.
      {"newname", {130, 109, 100}, {"n.txt", "n.txt", "c.txt"}},
  };
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("rules");
    list.Clear();
    AddFiles({"a.txt", "b.txt", "d.txt"});
    names.Names = {{"a.txt", "c.txt"}, {"b.txt", "c.txt"}, {"d.txt", "c.txt"}};
    // A fresh manager per row; its separator and pattern are what append_number and newname use.
    TNameCollisionRuleManager manager;
    manager.Separator = "-";
    manager.Pattern = "n";
    auto rule = manager.CreateRule(manager.SelectById(r.rule));
    // The rule is owned by the row's unique_ptr, which outlives the Execute call.
    runner.NameCollisionRule = rule.get();
    runner.Execute(true);
    std::vector<std::string> got;
    for (TRenInfo* item : list.Items()) got.push_back(item->NewName);
    EXPECT_EQ(got, r.newNames) << r.rule;
    EXPECT_EQ(Statuses(), r.expected) << r.rule;
  }
}

// ---- Real batches ----

TEST_F(BatchRunnerTest, RealRenameReportsEveryItemAndWritesTheUndoRecord)
{
  AddFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  // The unchecked d.txt is neither renamed nor reported.
  Item("d.txt").Checked = false;
  names.Names = {{"a.txt", "x.txt"}, {"c.txt", "y.txt"}, {"d.txt", "z.txt"}};
  runner.Execute(false);
  // b.txt keeps its name but, being checked, is still reported done and recorded.
  EXPECT_EQ(runner.Calls, (std::vector<std::string>{"start", "applied", "done a.txt", "done b.txt", "done c.txt", "end"}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "d.txt", "x.txt", "y.txt"}));
  EXPECT_EQ(testenv::ReadFile(P("x.txt")), "a.txt");

  ASSERT_EQ(UndoFiles().size(), 1u);
  EXPECT_EQ(runner.UndoFileName, GetAppPath(apkUndoFolder) + UndoFiles()[0]);
  const auto record = nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName));
  EXPECT_EQ(record["undotype"], "files");
  EXPECT_EQ(record["batchmode"], "Rename");
  // Entries keep list order with full paths, including the unchanged b.txt.
  EXPECT_EQ(record["files"].dump(), nlohmann::json::array({{{"oldfilename", P("a.txt")}, {"newfilename", P("x.txt")}},
                                                           {{"oldfilename", P("b.txt")}, {"newfilename", P("b.txt")}},
                                                           {{"oldfilename", P("c.txt")}, {"newfilename", P("y.txt")}}})
                                        .dump());

  TUndoList undo;
  undo.LoadFromFile(runner.UndoFileName);
  // Reverting all three entries restores the folder and, here, deletes the record.
  const TUndoRevertResult back = RevertUndoList(undo, {true, true, true});
  EXPECT_EQ(back.ErrorCount, 0);
  EXPECT_TRUE(back.RecordDeleted);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST_F(BatchRunnerTest, MoveAndCopyCreateTheTargetFolder)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    std::vector<std::string> left; // in the original folder afterwards
    const char* undoMode;
  } rows[] = {
      {"move", bmMove, {}, "Move"},
      {"copy", bmCopy, {"a.txt", "b.txt"}, "Copy"},
  };
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("mode");
    list.Clear();
    AddFiles({"a.txt", "b.txt"});
    // Relative targets two folder levels deep, which the run must create below each item's folder.
    names.Names = {{"a.txt", "out/deep/a.txt"}, {"b.txt", "out/deep/c.txt"}};
    runner.BatchMode = r.mode;
    runner.Execute(false);
    EXPECT_EQ(Statuses(), (std::vector<int>{100, 100})) << r.name;
    std::vector<std::string> left = FolderEntries(dir);
    // out is created inside the original folder, so only the other entries are compared.
    std::erase(left, "out");
    EXPECT_EQ(left, r.left) << r.name;
    EXPECT_EQ(FolderEntries(P("out/deep")), (std::vector<std::string>{"a.txt", "c.txt"})) << r.name;
    EXPECT_EQ(testenv::ReadFile(P("out/deep/c.txt")), "b.txt") << r.name;
    // The undo record names the mode capitalised.
    EXPECT_EQ(nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName))["batchmode"], r.undoMode) << r.name;
  }
}

TEST_F(BatchRunnerTest, FoldersAreRenamedAndRecordedAsFolders)
{
  // The folder holds a file, so the run must rename it with its contents.
  AddFolder(P("set.old"));
  testenv::WriteFile(P("set.old/inner.txt"), "inner");
  runner.FileMode = false;
  names.Names = {{"set.old", "set.new"}};
  runner.Execute(false);
  EXPECT_EQ(Item("set.old").ErrorCode(), 100) << "no extension question for folders";
  EXPECT_EQ(testenv::ReadFile(P("set.new/inner.txt")), "inner");
  EXPECT_EQ(nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName))["undotype"], "folders");
}

TEST_F(BatchRunnerTest, ConfirmationsDecideWhetherAnythingHappens)
{
  struct Row {
    const char* name;
    bool errors, extension;
    std::vector<std::string> calls;
    std::vector<std::string> files;
  } rows[] = {
      {"both yes", true, true, {"errors?", "extension?", "done a.txt", "done b.txt", "done c.txt", "end"},
       {"b.txt", "c.txt", "x.doc"}},
      {"errors no", false, true, {"errors?"}, {"a.txt", "b.txt", "c.txt"}},
      {"extension no", true, false, {"errors?", "extension?"}, {"a.txt", "b.txt", "c.txt"}},
  };
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("confirm");
    // Makes sure the undo folder exists and is empty, so each row counts only its own record.
    ForceDirectories(GetAppPath(apkUndoFolder));
    for (const auto& f : UndoFiles()) ::unlink((GetAppPath(apkUndoFolder) + f).c_str());
    list.Clear();
    AddFiles({"a.txt", "b.txt", "c.txt"});
    // a gets a new extension and b a forbidden character, so both questions come up; c is
    // unchanged.
    names.Names = {{"a.txt", "x.doc"}, {"b.txt", "c?.txt"}};
    runner.Calls.clear();
    runner.AnswerErrors = r.errors;
    runner.AnswerExtension = r.extension;
    runner.Execute(false);
    // The first two calls, start and applied, are the same in every row.
    std::vector<std::string> calls(runner.Calls.begin() + 2, runner.Calls.end()); // after start, applied
    EXPECT_EQ(calls, r.calls) << r.name;
    // The error question comes first. Refusing either question leaves every file in place, writes
    // no undo record and skips the end hook.
    EXPECT_EQ(FolderEntries(dir), r.files) << r.name;
    EXPECT_EQ(UndoFiles().size(), r.errors && r.extension ? 1u : 0u) << r.name;
    // The statuses do not depend on the answers. b stays flagged and is never renamed.
    EXPECT_EQ(Statuses(), (std::vector<int>{115, 102, 100})) << r.name;
  }
}

TEST_F(BatchRunnerTest, TargetAppearingBeforeTheOperationIsNeverOverwritten)
{
  AddFiles({"a.jpg", "b.txt"});
  names.Names = {{"a.jpg", "new.png"}, {"b.txt", "other.txt"}};
  // Someone else creates the target after validation, while the question is open.
  runner.BeforeExtensionAnswer = [&] { testenv::WriteFile(P("new.png"), "precious"); };
  runner.Execute(false);
  // The no-replace rename refuses to overwrite the new file, so a.jpg fails and keeps its content.
  EXPECT_EQ(Item("a.jpg").ErrorCode(), 101);
  EXPECT_EQ(Item("a.jpg").ErrorMessage, "Error");
  EXPECT_EQ(testenv::ReadFile(P("new.png")), "precious");
  EXPECT_EQ(testenv::ReadFile(P("a.jpg")), "a.jpg");
  // The failure stops only its own item; b still goes through.
  EXPECT_EQ(testenv::ReadFile(P("other.txt")), "b.txt");
  const auto record = nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName));
  ASSERT_EQ(record["files"].size(), 1u) << "the failed item is not recorded";
  EXPECT_EQ(record["files"][0]["oldfilename"], P("b.txt"));
}

TEST_F(BatchRunnerTest, SwapAndCycleLeaveEveryFileInPlace)
{
  for (const char* rule : {"fail", "ignore", "append_number"}) {
    dir = testenv::MakeTempDir("swap");
    list.Clear();
    AddFiles({"a.txt", "b.txt", "c.txt"});
    // A three-way cycle: every target is held by another item.
    names.Names = {{"a.txt", "b.txt"}, {"b.txt", "c.txt"}, {"c.txt", "a.txt"}};
    TNameCollisionRuleManager manager;
    auto r = manager.CreateRule(manager.SelectById(rule));
    runner.NameCollisionRule = r.get();
    runner.Execute(false);
    // Each file is under its own name or one the batch gave it, and no content was lost.
    std::set<std::string> contents;
    // Contents rather than names are compared, since each rule may settle the cycle differently.
    for (const auto& name : FolderEntries(dir)) contents.insert(testenv::ReadFile(P(name)));
    EXPECT_EQ(contents, (std::set<std::string>{"a.txt", "b.txt", "c.txt"})) << rule;
  }
}

TEST_F(BatchRunnerTest, StatusIgnoredItemsAreReportedButNotTouched)
{
  AddFiles({"a.txt", "b.txt"});
  names.Names = {{"a.txt", "c.txt"}, {"b.txt", "c.txt"}};
  TNameCollisionRuleIgnore ignore;
  runner.NameCollisionRule = &ignore;
  runner.Execute(false);
  // b keeps its name with the ignore status. It is still reported done but left out of the undo
  // record.
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 127}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "c.txt"}));
  EXPECT_NE(std::find(runner.Calls.begin(), runner.Calls.end(), "done b.txt"), runner.Calls.end());
  EXPECT_EQ(nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName))["files"].size(), 1u);
}

TEST_F(BatchRunnerTest, TwoBatchesInOneSecondWriteTwoRecords)
{
  AddFiles({"a.txt"});
  // Nothing changes a.txt, yet each real run writes a record, and a second run within the same
  // second gets a separate file name.
  runner.Execute(false);
  const std::string first = runner.UndoFileName;
  runner.Execute(false);
  ASSERT_EQ(UndoFiles().size(), 2u);
  EXPECT_NE(runner.UndoFileName, first);
}

TEST_F(BatchRunnerTest, PresetDrivesAPreviewABatchAndItsUndo)
{
  AddFiles({"a.txt", "b.txt"});
  // The preset moves into "out" and sets the extension to "dat" through a newname method applied
  // to the extension. It uses append_number with "~".
  testenv::WriteFile(P("p.tolv"), R"({"type":"preset","batchmode":"move","outputfolder":"out","pairrename":true,
    "namecollision.rule":"append_number","namecollision.separator":"~",
    "methods":[{"methodname":"newname","active":true,"mask":"dat","applyto":"extension"}]})");
  std::vector<std::unique_ptr<TBatchMethod>> loaded;
  std::unique_ptr<TNameCollisionRule> rule;
  TBatchMode mode = bmRename;
  TBatchMethodOutputFolder output;
  bool pair = false;
  // LoadFromFile fills the methods, rule, mode, output folder and pair flag through its out
  // parameters.
  TBatchMethodPersist::LoadFromFile(P("p.tolv"), loaded, rule, mode, output.Folder, pair);
  runner.Methods = {loaded[0].get()};
  runner.NameCollisionRule = rule.get();
  runner.BatchMode = mode;
  runner.OutputFolder = &output;

  runner.Execute(true);
  // Both items change extension, so each gets the extension status in the preview.
  EXPECT_EQ(Statuses(), (std::vector<int>{115, 115}));
  // The output folder is taken relative to the item's own folder.
  EXPECT_EQ(Item("a.txt").GetNewFullName(), P("out/a.dat"));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "p.tolv"}));

  runner.Execute(false);
  EXPECT_EQ(FolderEntries(P("out")), (std::vector<std::string>{"a.dat", "b.dat"}));
  TUndoList undo;
  undo.LoadFromFile(runner.UndoFileName);
  EXPECT_EQ(undo.BatchMode, bmMove);
  EXPECT_EQ(RevertUndoList(undo, {true, true}).ErrorCount, 0);
  // Reverting the move brings both files back and leaves out empty.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "out", "p.tolv"}));
  EXPECT_TRUE(FolderEntries(P("out")).empty());
}

// ---- Pairs ----

TEST_F(BatchRunnerTest, PairFollowersTakeTheLeadersNewName)
{
  // a.DOC has the same stem as a.txt and follows it; its own mapping is never used.
  AddFiles({"a.txt", "a.DOC", "b.txt"});
  names.Names = {{"a.txt", "sub/z.txt"}, {"a.DOC", "ignored.doc"}, {"b.txt", "y.txt"}};
  runner.Execute(false);
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 128, 100}));
  // The follower moves with its leader into sub/ and keeps its own extension, spelled as it was.
  EXPECT_EQ(testenv::ReadFile(P("sub/z.DOC")), "a.DOC");
  EXPECT_EQ(testenv::ReadFile(P("sub/z.txt")), "a.txt");
  EXPECT_EQ(BatchItemCount, 2) << "followers are no work items";
}

TEST_F(BatchRunnerTest, PairFollowersShareTheLeadersBlockingStatus)
{
  AddFiles({"a.txt", "a.doc"});
  TSetStatus status;
  status.Codes = {{"a.txt", 116}};
  // The status method runs after the naming one, so a.txt is named z.txt and then blocked.
  runner.Methods = {&names, &status};
  names.Names = {{"a.txt", "z.txt"}};
  runner.Execute(true);
  // The follower takes both its leader's blocking status and its new stem.
  EXPECT_EQ(Statuses(), (std::vector<int>{116, 116}));
  EXPECT_EQ(Item("a.doc").NewName, "z.doc");
}

TEST_F(BatchRunnerTest, WithoutPairRenamingEveryFileIsRenamedByTheMethods)
{
  // With pair renaming off in Config, a.doc is its own item and keeps its name.
  Config.RenamePairRename = false;
  AddFiles({"a.txt", "a.doc"});
  names.Names = {{"a.txt", "z.txt"}};
  runner.Execute(true);
  EXPECT_EQ(Item("a.doc").NewName, "a.doc");
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 100}));
  EXPECT_EQ(BatchItemCount, 2);
}

// ---- Run globals and clean-up ----

TEST_F(BatchRunnerTest, RunGlobalsAreSetForTheRunAndKeptAfterIt)
{
  // Before any run the globals are empty, and counting finds no items.
  EXPECT_TRUE(BatchItems->empty()) << "before any run";
  EXPECT_EQ(BatchItemCount, 0);
  EXPECT_EQ(CountCheckedItems(5), 0);
  Config.RenameIncNrSkipUnchecked = true;
  AddFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  Item("b.txt").Checked = false;
  // Counters left from an earlier run, which Execute must clear.
  FolderCounters["/x/"] = 3;
  NameCounts["/x/"] = TItemCount{1, 1};
  const TDateTime before = Now();
  runner.Execute(true);
  EXPECT_EQ(BatchItems, &list.Items());
  EXPECT_EQ(BatchItemCount, 3);
  EXPECT_GE(BatchDateTime, before);
  EXPECT_EQ(BatchDateTimeParts.Year, DecodeDateTime(BatchDateTime).Year);
  EXPECT_TRUE(FolderCounters.empty());
  EXPECT_TRUE(NameCounts.empty());
  // CountCheckedItems(n) counts checked items among the first n as they were at the run. n = 2
  // covers a and the unchecked b, giving 1. Any n past the end gives all 3, and zero or a negative
  // n gives 0.
  EXPECT_EQ(CountCheckedItems(2), 1);
  EXPECT_EQ(CountCheckedItems(99), 3);
  EXPECT_EQ(CountCheckedItems(0), 0);
  EXPECT_EQ(CountCheckedItems(-1), 0);
  Item("a.txt").Checked = false;
  EXPECT_EQ(CountCheckedItems(4), 2) << "outside a run the boxes are counted as they are now";
  // The request handlers present while methods run are removed afterwards.
  for (TRenInfo* item : list.Items()) {
    EXPECT_FALSE(item->OnExifToolRequest) << item->Filename;
    EXPECT_FALSE(item->OnLocationRequest) << item->Filename;
  }
}

TEST_F(BatchRunnerTest, AMethodThatRaisesLeavesAfterTheCleanUp)
{
  AddFiles({"a.txt"});
  names.Throw = true;
  FolderCounters["/x/"] = 1;
  // The exception reaches the caller only after counters and handlers are cleared. No undo record
  // is written, and the end hook is not called.
  EXPECT_THROW(runner.Execute(false), std::runtime_error);
  EXPECT_TRUE(FolderCounters.empty());
  EXPECT_FALSE(Item("a.txt").OnExifToolRequest);
  EXPECT_TRUE(UndoFiles().empty());
  EXPECT_EQ(runner.Calls, (std::vector<std::string>{"start"}));
}

TEST_F(BatchRunnerTest, HandlersAreInstalledWhileMethodsRun)
{
  AddFiles({"a.txt"});
  // Records whether the ExifTool request handler is set while Apply runs.
  class TProbe : public TSetNames {
  public:
    bool Seen = false;
    void Apply(const TRenInfoList& Items, bool) override { Seen = static_cast<bool>(Items[0]->OnExifToolRequest); }
  } probe;
  runner.Methods = {&probe};
  runner.Execute(true);
  EXPECT_TRUE(probe.Seen);
}

TEST_F(BatchRunnerTest, InactiveMethodsAreSkippedButStillReported)
{
  AddFiles({"a.txt"});
  TSetNames off;
  off.Active = false;
  off.Names = {{"a.txt", "off.txt"}};
  runner.Methods = {&off, &names};
  runner.Execute(true);
  EXPECT_EQ(off.Calls, 0);
  // applied is reported once per method, whether it is active or not.
  EXPECT_EQ(std::count(runner.Calls.begin(), runner.Calls.end(), "applied"), 2);
  // The inactive method's name never reaches the item.
  EXPECT_EQ(Item("a.txt").NewName, "a.txt");
}

TEST_F(BatchRunnerTest, SummariesAndGpsUse)
{
  TSetNames a, b, c;
  a.Summary = "IMG_<Inc Nr>";
  c.Summary = "<GPS City>";
  runner.Methods = {&a, &b, &c};
  // Summaries are joined with ":", and the empty one is left out.
  EXPECT_EQ(runner.JoinMethodSummaries(), "IMG_<Inc Nr>:<GPS City>");
  runner.ScanTagUse();
  EXPECT_TRUE(runner.UsesGpsTags);
  c.Summary = "DebugItem(x)";
  runner.ScanTagUse();
  // DebugItem(...) is expected to count as GPS use, while an image tag such as <Img Year> is not.
  EXPECT_TRUE(runner.UsesGpsTags);
  c.Summary = "<Img Year>";
  runner.ScanTagUse();
  EXPECT_FALSE(runner.UsesGpsTags);
}

TEST_F(BatchRunnerTest, IsRenamedAwayLooksOnlyAtCheckedEarlierItemsThatMove)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"c.txt", "y.txt"}};
  // The lookups below use the new names this preview set.
  runner.Execute(true);
  struct Row {
    const char* name;
    int index;
    const char* target;
    bool expected;
  } rows[] = {
      {"item moves away", 0, "a.txt", true},
      {"item stays", 2, "b.txt", false},
      {"item after the position", 1, "c.txt", false},
      {"item at the position", 2, "c.txt", true},
      {"other spelling", 2, "A.txt", false},
      {"not in the list", 2, "q.txt", false},
  };
  // The index is the asking position: items after it are ignored, the item at it counts, and
  // spelling must match exactly.
  for (const auto& r : rows) EXPECT_EQ(runner.IsRenamedAway(list, r.index, P(r.target)), r.expected) << r.name;
  Item("a.txt").Checked = false;
  EXPECT_FALSE(runner.IsRenamedAway(list, 2, P("a.txt"))) << "an unchecked item never vacates";
}

} // namespace
