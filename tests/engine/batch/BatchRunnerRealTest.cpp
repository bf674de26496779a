/*
 * Runs real batches on temporary folders through the fixture's runner and checks what ends up on
 * disk, the callbacks the runner records in Calls, each item's status code and the JSON undo
 * record. The fixture supplies the item list, a TSetNames method whose Names map gives each item
 * its new name, and helpers such as AddFiles, Item, P, Statuses and UndoFiles. Each test sets
 * names.Names and runner fields, then calls Execute(false) for a real run or Execute(true) for a
 * preview that touches nothing. Several tests load the record into TUndoList and revert it, so the
 * path from batch to undo is covered end to end. Row-driven tests make a fresh folder and clear
 * the list per row, because files left by an earlier row would change the next row's outcome.
 */
#include "engine/batch/BatchRunnerFixture.h"

namespace {

using BatchRunnerRealTest = BatchRunnerFixture;

// ---- Real batches ----

TEST_F(BatchRunnerRealTest, RealRenameReportsEveryItemAndWritesTheUndoRecord)
{
  AddFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  // d.txt is unchecked, so its mapping to z.txt is never applied: it gets no done call and no
  // record entry. b.txt is checked but keeps its name, yet it still gets a done call and a record
  // entry whose old and new names are equal.
  Item("d.txt").Checked = false;
  names.Names = {{"a.txt", "x.txt"}, {"c.txt", "y.txt"}, {"d.txt", "z.txt"}};
  runner.Execute(false);
  // The order is start, one applied per method, one done per checked item in list order, then end.
  EXPECT_EQ(runner.Calls, (std::vector<std::string>{"start", "applied", "done a.txt", "done b.txt", "done c.txt", "end"}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "d.txt", "x.txt", "y.txt"}));
  // The fixture writes each file's own name as its content, so this content shows x.txt is the
  // former a.txt and not a new file.
  EXPECT_EQ(testenv::ReadFile(P("x.txt")), "a.txt");

  ASSERT_EQ(UndoFiles().size(), 1u);
  // UndoFileName holds the full path of the record inside the undo folder, not just its file name.
  EXPECT_EQ(runner.UndoFileName, GetAppPath(apkUndoFolder) + UndoFiles()[0]);
  auto record = nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName));
  // Each item also records what the batch left at its new path, for the undo to check.
  for (auto& item : record["files"]) {
    // The stamp fields differ on every run (inode, times), so the inode is checked against the
    // live file first and then all stamp keys are erased, which lets the rest be compared exactly.
    const std::optional<TFileStamp> now = ReadFileStamp(item["newfilename"].get<std::string>());
    EXPECT_EQ(item["inode"].get<uint64_t>(), now->Inode);
    for (const char* key : {"device", "inode", "fsid", "birth", "generation", "size", "mtime", "ctime"})
      item.erase(key);
  }
  EXPECT_EQ(record["undotype"], "files");
  EXPECT_EQ(record["batchmode"], "Rename");
  // Comparing the dumps also checks the key order and that items appear in list order.
  EXPECT_EQ(record["files"].dump(), nlohmann::json::array({{{"oldfilename", P("a.txt")}, {"newfilename", P("x.txt")}},
                                                           {{"oldfilename", P("b.txt")}, {"newfilename", P("b.txt")}},
                                                           {{"oldfilename", P("c.txt")}, {"newfilename", P("y.txt")}}})
                                        .dump());

  TUndoList undo;
  undo.LoadFromFile(runner.UndoFileName);
  // The flag list holds one entry per recorded item, as the two-item revert in the preset test
  // also shows; with every flag set, all three items are reverted.
  const TUndoRevertResult back = RevertUndoList(undo, {true, true, true});
  EXPECT_EQ(back.ErrorCount, 0);
  EXPECT_TRUE(back.RecordDeleted);
  // d.txt never moved, so after the revert the folder holds exactly the four starting files again.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "c.txt", "d.txt"}));
}

