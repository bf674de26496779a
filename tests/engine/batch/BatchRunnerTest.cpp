/*
 * Checks validation in preview runs (Execute(true)): the status each item gets for forbidden
 * characters, long names, clashes, extension changes, overrides and blocked items, and the order
 * in which those checks apply. Collision rules are run over clashing items to see the names and
 * statuses they produce. Hooks such as SetRenameNoReplaceFunc and SetFileIdentityFunc replace
 * system calls so a test can count them or fake a case-insensitive mount. The file also calls
 * runner helpers directly: IsRenamedAway, JoinMethodSummaries and ScanTagUse. Row-driven tests
 * make a fresh folder and clear the list per row.
 */
#include "engine/batch/BatchRunnerFixture.h"

namespace {

using BatchRunnerTest = BatchRunnerFixture;

// ---- Preview statuses ----

TEST_F(BatchRunnerTest, PreviewGivesEachProblemItsStatus)
{
  struct Row {
    const char* name;
    std::vector<const char*> files;           // in the list, in this order
    std::vector<const char*> others;          // on disk, not in the list
    std::map<std::string, std::string> rename; // current name -> new name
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
  // Some rows pin limits and ordering. 252 n plus .txt makes 256 bytes and gives 104, while 255
  // bytes still gives 100. An earlier item leaving b.txt frees that name for a later item, but a
  // later one does not, and a swap clashes on both sides.
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("status");
    list.Clear();
    // These files are written to disk but never added to the list, so they act as targets that no
    // item vacates.
    for (const char* other : r.others) testenv::WriteFile(P(other), "other");
    for (const char* file : r.files) {
      testenv::WriteFile(P(file), file);
      list.Add(std::make_unique<TRenInfo>(P(file), true));
    }
    names.Names = r.rename;
    runner.Execute(true);
    EXPECT_EQ(Statuses(), r.expected) << r.name;
  }
  // No errors question appears even though rows have errors, because a preview asks nothing.
  EXPECT_TRUE(runner.Calls.end() == std::find(runner.Calls.begin(), runner.Calls.end(), "errors?"))
      << "a preview asks nothing";
}

TEST_F(BatchRunnerTest, ValidationTestsInTheirOrder)
{
  AddFiles({"a.txt", "b.txt", "c.jpg"});
  testenv::WriteFile(P("x?.txt"), "a legal name on this disk");
  testenv::WriteFile(P("b.png"), "existing");
  TNameCollisionRuleIgnore ignore; // leaves the clashing item as it is
  runner.NameCollisionRule = &ignore;
  // a.txt is both forbidden and too long, yet gets 102, so the character check comes first. b.txt
  // clashes with x?.txt on disk and still gets 102 under ignore. c.jpg changes its extension but
  // clashes with b.png and gets 105, not 115.
  names.Names = {{"a.txt", std::string(300, '?')}, {"b.txt", "x?.txt"}, {"c.jpg", "b.png"}};
  runner.Execute(true);
  // 102 before 104; 102 also after a clash; 105 before 115.
  EXPECT_EQ(Statuses(), (std::vector<int>{102, 102, 105}));
  // All three statuses count as errors.
  EXPECT_EQ(runner.ErrorCount, 3);
}

TEST_F(BatchRunnerTest, ZeroByteInTheNewPathGives102)
{
  // A one-character string holds the zero byte, which a string literal would end at.
  const std::string zero(1, '\0');
  struct Row {
    const char* name;
    std::string target;   // a.txt's new name, relative to its folder
    std::string output;   // the output folder of a move; none: a rename
    int expected;
    std::string newName;  // as the item has it after the run
  } rows[] = {
      {"in a folder of the new name", "sub" + zero + "x/b.txt", "", 102, "b.txt"},
      // Typed zero bytes are dropped with the template's control characters; tag values keep theirs.
      {"in the output folder", "a.txt", "out/<File Content:0:3>", 102, "a.txt"},
      // A name loses its control characters, the zero byte with them, before it is validated.
      {"in the name itself", "b" + zero + ".txt", "", 100, "b.txt"},
  };
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("zero");
    list.Clear();
    // a.txt gets content containing zero bytes, for the row whose output folder uses a content
    // tag.
    testenv::WriteFile(P("a.txt"), "d" + zero + zero);
    AddFiles({"a.txt"});
    names.Names = {{"a.txt", r.target}};
    TBatchMethodOutputFolder output;
    output.Folder = r.output;
    runner.OutputFolder = &output;
    // An empty output folder means a rename; otherwise the row moves the file into that folder.
    runner.BatchMode = r.output.empty() ? bmRename : bmMove;
    runner.Execute(true);
    EXPECT_EQ(Statuses(), std::vector<int>{r.expected}) << r.name;
    EXPECT_EQ(Item("a.txt").NewName, r.newName) << r.name;
    // output is destroyed at the end of each pass, so the runner must not keep pointing at it.
    runner.OutputFolder = nullptr;
  }
}

