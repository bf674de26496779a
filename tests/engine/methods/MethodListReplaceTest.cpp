/*
 * Checks the list-replace method, which applies each search line with the replacement line of the
 * same index, in list order, so text made by one line can be matched by a later one. Lines with an
 * asterisk are split by SplitWildcardLine into patterns that match the whole name part. The tests
 * cover plain, case-sensitive, wildcard and expression lines. They also cover per-item statuses
 * from failing lines or tags, the error raised when replacements run short, and a randomized
 * comparison against ReplaceText applied line by line. The last tests round-trip both lists
 * through JSON and the older param string.
 */
#include "engine/methods/MethodListReplace.h"
#include "engine/methods/MethodTestSupport.h"
#include "util/TextUtils.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

using Names = std::vector<std::string>;

class MethodListReplaceTest : public MethodTest {};

TEST_F(MethodListReplaceTest, ReplacesEachLineInListOrder)
{
  // One case: search and replace are paired lists, and names and expected are matched by index. A
  // " #nnn" suffix in an expected name shows the status the item ends with.
  struct Row {
    const char* name;
    Names search, replace;
    bool caseSensitive, regex;
    TApplyTo applyTo;
    Names names, expected;
  };
  // For "a chain", a→b then b→c turns "a" into "c". The reversed order turns "ab" into "ac" first
  // and then into "bc". In a list that holds a wildcard line, a line without an asterisk changes
  // nothing. A line that fails to compile marks the item but lets later lines run, and a bracket
  // that fails the template check gives 116.
  const Row rows[] = {
      {"two pairs", {"a", "b"}, {"1", "2"}, false, false, atName, {"aabb.txt"}, {"1122.txt"}},
      {"a chain", {"a", "b"}, {"b", "c"}, false, false, atName, {"a"}, {"c"}},
      {"the chain the other way round", {"b", "a"}, {"c", "b"}, false, false, atName, {"ab"}, {"bc"}},
      {"case ignored", {"A"}, {"x"}, false, false, atName, {"aA"}, {"xx"}},
      {"case kept", {"A"}, {"x"}, true, false, atName, {"aA"}, {"ax"}},
      {"empty line skipped", {"", "a"}, {"z", "b"}, false, false, atName, {"a"}, {"b"}},
      {"one line with two patterns", {"a*\\b*"}, {"X"}, false, false, atName, {"ba"}, {"X"}},
      {"two wildcard lines", {"c*\\x*", "a*\\b*"}, {"1", "2"}, false, false, atName, {"bac"}, {"2"}},
      {"a blank also splits", {"my *.jpg"}, {"X"}, false, false, atNameAndExtension, {"photo my.jpg"}, {"X"}},
      {"lines without asterisk change nothing among patterns", {"a", "b*"}, {"1", "2"}, false, false, atName,
       {"ab"}, {"a2"}},
      {"groups by expression", {"(\\d+)"}, {"[\\1]"}, false, true, atName, {"a1b22"}, {"a[1]b[22]"}},
      {"expression ignores case", {"B"}, {"-"}, false, true, atName, {"abB"}, {"a--"}},
      {"extension", {"jpeg"}, {"jpg"}, false, false, atExtension, {"jpeg.jpeg"}, {"jpeg.jpg"}},
      {"a bad expression, the next line still works", {"(", "a"}, {"x", "y"}, false, true, atName, {"ab"},
       {"yb #117"}},
      {"a replacement that fails the check", {"a"}, {"<x"}, false, false, atName, {"a"}, {"a #116"}},
      {"a pattern that fails the check", {"a*\\<b*"}, {"x"}, false, false, atName, {"a"}, {"a #116"}},
      {"an expression that fails the check", {"<a"}, {"x"}, false, true, atName, {"a"}, {"a #116"}},
  };
  for (const Row& row : rows) {
    TBatchMethodListReplace method;
    method.SearchList = row.search;
    method.ReplaceList = row.replace;
    method.CaseSensitive = row.caseSensitive;
    method.RegularExpressions = row.regex;
    method.ApplyTo = row.applyTo;
    EXPECT_EQ(ApplyToNames(method, row.names), row.expected) << row.name;
  }
}