TEST_F(BatchRunnerRealTest, MoveAndCopyCreateTheTargetFolder)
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
  // The new names point into out/deep, which does not exist yet, so each mode has to create both
  // folder levels before it places the files.
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("mode");
    list.Clear();
    AddFiles({"a.txt", "b.txt"});
    names.Names = {{"a.txt", "out/deep/a.txt"}, {"b.txt", "out/deep/c.txt"}};
    runner.BatchMode = r.mode;
    runner.Execute(false);
    EXPECT_EQ(Statuses(), (std::vector<int>{100, 100})) << r.name;
    std::vector<std::string> left = FolderEntries(dir);
    // out is present in both modes, so it is removed here; what is left is empty after a move and
    // holds both originals after a copy.
    std::erase(left, "out");
    EXPECT_EQ(left, r.left) << r.name;
    EXPECT_EQ(FolderEntries(P("out/deep")), (std::vector<std::string>{"a.txt", "c.txt"})) << r.name;
    EXPECT_EQ(testenv::ReadFile(P("out/deep/c.txt")), "b.txt") << r.name;
    // The record's batchmode text follows the mode that ran: Move or Copy.
    EXPECT_EQ(nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName))["batchmode"], r.undoMode) << r.name;
  }
}

TEST_F(BatchRunnerRealTest, FoldersAreRenamedAndRecordedAsFolders)
{
  AddFolder(P("set.old"));
  testenv::WriteFile(P("set.old/inner.txt"), "inner");
  // With FileMode off the items are treated as folders; a change after the last dot then raises no
  // extension question and the item reaches 100 directly.
  runner.FileMode = false;
  names.Names = {{"set.old", "set.new"}};
  runner.Execute(false);
  EXPECT_EQ(Item("set.old").ErrorCode(), 100) << "no extension question for folders";
  EXPECT_EQ(testenv::ReadFile(P("set.new/inner.txt")), "inner");
  // A folder batch writes a record whose undotype is folders, where a file batch writes files.
  EXPECT_EQ(nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName))["undotype"], "folders");
}

TEST_F(BatchRunnerRealTest, ConfirmationsDecideWhetherAnythingHappens)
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
    // The undo folder is shared by every row rather than kept under dir, so it is emptied here so
    // that the count checked later sees only this row's record.
    ForceDirectories(GetAppPath(apkUndoFolder));
    for (const auto& f : UndoFiles()) ::unlink((GetAppPath(apkUndoFolder) + f).c_str());
    list.Clear();
    AddFiles({"a.txt", "b.txt", "c.txt"});
    // This gives one item of each kind: a.txt changes its extension (115), b.txt has a forbidden
    // character (102), and c.txt stays unchanged (100). The runner asks about errors first, then
    // about the extension, and a no to either stops the run before any file operation and before
    // any record is written.
    names.Names = {{"a.txt", "x.doc"}, {"b.txt", "c?.txt"}};
    runner.Calls.clear();
    runner.AnswerErrors = r.errors;
    runner.AnswerExtension = r.extension;
    runner.Execute(false);
    // The first two entries are start and applied, which every row shares.
    std::vector<std::string> calls(runner.Calls.begin() + 2, runner.Calls.end()); // after start, applied
    EXPECT_EQ(calls, r.calls) << r.name;
    // With both answers yes, a.txt becomes x.doc while b.txt, which has an error, and c.txt, which
    // is unchanged, stay where they are.
    EXPECT_EQ(FolderEntries(dir), r.files) << r.name;
    EXPECT_EQ(UndoFiles().size(), r.errors && r.extension ? 1u : 0u) << r.name;
    // The statuses keep their validation values in every row, even where the rename went ahead:
    // a.txt still shows 115.
    EXPECT_EQ(Statuses(), (std::vector<int>{115, 102, 100})) << r.name;
  }
}

