/*
 * Tests the undo record store. TUndoList writes and reads JSON records of a batch's old and new
 * names, and SaveToNewFile picks an unused name in a folder. TUndoJobList lists a folder of
 * records and prunes it. GetUndoItemState and RevertUndoList judge each item against the disk and
 * reverse it. Each test works in a fresh temporary folder: it writes or loads a record, then
 * checks both the disk and the record left behind. Stamps taken with ReadFileStamp let a revert
 * tell the batch's own file from one put there since, and several tests swap hooks to act out
 * other mounts or a killed process.
 */
#include "engine/batch/UndoStore.h"

#include "common/TestEnv.h"
#include "settings/SettingsFixture.h"
#include "util/DateUtils.h"
#include "util/FileOperation.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <ctime>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// Uses lstat, so any entry at the path counts, including a folder or a symlink whose target is
// gone; the final link is never followed.
bool Exists(const std::string& Path)
{
  struct stat st{};
  return ::lstat(Path.c_str(), &st) == 0;
}

// Builds the text of a one-item rename record with the given datetime. Extra is placed just before
// the closing brace, so it must begin with a comma; the 600.json row uses it to add a second
// datetime member.
std::string Record(const std::string& DateTime, const std::string& Extra = "")
{
  return R"({"type":"undo","datetime":")" + DateTime +
         R"(","undotype":"files","batchmode":"Rename","files":[{"oldfilename":"/a","newfilename":"/b"}])" +
         Extra + "}";
}

class UndoStoreTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    // Every test gets its own temporary folder, and P builds paths inside it, so files from one
    // test never meet another's.
    dir = testenv::MakeTempDir("undo");
  }
  void TearDown() override
  {
    // Empty functions drop the identity, rename and step hooks that some tests install, so no
    // later test runs with them; this happens before the base fixture tears down.
    SetFileIdentityFunc({});
    SetRenameNoReplaceFunc({});
    SetFileStepHook({});
    SettingsFixture::TearDown();
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  std::string dir;
};

// Covers the full layout of a written record: the member order, the fixed members, the names given
// to the enums and a round trip through LoadFromFile.
TEST_F(UndoStoreTest, RecordIsWrittenWithEveryMemberInOrderAndReadBack)
{
  TUndoList list;
  list.UndoType = utFolders;
  list.BatchMode = bmMove;
  list.Add("/x/old one", "/y/new one");
  list.Add("/x/é", "/y/ü");
  // The record's datetime is read during the save. Reading the clock before and after lets the
  // check pass even if the save crosses into the next second, when the two readings differ.
  const std::string before = DateTimeToSortable(Now());
  list.SaveToFile(P("r.json"));
  const std::string after = DateTimeToSortable(Now());
  EXPECT_EQ(list.FileName, P("r.json"));

  const json root = json::parse(testenv::ReadFile(P("r.json")));
  std::vector<std::string> keys;
  // ordered_json keeps members in file order, so this loop sees the keys exactly as the writer
  // placed them.
  for (auto it = root.begin(); it != root.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "datetime", "program", "version", "undotype", "batchmode", "files"}));
  EXPECT_EQ(root["type"], "undo");
  EXPECT_EQ(root["program"], "Tolvane 4.03");
  EXPECT_EQ(root["version"], 4030000);
  EXPECT_EQ(root["undotype"], "folders");
  EXPECT_EQ(root["batchmode"], "Move");
  EXPECT_EQ(root["files"].dump(), R"([{"oldfilename":"/x/old one","newfilename":"/y/new one"},)"
                                  R"({"oldfilename":"/x/é","newfilename":"/y/ü"}])");
  const std::string stamp = root["datetime"];
  EXPECT_TRUE(stamp == before || stamp == after) << stamp;
  // The file starts with a brace, a line break and two spaces, which is the two-space indent of
  // dump(2).
  EXPECT_EQ(testenv::ReadFile(P("r.json")).substr(0, 4), "{\n  ") << "indent of two";

  TUndoList back;
  back.LoadFromFile(P("r.json"));
  EXPECT_EQ(back.FileName, P("r.json"));
  EXPECT_EQ(back.UndoType, utFolders);
  EXPECT_EQ(back.BatchMode, bmMove);
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItem(1).OldFilename, "/x/é");
  EXPECT_EQ(back.GetItem(1).NewFilename, "/y/ü");

  // Clear resets FileName as well as the items, so a cleared list no longer points at the file it
  // was loaded from.
  back.Clear();
  EXPECT_EQ(back.FileName, "");
  EXPECT_EQ(back.Count(), 0);
}

TEST_F(UndoStoreTest, RecordTextIsExactlyWhatTheJsonWriterGives)
{
  // The item list is written without building objects; the text must not differ.
  struct Row {
    const char* name;
    std::vector<std::pair<std::string, std::string>> items;
  } rows[] = {
      {"no items", {}},
      {"plain", {{"/a/b.txt", "/a/c.txt"}, {"/x", "/y"}}},
      {"quotes and backslashes", {{"/a/\"q\".txt", "/a/back\\slash"}}},
      {"control characters", {{"/a/tab\there", "/a/line\nbreak\x01"}}},
      {"non-ASCII", {{"/fotos/été.jpg", "/fotos/日本.jpg"}}},
  };
  // Each row is written and then compared with the library's own dump(2) of the parsed text. Any
  // difference in escaping (quotes, backslashes, control bytes) or in layout shows up as a
  // mismatch.
  for (const auto& r : rows) {
    TUndoList list;
    for (const auto& [from, to] : r.items) list.Add(from, to);
    list.SaveToFile(P("r.json"));
    const std::string text = testenv::ReadFile(P("r.json"));
    EXPECT_EQ(text, json::parse(text).dump(2)) << r.name;
  }
  // A record of many items is written in pieces; where they meet nothing may differ.
  TUndoList many;
  // 20000 items with names over 40 bytes give more than 3 MiB (3 << 20 = 3145728 bytes). That
  // forces the writer to emit several pieces, and the joins between them are checked against
  // dump(2).
  for (int i = 0; i < 20000; ++i) {
    many.Add("/photos/holiday/" + std::string(40, 'a') + std::to_string(i), "/photos/b\"" + std::to_string(i));
    // Only every third item carries a stamp, so items with and without stamp members meet at the
    // joins between pieces.
    if (i % 3 == 0) many.Items.back().Stamp = TFileStamp{{2049, 1000000u + i}, i, 1700000000123456789};
  }
  many.SaveToFile(P("many.json"));
  const std::string text = testenv::ReadFile(P("many.json"));
  EXPECT_GT(text.size(), size_t{3} << 20);
  EXPECT_EQ(text, json::parse(text).dump(2)) << "many items";

  // A name that is not UTF-8, also after the first piece went out, leaves no file behind.
  for (const int before : {0, 20000}) {
    TUndoList invalid;
    for (int i = 0; i < before; ++i) invalid.Add("/a/" + std::string(100, 'x') + std::to_string(i), "/b" + std::to_string(i));
    invalid.Add("/a/\xff", "/b");
    EXPECT_THROW(invalid.SaveToFile(P("bad.json")), nlohmann::json::type_error) << "a name that is not UTF-8";
    EXPECT_FALSE(Exists(P("bad.json")));
  }
  // Also checks that no leftover file whose name contains bad.json, such as a temporary one, stays
  // in the folder.
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    EXPECT_EQ(entry.path().filename().string().find("bad.json"), std::string::npos) << entry.path();
}

