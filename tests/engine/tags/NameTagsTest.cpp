/*
 * Checks the name tags on items in Root/2024/photos, which SetUp fills with seven entries: a
 * spaced name, a name with parentheses whose text has LF and CR LF line ends, an empty file, a
 * 1500-byte file, a file whose bytes are not valid UTF-8, a hidden file and one subfolder. Each
 * table row builds a fresh item with two CSV values and checks both the expansion and the status.
 * Other tests cover the word-separator setting, tags that read NewName rather than the path,
 * re-reading files only when parameters change, and reading a file of over 1 GiB. That last test
 * measures its reads through the process's I/O counters.
 */
#include "engine/tags/TagFamilyFixture.h"

#include <fstream>

namespace {

class NameTagsTest : public TagFamilyTest {
protected:
  void SetUp() override
  {
    TagFamilyTest::SetUp();
    Folder = "2024/photos";
    MakeFile(Folder + "/my photo.jpg", "abc");
    MakeFile(Folder + "/abc(def)gh.txt", "Hello\nSecond line\r\nThird");
    MakeFile(Folder + "/abc.txt", "");
    MakeFile(Folder + "/kilo.bin", std::string(1500, 'k'));
    MakeFile(Folder + "/bin.dat", std::string("A\xFF" "B\xC3", 4));
    MakeFile(Folder + "/.profile", "x");
    MakeFolder(Folder + "/set.old");
  }
  // Builds the full path of an entry made by SetUp.
  std::string Path(const std::string& Name) const { return Root + "/" + Folder + "/" + Name; }

