/*
 * Tests the file helpers: case-insensitive, UTF-8-aware mask matching, filtered and sorted file
 * search, the first file of a folder, subfolder listing and counting, reading a byte range or a
 * numbered line, numbered unique file names, and two sets of status codes. The search tests share
 * a fixture that builds a fresh folder tree with hidden entries and a symlink back to its own top.
 * Its Find helper strips that folder from each result so the rows can list relative paths.
 */
#include "util/FileUtils.h"

#include "common/TestEnv.h"
#include "util/Regex.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Paths = std::vector<std::string>;

// ? takes one whole UTF-8 character, and invalid bytes count as one character each. Brackets form
// sets with ranges, ! negation, a literal ] when it comes first and a literal - when it comes
// last, while an unclosed [ is matched literally. A star can backtrack, but "a*a*a*a" still needs
// four a's, so "aaa" fails.
TEST(FileUtilsTest, MasksMatchWithoutRegardToCase)
{
  struct Row {
    const char* name;
    const char* file;
    const char* mask;
    bool expected;
  } rows[] = {
      {"extension in other case", "a.TXT", "*.txt", true},
      {"other extension", "c.doc", "*.txt", false},
      {"question mark is one character", "a1.txt", "a?.txt", true},
      {"question mark is not two", "a12.txt", "a?.txt", false},
      {"question mark is one UTF-8 character", "\xc3\xa9.txt", "?.txt", true},
      {"range", "b.txt", "[a-c].txt", true},
      {"range in other case", "B.txt", "[a-c].txt", true},
      {"outside the range", "d.txt", "[a-c].txt", false},
      {"list", "y.txt", "[xyz].txt", true},
      {"negated set", "5.txt", "[!0-9].txt", false},
      {"negated set passes others", "a.txt", "[!0-9].txt", true},
      {"closing bracket first in a set", "]x", "[]]x", true},
      {"hyphen at the end of a set", "-x", "[a-]x", true},
      {"unclosed bracket is literal", "[abc.txt", "[abc*", true},
      {"unclosed bracket needs the bracket", "abc.txt", "[abc*", false},
      {"letters outside ASCII in other case", "\xc3\xa9t\xc3\xa9.txt", "\xc3\x89T\xc3\x89.TXT", true},
      {"invalid UTF-8 is one character per byte", "\xff\xfe.txt", "??.txt", true},
      {"an invalid byte matches only itself", "\xff.txt", "\xff.TXT", true},
      {"an invalid byte is no letter of the range", "\xff.txt", "[a-z].txt", false},
      {"set of letters outside ASCII in other case", "\xc3\x89.txt", "[\xc3\xa9\xc3\xa8].txt", true},
      {"star backtracks", "abcabcx", "*abc*x", true},
      {"too few characters for the stars", "aaa", "a*a*a*a", false},
      {"empty name and star", "", "*", true},
      {"empty mask takes only the empty name", "a", "", false},
  };
  for (const auto& r : rows) EXPECT_EQ(MatchesMask(r.file, r.mask), r.expected) << r.name;
}

// SetUp puts hidden names (.d.txt and the folder .hidden) beside visible ones, mixes the case of
// names and extensions, and adds the loop symlink, so the rows can test filtering, ordering and
// the handling of links.
class FileSearchTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = testenv::MakeTempDir("search");
    for (const char* f : {"a.TXT", "b.txt", "c.doc", ".d.txt", "README", "Banana.txt", "sub/e.txt", "sub/deep/f.txt",
                          ".hidden/g.txt", "other/h.txt"})
      testenv::WriteFile(dir + "/" + f, "x");
    // A link back to the top: counted as a folder, never searched into.
    ASSERT_EQ(::symlink(dir.c_str(), (dir + "/loop").c_str()), 0);
  }
  // Each result is cut by the folder length plus one for the slash, so "dir/sub/e.txt" becomes
  // "sub/e.txt". This assumes every path FindFilesEx returns starts with dir and a slash.
  Paths Find(const Paths& masks, bool recursive, const std::string& expression = "", bool invert = false)
  {
    Paths result;
    FindFilesEx(dir, recursive, result, masks, expression, invert);
    for (auto& p : result) p = p.substr(dir.size() + 1);
    return result;
  }
  std::string dir;
};