TEST_F(UndoStoreTest, LoadingAcceptsBatchModeInAnyCaseAndDefaultsToRename)
{
  struct Row {
    const char* name;
    const char* member;
    TBatchMode expected;
  } rows[] = {
      {"lower-case move", R"("batchmode":"move",)", bmMove},
      {"upper-case copy", R"("batchmode":"COPY",)", bmCopy},
      {"missing", "", bmRename},
  };
  for (const auto& r : rows) {
    // The batchmode member is spliced into a minimal record between undotype and an empty files
    // array.
    testenv::WriteFile(P("m.json"), std::string(R"({"undotype":"files",)") + r.member + R"("files":[]})");
    TUndoList list;
    // The list starts as bmCopy, so the missing row proves that loading resets the mode to
    // bmRename instead of keeping the earlier value.
    list.BatchMode = bmCopy;
    list.LoadFromFile(P("m.json"));
    EXPECT_EQ(list.BatchMode, r.expected) << r.name;
    EXPECT_EQ(list.Count(), 0) << r.name;
  }
}

TEST_F(UndoStoreTest, BadRecordsRaiseTheirErrors)
{
  struct Row {
    const char* name;
    std::string text;
    const char* message; // a part of the error's message
  } rows[] = {
      {"not JSON", "{\"undotype\":", "parse error"},
      {"nested too deep", R"({"undotype":"files","files":[],"x":)" + std::string(100000, '[') + std::string(100000, ']') + "}",
       "nesting deeper than 64 levels"},
      {"root is an array", "[1,2]", "type must be object"},
      {"root is a number", " 5 ", "type must be object, but is number"},
      {"root is a number with text after it", "5 x", "parse error"},
      {"no files", R"({"undotype":"files"})", "key 'files' not found"},
      {"files is a text", R"({"undotype":"files","files":"x"})", "type must be array"},
      {"element is a number", R"({"undotype":"files","files":[1]})", "type must be object"},
      {"no undotype", R"({"files":[]})", "Unkown undotype: "},
      {"undotype in capitals", R"({"undotype":"Files","files":[]})", "Unkown undotype: Files"},
      {"unknown batch mode", R"({"undotype":"files","batchmode":"shred","files":[]})",
       "Batch mode not recognized (shred)"},
      {"blank old name", R"({"undotype":"files","files":[{"newfilename":"/b"}]})", "Old filename cannot be blank"},
      {"blank new name", R"({"undotype":"files","files":[{"oldfilename":"/a","newfilename":""}]})",
       "New filename cannot be blank"},
      {"new name not a text", R"({"undotype":"files","files":[{"oldfilename":"/a","newfilename":7}]})",
       "New filename cannot be blank"},
      // Nothing the reader passes over escapes the check.
      {"text after the root", R"({"undotype":"files","files":[]} x)", "parse error"},
      {"a bad word in an unknown member", R"({"undotype":"files","files":[],"x":[1,tru]})", "parse error"},
      {"a bad number in an item", R"({"undotype":"files","files":[{"oldfilename":"/a","newfilename":"/b","x":01}]})",
       "parse error"},
      {"a bad escape", R"({"undotype":"files","files":[],"x":"\q"})", "parse error"},
      {"a control character in a text", "{\"undotype\":\"files\",\"files\":[],\"x\":\"a\tb\"}", "parse error"},
      {"a text that is no UTF-8", "{\"undotype\":\"files\",\"files\":[],\"x\":\"\xff\"}", "parse error"},
      {"nested too deep in an item",
       R"({"undotype":"files","files":[{"x":)" + std::string(70, '[') + std::string(70, ']') + "}]}",
       "nesting deeper than 64 levels"},
      {"nested too deep after a bad word", R"({"undotype":"files","files":[],"x":tru,"y":)" + std::string(70, '{'),
       "nesting deeper than 64 levels"},
  };
  // try and catch are used instead of EXPECT_THROW because each row checks that its own piece of
  // text appears in what().
  for (const auto& r : rows) {
    testenv::WriteFile(P("bad.json"), r.text);
    TUndoList list;
    try {
      list.LoadFromFile(P("bad.json"));
      ADD_FAILURE() << r.name << ": no error";
    } catch (const std::exception& e) {
      EXPECT_NE(std::string(e.what()).find(r.message), std::string::npos) << r.name << ": " << e.what();
    }
  }
  // A TUndoType made from 2 is not one that UndoTypeToStr maps to a name, and it throws.
  EXPECT_THROW(TUndoList::UndoTypeToStr(static_cast<TUndoType>(2)), std::exception);
}

TEST_F(UndoStoreTest, NewRecordsNeverReplaceOneAnother)
{
  const std::string folder = P("UndoLists");
  TUndoList list;
  list.Add("/a", "/b");
  // The first save takes the bare seconds as its name. When that is taken, a counter starting at 2
  // is appended straight after the digits, giving 17000000002.json.
  EXPECT_EQ(list.SaveToNewFile(folder, 1700000000), folder + "/1700000000.json");
  EXPECT_EQ(list.SaveToNewFile(folder, 1700000000), folder + "/17000000002.json");
  // A folder in the way counts as taken too.
  ASSERT_EQ(::mkdir((folder + "/17000000003.json").c_str(), 0700), 0);
  // Adding a second item makes the later check meaningful: the first file must still hold one
  // item, so it was not written over.
  list.Add("/c", "/d");
  EXPECT_EQ(list.SaveToNewFile(folder, 1700000000), folder + "/17000000004.json");
  EXPECT_EQ(list.FileName, folder + "/17000000004.json");

  TUndoList first;
  first.LoadFromFile(folder + "/1700000000.json");
  EXPECT_EQ(first.Count(), 1) << "the first record is untouched";
  struct stat st{};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The record folder is created with mode 0700.
  EXPECT_EQ(st.st_mode & 0777, 0700u) << "the records list the user's file names";
}