  std::string Folder;
};

// Bytes this process has read through system calls so far.
int64_t BytesReadSoFar()
{
  // Reads the rchar line of the Linux per-process I/O file. It returns -1 when that line is not
  // found, which the huge-file test rejects with ASSERT_GE.
  std::ifstream Io("/proc/self/io");
  std::string Key;
  int64_t Value = 0;
  while (Io >> Key >> Value)
    if (Key == "rchar:") return Value;
  return -1;
}

TEST_F(NameTagsTest, EveryTagOfTheFamilyByTemplate)
{
  struct Row {
    const char* Case;
    std::string File; // below the photos folder; a trailing "/" marks a folder item
    std::string Template, Expected;
    int32_t Status = 100;
  } rows[] = {
    {"extension", "my photo.jpg", "<Ext>", "jpg"},
    {"folder's extension", "set.old/", "<Ext>", "old"},
    {"hidden file has none", ".profile", "[<Ext>]", "[]"},
    {"empty extension not padded", ".profile", "[<Ext:4>]", "[]"},
    {"name without extension", "my photo.jpg", "<Name>", "my photo"},
    {"folder's whole name", "set.old/", "<Name>", "set.old"},
    {"files of the folder (hidden not counted)", "my photo.jpg", "<Num Files>", "5"},
    {"file count by digits", "my photo.jpg", "<NumFiles:000>", "005"},
    {"subfolders", "abc.txt", "<Num Dirs>", "1"},
    {"own folder", "abc.txt", "<Folder Name>", "photos"},
    {"folder above", "abc.txt", "<Dir Name:2>", "2024"},
    {"root from the other end", "abc.txt", "[<FolderName:-1>]", "[]"},
    {"depth 0 is the own folder", "abc.txt", "<FolderName:0>", "photos"},
    {"depth beyond the path", "abc.txt", "<FolderName:99>", "photos"},
    {"depth not a number", "abc.txt", "<DirName:x>", "photos"},
    {"first column", "abc.txt", "<Csv>", "one"},
    {"column 0 is the first", "abc.txt", "<Csv:0>", "one"},
    {"second column", "abc.txt", "<CSV:2>", "two"},
    {"missing column", "abc.txt", "[<Csv:7>]", "[]"},
    {"first word", "my photo.jpg", "<Word>", "my"},
    {"second word", "my photo.jpg", "<Word:2>", "photo"},
    {"extension is a word", "my photo.jpg", "<Word:3>", "jpg"},
    {"word 0 is the first", "my photo.jpg", "<Word:0>", "my"},
    {"word not a number", "my photo.jpg", "<Word:x>", "my"},
    {"beyond the words", "my photo.jpg", "[<Word:9>]", "[]"},
    {"separators in a row", "abc(def)gh.txt", "<Word:2>", "def"},
    {"first character", "abc(def)gh.txt", "<Substr:1:1>", "a"},
    {"three from the second", "abc(def)gh.txt", "<Substr:2:3>", "bc("},
    {"between two texts", "abc(def)gh.txt", "<Substr:\"(\":\")\">", "def"},
    {"search ignores case", "abc(def)gh.txt", "<Substr:\"D\":2>", "ef"},
    {"search start", "abc(def)gh.txt", "<Substr:1:2:\"(\">", "de"},
    {"extension not part of it", "abc(def)gh.txt", "<Substr:\"h\":5>", ""},
    {"beyond a short name", "abc.txt", "[<Substr:5:3>]", "[]"},
    {"text not found", "abc(def)gh.txt", "[<Substr:\"x\":2>]", "[]"},
    {"no count", "abc(def)gh.txt", "[<Substr:\"(\">]", "[]"},
    {"number too large", "abc(def)gh.txt", "<Substr:99999999999:1>", "<substr:99999999999:1>", 116},
    {"last three", "abc(def)gh.txt", "<RSubstr:1:3>", ")gh"},
    {"three before the last", "abc(def)gh.txt", "<RSubstr:2:3>", "f)g"},
    {"count cut at the start", "abc(def)gh.txt", "<RSubstr:10:5>", "a"},
    {"end beyond the start", "abc(def)gh.txt", "[<RSubstr:20:3>]", "[]"},
    {"before a text", "abc(def)gh.txt", "<RSubstr:\")\":2>", "ef"},
    {"after a text", "abc(def)gh.txt", "<RSubstr:1:\"(\">", "def)gh"},
    {"between two texts from the right", "abc(def)gh.txt", "<RSubstr:\")\":\"(\">", "def"},
    {"search end", "abc(def)gh.txt", "<RSubstr:1:2:\"(\">", "c("},
    {"bytes at an offset", "abc(def)gh.txt", "<File Content:6:6>", "Second"},
    {"bytes from the start", "abc(def)gh.txt", "<FileContent:0:5>", "Hello"},
    {"fewer bytes than asked", "abc(def)gh.txt", "[<File Content:20:400>]", "[]"},
    {"no count", "abc(def)gh.txt", "[<File Content:3>]", "[]"},
    {"negative offset", "abc(def)gh.txt", "[<File Content:-1:3>]", "[]"},
    {"invalid UTF-8 replaced", "bin.dat", "<File Content:0:4>", "A\xEF\xBF\xBD" "B\xEF\xBF\xBD"},
    {"offset not a number", "abc(def)gh.txt", "<File Content:x:3>", "<file content:x:3>", 116},
    {"count beyond 32 bits", "abc(def)gh.txt", "<File Content:0:99999999999>", "<file content:0:99999999999>", 116},
    {"content of a folder", "set.old/", "<File Content:0:4>", "<file content:0:4>", 116},
    {"file that is missing", "abc.txt", "<File Content:0:1:\"/nowhere/x\">", "<file content:0:1:\"/nowhere/x\">", 116},
    {"first line", "abc(def)gh.txt", "<File Line:1>", "Hello"},
    {"line after CR LF", "abc(def)gh.txt", "<FileLine:2>", "Second line"},
    {"last line without end", "abc(def)gh.txt", "<File Line:3>", "Third"},
    {"beyond the last line", "abc(def)gh.txt", "[<File Line:4>]", "[]"},
    {"line 0", "abc(def)gh.txt", "[<File Line:0>]", "[]"},
    {"no line number", "abc(def)gh.txt", "[<File Line>]", "[]"},
    {"line not a number", "abc(def)gh.txt", "<File Line:x>", "<file line:x>", 116},
    {"line of a folder", "set.old/", "<File Line:1>", "<file line:1>", 116},
    {"size in bytes", "kilo.bin", "<Filesize>", "1500"},
    {"size by digits", "kilo.bin", "<Filesize:000000>", "001500"},
    {"kilobytes rounded up", "kilo.bin", "<Filesize KB>", "2"},
    {"megabytes rounded up", "kilo.bin", "<Filesize MB>", "1"},
    {"folder size", "set.old/", "<Filesize>", "-1"},
    {"folder size in a unit", "set.old/", "<Filesize KB>", "0"},
    {"empty file size", "abc.txt", "<Filesize GB>", "0"},
    {"md5", "my photo.jpg", "<MD5>", "900150983cd24fb0d6963f7d28e17f72"},
    {"sha1", "my photo.jpg", "<SHA1>", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
    {"md5 of an empty file", "abc.txt", "[<Md5>]", "[]"},
    {"sha1 of a folder", "set.old/", "[<Sha1>]", "[]"},
  };
  for (const Row& r : rows) {
    // A trailing slash marks a folder. The slash is cut off and the item is made with false.
    const bool IsFolder = r.File.back() == '/';
    TRenInfo& Item = AddItem(Path(IsFolder ? r.File.substr(0, r.File.size() - 1) : r.File), !IsFolder);
    // Each item gets the CSV values one and two, so Csv, Csv:0 and Csv:1 all mean one.
    Item.CsvValues = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"one", "two"});
    // Worked rows for abc(def)gh: a1 b2 c3 (4 d5 e6 f7 )8 g9 h10. Substr:2:3 gives bc(, and
    // RSubstr:10:5 ends at a and is cut to it. Hello plus LF is six bytes, so File Content:6:6
    // starts at Second. The file holds 24 bytes, too few for 20:400. kilo.bin's 1500 bytes round
    // up to 2 KB and 1 MB.
    EXPECT_EQ(Expand(r.Template, Item), r.Expected) << r.Case;
    EXPECT_EQ(Item.ErrorCode(), r.Status) << r.Case;
  }
}