// Results sort without regard to case, so "b.txt" comes before "Banana.txt". A file matching
// several masks appears once. "*.*" also takes README, which has no dot, while "*." takes only
// names without a dot. In the inverted row, "Banana.txt" survives because the case-sensitive ^[ab]
// does not match its capital B.
TEST_F(FileSearchTest, FindsVisibleFilesSortedWithoutRegardToCase)
{
  struct Row {
    const char* name;
    Paths masks;
    bool recursive;
    const char* expression;
    bool invert;
    Paths expected;
  } rows[] = {
      {"mask skips hidden and other extensions", {"*.txt"}, false, "", false, {"a.TXT", "b.txt", "Banana.txt"}},
      {"star dot star takes names without a dot", {"*.*"}, false, "", false,
       {"a.TXT", "b.txt", "Banana.txt", "c.doc", "README"}},
      {"star dot takes only names without a dot", {"*."}, false, "", false, {"README"}},
      {"masks in order, each file once", {"*.doc", "*"}, false, "", false,
       {"a.TXT", "b.txt", "Banana.txt", "c.doc", "README"}},
      {"expression is case-sensitive", {"*"}, false, "^[ab]", false, {"a.TXT", "b.txt"}},
      {"inverted expression", {"*.txt"}, false, "^[ab]", true, {"Banana.txt"}},
      {"expression sees the name without the dot", {"*"}, false, "E$", false, {"README"}},
  };
  for (const auto& r : rows) EXPECT_EQ(Find(r.masks, r.recursive, r.expression, r.invert), r.expected) << r.name;
}

// Files at each level come before those in its subfolders, and sub/e.txt comes before
// sub/deep/f.txt. The file in .hidden and anything reached through the loop link never appear.
TEST_F(FileSearchTest, RecursionIsDepthFirstAndSkipsHiddenFoldersAndLinks)
{
  Paths found = Find({"*.txt"}, true);
  // The two top folders come in the order the file system lists them.
  Paths subFirst = {"a.TXT", "b.txt", "Banana.txt", "sub/e.txt", "sub/deep/f.txt", "other/h.txt"};
  Paths otherFirst = {"a.TXT", "b.txt", "Banana.txt", "other/h.txt", "sub/e.txt", "sub/deep/f.txt"};
  EXPECT_TRUE(found == subFirst || found == otherFirst) << testing::PrintToString(found);
}

TEST_F(FileSearchTest, InvalidExpressionRaises)
{
  // "(a" has an unclosed group, and the regex error is expected to pass out of FindFilesEx
  // unchanged.
  EXPECT_THROW(Find({"*"}, false, "(a"), ERegexError);
}

TEST_F(FileSearchTest, FirstFileSubFoldersAndCounts)
{
  // a.TXT is the expected first file. An empty folder and a missing folder both give the empty
  // string.
  EXPECT_EQ(GetFirstFile(dir), dir + "/a.TXT");
  EXPECT_EQ(GetFirstFile(testenv::MakeTempDir("empty")), "");
  EXPECT_EQ(GetFirstFile(dir + "/missing"), "");

  Paths folders;
  // The recursive list includes the loop link and sub/deep but not .hidden. It is sorted here
  // because its order comes from the file system, and the trailing slash on the argument adds no
  // double slash to the results.
  GetSubFolders(dir + "/", folders, true);
  std::sort(folders.begin(), folders.end());
  EXPECT_EQ(folders, (Paths{dir + "/loop", dir + "/other", dir + "/sub", dir + "/sub/deep"}));
  folders.clear();
  GetSubFolders(dir + "/sub", folders, false);
  EXPECT_EQ(folders, (Paths{dir + "/sub/deep"}));

  // Both counters start at -1, so the checks prove each call overwrites them, including setting
  // them to zero for a missing folder.
  int32_t files = -1, subfolders = -1;
  CountFolderEntries(dir, files, subfolders);
  EXPECT_EQ(files, 5);      // the hidden file is not counted
  EXPECT_EQ(subfolders, 3); // sub, other and the link; not .hidden
  CountFolderEntries(dir + "/missing", files, subfolders);
  EXPECT_EQ(files, 0);
  EXPECT_EQ(subfolders, 0);
}

// A recursive listing puts each folder before its own subfolders: x, then x/y, then x/y/z.
TEST(FileUtilsTest, SubFoldersComeBeforeTheirContents)
{
  std::string dir = testenv::MakeTempDir("tree");
  testenv::WriteFile(dir + "/x/y/z/f", "");
  Paths folders;
  GetSubFolders(dir, folders, true);
  EXPECT_EQ(folders, (Paths{dir + "/x", dir + "/x/y", dir + "/x/y/z"}));
}