TEST_F(UndoStoreTest, RecordNamesCountTheLocalWallClock)
{
  const char* old = std::getenv("TZ");
  const std::string saved = old ? old : "";
  ::setenv("TZ", "XYZ-2", 1); // two hours east of UTC
  ::tzset();
  const int64_t local = LocalWallClockSeconds();
  const int64_t utc = static_cast<int64_t>(::time(nullptr));
  // TZ is restored before the checks, so a failing expectation cannot leave the changed zone to
  // later tests.
  if (old)
    ::setenv("TZ", saved.c_str(), 1);
  else
    ::unsetenv("TZ");
  ::tzset();
  // time() is read after the local clock, so one second may pass between them; the difference is
  // allowed to be 7199 or 7200.
  EXPECT_GE(local - utc, 7199);
  EXPECT_LE(local - utc, 7200);

  TUndoList list;
  list.Add("/a", "/b");
  // An empty folder name makes SaveToNewFile write under GetAppPath(apkUndoFolder).
  const std::string path = list.SaveToNewFile("");
  EXPECT_EQ(path.rfind(GetAppPath(apkUndoFolder), 0), 0u) << path;
  EXPECT_TRUE(Exists(path));
}

TEST_F(UndoStoreTest, ListingIsNewestFirstByWhenEachWasWrittenAndDeletesThoseOlderThanThirtyDays)
{
  const std::string folder = P("list");
  const time_t now = ::time(nullptr);
  // Each file is dated by when it was last written; what it holds is not read.
  const struct {
    const char* name;
    int daysAgo;
    std::string text;
  } rows[] = {
      {"100.json", 29, Record(DateTimeToSortable(Now() - 40))},
      {"200.json", 31, Record(DateTimeToSortable(Now() - 1))},
      {"300.json", 1, Record(DateTimeToSortable(Now() - 1))},
      {"400.json", 2, R"({"undotype":"files","files":[]})"},
      {"050.json", 3, "{broken"},
      {"600.json", 0, Record(DateTimeToSortable(Now() - 40), R"(,"datetime":")" + DateTimeToSortable(Now()) + "\"")},
      {"notes.txt", 40, "not a record"},
  };
  for (const auto& r : rows) {
    testenv::WriteFile(folder + "/" + r.name, r.text);
    // UTIME_OMIT leaves the access time as it is. Only the modification time moves back by daysAgo
    // times 86400 seconds.
    const timespec times[2] = {{0, UTIME_OMIT}, {now - r.daysAgo * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (folder + "/" + r.name).c_str(), times, 0), 0);
  }
  // A folder named like a record is neither listed nor deleted.
  ASSERT_EQ(::mkdir((folder + "/700.json").c_str(), 0700), 0);

  TUndoJobList jobs;
  jobs.LoadFromFolder(folder);
  std::vector<std::string> listed;
  for (const TUndoJob& job : jobs.Jobs) listed.push_back(job.FileName.substr(folder.size() + 1));
  // The order follows modification time alone: 0, 1, 2, 3 and 29 days old. The empty and the
  // broken files are listed all the same, and notes.txt is skipped because it is not a .json file.
  EXPECT_EQ(listed, (std::vector<std::string>{"600.json", "300.json", "400.json", "050.json", "100.json"}));
  ASSERT_EQ(jobs.Count(), 5);
  // Each job's DateTime is the file's modification time turned into local time: for 300.json that
  // is now minus one day.
  EXPECT_EQ(jobs.Jobs[1].DateTime, UnixToLocalDateTime(now - 86400));
  EXPECT_EQ(jobs.Jobs[4].DateTime, UnixToLocalDateTime(now - 29 * 86400));
  EXPECT_FALSE(Exists(folder + "/200.json")) << "written 31 days ago";
  EXPECT_TRUE(Exists(folder + "/notes.txt"));
  EXPECT_TRUE(Exists(folder + "/700.json"));

  TUndoJobList none;
  // A folder that does not exist gives an empty list and no error.
  none.LoadFromFolder(P("no such folder"));
  EXPECT_EQ(none.Count(), 0);
}

TEST_F(UndoStoreTest, ItemStatesTellWhatStandsOnDisk)
{
  struct Row {
    const char* name;
    TUndoType type;
    TBatchMode mode;
    std::vector<const char*> files;   // made before the state is asked
    std::vector<const char*> folders; // made before the state is asked
    const char* expected;
  } rows[] = {
      {"renamed file in place", utFiles, bmRename, {"new"}, {}, "OK"},
      {"renamed file gone", utFiles, bmRename, {}, {}, "Renamed file could not be found"},
      {"moved file gone", utFiles, bmMove, {}, {}, "Moved file could not be found"},
      {"copied file gone, and its original", utFiles, bmCopy, {}, {}, "Copied file could not be found"},
      // Its revert leaves just that where its folder is still on the disk its stamp names; a
      // record without stamps names no disk, and its mark alone tells nothing.
      {"copied file gone, its original there", utFiles, bmCopy, {"old"}, {}, "Copied file could not be found"},
      {"copied file gone, its original there, marked", utFiles, bmCopy, {"old"}, {}, "Copied file could not be found"},
      {"copied file gone, its original there, stamped", utFiles, bmCopy, {"old"}, {}, "Item reverted OK"},
      {"new name is a folder now", utFiles, bmRename, {}, {"new"}, "Renamed file could not be found"},
      {"old path taken again", utFiles, bmRename, {"new", "old"}, {}, "Original file still exists"},
      {"copy whose original is gone", utFiles, bmCopy, {"new"}, {}, "Original file not found"},
      {"copy with both present", utFiles, bmCopy, {"new", "old"}, {}, "OK"},
      {"renamed folder gone", utFolders, bmRename, {}, {}, "Renamed folder could not be found"},
      {"copied folder gone", utFolders, bmCopy, {}, {}, "Copied folder could not be found"},
      {"old folder path taken again", utFolders, bmMove, {}, {"new", "old"}, "Original folder still exists"},
      {"folder copy whose original is gone", utFolders, bmCopy, {}, {"new"}, "Original folder not found"},
  };
  for (const auto& r : rows) {
    // Each row gets its own folder, holding only the files and folders it names, next to the item
    // old to new.
    const std::string base = testenv::MakeTempDir("state");
    for (const char* f : r.files) testenv::WriteFile(base + "/" + f, "x");
    for (const char* f : r.folders) ::mkdir((base + "/" + f).c_str(), 0700);
    TUndoList list;
    list.UndoType = r.type;
    list.BatchMode = r.mode;
    list.Add(base + "/old", base + "/new");
    // The name's suffix picks the case. marked sets Reverting. stamped takes the stamp of the
    // temporary folder itself, so the stamp names the disk that folder lies on.
    list.Items[0].Reverting = std::string_view(r.name).ends_with("marked");
    if (std::string_view(r.name).ends_with("stamped")) list.Items[0].Stamp = ReadFileStamp(base);
    EXPECT_EQ(UndoItemStateText(GetUndoItemState(list, 0), r.type, r.mode), r.expected) << r.name;
  }
}