TEST_F(BatchRunnerTest, UnchangedItemsSucceedWithoutASystemCall)
{
  AddFiles({"a.txt", "b.txt"});
  names.Names = {{"b.txt", "c.txt"}};
  int calls = 0;
  // The wrapper counts only renames of files under dir, because the undo record is also put in
  // place by a rename, then calls renameat2 with RENAME_NOREPLACE.
  SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
    if (std::string(Source).starts_with(dir)) ++calls; // the undo record takes its name by a move too
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  runner.Execute(false);
  // The default function is restored before the checks.
  SetRenameNoReplaceFunc({});
  // Only b.txt's rename reaches the call; a.txt is unchanged and succeeds without one.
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
    names.Names[name] = "g" + std::to_string(i) + ".txt";
  }
  // g5.txt exists as a file and gives item 5 a 109. g6.txt is a folder, and item 6 still gets 100.
  testenv::WriteFile(P("g5.txt"), "other");
  ::mkdir(P("g6.txt").c_str(), 0700); // a folder does not block a file
  // f8.txt is vacated only by item 8, which comes after item 7, so item 7 gets 109.
  names.Names["f7.txt"] = "f8.txt";   // vacated by an item that is later in the list: a clash
  runner.Execute(true);
  for (int i = 0; i < 80; ++i) {
    const int expected = i == 5 || i == 7 ? 109 : 100;
    EXPECT_EQ(list.GetItem(i).ErrorCode(), expected) << i;
  }
}

TEST_F(BatchRunnerTest, TrailingDotsGoOnlyFromNamesThatChange)
{
  AddFiles({"notes.", "a.txt", "b.txt", "c.txt"});
  Item("c.txt").Checked = false;
  // b's name holds a control character after the dot. c's trailing dots are left because c is
  // unchecked.
  names.Names = {{"a.txt", "x.."}, {"b.txt", "y.\x01txt"}, {"c.txt", "z.."}};
  runner.Execute(true);
  EXPECT_EQ(Item("notes.").NewName, "notes.");
  EXPECT_EQ(Item("a.txt").NewName, "x");
  EXPECT_EQ(Item("b.txt").NewName, "y.txt");
  EXPECT_EQ(Item("c.txt").NewName, "z..") << "unchecked items are left as the methods made them";
  // Stripping x.. to x removes the extension, so a gets 115, while y.txt keeps .txt once the
  // control character is gone and gets 100.
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 115, 100, 100}));
}

TEST_F(BatchRunnerTest, CaseOnlyRenameOnACaseInsensitiveMountIsTheItemItself)
{
  AddFiles({"photo.jpg"});
  testenv::WriteFile(P("photo.JPG"), "stands for the same file");
  // The fake reports any two paths containing photo. as the same file, as a case-insensitive mount
  // would, so the existing photo.JPG counts as the item itself and the item gets 100 instead of
  // the 109 it would otherwise get.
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
  status.Codes = {{"a.txt", 116}, {"b.txt", 116}};
  runner.Methods = {&status};
  // A typed override replaces the methods' name; a's trailing dot is dropped, giving typed.txt.
  Item("a.txt").NewNameOverride = "typed.txt.";
  Item("c.txt").NewNameOverride = "c.txt";
  runner.Execute(true);
  // An override gives 129 even to a.txt, which the status method blocked, and even when it equals
  // the current name, as with c. b stays blocked at 116 and is the only error.
  EXPECT_EQ(Statuses(), (std::vector<int>{129, 116, 129}));
  EXPECT_EQ(Item("a.txt").NewName, "typed.txt");
  EXPECT_EQ(runner.ErrorCount, 1);
}