// Backslashes and blanks split a line, and quotes group text that holds either. A doubled quote
// inside quotes yields one quote. Empty pieces are kept at either end and between two backslashes,
// and an unclosed quote runs to the end of the line.
TEST(MethodListReplaceSplitTest, WildcardLinesSplitAsDelimitedText)
{
  struct Row {
    const char* line;
    Names pieces;
  } rows[] = {
      {"a*\\b*", {"a*", "b*"}},
      {"my *.jpg", {"my", "*.jpg"}},
      {"a* \\ b*", {"a*", "b*"}},
      {"\"my *\"\\b*", {"my *", "b*"}},
      {"\"a\\b*\"", {"a\\b*"}},
      {"\"say \"\"hi\"\"*\"", {"say \"hi\"*"}},
      {"a*\\", {"a*", ""}},
      {"\\a*", {"", "a*"}},
      {"a*\\\\b*", {"a*", "", "b*"}},
      {"\"open*", {"open*"}},
  };
  for (const Row& row : rows) EXPECT_EQ(SplitWildcardLine(row.line), row.pieces) << row.line;
}

// Two search texts with one replacement raise the same index error, whether the second line is
// plain, holds a tag, or is a wildcard line.
TEST_F(MethodListReplaceTest, FewerReplacementsThanSearchTextsEndTheRun)
{
  BindPositionTag();
  struct Row {
    const char* name;
    Names search;
  } rows[] = {
      {"plain text", {"a", "b"}},
      {"a tag in a search text", {"a", "<Inc Nr>"}},
      {"a wildcard line", {"x", "a*"}},
  };
  for (const Row& row : rows) {
    TBatchMethodListReplace method;
    method.SearchList = row.search;
    method.ReplaceList = {"z"};
    EXPECT_EQ(RaisedMessage([&] { ApplyToNames(method, {"a"}); }), "List index (1) out of bounds") << row.name;
  }
}

// The "<Inc Nr>" replacement expands per item, so "zzz" becomes "1-zzz". When the tag throws, "ab"
// still gets 116 even though "zzz" is not in it, because the replacement is expanded before the
// search.
TEST_F(MethodListReplaceTest, ReplacementTagsAreExpandedEvenWhereTheirLineFindsNothing)
{
  TBatchMethodListReplace method;
  method.SearchList = {"zzz", "a"};
  method.ReplaceList = {"<Inc Nr>", "b"};
  BindPositionTag();
  EXPECT_EQ(ApplyToNames(method, {"ab", "zzz"}), (Names{"bb", "1-zzz"}));
  TagParser.BindTag("inc nr", [](TTagParser&, std::string&, const TTagParams&, int32_t, TRenInfo&) {
    throw std::runtime_error("fails");
  });
  EXPECT_EQ(ApplyToNames(method, {"ab"}), (Names{"bb #116"}));
}

// The search over an index of the search texts must give what applying every line in turn
// gives: texts from a small alphabet make overlaps and chains common.
TEST_F(MethodListReplaceTest, TheIndexedSearchEqualsAPassOverEveryLine)
{
  // A fixed seed makes the random lists the same on every run.
  std::mt19937 random(20240507);
  // Each text is 0 to MaxLength characters drawn from the first four characters of Alphabet.
  auto text = [&](size_t MaxLength, const char* Alphabet) {
    std::string s(random() % (MaxLength + 1), ' ');
    for (char& c : s) c = Alphabet[random() % 4];
    return s;
  };
  for (const bool caseSensitive : {false, true}) {
    TBatchMethodListReplace method;
    method.CaseSensitive = caseSensitive;
    method.ApplyTo = atNameAndExtension;
    for (int k = 0; k < 300; ++k) {
      method.SearchList.push_back(text(4, "abAB"));
      method.ReplaceList.push_back(text(3, "abAB"));
    }
    Names names;
    // The "n" prefix keeps every name non-empty even when the random part is empty.
    for (int n = 0; n < 300; ++n) names.push_back("n" + text(12, "abAB"));
    Names expected;
    // The reference result applies ReplaceText for every line in list order, which is the
    // behaviour the method's indexed search must reproduce.
    for (std::string part : names) {
      for (size_t k = 0; k < method.SearchList.size(); ++k)
        part = ReplaceText(part, method.SearchList[k], method.ReplaceList[k], caseSensitive, 0);
      expected.push_back(part);
    }
    EXPECT_EQ(ApplyToNames(method, names), expected) << caseSensitive;
  }
}

