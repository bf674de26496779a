/*
 * Checks the "remove" method, which deletes a run of characters from each name. The run is set by
 * a start and a count, which are templates and may each be a number or a text to find.
 * RenamedAlone renames one file and returns the new name. The other tests use TTestItems directly
 * to see error codes, then check the JSON keys and the older line.
 */
#include "engine/methods/MethodRemove.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

class MethodRemoveTest : public MethodTest {};

TEST_F(MethodRemoveTest, DeletesTheResolvedRun)
{
  struct Row {
    const char* name;
    const char* start;
    const char* count;
    bool backwards, regex;
    const char* file;
    const char* expected;
  };
  // Start 2 with count 3 removes bcd. Backwards counts the start from the end and ends the run
  // there, so cde goes. A text start begins after the found text: C matches c regardless of case,
  // so de goes. A text count stops just before its text. Nothing is removed when the start is 0,
  // past the end or not found, or when the run would begin before the first character.
  const Row rows[] = {
      {"2 and 3", "2", "3", false, false, "abcdef.txt", "aef.txt"},
      {"backwards ends at the start", "2", "3", true, false, "abcdef.txt", "abf.txt"},
      {"backwards past the start", "2", "9", true, false, "abcdef.txt", "abcdef.txt"},
      {"start past the end", "7", "1", false, false, "abcdef.txt", "abcdef.txt"},
      {"start 0", "0", "2", false, false, "abcdef.txt", "abcdef.txt"},
      {"count 0", "2", "0", false, false, "abcdef.txt", "abcdef.txt"},
      {"run cut at the end", "5", "10", false, false, "abcdef.txt", "abcd.txt"},
      {"largest count", "2", "2147483647", false, false, "abcdef.txt", "a.txt"},
      {"start after a found text", "C", "2", false, false, "abcdef.txt", "abcf.txt"},
      {"count up to a found text", "2", "e", false, false, "abcdef.txt", "aef.txt"},
      {"start not found", "x", "2", false, false, "abcdef.txt", "abcdef.txt"},
      {"start by expression, bytes", "b", "2", false, true, "abcdef.txt", "abef.txt"},
      {"count up to a match", "1", "c.", false, true, "abcdef.txt", "cdef.txt"},
      {"expression ignores backwards", "b", "1", true, true, "abcdef.txt", "abdef.txt"},
      {"characters", "2", "1", false, false, "ééé.txt", "éé.txt"},
      {"byte run widened to the character", "2", "1", false, true, "ééé.txt", "éé.txt"},
      {"byte run ends inside a character", "3", "1", false, true, "ééé.txt", "éé.txt"},
      {"byte run of a character and a half", "1", "3", false, true, "ééé.txt", "é.txt"},
      {"expression after a two-byte character", "é", "1", false, true, "éaé.txt", "éé.txt"},
  };
  // In expression mode, positions count bytes, but the run is widened to whole characters. Each é
  // is two bytes, so start 1 with count 3 covers one é and a half and removes two. Backwards is
  // ignored in this mode.
  for (const Row& row : rows) {
    TBatchMethodRemove method;
    method.Start = row.start;
    method.Count = row.count;
    method.Backwards = row.backwards;
    method.RegularExpressions = row.regex;
    EXPECT_EQ(RenamedAlone(method, row.file), row.expected) << row.name;
  }
}

TEST_F(MethodRemoveTest, TemplateAndExpressionErrors)
{
  TTestItems items;
  items.Add("/p/abc.jpg");
  items.Add("/p/abd.jpg").SetErrorCode(105);
  TBatchMethodRemove method;
  method.Start = "1";
  method.Count = "<Name";
  method.Execute(items.List(), true);
  // An unbalanced count template sets 116 only on the item at 100 and leaves its name unchanged.
  EXPECT_EQ(items[0].ErrorCode(), 116);
  EXPECT_EQ(items[1].ErrorCode(), 105);
  EXPECT_EQ(items[0].NewName, "abc.jpg");

  method.Count = "1";
  method.Start = "[";
  method.RegularExpressions = true;
  method.Execute(items.List(), true);
  // A start expression that fails to compile overwrites 105 with 117 and stores the compiler's
  // message.
  EXPECT_EQ(items[1].ErrorCode(), 117);
  EXPECT_EQ(items[1].ErrorMessage, "missing terminating ] for character class");

  method.Start = "2";
  method.Count = "99999999999";
  // A count beyond the 32-bit range throws out of Execute and does not mark the items; 2147483647
  // is still accepted above.
  EXPECT_EQ(RaisedMessage([&] { method.Execute(items.List(), true); }), "\"99999999999\" is not a valid integer value");
}

TEST_F(MethodRemoveTest, JsonKeysDefaultsAndTheOlderLine)
{
  TBatchMethodRemove method;
  method.Start = "<Inc Nr>";
  method.Count = "2";
  method.Backwards = true;
  method.ApplyTo = atNameAndExtension;
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"remove","active":true,"start":"<Inc Nr>","count":"2","backwards":true,)"
                          R"("applyto":"nameandextension","regularexpressions":false})");
  TBatchMethodRemove loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);
  EXPECT_EQ(loaded.GetSummary(), "<Inc Nr>:2");
  EXPECT_EQ(loaded.GetDisplayName(), "Remove");

  // An empty start and a numeric count both fall back to "1".
  loaded.LoadFromJSON(json::parse(R"({"start": "", "count": 5})"));
  EXPECT_EQ(loaded.Start, "1");
  EXPECT_EQ(loaded.Count, "1");
  EXPECT_EQ(loaded.ApplyTo, atName);

  loaded.LoadFromParamString(R"(methodname:"remove"; start:"3"; regularexpressions:"1";)");
  EXPECT_EQ(loaded.Start, "3");
  EXPECT_EQ(loaded.Count, "1");
  EXPECT_TRUE(loaded.RegularExpressions);
  TParamList params;
  loaded.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"start=3", "count=1", "backwards=0", "applyto=name", "regularexpressions=1"}));
}

} // namespace