TEST_F(BatchRunnerRealTest, TargetAppearingBeforeTheOperationIsNeverOverwritten)
{
  AddFiles({"a.jpg", "b.txt"});
  names.Names = {{"a.jpg", "new.png"}, {"b.txt", "other.txt"}};
  // Someone else creates the target after validation, while the question is open.
  runner.BeforeExtensionAnswer = [&] { testenv::WriteFile(P("new.png"), "precious"); };
  runner.Execute(false);
  // Here the operation fails with 101 instead of replacing the file, and b.txt is still renamed,
  // so one failure does not stop the items after it.
  EXPECT_EQ(Item("a.jpg").ErrorCode(), 101);
  EXPECT_EQ(Item("a.jpg").ErrorMessage, "File exists \"" + P("new.png") + "\"") << "says which name blocks it";
  EXPECT_EQ(testenv::ReadFile(P("new.png")), "precious");
  EXPECT_EQ(testenv::ReadFile(P("a.jpg")), "a.jpg");
  EXPECT_EQ(testenv::ReadFile(P("other.txt")), "b.txt");
  const auto record = nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName));
  // Only items whose operation succeeded appear in the record, so it holds b.txt alone.
  ASSERT_EQ(record["files"].size(), 1u) << "the failed item is not recorded";
  EXPECT_EQ(record["files"][0]["oldfilename"], P("b.txt"));
}

TEST_F(BatchRunnerRealTest, FailedOperationsGiveTheSystemsReason)
{
  struct Row {
    const char* name;
    const char* target;              // a.jpg's new name, relative to its folder
    const char* sub;                 // made a regular file while the extension question is open
    const char* reason;
  } rows[] = {
      {"the source is gone", "new.png", nullptr, "No such file or directory"},
      {"a file where the target folder should be", "sub/new.png", "sub", "Not a directory"},
  };
  for (const auto& r : rows) {
    dir = testenv::MakeTempDir("reason");
    list.Clear();
    AddFiles({"a.jpg"});
    names.Names = {{"a.jpg", r.target}};
    // Both rows act while the extension question is open: one deletes the source, the other
    // creates a regular file named sub where the target folder has to be made.
    runner.BeforeExtensionAnswer = [&] {
      if (r.sub)
        testenv::WriteFile(P(r.sub), "");
      else
        ::unlink(P("a.jpg").c_str());
    };
    runner.Execute(false);
    EXPECT_EQ(Item("a.jpg").ErrorCode(), 101) << r.name;
    // The message is the system's error text alone, with no path added, unlike the File exists
    // message.
    EXPECT_EQ(Item("a.jpg").ErrorMessage, r.reason) << r.name;
    // Nothing was done: nothing to undo, neither a record nor its journal.
    EXPECT_EQ(runner.UndoFileName, "") << r.name;
    EXPECT_EQ(UndoFiles(), std::vector<std::string>{}) << r.name;
  }
}

TEST_F(BatchRunnerRealTest, SwapAndCycleLeaveEveryFileInPlace)
{
  // The three names form a cycle, with each target held by another item, and the cycle is run
  // under each collision rule.
  for (const char* rule : {"fail", "ignore", "append_number"}) {
    dir = testenv::MakeTempDir("swap");
    list.Clear();
    AddFiles({"a.txt", "b.txt", "c.txt"});
    names.Names = {{"a.txt", "b.txt"}, {"b.txt", "c.txt"}, {"c.txt", "a.txt"}};
    TNameCollisionRuleManager manager;
    auto r = manager.CreateRule(manager.SelectById(rule));
    runner.NameCollisionRule = r.get();
    runner.Execute(false);
    // Each file is under its own name or one the batch gave it, and no content was lost.
    std::set<std::string> contents;
    // The check compares contents only, because which name ends up holding which content depends
    // on the rule; three distinct contents mean no file overwrote another.
    for (const auto& name : FolderEntries(dir)) contents.insert(testenv::ReadFile(P(name)));
    EXPECT_EQ(contents, (std::set<std::string>{"a.txt", "b.txt", "c.txt"})) << rule;
  }
}

