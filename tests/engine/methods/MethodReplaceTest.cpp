/*
 * Tests the Replace method: its identity and summary, how its search text is split into pieces,
 * how it rewrites names, how a bad expression ends a pass, and how it reads and writes its
 * settings as JSON and as parameter lines. Most tests are tables of rows. Each row sets up a fresh
 * TBatchMethodReplace and compares the names that the ApplyToNames helper returns, with the row's
 * name streamed into any failure message.
 */
#include "engine/methods/MethodReplace.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

using Names = std::vector<std::string>;

// The summary is the search text and the replacement joined by a colon, with the tag in the
// replacement left unexpanded.
TEST(MethodReplaceTest, IdentifierEnglishNameAndSummary)
{
  TBatchMethodReplace method;
  method.Replace = "a/b";
  method.ReplaceWith = "<Inc Nr>";
  EXPECT_EQ(method.GetMethodName(), "replace");
  EXPECT_EQ(method.GetDisplayName(), "Replace");
  EXPECT_EQ(method.GetSummary(), "a/b:<Inc Nr>");
}

TEST(MethodReplaceTest, SplitsSearchTextsAtEverySlashAndBackslash)
{
  struct Row {
    const char* text;
    Names pieces;
  } rows[] = {
      {"a/b", {"a", "b"}},
      {"a\\b", {"a", "b"}},
      {"a//b\\", {"a", "", "b", ""}},
      {"", {""}},
      {"<inc nr:1/2>", {"<inc nr:1", "2>"}},
  };
  // Every slash or backslash cuts, and empty pieces are kept: "a//b\" gives four pieces, two of
  // them empty, and an empty text gives one empty piece. A slash inside a tag is cut like any
  // other.
  for (const Row& row : rows) EXPECT_EQ(SplitSearchPieces(row.text), row.pieces) << row.text;
}

// The empty fixture runs these tests under MethodTest's own SetUp and TearDown.
class MethodReplaceApplyTest : public MethodTest {};