TEST_F(UndoStoreTest, CaseOnlyRenameIsOkAndOnlyTheSameFileCountsAsItself)
{
  testenv::WriteFile(P("a.txt"), "one");
  testenv::WriteFile(P("A.txt"), "two");
  TUndoList list;
  list.Add(P("a.txt"), P("A.txt"));
  // On this case-sensitive disk a.txt is another file that took the old name back.
  EXPECT_EQ(GetUndoItemState(list, 0), TUndoItemState::OriginalStillExists);
  // On a case-insensitive mount both names reach one file.
  SetFileIdentityFunc([](const std::string&, const std::string&) { return true; });
  EXPECT_EQ(GetUndoItemState(list, 0), TUndoItemState::Ok);
}

TEST_F(UndoStoreTest, RevertUndoesChainsAndSwapsInReverseOrder)
{
  // The batch did b -> c, then a -> b, then a swap x -> t, y -> x, t -> y.
  testenv::WriteFile(P("c"), "was b");
  testenv::WriteFile(P("b"), "was a");
  testenv::WriteFile(P("x"), "was y");
  testenv::WriteFile(P("y"), "was x");
  TUndoList list;
  list.Add(P("b"), P("c"));
  list.Add(P("a"), P("b"));
  list.Add(P("x"), P("t"));
  list.Add(P("y"), P("x"));
  list.Add(P("t"), P("y"));
  list.SaveToFile(P("rec.json"));

  // One flag per item says which items are chosen; here all five are.
  const TUndoRevertResult result = RevertUndoList(list, {true, true, true, true, true});
  EXPECT_EQ(result.ErrorCount, 0);
  // When every chosen item goes back and none is left, the record file is deleted and the list is
  // emptied.
  EXPECT_TRUE(result.RecordDeleted);
  EXPECT_FALSE(Exists(P("rec.json")));
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(testenv::ReadFile(P("a")), "was a");
  EXPECT_EQ(testenv::ReadFile(P("b")), "was b");
  EXPECT_EQ(testenv::ReadFile(P("x")), "was x");
  EXPECT_EQ(testenv::ReadFile(P("y")), "was y");
  EXPECT_FALSE(Exists(P("c")));
  EXPECT_FALSE(Exists(P("t")));
}

TEST_F(UndoStoreTest, RevertNeverReplacesWhatNowStandsAtAnOldPath)
{
  testenv::WriteFile(P("new1"), "renamed 1");
  testenv::WriteFile(P("new2"), "renamed 2");
  testenv::WriteFile(P("old2"), "made since");
  testenv::WriteFile(P("new4"), "renamed 4");
  TUndoList list;
  list.Add(P("old1"), P("new1"));
  list.Add(P("old2"), P("new2"));
  list.Add(P("old3"), P("new3")); // deleted since the batch
  list.Add(P("old4"), P("new4")); // not chosen
  list.SaveToFile(P("rec.json"));

  // Only three flags are given for four items, so the fourth counts as not chosen.
  const TUndoRevertResult result = RevertUndoList(list, {true, true, true});
  // old2 is taken by a file made since and new3 is gone, which makes two errors. Either error
  // keeps the record.
  EXPECT_EQ(result.ErrorCount, 2);
  EXPECT_FALSE(result.RecordDeleted);
  ASSERT_EQ(result.Items.size(), 4u);
  EXPECT_TRUE(result.Items[0].Reverted);
  EXPECT_FALSE(result.Items[1].Reverted);
  EXPECT_EQ(result.Items[1].Reason, "Original file still exists");
  EXPECT_EQ(result.Items[2].Reason, "Renamed file could not be found");
  EXPECT_FALSE(result.Items[3].Chosen);
  EXPECT_EQ(testenv::ReadFile(P("old1")), "renamed 1");
  EXPECT_EQ(testenv::ReadFile(P("old2")), "made since");
  EXPECT_EQ(testenv::ReadFile(P("new2")), "renamed 2");
  EXPECT_EQ(testenv::ReadFile(P("new4")), "renamed 4");

  // The record is written back without the reverted item. It keeps the failed and unchosen items
  // in their first order.
  TUndoList rest;
  rest.LoadFromFile(P("rec.json"));
  ASSERT_EQ(rest.Count(), 3);
  EXPECT_EQ(rest.GetItem(0).OldFilename, P("old2"));
  EXPECT_EQ(rest.GetItem(1).OldFilename, P("old3"));
  EXPECT_EQ(rest.GetItem(2).OldFilename, P("old4"));
}

TEST_F(UndoStoreTest, RevertOfACopyDeletesOnlyCopiesWhoseOriginalRemains)
{
  testenv::WriteFile(P("orig1"), "one");
  testenv::WriteFile(P("out/orig1"), "one");
  testenv::WriteFile(P("out/orig2"), "two"); // its original was deleted since
  TUndoList list;
  list.BatchMode = bmCopy;
  list.Add(P("orig1"), P("out/orig1"));
  list.Add(P("orig2"), P("out/orig2"));
  list.SaveToFile(P("rec.json"));

  const TUndoRevertResult result = RevertUndoList(list, {true, true});
  // A copy whose original is gone is kept, because deleting it would lose the only copy.
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[1].Reason, "Original file not found");
  EXPECT_FALSE(Exists(P("out/orig1")));
  EXPECT_TRUE(Exists(P("orig1")));
  EXPECT_EQ(testenv::ReadFile(P("out/orig2")), "two") << "the only copy left stays";
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(UndoStoreTest, RevertWithNothingChosenKeepsTheRecord)
{
  testenv::WriteFile(P("new"), "x");
  TUndoList list;
  list.Add(P("old"), P("new"));
  list.SaveToFile(P("rec.json"));
  // An empty choice vector chooses nothing, so nothing is tried, no error is counted and the
  // record stays.
  const TUndoRevertResult result = RevertUndoList(list, {});
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_FALSE(result.RecordDeleted);
  EXPECT_TRUE(Exists(P("rec.json")));
  EXPECT_TRUE(Exists(P("new")));
  EXPECT_EQ(list.Count(), 1);
}