TEST_F(BatchRunnerRealTest, StatusIgnoredItemsAreReportedButNotTouched)
{
  AddFiles({"a.txt", "b.txt"});
  // Both items want c.txt. Under ignore the first item is renamed (100), while the second stays as
  // b.txt with 127, still gets its done call, and is left out of the record.
  names.Names = {{"a.txt", "c.txt"}, {"b.txt", "c.txt"}};
  TNameCollisionRuleIgnore ignore;
  runner.NameCollisionRule = &ignore;
  runner.Execute(false);
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 127}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "c.txt"}));
  EXPECT_NE(std::find(runner.Calls.begin(), runner.Calls.end(), "done b.txt"), runner.Calls.end());
  EXPECT_EQ(nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName))["files"].size(), 1u);
}

TEST_F(BatchRunnerRealTest, TwoBatchesInOneSecondWriteTwoRecords)
{
  AddFiles({"a.txt"});
  // No names are set, so a.txt stays as it is, but the batch still writes a record; the second run
  // must get a different record file even within the same second.
  runner.Execute(false);
  const std::string first = runner.UndoFileName;
  runner.Execute(false);
  ASSERT_EQ(UndoFiles().size(), 2u);
  EXPECT_NE(runner.UndoFileName, first);
}

TEST_F(BatchRunnerRealTest, PresetDrivesAPreviewABatchAndItsUndo)
{
  AddFiles({"a.txt", "b.txt"});
  // The preset selects move mode, output folder out, pair renaming, the append_number rule with ~
  // as separator, and a newname method that sets the extension to dat.
  testenv::WriteFile(P("p.tolv"), R"({"type":"preset","batchmode":"move","outputfolder":"out","pairrename":true,
    "namecollision.rule":"append_number","namecollision.separator":"~",
    "methods":[{"methodname":"newname","active":true,"mask":"dat","applyto":"extension"}]})");
  std::vector<std::unique_ptr<TBatchMethod>> loaded;
  std::unique_ptr<TNameCollisionRule> rule;
  TBatchMode mode = bmRename;
  TBatchMethodOutputFolder output;
  bool pair = false;
  // LoadFromFile fills each output argument; the output folder goes straight into the
  // TBatchMethodOutputFolder that the runner then uses.
  TBatchMethodPersist::LoadFromFile(P("p.tolv"), loaded, rule, mode, output.Folder, pair);
  // Only the loaded method runs here, which replaces the fixture's names method.
  runner.Methods = {loaded[0].get()};
  runner.NameCollisionRule = rule.get();
  runner.BatchMode = mode;
  runner.OutputFolder = &output;

  runner.Execute(true);
  // In the preview both items get 115 because their extension changes, and the new full name
  // already includes the output folder. Nothing on disk moves.
  EXPECT_EQ(Statuses(), (std::vector<int>{115, 115}));
  EXPECT_EQ(Item("a.txt").GetNewFullName(), P("out/a.dat"));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "p.tolv"}));

  runner.Execute(false);
  EXPECT_EQ(FolderEntries(P("out")), (std::vector<std::string>{"a.dat", "b.dat"}));
  TUndoList undo;
  undo.LoadFromFile(runner.UndoFileName);
  // The record keeps the move mode, so the revert moves the files back out of out.
  EXPECT_EQ(undo.BatchMode, bmMove);
  EXPECT_EQ(RevertUndoList(undo, {true, true}).ErrorCount, 0);
  // The revert leaves the out folder it created in place, but empty.
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"a.txt", "b.txt", "out", "p.tolv"}));
  EXPECT_TRUE(FolderEntries(P("out")).empty());
}

// ---- Pairs ----