TEST_F(MethodReplaceApplyTest, ReplacesByTextPatternOrExpression)
{
  struct Row {
    const char* name;
    std::string search, with;
    bool caseSensitive, regex;
    int32_t occurrence;
    TApplyTo applyTo;
    Names names, expected;
    // The statuses are the items' codes before the run. An expected name carries " #code" when the
    // item ends at a status other than 100, as the rows show.
    std::vector<int32_t> statuses = {};
  };
  // Occurrence 0 replaces every match, 2 only the second, and 3 of two matches changes nothing. In
  // "a*c/x" the asterisk piece matches "abc" while the plain x's stay. Without expressions "a\d"
  // is two pieces, so "a1ad" becomes "x1xx"; as an expression it matches only "a1". "<Inc Nr:1/2>"
  // splits into pieces with an unclosed "<". Like the replacement "<x", that sets 116 on the item
  // at 100 and leaves 117 in place.
  const Row rows[] = {
      {"slash separates texts", "a/b", "x", false, false, 0, atName, {"cab.txt"}, {"cxx.txt"}},
      {"backslash separates texts", "a\\b", "x", false, false, 0, atName, {"cab.txt"}, {"cxx.txt"}},
      {"every occurrence", "abc", "x", false, false, 0, atName, {"abcabc"}, {"xx"}},
      {"second occurrence", "abc", "x", false, false, 2, atName, {"abcabc"}, {"abcx"}},
      {"occurrence past the last", "abc", "x", false, false, 3, atName, {"abcabc"}, {"abcabc"}},
      {"case ignored", "abc", "x", false, false, 0, atName, {"ABCd"}, {"xd"}},
      {"case kept", "abc", "x", true, false, 0, atName, {"ABCd"}, {"ABCd"}},
      {"pattern with an asterisk", "a*c", "Y", false, false, 0, atName, {"xabcx"}, {"xYx"}},
      {"a piece without asterisk changes nothing", "a*c/x", "Y", false, false, 0, atName, {"xabcx"}, {"xYx"}},
      {"empty pieces skipped", "//a//", "x", false, false, 0, atName, {"bab"}, {"bxb"}},
      {"nothing to search", "", "x", false, false, 0, atName, {"abc"}, {"abc"}},
      {"extension only", "jpg", "png", false, false, 0, atExtension, {"jpg.jpg"}, {"jpg.png"}},
      {"whole name", "a.j", "", false, false, 0, atNameAndExtension, {"a.jpg"}, {"pg"}},
      {"group as \\1", "(\\d+)", "[\\1]", false, true, 0, atName, {"a1b22"}, {"a[1]b[22]"}},
      {"group as $1", "(\\d+)", "[$1]", false, true, 0, atName, {"a1b22"}, {"a[1]b[22]"}},
      {"second match only", "(\\d+)", "[$1]", false, true, 2, atName, {"a1b22c3"}, {"a1b[22]c3"}},
      {"expression ignores case", "B+", "-", false, true, 0, atName, {"abBc"}, {"a-c"}},
      {"expression keeps case", "B+", "-", true, true, 0, atName, {"abBc"}, {"ab-c"}},
      {"backslash inside an expression", "a\\d", "x", false, true, 0, atName, {"a1ad"}, {"xad"}},
      {"backslash between texts", "a\\d", "x", false, false, 0, atName, {"a1ad"}, {"x1xx"}},
      {"tag cut at a slash", "<Inc Nr:1/2>", "x", false, false, 0, atName, {"a", "b"}, {"a #116", "b #117"},
       {100, 117}},
      {"replacement that fails the check", "a", "<x", false, false, 0, atName, {"a"}, {"a #116"}},
  };
  for (const Row& row : rows) {
    // A fresh method for each row keeps settings from one row out of the next.
    TBatchMethodReplace method;
    method.Replace = row.search;
    method.ReplaceWith = row.with;
    method.CaseSensitive = row.caseSensitive;
    method.RegularExpressions = row.regex;
    method.Occurrence = row.occurrence;
    method.ApplyTo = row.applyTo;
    EXPECT_EQ(ApplyToNames(method, row.names, row.statuses), row.expected) << row.name;
  }
}

TEST_F(MethodReplaceApplyTest, TagsAreExpandedForEachItem)
{
  // The expected names differ per item, so the tag in the replacement is expanded again for each
  // item rather than once for the pass.
  BindPositionTag();
  TBatchMethodReplace method;
  method.Replace = "a/b";
  method.ReplaceWith = "<Inc Nr>";
  EXPECT_EQ(ApplyToNames(method, {"a.txt", "xb.txt"}), (Names{"0-a.txt", "x1-xb.txt"}));
}

// The condition admits only names containing "b". "(a" is not a valid expression, so the first
// admitted item gets 117 and its earlier message is cleared. The pass stops there: a.txt was never
// admitted, and abb.txt and bb.txt keep their statuses.
TEST_F(MethodReplaceApplyTest, ABadExpressionEndsThePassAtTheFirstMatchingItem)
{
  TBatchMethodReplace method;
  method.Replace = "(a";
  method.ReplaceWith = "x";
  method.RegularExpressions = true;
  method.Condition.SetPattern("b");
  method.Condition.SetActive(true);
  TTestItems items;
  items.Add("/p/a.txt");
  items.Add("/p/ab.txt").ErrorMessage = "earlier";
  items.Add("/p/abb.txt").SetErrorCode(116);
  items.Add("/p/bb.txt");
  method.Execute(items.List(), true);
  const int32_t statuses[] = {100, 117, 116, 100};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(items[i].ErrorCode(), statuses[i]) << i;
    // Every NewName still equals the name plus its extension, so no item was renamed.
    EXPECT_EQ(items[i].NewName, items[i].Name + ".txt") << i;
  }
  EXPECT_EQ(items[1].ErrorMessage, "");
}