// A chunk is returned only when all count bytes are there. Ten bytes from position 7 would need
// bytes 7 to 10, but the file ends at 9, so the result is empty. A count of INT64_MAX, a negative
// position, a folder and a FIFO with no writer must also give the empty string.
TEST(FileUtilsTest, ReadFileChunk)
{
  std::string dir = testenv::MakeTempDir("chunk");
  testenv::WriteFile(dir + "/f", "0123456789");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string file;
    int64_t position, count;
    const char* expected;
  } rows[] = {
      {"start", dir + "/f", 0, 4, "0123"},
      {"up to the end", dir + "/f", 6, 4, "6789"},
      {"one byte short", dir + "/f", 7, 4, ""},
      {"past the end", dir + "/f", 20, 1, ""},
      {"huge count", dir + "/f", 2, INT64_MAX, ""},
      {"negative position", dir + "/f", -1, 2, ""},
      {"missing file", dir + "/none", 0, 1, ""},
      {"folder", dir, 0, 1, ""},
      {"FIFO without a writer", dir + "/fifo", 0, 1, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(ReadFileChunk(r.file, r.position, r.count), r.expected) << r.name;
}

TEST(FileUtilsTest, ReadFileLine)
{
  std::string dir = testenv::MakeTempDir("line");
  testenv::WriteFile(dir + "/f", "a\r\nb\rc\n\nd");
  // The CR of a CR LF pair ends one read buffer and the LF begins the next.
  testenv::WriteFile(dir + "/long", std::string(65535, 'x') + "\r\ny\n");
  ASSERT_EQ(::mkfifo((dir + "/fifo").c_str(), 0600), 0);
  struct Row {
    const char* name;
    std::string file;
    int64_t line;
    const char* expected;
  } rows[] = {
      {"ends at CR LF", dir + "/f", 0, "a"}, {"ends at CR", dir + "/f", 1, "b"},
      {"ends at LF", dir + "/f", 2, "c"},    {"empty line", dir + "/f", 3, ""},
      {"last line without end", dir + "/f", 4, "d"}, {"no such line", dir + "/f", 5, ""},
      {"negative", dir + "/f", -1, ""},      {"pair across buffers", dir + "/long", 1, "y"},
      {"line after the last end", dir + "/long", 2, ""}, {"missing file", dir + "/none", 0, ""},
      {"FIFO without a writer", dir + "/fifo", 0, ""},
  };
  for (const auto& r : rows) EXPECT_EQ(ReadFileLine(r.file, r.line), r.expected) << r.name;
}

// A taken name gets a number before its extension, starting at 2. name.json and name2.json both
// exist, so the result is name3.json. A dot in a folder name is not an extension, and a folder
// with the same name does not make a file name taken.
TEST(FileUtilsTest, MakeUniqueFileName)
{
  std::string dir = testenv::MakeTempDir("unique");
  for (const char* f : {"name.json", "name2.json", "notes", "d.x/file"}) testenv::WriteFile(dir + "/" + f, "");
  ASSERT_EQ(::mkdir((dir + "/folder.json").c_str(), 0700), 0);
  struct Row {
    const char* name;
    const char* file;
    const char* expected;
  } rows[] = {
      {"free name", "free.json", "free.json"},
      {"number before the extension", "name.json", "name3.json"},
      {"no extension", "notes", "notes2"},
      {"dot in the folder only", "d.x/file", "d.x/file2"},
      {"folders do not count", "folder.json", "folder.json"},
  };
  for (const auto& r : rows)
    EXPECT_EQ(MakeUniqueFileName(dir + "/" + r.file), dir + "/" + r.expected) << r.name;
}

TEST(FileUtilsTest, StatusSets)
{
  // Every code from 90 to 140 is checked. Exactly the eight listed codes are renamable, and the
  // ok-variant codes 128 to 130 are among them.
  for (int code = 90; code <= 140; ++code) {
    bool renamable = code == 100 || code == 115 || code == 122 || code == 125 || code == 127 || code == 128 ||
                     code == 129 || code == 130;
    EXPECT_EQ(IsRenamableStatus(code), renamable) << code;
    EXPECT_EQ(IsOkVariantStatus(code), code >= 128 && code <= 130) << code;
  }
}

} // namespace
