/*
 * Checks the move method, which cuts a run of characters, sized by a count, from a resolved start
 * and reinserts it at a resolved target. Start and target may be numbers, found texts or
 * expressions, counted forwards or backwards, and the target may be relative. Rows go through
 * RenamedAlone one at a time. Other tests drive Execute to show that a template error overwrites
 * any status and a bad expression gives 117. The last test covers JSON key order, the defaults for
 * empty values, and the older param string.
 */
#include "engine/methods/MethodMove.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

class MethodMoveTest : public MethodTest {};

TEST_F(MethodMoveTest, MovesTheResolvedRun)
{
  struct Row {
    const char* name;
    const char* from;
    const char* count;
    const char* to;
    bool relative, backwards, regex;
    const char* file;
    const char* expected;
  };
  // For "1 to 4", "a" leaves "abcdef" and lands at position 4, giving "bcdaef". A start, count or
  // target of 0 leaves the name alone. A run longer than the remaining text is cut at the end.
  // Backwards, start 1 with count 2 takes "ef". In expressions, byte positions inside "é" widen
  // the run to the whole character or move the target back.
  const Row rows[] = {
      {"1 to 4", "1", "1", "4", false, false, false, "abcdef.txt", "bcdaef.txt"},
      {"1 to 5 appends", "1", "1", "5", false, false, false, "abcdef.txt", "bcdefa.txt"},
      {"1 to 6 appends", "1", "1", "6", false, false, false, "abcdef.txt", "bcdefa.txt"},
      {"two to the front", "4", "2", "1", false, false, false, "abcdef.txt", "deabcf.txt"},
      {"run cut at the end", "5", "9", "1", false, false, false, "abcdef.txt", "efabcd.txt"},
      {"from 0 leaves it", "0", "1", "4", false, false, false, "abcdef.txt", "abcdef.txt"},
      {"count 0 leaves it", "1", "0", "4", false, false, false, "abcdef.txt", "abcdef.txt"},
      {"to 0 leaves it", "1", "1", "0", false, false, false, "abcdef.txt", "abcdef.txt"},
      {"relative target", "1", "1", "3", true, false, false, "abcdef.txt", "bcadef.txt"},
      {"from a found text", "b", "2", "1", false, false, false, "abcdef.txt", "cdabef.txt"},
      {"backwards", "1", "2", "3", false, true, false, "abcdef.txt", "abefcd.txt"},
      {"backwards target 0 counts as 1", "1", "2", "0", false, true, false, "abcdef.txt", "abcdef.txt"},
      {"backwards run past the start", "2", "9", "6", false, true, false, "abcdef.txt", "abcdef.txt"},
      {"characters", "2", "1", "4", false, false, false, "aéb.txt", "abé.txt"},
      {"from after a match", "^b", "1", "1", false, false, true, "bxyz.txt", "xbyz.txt"},
      {"relative ignored by expression", "1", "1", "3", true, false, true, "abcdef.txt", "bcadef.txt"},
      {"byte run widened to the character", "2", "1", "4", false, false, true, "éab.txt", "abé.txt"},
      {"byte target moves back", "1", "1", "3", false, false, true, "abéc.txt", "baéc.txt"},
  };
  for (const Row& row : rows) {
    TBatchMethodMove method;
    method.MoveFrom = row.from;
    method.MoveCount = row.count;
    method.MoveTo = row.to;
    method.Relative = row.relative;
    method.Backwards = row.backwards;
    method.RegularExpressions = row.regex;
    EXPECT_EQ(RenamedAlone(method, row.file), row.expected) << row.name;
  }
}

// Unlike add, a broken start, target or count gives 116 to both items, replacing the 117 the
// second already had.
TEST_F(MethodMoveTest, ATemplateErrorOverwritesAnyStatus)
{
  for (const char* broken : {"from", "to", "count"}) {
    TTestItems items;
    items.Add("/p/abc.jpg");
    items.Add("/p/abd.jpg").SetErrorCode(117);
    TBatchMethodMove method;
    method.MoveFrom = std::string(broken) == "from" ? "<" : "1";
    method.MoveTo = std::string(broken) == "to" ? ">" : "2";
    method.MoveCount = std::string(broken) == "count" ? "<<x>" : "1";
    method.Execute(items.List(), true);
    EXPECT_EQ(items[0].ErrorCode(), 116) << broken;
    EXPECT_EQ(items[1].ErrorCode(), 116) << broken;
    EXPECT_EQ(items[0].NewName, "abc.jpg") << broken;
  }
}

// "{2,1}" fails to compile, so the item gets 117 and the library's message, and its name stays
// unchanged.
TEST_F(MethodMoveTest, ABadExpressionGivesEachItem117)
{
  TTestItems items;
  items.Add("/p/abc.jpg");
  TBatchMethodMove method;
  method.MoveFrom = "a";
  method.MoveCount = "1";
  method.MoveTo = "b{2,1}";
  method.RegularExpressions = true;
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].ErrorCode(), 117);
  EXPECT_EQ(items[0].ErrorMessage, "numbers out of order in {} quantifier");
  EXPECT_EQ(items[0].NewName, "abc.jpg");
}

// The summary is start, target and count joined by ":".
TEST_F(MethodMoveTest, JsonInItsOwnKeyOrderAndTheOlderLine)
{
  TBatchMethodMove method;
  method.ApplyTo = atExtension;
  method.MoveFrom = "2";
  method.MoveCount = "3";
  method.MoveTo = "<Inc Nr>";
  method.Relative = true;
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"move","active":true,"movefrom":"2","movecount":"3","moveto":"<Inc Nr>",)"
                          R"("relative":true,"backwards":false,"applyto":"extension","regularexpressions":false})");
  TBatchMethodMove loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);
  EXPECT_EQ(loaded.GetSummary(), "2:<Inc Nr>:3");
  EXPECT_EQ(loaded.GetDisplayName(), "Move");

  // Empty and null texts fall back to "1", and a numeric relative reads as false.
  loaded.LoadFromJSON(json::parse(R"({"movefrom": "", "moveto": null, "relative": 1})"));
  EXPECT_EQ(loaded.GetSummary(), "1:1:1");
  EXPECT_FALSE(loaded.Relative);

  // A missing movecount and an empty moveto both come back as "1", so all seven keys are written.
  loaded.LoadFromParamString(R"(methodname:"move"; movefrom:"4"; moveto:""; relative:"1"; backwards:"1";)");
  EXPECT_EQ(loaded.GetSummary(), "4:1:1");
  EXPECT_TRUE(loaded.Relative);
  EXPECT_TRUE(loaded.Backwards);
  TParamList params;
  loaded.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"applyto=name", "movefrom=4", "movecount=1", "moveto=1", "relative=1", "backwards=1",
                                "regularexpressions=0"}));
}

} // namespace
