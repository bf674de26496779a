/*
 * Tests the counting tags: incrementing and decrementing numbers, letters, hexadecimal and roman
 * counters, list sizes, folder counters, and random numbers and texts. Each test adds items,
 * starts a run and expands a template for every item in list order, so values are checked by
 * position. The padding and skip-unchecked settings come from Config.
 */
#include "engine/tags/TagFamilyFixture.h"

#include <algorithm>
#include <set>

namespace {

using TValues = std::vector<std::string>;

class CounterTagsTest : public TagFamilyTest {
protected:
  // Count files of one folder, checked where Checks says "1" (all checked when it is empty).
  void AddFiles(int Count, const std::string& Checks = "")
  {
    // Names f100, f101 and on keep the list order fixed; a non-empty Checks needs one character
    // per file.
    for (int I = 0; I < Count; ++I) {
      TRenInfo& Item = AddItem(MakeFile("list/f" + std::to_string(100 + I) + ".txt", "x"));
      Item.Checked = Checks.empty() || Checks[static_cast<size_t>(I)] == '1';
    }
  }
};

TEST_F(CounterTagsTest, CountersOverARun)
{
  struct Row {
    const char* Case;
    std::string Template;
    int Count;
    TValues Expected;
    bool ZeroPadding = true;
    std::string Checks = "";
    bool SkipUnchecked = false;
  } rows[] = {
    {"incrementing", "<Inc Nr>", 3, {"1", "2", "3"}},
    {"blankless alias", "<IncNr>", 2, {"1", "2"}},
    {"width from the parameter", "<Inc Nr:001>", 5, {"001", "002", "003", "004", "005"}},
    {"width from the last value", "<Inc Nr:10:10>", 12,
     {"010", "020", "030", "040", "050", "060", "070", "080", "090", "100", "110", "120"}},
    {"padding off", "<Inc Nr:10:10>", 11, {"10", "20", "30", "40", "50", "60", "70", "80", "90", "100", "110"}, false},
    {"counting down into negatives", "<Inc Nr:11:-6>", 3, {"11", "05", "-01"}},
    {"past 32 bits, no wrap", "<Inc Nr:2147483647>", 2, {"2147483647", "2147483648"}},
    {"decrementing", "<Dec Nr:1>", 3, {"3", "2", "1"}},
    {"decrementing padded", "<Dec Nr>", 10, {"10", "09", "08", "07", "06", "05", "04", "03", "02", "01"}},
    {"unchecked share the next number", "<Inc Nr>", 4, {"1", "2", "2", "3"}, true, "1011", true},
    {"unchecked down", "<Dec Nr>", 4, {"3", "2", "2", "1"}, true, "1011", true},
    {"unchecked use numbers without skipping", "<Inc Nr>", 4, {"1", "2", "3", "4"}, true, "1011", false},
    {"letters in lower case", "<Inc Alpha:y>", 4, {"y", "z", "aa", "ab"}},
    {"letters by steps", "<Inc Alpha:Z:2>", 3, {"Z", "AB", "AD"}},
    {"letters from A", "<Inc Alpha>", 2, {"A", "B"}},
    {"empty start letters", "<Inc Alpha::3>", 2, {"A", "D"}},
    {"hexadecimal padded to the parameter", "<Inc Hex:10>", 3, {"0a", "0b", "0c"}},
    {"hexadecimal unpadded", "<Inc Hex:10>", 3, {"a", "b", "c"}, false},
    {"hexadecimal width from the last value", "<Inc Hex:254>", 3, {"0fe", "0ff", "100"}},
    {"roman", "<Inc Roman>", 4, {"I", "II", "III", "IV"}},
    {"roman by thousands", "<Inc Roman:1999:1000>", 2, {"MCMXCIX", "MMCMXCIX"}},
    {"roman from zero", "<Inc Roman:0>", 2, {"", "I"}},
    {"list size", "<Num Items>", 2, {"2", "2"}},
    {"list size by digits", "<Num Items:000>", 2, {"002", "002"}},
    {"checked list size", "<NumItems>", 4, {"3", "3", "3", "3"}, true, "1011", true},
  };
  // Settings and items are reset per row. With padding on, a number counter's width is the larger
  // of its start parameter's digits and its last value's digits, so <Inc Nr:10:10> over 12 items
  // pads to three digits for 120.
  for (const Row& r : rows) {
    Items.clear();
    Config.RenameIncNrZeroPadding = r.ZeroPadding;
    // With skip on, an unchecked item shows the number the next checked item gets and does not
    // advance the count: checks 1011 give 1, 2, 2, 3.
    Config.RenameIncNrSkipUnchecked = r.SkipUnchecked;
    AddFiles(r.Count, r.Checks);
    StartRun();
    EXPECT_EQ(ExpandAll(r.Template), r.Expected) << r.Case;
    // No row may fail an item.
    for (const auto& Item : Items) EXPECT_EQ(Item->ErrorCode(), 100) << r.Case;
  }
}

TEST_F(CounterTagsTest, OneHundredFiftyItems)
{
  // 150 items pad to three digits even from a one-digit start, and turning padding off drops the
  // zeros.
  AddFiles(150);
  StartRun();
  const TValues Padded = ExpandAll("<Inc Nr:1>");
  EXPECT_EQ(Padded[0], "001");
  EXPECT_EQ(Padded[98], "099");
  EXPECT_EQ(Padded[149], "150");
  Config.RenameIncNrZeroPadding = false;
  const TValues Plain = ExpandAll("<Inc Nr:1>");
  EXPECT_EQ(Plain[0], "1");
  EXPECT_EQ(Plain[149], "150");
}

TEST_F(CounterTagsTest, ListsOfMoreThan65535Items)
{
  AddFiles(1);
  StartRun();
  // Set after StartRun to stand for 70000 items without creating them; the counters must not wrap
  // at 16 bits, and at index 69999 the decrement gives 1 padded to five digits.
  BatchItemCount = 70000;
  EXPECT_EQ(Expand("<Dec Nr>|<Num Items>", *Items[0], 0), "70000|70000");
  EXPECT_EQ(Expand("<Dec Nr>|<Inc Nr>", *Items[0], 69999), "00001|70000");
}

TEST_F(CounterTagsTest, BadParametersFailTheTagOnly)
{
  struct Row {
    const char* Case;
    std::string Template, Expected;
  } rows[] = {
    {"start not a number", "<Inc Nr:x>_<Inc Nr>", "<inc nr:x>_1"},
    {"step not a number", "<Dec Nr:1:y>", "<dec nr:1:y>"},
    {"empty start", "<Inc Nr::2>", "<inc nr::2>"},
    {"start beyond 32 bits", "<Inc Hex:99999999999>", "<inc hex:99999999999>"},
    {"letters beyond 64 bits", "<Inc Alpha:ZZZZZZZZZZZZZZZ>", "<inc alpha:ZZZZZZZZZZZZZZZ>"},
    {"roman numeral longer than a path", "<Inc Roman:2147483647>", "<inc roman:2147483647>"},
    {"minimum not a number", "<Rand:a:5>", "<rand:a:5>"},
    {"random text longer than a path", "<Rand Str:2000000000>", "<rand str:2000000000>"},
    {"length not a number", "<RandStr:many>", "<randstr:many>"},
  };
  // A bad tag stays in the name with its tag name lowercased and its parameters as given, and it
  // sets status 116, while later tags in the same template still expand.
  AddFiles(1);
  StartRun();
  for (const Row& r : rows) {
    // The status is reset before each row so each row's 116 is its own.
    Items[0]->SetErrorCode(100);
    EXPECT_EQ(Expand(r.Template, *Items[0]), r.Expected) << r.Case;
    EXPECT_EQ(Items[0]->ErrorCode(), 116) << r.Case;
  }
}

TEST_F(CounterTagsTest, FolderCountersCountEachFolderByItself)
{
  // Two folders whose names differ only in case are two folders.
  for (const char* Path : {"Photos/a.jpg", "photos/b.jpg", "Photos/c.jpg", "photos/d.jpg", "Photos/e.jpg"})
    AddItem(MakeFile(Path, "x"));
  // Ten more files in photos exist on disk only; they are made before the items read their file
  // info, so that folder's count of 12 sets a width of two digits.
  for (int I = 0; I < 10; ++I) MakeFile("photos/more" + std::to_string(I) + ".jpg", "x");
  ClearNameCounts();
  for (const auto& Item : Items) Item->ReadFileInfo();
  StartRun();
  // Photos holds 3 files: one digit; photos holds 12: two digits.
  EXPECT_EQ(ExpandAll("<Inc NrDir>"), (TValues{"1", "01", "2", "02", "3"}));
  // A new run restarts the folder counters; start 10 and step 5 give each folder 10, 15, 20 in
  // turn.
  StartRun();
  EXPECT_EQ(ExpandAll("<IncNrDir:10:5>"), (TValues{"10", "10", "15", "15", "20"}));

  // Every evaluation counts, even two in one template.
  StartRun();
  EXPECT_EQ(ExpandAll("<Inc NrDir>-<Inc NrDir>"), (TValues{"1-2", "01-02", "3-4", "03-04", "5-6"}));

  // A skipped unchecked item gets 0 and leaves its folder's counter alone.
  Config.RenameIncNrSkipUnchecked = true;
  // Items[2] is Photos/c.jpg.
  Items[2]->Checked = false;
  StartRun();
  EXPECT_EQ(ExpandAll("<Inc NrDir>"), (TValues{"1", "01", "0", "02", "2"}));
}

TEST_F(CounterTagsTest, FolderItemsTakeTheWidthFromTheirSubfolders)
{
  // albums/one gets ten subfolders and albums/two none; both items are in albums, so one counter
  // gives 1 and then 6, and only the first is padded to the two digits of its ten subfolders.
  for (int I = 0; I < 10; ++I) MakeFolder("albums/one/s" + std::to_string(I));
  for (const char* Path : {"albums/one", "albums/two"}) AddItem(MakeFolder(Path), false);
  StartRun();
  EXPECT_EQ(ExpandAll("<Inc NrDir:1:5>"), (TValues{"01", "6"}));
}

TEST_F(CounterTagsTest, RandomNumbersRepeatOnlyWhenTheRangeIsUsedUp)
{
  AddFiles(4);
  StartRun();
  // Four draws from three values: the first three use each value once, and only the fourth may
  // repeat.
  const TValues Values = ExpandAll("<Rand:1:3>");
  const std::set<std::string> FirstThree(Values.begin(), Values.begin() + 3);
  EXPECT_EQ(FirstThree, (std::set<std::string>{"1", "2", "3"}));
  EXPECT_TRUE(FirstThree.count(Values[3])) << Values[3];

  // A new pass starts with no values given; values in the cache are not drawn again.
  const TValues Again = ExpandAll("<Rand:1:3>");
  EXPECT_EQ(std::set<std::string>(Again.begin(), Again.begin() + 3), (std::set<std::string>{"1", "2", "3"}));
  // Values already in the parser's cache are not drawn again, and the drawn value is appended;
  // with 3 and 1 cached, only 2 is left.
  const std::string Prepared = PrepareTemplate("<Rand:1:3>");
  TagParser.Cache = {"3", "x", "1"};
  EXPECT_EQ(ReplaceTags(Prepared, 0, *Items[0]), "2");
  EXPECT_EQ(TagParser.Cache, (TValues{"3", "x", "1", "2"}));

  // Zeros up to the digits of the maximum, whatever the padding setting.
  Config.RenameIncNrZeroPadding = false;
  for (const std::string& Value : ExpandAll("<Rand:1:100>")) {
    ASSERT_EQ(Value.size(), 3u) << Value;
    EXPECT_GE(std::stoi(Value), 1);
    EXPECT_LE(std::stoi(Value), 100);
  }
  // Without a range the value has ten digits, and equal bounds always give that one value.
  for (const std::string& Value : ExpandAll("<Rand>")) EXPECT_EQ(Value.size(), 10u) << Value;
  EXPECT_EQ(ExpandAll("<Rand:12:12>"), (TValues{"12", "12", "12", "12"}));
  // Minimum above maximum: drawn between the two.
  for (const std::string& Value : ExpandAll("<Rand:10:1>")) {
    EXPECT_GE(std::stoi(Value), 1) << Value;
    EXPECT_LE(std::stoi(Value), 10) << Value;
  }
}

TEST_F(CounterTagsTest, RandomTextsHaveTheirLengthInLowerCaseLetters)
{
  struct Row {
    const char* Case;
    std::string Template;
    size_t Length;
  } rows[] = {
    {"default", "<Rand Str>", 8},   {"given", "<RandStr:12>", 12}, {"zero", "<Rand Str:0>", 0},
    {"negative", "<Rand Str:-5>", 8},
  };
  AddFiles(1);
  StartRun();
  // Zero gives an empty text, and a negative length falls back to the default of 8.
  for (const Row& r : rows) {
    const std::string Value = Expand(r.Template, *Items[0]);
    EXPECT_EQ(Value.size(), r.Length) << r.Case;
    EXPECT_TRUE(std::all_of(Value.begin(), Value.end(), [](char C) { return C >= 'a' && C <= 'z'; })) << r.Case;
  }
}

} // namespace