TEST_F(UndoStoreTest, RecordsReadAsADocumentWouldTakeThem)
{
  struct Row {
    const char* name;
    std::string text;
    std::vector<std::string> newNames;
    TBatchMode mode;
  } rows[] = {
      {"members in any order, unknown ones and nested values ignored",
       R"({"files":[{"x":{"newfilename":"/no"},"newfilename":"/b","y":[1,{"oldfilename":"/no"}],"oldfilename":"/a"}],)"
       R"("batchmode":"copy","undotype":"files","extra":{"files":[{"oldfilename":"/c","newfilename":"/d"}]}})",
       {"/b"},
       bmCopy},
      {"a member given twice counts the last time",
       R"({"undotype":"files","files":[{"oldfilename":"/a","newfilename":"/b"}],"batchmode":"Move",)"
       R"("files":[{"oldfilename":"/c","newfilename":"/d"},{"oldfilename":"/e","newfilename":"/f"}],"batchmode":"rename"})",
       {"/d", "/f"},
       bmRename},
      {"a batch mode that is no text counts as missing", R"({"undotype":"files","batchmode":2,"files":[]})", {}, bmRename},
      {"escapes, a byte-order mark and values of every kind",
       "\xEF\xBB\xBF" R"({"undotype":"files","x":[1.5e3,-0,123456789012345678901234567890,null,true,{}],"files":[)"
       R"({"old\u0066ilename":"/a","newfilename":"/no","newfilename":"/\u00e9\"q"}]})",
       {"/é\"q"},
       bmRename},
  };
  for (const auto& r : rows) {
    testenv::WriteFile(P("r.json"), r.text);
    TUndoList list;
    list.LoadFromFile(P("r.json"));
    std::vector<std::string> names;
    for (const TUndoItem& item : list.Items) names.push_back(item.NewFilename);
    EXPECT_EQ(names, r.newNames) << r.name;
    EXPECT_EQ(list.BatchMode, r.mode) << r.name;
  }
  // Here the last undotype is the number 1; being the last, it replaces the text before it, and
  // loading fails with runtime_error.
  testenv::WriteFile(P("r.json"), R"({"undotype":"files","undotype":1,"files":[]})");
  TUndoList list;
  EXPECT_THROW(list.LoadFromFile(P("r.json")), std::runtime_error) << "the last undotype is no text";
}

TEST_F(UndoStoreTest, StampsAreExtraMembersThatRoundTripAndOnlyWholeOnesCount)
{
  testenv::WriteFile(P("new"), "x");
  TUndoList list;
  list.Add(P("old"), P("new"));
  // The stamp must be present, or the inode check below would compare with nothing.
  list.Items[0].Stamp = ReadFileStamp(P("new"));
  ASSERT_TRUE(list.Items[0].Stamp);
  list.Add(P("old2"), P("new2"));
  list.SaveToFile(P("rec.json"));
  const json root = json::parse(testenv::ReadFile(P("rec.json")));
  EXPECT_EQ(root["files"][0]["inode"].get<uint64_t>(), list.Items[0].Stamp->Inode);
  // An item without a stamp gets no stamp members in the file at all.
  EXPECT_FALSE(root["files"][1].contains("inode"));

  TUndoList back;
  back.LoadFromFile(P("rec.json"));
  TFileStamp kept = *list.Items[0].Stamp;
  // Device and Mount do not round-trip: a loaded stamp has both zero, and every other member
  // matches.
  kept.Device = 0; // the volume is named by its own id alone
  kept.Mount = 0;  // a mount is this session's
  EXPECT_EQ(back.Items[0].Stamp, kept);
  EXPECT_FALSE(back.Items[1].Stamp);

  // A member of the wrong type leaves the whole stamp out: the record's old rule applies.
  testenv::WriteFile(P("odd.json"), R"({"datetime":"","undotype":"files","files":[)"
                                    R"({"oldfilename":"/a","newfilename":"/b","device":1,"inode":"2","size":3,"mtime":4}]})");
  back.LoadFromFile(P("odd.json"));
  EXPECT_FALSE(back.Items[0].Stamp);
}

// The record's reader and the journal's take what a file system keeps alike: anything but a whole
// number as "none", the members only this version writes without a birth as none, and births and
// generations both, in whatever order.
TEST_F(UndoStoreTest, RecordsAndJournalsReadWhatAFileSystemKeepsAlike)
{
  // Each row adds members after the four fixed ones. A whole birth gives kLasting, and no extra
  // members give kUnnoted. A non-whole birth or generation, or a ctime or fsid without birth,
  // gives kNothing.
  struct Row {
    const char* members; // after device, inode, size and mtime
    TFileIdentity::TKept kept;
    bool birth, generation;
  } rows[] = {
      {"", TFileIdentity::kUnnoted, false, false},
      {R"(,"birth":7)", TFileIdentity::kLasting, true, false},
      {R"(,"generation":8,"birth":7)", TFileIdentity::kLasting, true, true},
      {R"(,"birth":"none")", TFileIdentity::kNothing, false, false},
      {R"(,"birth":null)", TFileIdentity::kNothing, false, false},
      {R"(,"birth":1.5)", TFileIdentity::kNothing, false, false},
      {R"(,"birth":true,"generation":8)", TFileIdentity::kNothing, false, false},
      {R"(,"birth":7,"generation":"x")", TFileIdentity::kNothing, false, false},
      {R"(,"generation":1.5,"birth":7)", TFileIdentity::kNothing, false, false},
      {R"(,"ctime":9)", TFileIdentity::kNothing, false, false},
      {R"(,"fsid":5)", TFileIdentity::kNothing, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.members);
    const std::string item = std::string(R"({"oldfilename":"/a","newfilename":"/b","device":1,"inode":2,"size":3,)"
                                          R"("mtime":4)") + r.members + "}";
    testenv::WriteFile(P("rec.json"), R"({"datetime":"","undotype":"files","files":[)" + item + "]}");
    TUndoList record;
    record.LoadFromFile(P("rec.json"));
    TUndoLine line;
    // The same item text is read as a journal line as well. UndoStampMembers must give a stamp
    // equal to the one the record reader built.
    ASSERT_TRUE(line.Read(item));
    const std::optional<TFileStamp> journal = UndoStampMembers(line);
    ASSERT_TRUE(record.Items[0].Stamp);
    ASSERT_TRUE(journal);
    for (const TFileStamp& stamp : {*record.Items[0].Stamp, *journal}) {
      EXPECT_EQ(stamp.Kept, r.kept);
      EXPECT_EQ(stamp.HasBirth, r.birth);
      EXPECT_EQ(stamp.HasGeneration, r.generation);
      if (r.birth) {
        EXPECT_EQ(stamp.Birth, 7);
      }
      if (r.generation) {
        EXPECT_EQ(stamp.Generation, 8);
      }
    }
    EXPECT_EQ(*record.Items[0].Stamp, *journal);
  }
  // A note with a size and a time but no birth, which no version writes, proves nothing.
  TUndoLine line;
  // A copy note with a size, a time and source members but no birth is read as kNothing.
  ASSERT_TRUE(line.Read(R"({"copy":true,"device":1,"inode":2,"size":3,"mtime":4,"sdevice":1,"sinode":5})"));
  const std::optional<TFileNote> note = FileNoteMembers(line);
  ASSERT_TRUE(note);
  EXPECT_EQ(note->File.Kept, TFileIdentity::kNothing);
}

