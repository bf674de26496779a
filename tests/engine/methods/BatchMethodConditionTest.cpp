/*
 * Checks the condition that decides whether a method touches an item: which part of the name or
 * path it reads, how it compares, and how it is read from and written to JSON. Each test builds a
 * TBatchMethodCondition through its setters and then asks IsMatch about one TRenInfo. A regular
 * expression is only compiled when IsMatch first needs it, so a bad pattern is stored without
 * complaint and fails later. The row tables pair one item with an expected verdict and print the
 * row's name when it fails. The conversion tests fix the words used in saved files and the exact
 * text of the errors for unknown words or values.
 */
#include "engine/methods/BatchMethodCondition.h"
#include "engine/methods/MethodTestSupport.h"
#include "util/Regex.h"

#include <gtest/gtest.h>

#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

TEST(BatchMethodConditionTest, MatchesItemsByFieldAndMatchType)
{
  // One case: the condition's settings, the item it is shown, and the verdict expected.
  struct Row {
    const char* name;
    bool active;
    ConditionField field;
    ConditionMatchType match;
    std::string pattern;
    bool notMatching;
    const char* fileName;
    bool isFile;
    std::string newName; // "" keeps the current name
    bool expected;
  };
  // Worked cases: in "ext equals longer" jpeg is not JPG even with case ignored; in "path
  // elsewhere" /p/20231/a.jpg holds /2023 but not /2023/ with its closing delimiter; for a file
  // the Name field drops the extension, so img_001 ends with 001, while a folder keeps set.old
  // whole; Contains and EndsWith fold É to é, but Equals folds only ASCII letters, so CAFÉ fails
  // and CAFé passes.
  const Row rows[] = {
      {"inactive matches all", false, cfName, cmtEquals, "zzz", false, "/p/a.jpg", true, "", true},
      {"empty pattern matches all", true, cfName, cmtEquals, "", false, "/p/a.jpg", true, "", true},
      {"ext equals lower", true, cfExt, cmtEquals, "JPG", false, "/p/photo.jpg", true, "", true},
      {"ext equals upper", true, cfExt, cmtEquals, "JPG", false, "/p/photo.JPG", true, "", true},
      {"ext equals longer", true, cfExt, cmtEquals, "JPG", false, "/p/photo.jpeg", true, "", false},
      {"name starts with", true, cfName, cmtStartsWith, "IMG", false, "/p/img_001.jpg", true, "", true},
      {"name starts with, inverted", true, cfName, cmtStartsWith, "IMG", true, "/p/img_001.jpg", true, "", false},
      {"name has no extension", true, cfName, cmtEndsWith, "001", false, "/p/img_001.jpg", true, "", true},
      {"folder name keeps its dot", true, cfName, cmtEquals, "SET.OLD", false, "/p/set.old", false, "", true},
      {"new name so far", true, cfNewName, cmtContains, "DAY", false, "/p/a.jpg", true, "holiday.jpg", true},
      {"new name, not the old", true, cfNewName, cmtContains, "a.jpg", false, "/p/a.jpg", true, "b.jpg", false},
      {"new extension", true, cfNewExt, cmtEquals, "gz", false, "/p/a.txt", true, "b.tar.gz", true},
      {"old extension", true, cfExt, cmtEquals, "txt", false, "/p/a.txt", true, "b.tar.gz", true},
      {"path in the folder", true, cfPath, cmtContains, "/2023/", false, "/p/2023/a.jpg", true, "", true},
      {"path below the folder", true, cfPath, cmtContains, "/2023/", false, "/p/2023/x/a.jpg", true, "", true},
      {"path elsewhere", true, cfPath, cmtContains, "/2023/", false, "/p/20231/a.jpg", true, "", false},
      {"path ends with delimiter", true, cfPath, cmtEndsWith, "/p/", false, "/p/a.jpg", true, "", true},
      {"regex ignores case", true, cfName, cmtRegex, "^a", false, "/p/Apple.txt", true, "", true},
      {"regex anywhere", true, cfNewName, cmtRegex, "\\d{3}", false, "/p/a.txt", true, "x123y", true},
      {"regex no match", true, cfName, cmtRegex, "^b", false, "/p/Apple.txt", true, "", false},
      {"contains folds non-ASCII", true, cfName, cmtContains, "É", false, "/p/café.txt", true, "", true},
      {"ends with folds non-ASCII", true, cfName, cmtEndsWith, "FÉ", false, "/p/café.txt", true, "", true},
      {"equals folds ASCII only", true, cfName, cmtEquals, "CAFÉ", false, "/p/café.txt", true, "", false},
      {"equals ASCII letters", true, cfName, cmtEquals, "CAFé", false, "/p/café.txt", true, "", true},
      {"no extension", true, cfExt, cmtContains, "x", false, "/p/README", true, "", false},
      {"no extension, inverted", true, cfExt, cmtContains, "x", true, "/p/README", true, "", true},
  };
  // Every row gets fresh items and a fresh condition, so no compiled expression or earlier setting
  // carries over from one row to the next.
  for (const Row& row : rows) {
    TTestItems items;
    TRenInfo& item = items.Add(row.fileName, row.isFile);
    // Without a newName the item keeps the NewName that Add gave it; rows that set one show the
    // New fields reading it while Ext still reads the original file name.
    if (!row.newName.empty()) item.NewName = row.newName;
    TBatchMethodCondition condition;
    condition.SetPattern(row.pattern);
    condition.Field = row.field;
    condition.SetMatchType(row.match);
    condition.NotMatching = row.notMatching;
    condition.SetActive(row.active);
    EXPECT_EQ(condition.IsMatch(item), row.expected) << row.name;
  }
}

