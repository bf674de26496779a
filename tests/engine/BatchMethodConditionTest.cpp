/*
 * Checks the condition a batch method can carry. It covers how field and match words convert to
 * and from their enums, without regard to case, and how a rejected word or number is named in the
 * error. It also checks how the condition saves to and loads from ordered JSON.
 */
#include "engine/BatchMethodCondition.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// Returns the what() text of a standard exception that Action throws, or an empty string when none
// escapes.
std::string RaisedMessage(const std::function<void()>& Action)
{
  try {
    Action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(BatchMethodConditionTest, WordsReadWithoutRegardToCase)
{
  struct Row {
    const char* word;
    ConditionField field;
  };
  // An empty word reads as the name field, just as an empty match word reads as contains.
  const Row fields[] = {{"", cfName}, {"Name", cfName}, {"NEWNAME", cfNewName},
                        {"ext", cfExt}, {"NewExt", cfNewExt}, {"path", cfPath}};
  for (const Row& row : fields) EXPECT_EQ(StrToConditionField(row.word), row.field) << row.word;

  struct MatchRow {
    const char* word;
    ConditionMatchType match;
  };
  const MatchRow matches[] = {{"", cmtContains},         {"CONTAINS", cmtContains}, {"StartsWith", cmtStartsWith},
                              {"endswith", cmtEndsWith}, {"Equals", cmtEquals},     {"REGEX", cmtRegex}};
  for (const MatchRow& row : matches) EXPECT_EQ(StrToConditionMatchType(row.word), row.match) << row.word;
}

TEST(BatchMethodConditionTest, UnknownWordsAndValuesRaiseNamedErrors)
{
  struct Row {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  // A rejected word appears lower-cased ("Folder" gives "folder"), and a rejected enum value
  // appears as its number.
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
  // A new condition saves all five keys in this fixed order: empty pattern, name, contains, and
  // both flags off.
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
  // Keys missing from the object fall back to their defaults, and the active flag is read only
  // from its own key.
  condition.LoadFromJSON(json::parse(R"({"pattern": "IMG", "field": "Path", "match": "EndsWith"})"));
  EXPECT_EQ(condition.GetPattern(), "IMG");
  EXPECT_EQ(condition.Field, cfPath);
  EXPECT_EQ(condition.GetMatchType(), cmtEndsWith);
  EXPECT_FALSE(condition.NotMatching);
  EXPECT_FALSE(condition.GetActive()) << "no active key leaves the condition off, even with a pattern";

  // Values of the wrong type, such as a number for pattern or field or text for notmatching, read
  // as defaults rather than raising. The missing match key resets the earlier endswith to
  // contains.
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
  // Backslashes in the pattern must survive the dump and the parse unchanged.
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
  // A regex that cannot compile is still accepted on load; nothing checks it at this point.
  EXPECT_NO_THROW(condition.LoadFromJSON(json::parse(R"({"pattern": "(", "match": "regex", "active": true})")));
  EXPECT_TRUE(condition.GetActive());
}

TEST(BatchMethodConditionTest, UnknownWordInJSONRaises)
{
  TBatchMethodCondition condition;
  // Unlike a wrong type, an unknown word in a present key aborts the load with the named,
  // lower-cased error.
  EXPECT_EQ(RaisedMessage([&] { condition.LoadFromJSON(json::parse(R"({"field": "size"})")); }),
            "Unknown ConditionField (size)");
}

} // namespace