TEST_F(UndoStoreTest, RevertLeavesFilesPutAtANewPathSinceAndCopiesEditedSince)
{
  // A rename whose file moved away and another took its name; a rename whose file was only
  // edited (it is still that file); a copy edited since; a copy left alone.
  testenv::WriteFile(P("b"), "renamed");
  testenv::WriteFile(P("d"), "renamed too");
  testenv::WriteFile(P("orig1"), "one");
  testenv::WriteFile(P("orig2"), "two");
  testenv::WriteFile(P("out/orig1"), "one");
  testenv::WriteFile(P("out/orig2"), "two");
  testenv::WriteFile(P("orig3"), "three");
  testenv::WriteFile(P("out/orig3"), "three");
  TUndoList renames;
  renames.Add(P("a"), P("b"));
  renames.Add(P("c"), P("d"));
  // Stamps are taken while each new file is still the batch's, before the disk is changed below.
  for (TUndoItem& item : renames.Items) item.Stamp = ReadFileStamp(item.NewFilename);
  TUndoList copies;
  copies.BatchMode = bmCopy;
  copies.Add(P("orig1"), P("out/orig1"));
  copies.Add(P("orig2"), P("out/orig2"));
  copies.Add(P("orig3"), P("out/orig3"));
  for (TUndoItem& item : copies.Items) item.Stamp = ReadFileStamp(item.NewFilename);

  // b is moved away and a new file takes its name. By its stamp the file at b is no longer the
  // renamed one, so the item reads NewNotFound.
  ASSERT_EQ(::rename(P("b").c_str(), P("moved away").c_str()), 0);
  testenv::WriteFile(P("b"), "a stranger");
  // d is only rewritten in place. It keeps its identity, so the rename stays Ok.
  testenv::WriteFile(P("d"), "renamed too, edited");
  testenv::WriteFile(P("out/orig1"), "one, edited since");
  // Another file put in the copy's place, even one holding the same bytes.
  testenv::WriteFile(P("out/other"), "three");
  // rename over out/orig3 puts another file there, with the same bytes. The stamp still tells it
  // apart, so the item reads CopyChanged.
  ASSERT_EQ(::rename(P("out/other").c_str(), P("out/orig3").c_str()), 0);
  EXPECT_EQ(GetUndoItemState(renames, 0), TUndoItemState::NewNotFound);
  EXPECT_EQ(GetUndoItemState(renames, 1), TUndoItemState::Ok);
  EXPECT_EQ(GetUndoItemState(copies, 0), TUndoItemState::CopyChanged);
  EXPECT_EQ(UndoItemStateText(TUndoItemState::CopyChanged, utFiles, bmCopy), "Copied file was changed after the batch");
  EXPECT_EQ(GetUndoItemState(copies, 1), TUndoItemState::Ok);
  EXPECT_EQ(GetUndoItemState(copies, 2), TUndoItemState::CopyChanged);

  TUndoRevertResult result = RevertUndoList(renames, {true, true});
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[0].Reason, "Renamed file could not be found");
  // The stranger at b stays, and a is never made.
  EXPECT_EQ(testenv::ReadFile(P("b")), "a stranger");
  EXPECT_FALSE(Exists(P("a")));
  EXPECT_EQ(testenv::ReadFile(P("c")), "renamed too, edited");

  // Of the three copies only out/orig2, untouched since it was stamped, is deleted. The two
  // changed copies count as errors and stay.
  result = RevertUndoList(copies, {true, true, true});
  EXPECT_EQ(result.ErrorCount, 2);
  EXPECT_EQ(result.Items[0].Reason, "Copied file was changed after the batch");
  EXPECT_EQ(result.Items[2].Reason, "Copied file was changed after the batch");
  EXPECT_EQ(testenv::ReadFile(P("out/orig1")), "one, edited since");
  EXPECT_FALSE(Exists(P("out/orig2")));
  EXPECT_EQ(testenv::ReadFile(P("out/orig3")), "three");
}

TEST_F(UndoStoreTest, WithoutAStampACopyGoesOnlyWhenItHoldsTheOriginalsBytes)
{
  // Records of earlier versions and hand-edited ones carry no stamps.
  struct Row {
    const char* name;
    const char* original; // nullptr: deleted since
    const char* copy;
    const char* state;
    bool deleted;
  } rows[] = {
      {"the same bytes", "one", "one", "OK", true},
      {"edited since", "one", "one, edited", "Copied file was changed after the batch", false},
      {"the same size, other bytes", "one", "two", "Copied file was changed after the batch", false},
      {"an empty original and copy", "", "", "OK", true},
      {"the original deleted since", nullptr, "one", "Original file not found", false},
  };
  // Without a stamp, a copy is deleted only when its bytes equal the original's. One and two have
  // the same size but differ, so that copy stays. Two empty files are equal, so that copy goes.
  for (const auto& r : rows) {
    const std::string base = testenv::MakeTempDir("copy");
    if (r.original) testenv::WriteFile(base + "/orig", r.original);
    testenv::WriteFile(base + "/out/orig", r.copy);
    TUndoList list;
    list.BatchMode = bmCopy;
    list.Add(base + "/orig", base + "/out/orig");
    EXPECT_EQ(UndoItemStateText(GetUndoItemState(list, 0), utFiles, bmCopy), r.state) << r.name;
    const TUndoRevertResult result = RevertUndoList(list, {true});
    EXPECT_EQ(result.Items[0].Reverted, r.deleted) << r.name;
    EXPECT_EQ(Exists(base + "/out/orig"), !r.deleted) << r.name;
    if (!r.deleted) {
      EXPECT_EQ(result.Items[0].Reason, r.state) << r.name;
    }
    if (r.original) {
      EXPECT_EQ(testenv::ReadFile(base + "/orig"), r.original) << r.name;
    }
  }
  // A rename without a stamp goes back as records without stamps always did: whatever stands
  // at its new path is what the batch left there.
  testenv::WriteFile(P("new"), "put there since");
  TUndoList renames;
  renames.Add(P("old"), P("new"));
  EXPECT_EQ(GetUndoItemState(renames, 0), TUndoItemState::Ok);
  EXPECT_TRUE(RevertUndoList(renames, {true}).Items[0].Reverted);
  EXPECT_EQ(testenv::ReadFile(P("old")), "put there since");
}