TEST_F(BatchRunnerTest, FolderMovedToAnotherMountGets123)
{
  struct stat here{}, shm{};
  // The test needs dir and /dev/shm on different devices; without that, it is skipped.
  if (::stat("/dev/shm", &shm) != 0 || ::stat(dir.c_str(), &here) != 0 || here.st_dev == shm.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  AddFolder(P("set"));
  names.Names = {{"set", "/dev/shm/tolvane-test-never-made/set"}};
  runner.FileMode = false;
  runner.Execute(true);
  // A folder cannot be moved to another mount, so it gets 123.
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
  // Two items clash on z.txt and get 109, and the extension change gets 115; running the preview
  // again changes nothing.
  EXPECT_EQ(first, (std::vector<int>{109, 109, 115}));
  EXPECT_TRUE(UndoFiles().empty());
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
}

// ---- Collision rules in a run ----

TEST_F(BatchRunnerTest, CollisionRulesSettleClashes)
{
  struct Row {
    const char* rule;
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
    TNameCollisionRuleManager manager;
    // The separator and pattern are read by the append_number and newname rules when those are
    // selected.
    manager.Separator = "-";
    manager.Pattern = "n";
    // append_number numbers every clashing item, the first included, so the names run c-001 to
    // c-003 with 130 each.
    auto rule = manager.CreateRule(manager.SelectById(r.rule));
    runner.NameCollisionRule = rule.get();
    runner.Execute(true);
    std::vector<std::string> got;
    for (TRenInfo* item : list.Items()) got.push_back(item->NewName);
    EXPECT_EQ(got, r.newNames) << r.rule;
    EXPECT_EQ(Statuses(), r.expected) << r.rule;
  }
}


// A numbered name can be one an earlier item already takes: the clash must show in the
// preview, not surface as a failed rename.
TEST_F(BatchRunnerTest, NumberedNameTakenByAnEarlierItemIsAClash)
{
  AddFiles({"d.txt", "a.txt", "b.txt"});
  // d.txt takes c-001.txt first; when a.txt is then numbered c-001.txt it clashes with d, gets 109
  // in the preview, and b gets 130.
  names.Names = {{"d.txt", "c-001.txt"}, {"a.txt", "c.txt"}, {"b.txt", "c.txt"}};
  TNameCollisionRuleManager manager;
  manager.Separator = "-";
  auto rule = manager.CreateRule(manager.SelectById("append_number"));
  runner.NameCollisionRule = rule.get();
  runner.Execute(true);
  EXPECT_EQ(Item("d.txt").NewName, "c-001.txt");
  EXPECT_EQ(Item("a.txt").NewName, "c-001.txt");
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 109, 130}));
}


// The run is needed first so every item has its new name; after it, a moves to x, c moves to y,
// and b keeps its name.
TEST_F(BatchRunnerTest, IsRenamedAwayLooksOnlyAtCheckedEarlierItemsThatMove)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"c.txt", "y.txt"}};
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
  // An item at or before the index that moves away vacates its old path: index 0 with a.txt and
  // index 2 with c.txt give true. The comparison is case-sensitive, so A.txt gives false.
  for (const auto& r : rows) EXPECT_EQ(runner.IsRenamedAway(list, r.index, P(r.target)), r.expected) << r.name;
  Item("a.txt").Checked = false;
  EXPECT_FALSE(runner.IsRenamedAway(list, 2, P("a.txt"))) << "an unchecked item never vacates";
}


TEST_F(BatchRunnerTest, SummariesAndGpsUse)
{
  TSetNames a, b, c;
  a.Summary = "IMG_<Inc Nr>";
  c.Summary = "<GPS City>";
  runner.Methods = {&a, &b, &c};
  // Empty summaries are skipped, so b's adds nothing between the two colons.
  EXPECT_EQ(runner.JoinMethodSummaries(), "IMG_<Inc Nr>:<GPS City>");
  runner.ScanTagUse();
  EXPECT_TRUE(runner.UsesGpsTags);
  // The third scan returns false, so the flag is worked out again on each scan, and this true
  // comes from DebugItem(x) itself.
  c.Summary = "DebugItem(x)";
  runner.ScanTagUse();
  EXPECT_TRUE(runner.UsesGpsTags);
  c.Summary = "<Img Year>";
  runner.ScanTagUse();
  EXPECT_FALSE(runner.UsesGpsTags);
}

} // namespace