TEST_F(BatchRunnerRealTest, PairFollowersTakeTheLeadersNewName)
{
  // a.DOC has the same stem as a.txt, so it follows a.txt: its own mapping is ignored, and it
  // takes the leader's new folder and stem with its own extension, keeping the case as a.DOC,
  // which gives sub/z.DOC.
  AddFiles({"a.txt", "a.DOC", "b.txt"});
  names.Names = {{"a.txt", "sub/z.txt"}, {"a.DOC", "ignored.doc"}, {"b.txt", "y.txt"}};
  runner.Execute(false);
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 128, 100}));
  EXPECT_EQ(testenv::ReadFile(P("sub/z.DOC")), "a.DOC");
  EXPECT_EQ(testenv::ReadFile(P("sub/z.txt")), "a.txt");
  // BatchItemCount counts a.txt and b.txt only; the follower gets status 128 and is not counted.
  EXPECT_EQ(BatchItemCount, 2) << "followers are no work items";
}

TEST_F(BatchRunnerRealTest, PairFollowersShareTheLeadersBlockingStatus)
{
  AddFiles({"a.txt", "a.doc"});
  TSetStatus status;
  // Only the leader gets 116 from the status method; the follower takes the same code from its
  // leader.
  status.Codes = {{"a.txt", 116}};
  runner.Methods = {&names, &status};
  names.Names = {{"a.txt", "z.txt"}};
  runner.Execute(true);
  EXPECT_EQ(Statuses(), (std::vector<int>{116, 116}));
  // Even while blocked, the follower's new name is still worked out from the leader's, giving
  // z.doc.
  EXPECT_EQ(Item("a.doc").NewName, "z.doc");
}

TEST_F(BatchRunnerRealTest, WithoutPairRenamingEveryFileIsRenamedByTheMethods)
{
  // With pair renaming off, a.doc is no follower, so it keeps the name the methods give it and
  // counts as its own item.
  Config.RenamePairRename = false;
  AddFiles({"a.txt", "a.doc"});
  names.Names = {{"a.txt", "z.txt"}};
  runner.Execute(true);
  EXPECT_EQ(Item("a.doc").NewName, "a.doc");
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 100}));
  EXPECT_EQ(BatchItemCount, 2);
}

// ---- Run globals and clean-up ----

TEST_F(BatchRunnerRealTest, RunGlobalsAreSetForTheRunAndKeptAfterIt)
{
  EXPECT_TRUE(BatchItems->empty()) << "before any run";
  EXPECT_EQ(BatchItemCount, 0);
  EXPECT_EQ(CountCheckedItems(5), 0);
  // With this setting, CountCheckedItems(n) counts the checked items among the first n. With b
  // unchecked, n=2 gives 1 (a only), n=99 is capped to the list and gives 3, and n=0 or negative
  // gives 0.
  Config.RenameIncNrSkipUnchecked = true;
  AddFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  Item("b.txt").Checked = false;
  // These per-folder counters are seeded so the run can be seen to clear them.
  FolderCounters["/x/"] = 3;
  NameCounts["/x/"] = TItemCount{1, 1};
  const TDateTime before = Now();
  runner.Execute(true);
  EXPECT_EQ(BatchItems, &list.Items());
  // Three items, because unchecked b.txt is left out of the count.
  EXPECT_EQ(BatchItemCount, 3);
  EXPECT_GE(BatchDateTime, before);
  EXPECT_EQ(BatchDateTimeParts.Year, DecodeDateTime(BatchDateTime).Year);
  EXPECT_TRUE(FolderCounters.empty());
  EXPECT_TRUE(NameCounts.empty());
  EXPECT_EQ(CountCheckedItems(2), 1);
  EXPECT_EQ(CountCheckedItems(99), 3);
  EXPECT_EQ(CountCheckedItems(0), 0);
  EXPECT_EQ(CountCheckedItems(-1), 0);
  Item("a.txt").Checked = false;
  // After the run the count follows the current checkboxes: with a and b unchecked, the first four
  // items hold 2 checked ones.
  EXPECT_EQ(CountCheckedItems(4), 2) << "outside a run the boxes are counted as they are now";
  // The request handlers are installed only for the run and are removed again afterwards.
  for (TRenInfo* item : list.Items()) {
    EXPECT_FALSE(item->OnExifToolRequest) << item->Filename;
    EXPECT_FALSE(item->OnLocationRequest) << item->Filename;
  }
}