TEST_F(UndoStoreTest, AnUndoCutShortIsFinishedByTheNextOneWithoutAnError)
{
  // A killed undo reverted the last three of six renames; its record still lists all six.
  TUndoList list;
  for (int i = 0; i < 6; ++i) {
    testenv::WriteFile(P("new" + std::to_string(i)), std::to_string(i));
    list.Add(P("old" + std::to_string(i)), P("new" + std::to_string(i)));
    list.Items.back().Stamp = ReadFileStamp(list.Items.back().NewFilename);
  }
  list.SaveToFile(P("rec.json"));
  // Items 3 to 5 are already back at their old names, as a killed undo would have left them. The
  // loaded record still lists all six.
  for (int i = 3; i < 6; ++i)
    ASSERT_EQ(::rename(P("new" + std::to_string(i)).c_str(), P("old" + std::to_string(i)).c_str()), 0);
  TUndoList record;
  record.LoadFromFile(P("rec.json"));
  // The file at old5 matches the stamp taken at new5, so the item is seen as already reverted, not
  // as an error.
  EXPECT_EQ(UndoItemStateText(GetUndoItemState(record, 5), utFiles, bmRename), "Item reverted OK");
  EXPECT_EQ(GetUndoItemState(record, 0), TUndoItemState::Ok);
  // The undo marks what it works on before it starts: one killed now leaves that said.
  bool marked = false;
  // The rename hook checks, at the first rename, that the record on disk already marks every item
  // Reverting. This proves the marks are written before any file moves.
  SetRenameNoReplaceFunc([&](const char* Source, const char* Target) {
    if (!marked) {
      TUndoList onDisk;
      onDisk.LoadFromFile(P("rec.json"));
      marked = std::all_of(onDisk.Items.begin(), onDisk.Items.end(), [](const TUndoItem& I) { return I.Reverting; });
    }
    return ::renameat2(AT_FDCWD, Source, AT_FDCWD, Target, RENAME_NOREPLACE);
  });
  // Items 3 to 5 count as done without error, so all six succeed and the record is deleted.
  const TUndoRevertResult result = RevertUndoList(record, std::vector<bool>(6, true));
  EXPECT_TRUE(marked);
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_TRUE(result.RecordDeleted);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(testenv::ReadFile(P("old" + std::to_string(i))), std::to_string(i));

  // Nothing at the new path and another file at the old one is no revert: it stays an error,
  // and the record is written back without the marks.
  testenv::WriteFile(P("x"), "renamed");
  TUndoList other;
  other.Add(P("y"), P("x"));
  other.Items[0].Stamp = ReadFileStamp(P("x"));
  other.SaveToFile(P("other.json"));
  testenv::WriteFile(P("y"), "a stranger");
  // x is gone and y holds a stranger, so this cannot be a revert that was already done. It is an
  // error, and the marks written at the start must not stay in the rewritten record.
  ASSERT_EQ(::unlink(P("x").c_str()), 0);
  const TUndoRevertResult failed = RevertUndoList(other, {true});
  EXPECT_EQ(failed.ErrorCount, 1);
  EXPECT_EQ(failed.Items[0].Reason, "Renamed file could not be found");
  EXPECT_EQ(testenv::ReadFile(P("other.json")).find("reverting"), std::string::npos);
}

TEST_F(UndoStoreTest, WhatACutRevertLeftHalfDoneIsSettledOnlyWhereItsNotesProveIt)
{
  struct Row {
    const char* name;
    TBatchMode mode;
    bool reverting;                                    // the record marks the item
    std::vector<std::pair<const char*, const char*>> disk; // what stands on disk when the undo starts
    const char* noted;                                 // the notes name the file at the old path as the
                                                       // copy back of the one at the new path ("other": another file)
    bool reverted;
    std::vector<std::pair<const char*, const char*>> after; // afterwards
  } rows[] = {
      // A copy whose copy is gone while its original is there, marked or not: that is what its
      // revert leaves.
      {"a copy already deleted", bmCopy, true, {{"old", "O"}}, "", true, {{"old", "O"}}},
      {"a copy deleted by hand", bmCopy, false, {{"old", "O"}}, "", true, {{"old", "O"}}},
      // A move back to another mount cut after its copy: the copy is the one the undo noted.
      {"a move back cut after its noted copy", bmMove, true, {{"new", "N"}, {"old", "N"}}, "copy", true, {{"old", "N"}}},
      // Its copy back written to since: nothing proves that it was ever complete, so the moved file
      // stays beside it.
      {"a move back cut after its noted copy, edited since", bmMove, true, {{"new", "N"}, {"old", "N and more"}}, "copy",
       false, {{"new", "N"}, {"old", "N and more"}}},
      // Equal bytes and times prove nothing: another file of the same bytes stays, and so does the item.
      {"another file of the same bytes at the old path", bmMove, true, {{"new", "N"}, {"old", "N"}}, "", false,
       {{"new", "N"}, {"old", "N"}}},
      {"another file than the noted copy at the old path", bmMove, true, {{"new", "N"}, {"old", "N"}}, "other", false,
       {{"new", "N"}, {"old", "N"}}},
      {"a noted copy of an unmarked item", bmMove, false, {{"new", "N"}, {"old", "N"}}, "copy", false,
       {{"new", "N"}, {"old", "N"}}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string base = testenv::MakeTempDir("cut");
    TUndoList list;
    list.BatchMode = r.mode;
    list.Add(base + "/old", base + "/new");
    list.Items[0].Reverting = r.reverting;
    // new is always written first, so the stamp below is taken from it. It is removed afterwards
    // when the row's disk has no new.
    testenv::WriteFile(base + "/new", "N");
    for (const auto& [name, content] : r.disk)
      if (std::string(name) != "new") testenv::WriteFile(base + "/" + name, content);
    list.Items[0].Stamp = ReadFileStamp(base + "/new");
    if (!std::any_of(r.disk.begin(), r.disk.end(), [](const auto& F) { return std::string(F.first) == "new"; }))
      ::unlink((base + "/new").c_str());
    // A copy keeps its source's time.
    if (Exists(base + "/old") && Exists(base + "/new")) {
      struct stat st{};
      ::stat((base + "/new").c_str(), &st);
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ::utimensat(AT_FDCWD, (base + "/old").c_str(), times, 0);
    }
    list.SaveToFile(base + "/rec.json");
    // For noted rows a journal beside the record holds a token line and one item line. That line
    // names the file at old as a copy of the file at new. With other, the inode is moved by 1000,
    // so the note names another file.
    if (*r.noted) {
      // As the undo noted it: the copy's file before any data, what it was made from, and the
      // stamp it has once complete (its source's).
      const TFileStamp copy = *ReadFileStamp(base + "/old"), source = *ReadFileStamp(base + "/new");
      TFileNote note{copy, source, true, false};
      // The note records the size and modification time a complete copy would have, which are
      // those of its source, with ChangedNs zero.
      note.File.Size = source.Size;
      note.File.ModifiedNs = source.ModifiedNs;
      note.File.ChangedNs = 0;
      if (std::string(r.noted) == "other") note.File.Inode += 1000;
      std::string line = "{\"oldfilename\":" + json(base + "/old").dump() + ",";
      AppendFileNote(line, note);
      testenv::WriteFile(base + "/rec.json.undo", "{\"token\":\"0123456789abcdef0123456789abcdef\"}\n" + line + "}\n");
    }
    const TUndoRevertResult result = RevertUndoList(list, {true});
    EXPECT_EQ(result.Items[0].Reverted, r.reverted);
    std::vector<std::pair<std::string, std::string>> after, expected;
    // Collects which of new and old exist afterwards, in that order, with their contents, to
    // compare with the row's after list.
    for (const char* name : {"new", "old"})
      if (Exists(base + "/" + name)) after.emplace_back(name, testenv::ReadFile(base + "/" + name));
    for (const auto& [name, content] : r.after) expected.emplace_back(name, content);
    EXPECT_EQ(after, expected);
  }
}

TEST_F(UndoStoreTest, ACaseOnlyRevertKilledWhileParkedIsFinishedByTheNextUndo)
{
  // Act out a case-insensitive mount: the revert goes through a parked name, and is killed there.
  testenv::WriteFile(P("PHOTO.JPG"), "P");
  TUndoList list;
  list.Add(P("photo.jpg"), P("PHOTO.JPG"));
  list.Items[0].Stamp = ReadFileStamp(P("PHOTO.JPG"));
  list.SaveToFile(P("rec.json"));
  // Names that differ only in case count as one file, as on a case-insensitive mount.
  SetFileIdentityFunc([](const std::string& A, const std::string& B) { return SameTextIgnoringCase(A, B); });
  // A direct rename from PHOTO.JPG to photo.jpg fails with EEXIST, as it does when the target
  // names the same file. This makes the revert go through a parked name.
  SetRenameNoReplaceFunc([](const char* s, const char* t) {
    if (std::string_view(s).ends_with("/PHOTO.JPG") && std::string_view(t).ends_with("/photo.jpg")) {
      errno = EEXIST;
      return -1;
    }
    return ::renameat2(AT_FDCWD, s, AT_FDCWD, t, RENAME_NOREPLACE);
  });
  // The revert runs in a child that kills itself at the parked step, so the parent can check what
  // a sudden kill leaves behind.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SetFileStepHook([](std::string_view Step) {
      if (Step == "parked") ::raise(SIGKILL);
    });
    RevertUndoList(list, {true});
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  // Right after the kill the file is under neither name; it stands only at its parked name.
  EXPECT_FALSE(Exists(P("PHOTO.JPG")));
  EXPECT_FALSE(Exists(P("photo.jpg")));

  TUndoList record;
  record.LoadFromFile(P("rec.json"));
  // The mark was written before the kill, so the next undo knows this item was in progress.
  ASSERT_TRUE(record.Items[0].Reverting);
  const TUndoRevertResult result = RevertUndoList(record, {true});
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_TRUE(result.RecordDeleted);
  EXPECT_EQ(testenv::ReadFile(P("photo.jpg")), "P");
  // With the record deleted, the folder must hold exactly one entry, photo.jpg. No parked file may
  // be left.
  EXPECT_EQ(std::filesystem::directory_iterator(dir) == std::filesystem::directory_iterator(), false);
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) ++entries;
  EXPECT_EQ(entries, 1) << "nothing parked is left";
}