// The summary ends each line with CRLF and puts ":" between the two lists.
TEST(MethodListReplaceKeysTest, SavesAndReadsBackInBothForms)
{
  TBatchMethodListReplace method;
  EXPECT_EQ(method.GetMethodName(), "listreplace");
  EXPECT_EQ(method.GetDisplayName(), "List replace");
  method.SearchList = {"a", "b"};
  method.ReplaceList = {"x", ""};
  method.RegularExpressions = true;
  EXPECT_EQ(method.GetSummary(), "a\r\nb\r\n:x\r\n\r\n");
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"listreplace","active":true,"replace":["a","b"],"replacewith":["x",""],)"
                          R"("casesensitive":false,"regularexpressions":true,"applyto":"name"})");
  TBatchMethodListReplace loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);

  TParamList params;
  method.SaveToParams(params);
  // Each list is saved as one escaped text with every line terminated.
  EXPECT_EQ(params, (TParamList{"replace=a$?$13$:$$?$10$:$b$?$13$:$$?$10$:$", "replacewith=x$?$13$:$$?$10$:$$?$13$:$$?$10$:$",
                                "casesensitive=0", "regularexpressions=1", "applyto=name"}));
  // The older line mixes line-break forms. The search text reads back as four lines with no empty
  // trailing line, and "1"/"2" reads back as two.
  TBatchMethodListReplace older;
  older.LoadFromParamString(R"(replace:"a$?$13$:$$?$10$:$b$?$10$:$c$?$13$:$d$?$13$:$$?$10$:$"; replacewith:"1$?$10$:$2";)"
                            R"( casesensitive:"1";)");
  EXPECT_EQ(older.SearchList, (Names{"a", "b", "c", "d"}));
  EXPECT_EQ(older.ReplaceList, (Names{"1", "2"}));
  EXPECT_TRUE(older.CaseSensitive);
}

// Array elements that are not strings are converted to text, and a missing key gives an empty
// list. A value of another type raises the library's type error.
TEST(MethodListReplaceKeysTest, ListsMustBeArrays)
{
  struct Row {
    const char* object;
    Names search, replace;
    const char* error;
  } rows[] = {
      {R"({"replace": ["a", 1], "replacewith": ["b"]})", {"a", "1"}, {"b"}, ""},
      {R"({})", {}, {}, ""},
      {R"({"replace": "a"})", {}, {}, "[json.exception.type_error.302] type must be array, but is string"},
      {R"({"replace": [], "replacewith": null})", {}, {}, "[json.exception.type_error.302] type must be array, but is null"},
  };
  for (const Row& row : rows) {
    TBatchMethodListReplace method;
    method.SearchList = method.ReplaceList = {"old"};
    const std::string error = RaisedMessage([&] { method.LoadFromJSON(json::parse(row.object)); });
    EXPECT_EQ(error, row.error) << row.object;
    // When a load raises, the lists are not compared.
    if (*row.error) continue;
    EXPECT_EQ(method.SearchList, row.search) << row.object;
    EXPECT_EQ(method.ReplaceList, row.replace) << row.object;
  }
}

} // namespace