// Loading resets each setting: a missing key or a value of the wrong JSON type gives the default
// rather than a conversion, so 1, null, "true" and "2" are all dropped. The applyto value is
// matched without regard to case.
TEST(MethodReplaceTest, ReadsItsKeysWithFixedDefaults)
{
  struct Row {
    const char* name;
    const char* object;
    std::string replace, with;
    bool caseSensitive, regex;
    TApplyTo applyTo;
    int32_t occurrence;
  };
  const Row rows[] = {
      {"all keys",
       R"({"replace": "a/b", "replacewith": "x", "casesensitive": true, "regularexpressions": true,
           "applyto": "Extension", "occurrence": 3})",
       "a/b", "x", true, true, atExtension, 3},
      {"no keys", "{}", "", "", false, false, atName, 0},
      {"other types",
       R"({"replace": 1, "replacewith": null, "casesensitive": 1, "regularexpressions": "true", "occurrence": "2"})",
       "", "", false, false, atName, 0},
  };
  for (const Row& row : rows) {
    TBatchMethodReplace method;
    // Non-default values go in first, so a key that was skipped instead of reset would show up as
    // "old", true or 5.
    method.Replace = method.ReplaceWith = "old";
    method.CaseSensitive = method.RegularExpressions = true;
    method.ApplyTo = atNameAndExtension;
    method.Occurrence = 5;
    method.LoadFromJSON(json::parse(row.object));
    EXPECT_EQ(method.Replace, row.replace) << row.name;
    EXPECT_EQ(method.ReplaceWith, row.with) << row.name;
    EXPECT_EQ(method.CaseSensitive, row.caseSensitive) << row.name;
    EXPECT_EQ(method.RegularExpressions, row.regex) << row.name;
    EXPECT_EQ(method.ApplyTo, row.applyTo) << row.name;
    EXPECT_EQ(method.Occurrence, row.occurrence) << row.name;
  }
}

// JSON keys come in a fixed order, with methodname and active first and applyto in lower case.
// Parameter lines write booleans as 1 and 0. The older key:"value" form must still read back,
// including the escaped form of "a;b".
TEST(MethodReplaceTest, SavesAndReadsBackInBothForms)
{
  TBatchMethodReplace method;
  method.Replace = "a;b";
  method.ReplaceWith = "\"x\"";
  method.CaseSensitive = true;
  method.ApplyTo = atNameAndExtension;
  method.Occurrence = 2;
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"replace","active":true,"replace":"a;b","replacewith":"\"x\"",)"
                          R"("casesensitive":true,"regularexpressions":false,"applyto":"nameandextension",)"
                          R"("occurrence":2})");
  TBatchMethodReplace loaded;
  loaded.LoadFromJSON(saved);
  // Saving the loaded method again must give exactly the first save, so nothing is lost on the way
  // through.
  EXPECT_EQ(loaded.SaveToJSON(), saved);

  TParamList params;
  method.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"replace=a;b", "replacewith=\"x\"", "casesensitive=1", "regularexpressions=0",
                                "applyto=nameandextension", "occurrence=2"}));
  TBatchMethodReplace older;
  // Here casesensitive "1" is true but regularexpressions "true" is false, and occurrence "two"
  // falls back to 0.
  older.LoadFromParamString(R"(replace:"a$?$59$:$b"; replacewith:"y"; casesensitive:"1"; regularexpressions:"true";)"
                            R"( applyto:"Extension"; occurrence:"two";)");
  EXPECT_EQ(older.Replace, "a;b");
  EXPECT_EQ(older.ReplaceWith, "y");
  EXPECT_TRUE(older.CaseSensitive);
  EXPECT_FALSE(older.RegularExpressions); // only "1" is true
  EXPECT_EQ(older.ApplyTo, atExtension);
  EXPECT_EQ(older.Occurrence, 0);
}

} // namespace
