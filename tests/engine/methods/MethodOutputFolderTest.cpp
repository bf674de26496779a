/*
 * Checks the "outputfolder" method, which sets each item's NewPath from a folder template and
 * leaves NewName alone. The first test covers its keys and the older parameter line. The fixture
 * pins HOME so that ~ expands the same way every time, and the other tests run Execute over a
 * fresh TTestItems list.
 */
#include "engine/methods/MethodOutputFolder.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using json = nlohmann::ordered_json;

namespace {

TEST(MethodOutputFolderTest, SavesAndReadsItsFolder)
{
  TBatchMethodOutputFolder method;
  EXPECT_EQ(method.GetMethodName(), "outputfolder");
  EXPECT_EQ(method.GetDisplayName(), "");
  method.Folder = "~/out/<Img Year>";
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"outputfolder","active":true,"outputfolder":"~/out/<Img Year>"})");
  TBatchMethodOutputFolder loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.Folder, "~/out/<Img Year>");
  EXPECT_EQ(loaded.GetSummary(), "~/out/<Img Year>");

  // A null folder reads as empty, and the older line keeps backslashes as written.
  loaded.LoadFromJSON(json::parse(R"({"outputfolder": null})"));
  EXPECT_EQ(loaded.Folder, "");

  loaded.LoadFromParamString(R"(outputfolder:"D:\out";)");
  EXPECT_EQ(loaded.Folder, "D:\\out");
  TParamList params;
  loaded.SaveToParams(params);
  EXPECT_EQ(params, TParamList{"outputfolder=D:\\out"});
}

// HOME for the length of one test.
class MethodOutputFolderApplyTest : public MethodTest {
protected:
  // HOME is saved before it is overridden, so TearDown can restore it. The override is what makes
  // "~/out" resolve to /home/tester/out.
  void SetUp() override
  {
    MethodTest::SetUp();
    const char* home = std::getenv("HOME");
    FOldHome = home ? home : "";
    setenv("HOME", "/home/tester", 1);
  }
  void TearDown() override
  {
    setenv("HOME", FOldHome.c_str(), 1);
    MethodTest::TearDown();
  }

private:
  std::string FOldHome;
};

TEST_F(MethodOutputFolderApplyTest, NewFolderOfEveryItem)
{
  struct Row {
    const char* name;
    std::string folder;
    std::string expected; // for /photos/2023/a.jpg
  };
  // A relative folder is joined to the item's own folder, with backslashes turned into slashes.
  // Then ".", ".." and doubled slashes are resolved, ".." stops at the root, and a trailing slash
  // is kept. An absolute folder is used exactly as written. Only a leading "~/" expands to HOME, a
  // drive letter is just a name, and a leading double backslash stays as "//".
  const Row rows[] = {
      {"empty is the own folder", "", "/photos/2023/"},
      {"relative", "out", "/photos/2023/out"},
      {"up and back", "sub/..", "/photos/2023"},
      {"Windows delimiters", "sub\\..", "/photos/2023"},
      {"up one", "../out/", "/photos/out/"},
      {"dots and doubled delimiters", ".//x/./y", "/photos/2023/x/y"},
      {"above the root", "../../../..", "/"},
      {"absolute", "/srv/out", "/srv/out"},
      {"absolute kept as written", "/srv/../out/", "/srv/../out/"},
      {"home", "~/out", "/home/tester/out"},
      {"tilde inside a name", "~out", "/photos/2023/~out"},
      {"drive letter means nothing", "D:\\out", "/photos/2023/D:/out"},
      {"network share", "\\\\server\\share", "//server/share"},
      {"unknown tag is empty metadata", "x<No Key>", "/photos/2023/x"},
  };
  for (const Row& row : rows) {
    TTestItems items;
    items.Add("/photos/2023/a.jpg");
    TBatchMethodOutputFolder method;
    method.Folder = row.folder;
    method.Execute(items.List(), false);
    EXPECT_EQ(items[0].NewPath, row.expected) << row.name;
    EXPECT_EQ(items[0].NewName, "a.jpg") << row.name;
    EXPECT_EQ(items[0].ErrorCode(), 100) << row.name;
  }
}

TEST_F(MethodOutputFolderApplyTest, EachItemFromItsOwnFolderAndPosition)
{
  BindPositionTag();
  TTestItems items;
  items.Add("/a/x.txt");
  items.Add("/b/c/set.old", false);
  TBatchMethodOutputFolder method;
  method.Folder = "../done/<Inc Nr>";
  method.Execute(items.List(), false);
  // The file contributes its name without the extension, x, while the folder contributes its whole
  // name, set.old. Each ".." is resolved from the item's own folder.
  EXPECT_EQ(items[0].NewPath, "/done/0-x");
  EXPECT_EQ(items[1].NewPath, "/b/done/1-set.old");
}

TEST_F(MethodOutputFolderApplyTest, UnbalancedBracketsKeepTheFolders)
{
  TTestItems items;
  items.Add("/a/x.txt");
  items.Add("/a/y.txt").SetErrorCode(117);
  TBatchMethodOutputFolder method;
  method.Folder = "/out/<Name";
  method.Execute(items.List(), false);
  EXPECT_EQ(items[0].ErrorCode(), 116);
  EXPECT_EQ(items[1].ErrorCode(), 117);
  // Both items keep their own folder with a trailing slash, and only the item at 100 moves to 116.
  EXPECT_EQ(items[0].NewPath, "/a/");
  EXPECT_EQ(items[1].NewPath, "/a/");
}

TEST_F(MethodOutputFolderApplyTest, IgnoresAStoredCondition)
{
  TTestItems items;
  items.Add("/a/x.txt");
  TBatchMethodOutputFolder method;
  // The condition would match nothing, yet the path is still set, so Execute here does not apply
  // the stored condition.
  method.LoadFromJSON(json::parse(R"({"outputfolder": "/out",
    "condition": {"pattern": "nothing like it", "active": true}})"));
  method.Execute(items.List(), false);
  EXPECT_EQ(items[0].NewPath, "/out");
}

} // namespace