TEST(BatchMethodConditionTest, ExtensionsAreTestedUpTo255Characters)
{
  // A 300-character extension against a 255-character pattern: Equals still holds, so only the
  // first 255 characters of the extension take part in the comparison.
  const std::string ext(300, 'e');
  TRenInfo item("/p/a." + ext, true);
  item.NewName = "a." + ext;
  TBatchMethodCondition condition;
  condition.SetPattern(std::string(255, 'e'));
  condition.SetMatchType(cmtEquals);
  condition.SetActive(true);
  // The same cut applies to both fields, Ext from the file name and NewExt from NewName.
  for (ConditionField field : {cfExt, cfNewExt}) {
    condition.Field = field;
    EXPECT_TRUE(condition.IsMatch(item)) << ConditionFieldToStr(field);
  }
}

TEST(BatchMethodConditionTest, InvalidExpressionRaisesWhenFirstUsed)
{
  TRenInfo item("/p/a.txt", true);
  TBatchMethodCondition condition;
  condition.SetMatchType(cmtRegex);
  condition.SetPattern("(");
  condition.SetActive(true);
  // The pattern "(" is accepted by SetPattern and only fails inside IsMatch, where the expression
  // is compiled.
  EXPECT_THROW(condition.IsMatch(item), ERegexError);
  // Switching it off drops the expression: nothing is compiled any more.
  condition.SetActive(false);
  EXPECT_TRUE(condition.IsMatch(item));
}

TEST(BatchMethodConditionTest, ExpressionFollowsTheLastSetting)
{
  TRenInfo item("/p/apple.txt", true);
  TBatchMethodCondition condition;
  // The expression is built from the loaded values, so ^b rejects apple.
  condition.LoadFromJSON(json::parse(R"({"pattern": "^b", "match": "regex", "active": true})"));
  EXPECT_FALSE(condition.IsMatch(item));
  condition.SetPattern("^A");
  // Changing the pattern replaces the expression; ^A matching apple shows that regular expressions
  // ignore case.
  EXPECT_TRUE(condition.IsMatch(item));
  condition.SetMatchType(cmtStartsWith);
  // Once the match type is StartsWith, ^A is compared as two literal characters, so the same
  // pattern now fails.
  EXPECT_FALSE(condition.IsMatch(item)) << "^A is now plain text";
}

TEST(BatchMethodConditionTest, WordsReadWithoutRegardToCase)
{
  struct Row {
    const char* word;
    ConditionField field;
  };
  const Row fields[] = {{"", cfName}, {"Name", cfName}, {"NEWNAME", cfNewName},
                        {"ext", cfExt}, {"NewExt", cfNewExt}, {"path", cfPath}};
  // An empty word reads as the default field, Name, and case is ignored throughout.
  for (const Row& row : fields) EXPECT_EQ(StrToConditionField(row.word), row.field) << row.word;

  struct MatchRow {
    const char* word;
    ConditionMatchType match;
  };
  const MatchRow matches[] = {{"", cmtContains},         {"CONTAINS", cmtContains}, {"StartsWith", cmtStartsWith},
                              {"endswith", cmtEndsWith}, {"Equals", cmtEquals},     {"REGEX", cmtRegex}};
  // Likewise an empty match word reads as Contains.
  for (const MatchRow& row : matches) EXPECT_EQ(StrToConditionMatchType(row.word), row.match) << row.word;
}