TEST_F(NameTagsTest, FolderNamesLoseTheirFirstColon)
{
  TRenInfo& Item = AddItem(MakeFile("1:2:3/clock.txt", "x"));
  // The first colon goes; any other becomes the replacement text, as in every tag value.
  EXPECT_EQ(Expand("<Folder Name>", Item), "12-3");
}

TEST_F(NameTagsTest, WordsFollowTheSeparatorSetting)
{
  struct Row {
    const char* Case;
    std::string Separators, NewName, Template, Expected;
  } rows[] = {
    {"no blank among them: last word still found", "_", "one two_three four.txt", "<Word:2>", "three four.txt"},
    {"blanks trimmed from a word", "_", "  one _ two ", "<Word:2>", "two"},
    {"a separator of several bytes", "\xE2\x80\x93", "alpha\xE2\x80\x93" "beta", "<Word:2>", "beta"},
    {"no separators: one word", "", "a b.c", "<Word>", "a b.c"},
    {"separators only", "-", "---", "[<Word>]", "[]"},
  };
  for (const Row& r : rows) {
    // The setting replaces the separator set for the item made next.
    Config.RenameWordSeparator = r.Separators;
    TRenInfo& Item = AddItem(Path("abc.txt"));
    Item.NewName = r.NewName;
    // With only an underscore as separator, blanks split nothing, so three four.txt stays one
    // word. Blanks around a word are trimmed. A separator of several bytes is matched whole. An
    // empty set leaves the whole name as one word. A name made only of separators has no word at
    // all.
    EXPECT_EQ(Expand(r.Template, Item), r.Expected) << r.Case;
  }
}

TEST_F(NameTagsTest, NameTagsReadTheCurrentNewName)
{
  TRenInfo& Item = AddItem(Path("abc(def)gh.txt"));
  // Word, Substr and RSubstr read the new name: its words are x, y and so on, and without the last
  // extension it is x-y z.old, so the first three characters are x-y and the last three are old.
  // Name and Ext still read the file's path.
  Item.NewName = "x-y z.old.txt";
  // "<Word:2>" is padded to two characters like any tag whose first parameter is one digit.
  EXPECT_EQ(Expand("<Word:2>|<Substr:1:3>|<RSubstr:1:3>|<Name>|<Ext>", Item), "0y|x-y|old|abc(def)gh|txt");
}