TEST_F(UndoStoreTest, AnItemWhoseNameHoldsAZeroByteIsNeverReverted)
{
  // A damaged or hand-edited record: the system would act on the name cut at the zero byte.
  testenv::WriteFile(P("z"), "Z");
  testenv::WriteFile(P("b"), "B");
  // The record is built with the json library, so the NUL inside the name is written as an escape
  // and loads intact.
  testenv::WriteFile(P("rec.json"), json({{"datetime", "2026-01-01 00:00:00"},
                                         {"undotype", "files"},
                                         {"files",
                                          {{{"oldfilename", P("y")}, {"newfilename", P("z") + std::string(1, '\0') + "old"}},
                                           {{"oldfilename", P("a")}, {"newfilename", P("b")}}}}})
                                       .dump());
  TUndoList record;
  record.LoadFromFile(P("rec.json"));
  ASSERT_EQ(record.Count(), 2);
  // Such a name is never passed to the system, which would act on the name cut at the NUL. The
  // item is refused as InvalidName, and z stays untouched.
  EXPECT_EQ(GetUndoItemState(record, 0), TUndoItemState::InvalidName);
  const TUndoRevertResult result = RevertUndoList(record, {true, true});
  EXPECT_EQ(result.ErrorCount, 1);
  EXPECT_EQ(result.Items[0].Reason, "The name holds a zero byte, which no file name can hold");
  EXPECT_TRUE(result.Items[1].Reverted);
  EXPECT_EQ(testenv::ReadFile(P("z")), "Z");
  EXPECT_FALSE(Exists(P("y")));
  EXPECT_EQ(testenv::ReadFile(P("a")), "B");
}

TEST_F(UndoStoreTest, AnUndoToldToStopAfterItsFirstItemLeavesTheOthersInTheRecord)
{
  TUndoList list;
  for (const std::string name : {"a", "b", "c"}) {
    testenv::WriteFile(P(name + "2"), name);
    list.Add(P(name + "1"), P(name + "2"));
    list.Items.back().Stamp = ReadFileStamp(P(name + "2"));
  }
  list.SaveToFile(P("rec.json"));
  std::atomic<bool> stop{false};
  std::vector<std::pair<int, int>> told;
  // Progress gets the number tried so far and the number chosen. Setting stop inside the first
  // call makes the undo halt after that one item.
  TUndoRun run{.Progress = [&](int Tried, int Chosen) {
                 told.emplace_back(Tried, Chosen);
                 stop = true;
               },
               .Stop = &stop};
  TUndoRevertResult result = RevertUndoList(list, {true, true, true}, run);
  EXPECT_TRUE(result.Stopped);
  EXPECT_EQ(result.ErrorCount, 0);
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 3}}));
  // The last item went back first; the others are as they were, in the record, unmarked.
  EXPECT_EQ(testenv::ReadFile(P("c1")), "c");
  EXPECT_TRUE(Exists(P("a2")) && Exists(P("b2")));
  TUndoList rest;
  rest.LoadFromFile(P("rec.json"));
  // The record is rewritten with the two items left, a then b, and neither keeps a Reverting mark.
  ASSERT_EQ(rest.Count(), 2);
  EXPECT_EQ(rest.Items[1].OldFilename, P("b1"));
  EXPECT_FALSE(rest.Items[0].Reverting || rest.Items[1].Reverting);

  // Not stopped, it tells every item it tried.
  told.clear();
  // Without a Stop flag, Progress is called once for each tried item, and the undo finishes.
  run.Stop = nullptr;
  result = RevertUndoList(rest, {true, true}, run);
  EXPECT_FALSE(result.Stopped);
  EXPECT_TRUE(result.RecordDeleted);
  EXPECT_EQ(told, (std::vector<std::pair<int, int>>{{1, 2}, {2, 2}}));
  EXPECT_EQ(testenv::ReadFile(P("a1")), "a");
}

} // namespace