TEST(BatchMethodConditionTest, UnknownWordsAndValuesRaiseNamedErrors)
{
  struct Row {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  // Rejected words appear lower-cased in the message, so Folder becomes folder, and out-of-range
  // values appear as their number.
  const Row rows[] = {
      {"field word", [] { StrToConditionField("Folder"); }, "Unknown ConditionField (folder)"},
      {"field value", [] { ConditionFieldToStr(ConditionField(5)); }, "Unknown ConditionField (5)"},
      {"match word", [] { StrToConditionMatchType("Is"); }, "Unknown ConditionMatchType (is)"},
      {"match value", [] { ConditionMatchTypeToStr(ConditionMatchType(9)); }, "Unknown ConditionMatchType (9)"},
  };
  for (const Row& row : rows) EXPECT_EQ(RaisedMessage(row.action), row.message) << row.name;
}

TEST(BatchMethodConditionTest, SavesEveryKeyInOrder)
{
  TBatchMethodCondition condition;
  // ordered_json keeps insertion order, so comparing dumps also fixes the order of the keys; a
  // fresh condition writes every key with its default.
  EXPECT_EQ(condition.SaveToJSON().dump(),
            R"({"pattern":"","field":"name","match":"contains","notmatching":false,"active":false})");

  condition.SetPattern("^a");
  condition.Field = cfNewExt;
  condition.SetMatchType(cmtRegex);
  condition.NotMatching = true;
  condition.SetActive(true);
  EXPECT_EQ(condition.SaveToJSON().dump(),
            R"({"pattern":"^a","field":"newext","match":"regex","notmatching":true,"active":true})");
}

TEST(BatchMethodConditionTest, ReadsWithDefaultsForMissingKeysAndOtherTypes)
{
  TBatchMethodCondition condition;
  condition.LoadFromJSON(json::parse(R"({"pattern": "IMG", "field": "Path", "match": "EndsWith"})"));
  EXPECT_EQ(condition.GetPattern(), "IMG");
  EXPECT_EQ(condition.Field, cfPath);
  EXPECT_EQ(condition.GetMatchType(), cmtEndsWith);
  EXPECT_FALSE(condition.NotMatching);
  EXPECT_FALSE(condition.GetActive()) << "no active key leaves the condition off, even with a pattern";

  // Keys of the wrong type read as defaults, and the missing match key resets the match type to
  // Contains instead of keeping EndsWith from the earlier load.
  condition.LoadFromJSON(json::parse(R"({"pattern": 3, "field": 1, "notmatching": "yes", "active": true})"));
  EXPECT_EQ(condition.GetPattern(), "");
  EXPECT_EQ(condition.Field, cfName);
  EXPECT_EQ(condition.GetMatchType(), cmtContains);
  EXPECT_FALSE(condition.NotMatching);
  EXPECT_TRUE(condition.GetActive());
}

TEST(BatchMethodConditionTest, RoundTripsThroughJSON)
{
  TBatchMethodCondition first;
  // Backslashes in the pattern must survive JSON escaping in both directions.
  first.SetPattern("\\2023\\");
  first.Field = cfExt;
  first.SetMatchType(cmtEquals);
  first.NotMatching = true;
  first.SetActive(true);
  TBatchMethodCondition second;
  second.LoadFromJSON(first.SaveToJSON());
  EXPECT_EQ(second.SaveToJSON(), first.SaveToJSON());
}

TEST(BatchMethodConditionTest, InvalidExpressionDoesNotRaiseWhenRead)
{
  TBatchMethodCondition condition;
  // Reading stores the pattern without compiling it, so the error waits until IsMatch.
  EXPECT_NO_THROW(condition.LoadFromJSON(json::parse(R"({"pattern": "(", "match": "regex", "active": true})")));
  EXPECT_TRUE(condition.GetActive());
}

TEST(BatchMethodConditionTest, UnknownWordInJSONRaises)
{
  TBatchMethodCondition condition;
  // The unknown field word leaves LoadFromJSON with the same message that StrToConditionField
  // gives.
  EXPECT_EQ(RaisedMessage([&] { condition.LoadFromJSON(json::parse(R"({"field": "size"})")); }),
            "Unknown ConditionField (size)");
}

} // namespace