TEST_F(BatchRunnerRealTest, AMethodThatRaisesLeavesAfterTheCleanUp)
{
  AddFiles({"a.txt"});
  // Throw makes the method's Apply raise, so the run stops before applied and end are ever
  // recorded. The clean-up still empties the counters, removes the handlers, and writes no record.
  names.Throw = true;
  FolderCounters["/x/"] = 1;
  EXPECT_THROW(runner.Execute(false), std::runtime_error);
  EXPECT_TRUE(FolderCounters.empty());
  EXPECT_FALSE(Item("a.txt").OnExifToolRequest);
  EXPECT_TRUE(UndoFiles().empty());
  EXPECT_EQ(runner.Calls, (std::vector<std::string>{"start"}));
}

TEST_F(BatchRunnerRealTest, HandlersAreInstalledWhileMethodsRun)
{
  AddFiles({"a.txt"});
  class TProbe : public TSetNames {
  public:
    bool Seen = false;
    // The probe records whether the handler is set while Apply runs, which is what the test
    // checks.
    void Apply(const TRenInfoList& Items, bool) override { Seen = static_cast<bool>(Items[0]->OnExifToolRequest); }
  } probe;
  runner.Methods = {&probe};
  runner.Execute(true);
  EXPECT_TRUE(probe.Seen);
}

TEST_F(BatchRunnerRealTest, InactiveMethodsAreSkippedButStillReported)
{
  AddFiles({"a.txt"});
  TSetNames off;
  off.Active = false;
  off.Names = {{"a.txt", "off.txt"}};
  runner.Methods = {&off, &names};
  runner.Execute(true);
  // The inactive method is never called, yet applied is recorded once for each method, so two in
  // total.
  EXPECT_EQ(off.Calls, 0);
  EXPECT_EQ(std::count(runner.Calls.begin(), runner.Calls.end(), "applied"), 2);
  EXPECT_EQ(Item("a.txt").NewName, "a.txt");
}

} // namespace

TEST_F(BatchRunnerRealTest, AStopEndsTheRunAfterTheItemInHandAndRecordsIt)
{
  AddFiles({"a.txt", "b.txt", "c.txt"});
  names.Names = {{"a.txt", "x.txt"}, {"b.txt", "y.txt"}, {"c.txt", "z.txt"}};
  // This runner requests a stop from its done callback, so the run ends once the current item is
  // finished.
  struct TStoppingRunner : TTestRunner {
    void DoItemDone(TRenInfo& Item) override
    {
      TTestRunner::DoItemDone(Item);
      StopRequested = true;
    }
  } stopping;
  // stopping is a second runner, so the items, methods and fail rule that the fixture gives runner
  // are set again here.
  stopping.Items = &list;
  stopping.Methods = {&names};
  stopping.NameCollisionRule = &fail;
  stopping.Execute(false);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "c.txt", "x.txt"}));
  EXPECT_EQ(stopping.Calls, (std::vector<std::string>{"start", "applied", "done a.txt", "end"}));
  const auto record = nlohmann::json::parse(testenv::ReadFile(stopping.UndoFileName));
  ASSERT_EQ(record["files"].size(), 1u);
  EXPECT_EQ(record["files"][0]["oldfilename"], P("a.txt"));
  // Only the item finished before the stop is recorded.
  EXPECT_EQ(record["files"][0]["newfilename"], P("x.txt"));

  // Asked for before the operations, nothing is renamed and nothing recorded.
  stopping.Calls.clear();
  // StopRequested is still set from the first run, so this run ends right after the methods, with
  // no end call.
  stopping.Execute(false);
  EXPECT_EQ(stopping.Calls, (std::vector<std::string>{"start", "applied"}));
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"b.txt", "c.txt", "x.txt"}));
  // An empty UndoFileName shows it is cleared at the start of each run, even after the earlier
  // record.
  EXPECT_TRUE(stopping.UndoFileName.empty());
}