TEST_F(NameTagsTest, FileTagsReadAgainOnlyWhenTheirParametersChange)
{
  const std::string File = MakeFile("notes.txt", "first\nsecond\n");
  TRenInfo& Item = AddItem(File);
  // This first expansion reads the file and keeps each result together with the parameters that
  // produced it.
  EXPECT_EQ(Expand("<File Content:0:5>|<File Line:2>", Item), "first|second");

  testenv::WriteFile(File, "FIRST\nSECOND\n");
  // The file changed, but the tags kept their parameters, so the old text is reused.
  EXPECT_EQ(Expand("<File Content:0:5>|<File Line:2>", Item), "first|second") << "same parameters: kept";
  EXPECT_EQ(Expand("<File Content:0:4>|<File Line:1>", Item), "FIRS|FIRST") << "new parameters: read";

  // A failure stores nothing: the next evaluation tries again.
  const std::string Other = Root + "/later.txt";
  // The quoted path names the file to read in place of the item's own file.
  const std::string Template = "<File Line:1::\"" + Other + "\">";
  // PrepareTemplate gives the text a failed tag leaves behind, as with the lower-case rows above.
  EXPECT_EQ(Expand(Template, Item), PrepareTemplate(Template));
  EXPECT_EQ(Item.ErrorCode(), 116);
  MakeFile("later.txt", "now here\n");
  // The status is reset so the next check shows that the successful read keeps 100.
  Item.SetErrorCode(100);
  EXPECT_EQ(Expand(Template, Item), "now here");
  EXPECT_EQ(Item.ErrorCode(), 100);
}

TEST_F(NameTagsTest, HugeFilesAreReadOnlyAsFarAsTheTagNeeds)
{
  const std::string File = MakeFile("huge.img", "one\ntwo\n");
  const int64_t Size = int64_t{1} << 30;
  {
    const int Fd = ::open(File.c_str(), O_WRONLY);
    ASSERT_GE(Fd, 0);
    // One write at offset 2^30 grows the file to 2^30 + 4 bytes. TAIL is its last four bytes.
    ASSERT_EQ(::pwrite(Fd, "TAIL", 4, Size), 4);
    ::close(Fd);
  }
  TRenInfo& Item = AddItem(File);
  const int64_t Before = BytesReadSoFar();
  ASSERT_GE(Before, 0);
  EXPECT_EQ(Expand("<File Content:1073741824:4>|<File Line:2>", Item), "TAIL|two");
  // Less than 1 MiB read shows that both tags reached their bytes without reading the whole file.
  EXPECT_LT(BytesReadSoFar() - Before, 1 << 20);

  // Sizes in large units round up from the byte count.
  // The gigabyte is counted as 2^30 + 1024 bytes.
  EXPECT_EQ(Expand("<Filesize GB>|<Filesize MB>|<Filesize TB>", Item), "1|1025|1");
  ASSERT_EQ(::truncate(File.c_str(), Size + 1025), 0);
  // 2^30 + 1025 bytes is one byte past the counted gigabyte, so GB gives 2.
  EXPECT_EQ(Expand("<Filesize GB>", AddItem(File)), "2");
  ASSERT_EQ(::truncate(File.c_str(), Size), 0);
  TRenInfo& Exact = AddItem(File);
  // At exactly 2^30 bytes, GB gives 1 and MB gives exactly 1024.
  EXPECT_EQ(Expand("<Filesize GB>|<Filesize MB>", Exact), "1|1024");

  // Bytes that are there but far more than any name holds: the tag fails instead.
  EXPECT_EQ(Expand("<File Content:0:100000>", Exact), "<file content:0:100000>");
  EXPECT_EQ(Exact.ErrorCode(), 116);
}

} // namespace
