/*
 * Checks the "removepattern" method, which deletes every occurrence of one or more patterns from
 * the chosen part of each name, either as plain text or as expressions. Rows go through
 * ApplyToNames. As the expected values show, it appends " #code" to names whose code is not 100.
 * The last test covers the keys, the defaults and the older line.
 */
#include "engine/methods/MethodRemovePattern.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

using Names = std::vector<std::string>;

class MethodRemovePatternTest : public MethodTest {};

TEST_F(MethodRemovePatternTest, RemovesEveryOccurrenceOfEachPattern)
{
  struct Row {
    const char* name;
    std::string pattern;
    bool caseSensitive, regex;
    TApplyTo applyTo;
    Names names, expected;
    std::vector<int32_t> statuses = {};
  };
  // A slash separates texts, so both x and b go, and case is ignored unless CaseSensitive is set.
  // Extension mode strips only the extension's digit and keeps the dot. The class [é] removes é
  // but leaves Ã, so expressions work on whole characters.
  const Row rows[] = {
      {"plain text", "x", false, false, atName, {"xaxbx.txt"}, {"ab.txt"}},
      {"two texts", "x/b\\", false, false, atName, {"xaxbx.txt"}, {"a.txt"}},
      {"case ignored", "X", false, false, atName, {"xaXb"}, {"ab"}},
      {"case kept", "X", true, false, atName, {"xaXb"}, {"xab"}},
      {"pattern with an asterisk", "(*)", false, false, atName, {"a (1) b (2)"}, {"a  b (2)"}},
      {"digits by expression", "\\d", false, true, atName, {"a1b22c333.jpg"}, {"abc.jpg"}},
      {"a class of a whole character", "[é]", false, true, atName, {"Ã.txt", "é.txt"}, {"Ã.txt", ".txt"}},
      {"expression on the extension", "\\d", false, true, atExtension, {"a1.mp3"}, {"a1.mp"}},
      {"pattern that expands to nothing", "", false, false, atName, {"abc"}, {"abc"}},
      {"first piece fails the check", "<a/b>", false, false, atName, {"ab", "b"}, {"ab #116", "b #115"},
       {100, 115}},
      {"expression that fails the check", "<a", false, true, atName, {"ab"}, {"ab #116"}},
  };
  // In "<a/b>" the first text "<a" has an unmatched bracket. The item at 100 gets 116, while the
  // one at 115 keeps its code, and this check also runs in expression mode.
  for (const Row& row : rows) {
    TBatchMethodRemovePattern method;
    method.Pattern = row.pattern;
    method.CaseSensitive = row.caseSensitive;
    method.RegularExpressions = row.regex;
    method.ApplyTo = row.applyTo;
    EXPECT_EQ(ApplyToNames(method, row.names, row.statuses), row.expected) << row.name;
  }
}

TEST_F(MethodRemovePatternTest, ABadExpressionMarksEveryItemAndGoesOn)
{
  TBatchMethodRemovePattern method;
  method.Pattern = "[a";
  method.RegularExpressions = true;
  // An expression that does not compile marks every item 117, overwriting an earlier 116, and
  // Execute still returns normally.
  EXPECT_EQ(ApplyToNames(method, {"a.txt", "b.txt"}, {100, 116}), (Names{"a.txt #117", "b.txt #117"}));
}

TEST(MethodRemovePatternKeysTest, SavesReadsAndFallsBackToDefaults)
{
  TBatchMethodRemovePattern method;
  EXPECT_EQ(method.GetMethodName(), "removepattern");
  EXPECT_EQ(method.GetDisplayName(), "Remove pattern");
  method.Pattern = "\\d+";
  method.RegularExpressions = true;
  method.ApplyTo = atExtension;
  EXPECT_EQ(method.GetSummary(), "\\d+");
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"removepattern","active":true,"pattern":"\\d+","casesensitive":false,)"
                          R"("regularexpressions":true,"applyto":"extension"})");
  TBatchMethodRemovePattern loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);

  // Keys of the wrong type fall back to defaults: an array pattern gives "", and "1" or 1 for a
  // boolean gives false.
  loaded.LoadFromJSON(json::parse(R"({"pattern": ["x"], "casesensitive": "1", "regularexpressions": 1})"));
  EXPECT_EQ(loaded.SaveToJSON().dump(), R"({"methodname":"removepattern","active":true,"pattern":"",)"
                                        R"("casesensitive":false,"regularexpressions":false,"applyto":"name"})");

  TParamList params;
  method.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"pattern=\\d+", "casesensitive=0", "regularexpressions=1", "applyto=extension"}));
  TBatchMethodRemovePattern older;
  // The applyto word is accepted in mixed case, and the absent regularexpressions key leaves
  // RegularExpressions false.
  older.LoadFromParamString(R"(pattern:"x"; casesensitive:"1"; applyto:"NameAndExtension";)");
  EXPECT_EQ(older.Pattern, "x");
  EXPECT_TRUE(older.CaseSensitive);
  EXPECT_FALSE(older.RegularExpressions);
  EXPECT_EQ(older.ApplyTo, atNameAndExtension);
}

} // namespace
