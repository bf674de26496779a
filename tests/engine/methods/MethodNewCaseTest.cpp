/*
 * Checks the new-case method, which changes letters to upper, lower or inverse case over all of a
 * name part, its first letter, the first letter of each word, a pattern match or a position run.
 * Rows go through RenamedAlone with the word separators taken from Config for each row. Other
 * tests cover tag expansion in the pattern with per-item statuses, one compile per distinct
 * expanded expression, and errors from bad expressions or oversized numbers. The rest check that
 * JSON writes only the keys its location uses, that words are read in any case, that the older
 * casetype key overrides the newer pair, and the param string.
 */
#include "engine/methods/MethodNewCase.h"
#include "engine/methods/MethodTestSupport.h"
#include "util/Regex.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

class MethodNewCaseTest : public MethodTest {};

TEST_F(MethodNewCaseTest, ChangesTheCaseWhereTheLocationSays)
{
  // The fields after expected have defaults, so most rows give only the first six values.
  struct Row {
    const char* name;
    TNewCaseType type;
    TNewCaseLocation location;
    TApplyTo applyTo;
    const char* file;
    const char* expected;
    const char* pattern = "";
    bool regex = false;
    const char* start = "";
    const char* count = "";
    const char* separators = " _";
  };
  // Case changes ignore language rules, so "ISTANBUL" lowers to a plain "istanbul". A first letter
  // of two bytes is left as it is. Separators compare as whole characters: with "é" as the only
  // separator, "c" after é is raised while "b" after © is not. By expression, matches ignore case,
  // so "a" lowers the "A" of "ABC", and inverse acts as upper. For "position by text", start "c"
  // begins at d and the quoted "e" ends the run before it, so only d changes.
  const Row rows[] = {
      {"upper name", nctUpper, nclAll, atName, "photo.jpg", "PHOTO.jpg"},
      {"upper extension", nctUpper, nclAll, atExtension, "photo.jpg", "photo.JPG"},
      {"lower whole", nctLower, nclAll, atNameAndExtension, "ÄÖÜ.JPG", "äöü.jpg"},
      {"no language rules", nctLower, nclAll, atName, "ISTANBUL.x", "istanbul.x"},
      {"inverse", nctInverse, nclAll, atName, "AbC.x", "aBc.x"},
      {"inverse per character", nctInverse, nclAll, atName, "Ⱥaẞ.x", "ⱥAß.x"},
      {"first letter", nctUpper, nclFirstLetter, atName, "apple pie.x", "Apple pie.x"},
      {"first letter of two bytes stays", nctUpper, nclFirstLetter, atName, "éclair.x", "éclair.x"},
      {"first letter of words", nctUpper, nclFirstLetterWord, atName, "my_summer photo.x", "My_Summer Photo.x"},
      {"after other characters", nctUpper, nclFirstLetterWord, atName, "a-b c.x", "A-b C.x"},
      {"word letters of two bytes stay", nctUpper, nclFirstLetterWord, atName, "éa éb.x", "éa éb.x"},
      {"no separators: first letter only", nctUpper, nclFirstLetterWord, atName, "a b.x", "A b.x", "", false, "", "",
       ""},
      {"separators compare as characters", nctUpper, nclFirstLetterWord, atName, "a©béc.x", "A©béC.x", "", false, "",
       "", "é"},
      {"pattern", nctLower, nclPattern, atName, "xAbCx.x", "xabcx.x", "ABC"},
      {"pattern inverse", nctInverse, nclPattern, atName, "aBcb.x", "aBcB.x", "b"},
      {"empty pattern", nctUpper, nclPattern, atName, "abc.x", "abc.x", ""},
      {"pattern by expression", nctUpper, nclPattern, atName, "ab12cd.x", "AB12CD.x", "[a-z]+", true},
      {"expression inverse acts as upper", nctInverse, nclPattern, atName, "aB.x", "AB.x", "[a-z]+", true},
      {"expression lower", nctLower, nclPattern, atName, "ABC.x", "aBC.x", "a", true},
      {"expression on a whole character", nctUpper, nclPattern, atName, "Ãé.x", "ÃÉ.x", "[é]", true},
      {"position", nctUpper, nclPosition, atName, "abcdef.x", "aBCDef.x", "", false, "2", "3"},
      {"position by text", nctUpper, nclPosition, atName, "abcdef.x", "abcDef.x", "", false, "c", "'e'"},
      {"position start 0", nctUpper, nclPosition, atName, "abcdef.x", "abcdef.x", "", false, "0", "3"},
      {"position past the end", nctUpper, nclPosition, atName, "abcdef.x", "abcdef.x", "", false, "9", "3"},
      {"position count 0", nctUpper, nclPosition, atName, "abcdef.x", "abcdef.x", "", false, "2", "0"},
      {"position in characters", nctUpper, nclPosition, atName, "ééééé.x", "éÉÉéé.x", "", false, "2", "2"},
      {"folder takes the whole name", nctUpper, nclAll, atName, "a.b", "A.B"},
  };
  // The separators are set on every row because later rows change them.
  for (const Row& row : rows) {
    Config.RenameWordSeparator = row.separators;
    TBatchMethodNewCase method;
    method.NewCaseType = row.type;
    method.NewCaseLocation = row.location;
    method.ApplyTo = row.applyTo;
    method.Pattern = row.pattern;
    method.RegularExpressions = row.regex;
    method.PosStart = row.start;
    method.PosCount = row.count;
    // Rows whose name says folder are passed as not-a-file, so "a.b" is changed as a whole.
    const bool folder = std::string(row.name).find("folder") != std::string::npos;
    EXPECT_EQ(RenamedAlone(method, row.file, !folder), row.expected) << row.name;
  }
}

// "<Name>" expands per item, and the item with 115 is still renamed.
TEST_F(MethodNewCaseTest, PatternTagsAndTheirErrors)
{
  TTestItems items;
  items.Add("/p/abc.jpg");
  items.Add("/p/x.jpg").SetErrorCode(115);
  items.Add("/p/y.jpg").SetErrorCode(117);
  items.Add("/p/README");
  TBatchMethodNewCase method;
  method.NewCaseType = nctUpper;
  method.NewCaseLocation = nclPattern;
  method.Pattern = "<Name>";
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "ABC.jpg");
  EXPECT_EQ(items[1].NewName, "X.jpg");

  // A broken pattern: statuses that do not block take 116, an empty name part keeps its own.
  method.Pattern = "<Name";
  method.ApplyTo = atExtension;
  // README has an empty extension, so its 100 survives the broken pattern. The 115 item takes 116,
  // and 117 is kept.
  items[3].SetErrorCode(100);
  method.Execute(items.List(), true);
  const int32_t expected[] = {116, 116, 117, 100};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(items[i].ErrorCode(), expected[i]) << i;
  EXPECT_EQ(items[0].NewName, "ABC.jpg");
  // The location decides whether the pattern counts at all.
  method.NewCaseLocation = nclAll;
  // With nclAll the broken pattern is never expanded, so the status set here stays and the
  // extension is raised.
  items[0].SetErrorCode(100);
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "ABC.JPG");
  EXPECT_EQ(items[0].ErrorCode(), 100);
}

TEST_F(MethodNewCaseTest, APatternExpressionIsCompiledOncePerDistinctText)
{
  TTestItems items;
  for (const char* name : {"/p/a.txt", "/p/b.txt", "/p/c.jpg"}) items.Add(name);
  TBatchMethodNewCase method;
  method.NewCaseType = nctUpper;
  method.NewCaseLocation = nclPattern;
  method.ApplyTo = atNameAndExtension;
  // "<Ext>" expands to "txt", "txt" and "jpg", which gives two distinct texts and therefore two
  // compiles.
  method.Pattern = "<Ext>";
  method.RegularExpressions = true;
  const uint64_t before = TRegex::CompileCount();
  method.Execute(items.List(), true);
  EXPECT_EQ(TRegex::CompileCount() - before, 2u);
  EXPECT_EQ(items[1].NewName, "b.TXT");
  EXPECT_EQ(items[2].NewName, "c.JPG");
}

TEST_F(MethodNewCaseTest, BadExpressionsAndHugePositions)
{
  TTestItems items;
  items.Add("/p/abc.jpg");
  TBatchMethodNewCase method;
  method.NewCaseLocation = nclPattern;
  method.Pattern = "a)";
  method.RegularExpressions = true;
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].ErrorCode(), 117);
  EXPECT_EQ(items[0].ErrorMessage, "unmatched closing parenthesis");
  EXPECT_EQ(items[0].NewName, "abc.jpg");

  method.NewCaseLocation = nclPosition;
  method.PosStart = "1";
  // One past the 32-bit signed range raises for the whole run.
  method.PosCount = "2147483648";
  EXPECT_EQ(RaisedMessage([&] { method.Execute(items.List(), true); }), "\"2147483648\" is not a valid integer value");
}

TEST_F(MethodNewCaseTest, JsonWritesOnlyTheKeysOfItsLocation)
{
  struct Row {
    const char* name;
    TNewCaseLocation location;
    const char* expected;
  };
  // Every row sets all fields, but only the pattern or position keys of the chosen location are
  // written, and the summary is always empty.
  const Row rows[] = {
      {"all", nclAll, R"({"methodname":"newcase","active":true,"newcasetype":"inverse","newcaselocation":"all",)"
                      R"("applyto":"extension"})"},
      {"pattern", nclPattern, R"({"methodname":"newcase","active":true,"newcasetype":"inverse",)"
                              R"("newcaselocation":"pattern","applyto":"extension","pattern":"<Name>",)"
                              R"("regularexpressions":true})"},
      {"position", nclPosition, R"({"methodname":"newcase","active":true,"newcasetype":"inverse",)"
                                R"("newcaselocation":"position","applyto":"extension","posstart":"2","poscount":"x"})"},
  };
  for (const Row& row : rows) {
    TBatchMethodNewCase method;
    method.NewCaseType = nctInverse;
    method.NewCaseLocation = row.location;
    method.ApplyTo = atExtension;
    method.Pattern = "<Name>";
    method.RegularExpressions = true;
    method.PosStart = "2";
    method.PosCount = "x";
    const json saved = method.SaveToJSON();
    EXPECT_EQ(saved.dump(), row.expected) << row.name;
    TBatchMethodNewCase loaded;
    loaded.LoadFromJSON(saved);
    EXPECT_EQ(loaded.SaveToJSON(), saved) << row.name;
    EXPECT_EQ(loaded.GetSummary(), "") << row.name;
  }
}

TEST_F(MethodNewCaseTest, ReadsWordsAndTheOlderCaseType)
{
  struct Row {
    const char* name;
    const char* object;
    TNewCaseType type;
    TNewCaseLocation location;
    const char* error;
  };
  // Words match regardless of case and empty words take the defaults lower and all. A string
  // casetype overrides both newer keys, while a non-string one is ignored. Error messages show the
  // unknown word in lowercase.
  const Row rows[] = {
      {"words any case", R"({"newcasetype":"UPPER","newcaselocation":"FirstLetter_Word"})", nctUpper,
       nclFirstLetterWord, ""},
      {"empty words", R"({"newcasetype":"","newcaselocation":""})", nctLower, nclAll, ""},
      {"no keys", "{}", nctLower, nclAll, ""},
      {"older word wins", R"({"newcasetype":"lower","newcaselocation":"all","casetype":"uppercase_firstletter_word"})",
       nctUpper, nclFirstLetterWord, ""},
      {"older invert", R"({"casetype":"Invert"})", nctInverse, nclAll, ""},
      {"older pattern", R"({"casetype":"lowercase_pattern"})", nctLower, nclPattern, ""},
      {"older word of another type", R"({"newcasetype":"upper","casetype":7})", nctUpper, nclAll, ""},
      {"unknown type", R"({"newcasetype":"title"})", nctLower, nclAll, "NewCaseType not recognized (title)"},
      {"unknown location", R"({"newcaselocation":"Middle"})", nctLower, nclAll, "NewCaseLocation not recognized (middle)"},
      {"unknown older word", R"({"casetype":"TitleCase"})", nctLower, nclAll, "CaseType not recognized (titlecase)"},
  };
  for (const Row& row : rows) {
    TBatchMethodNewCase method;
    EXPECT_EQ(RaisedMessage([&] { method.LoadFromJSON(json::parse(row.object)); }), row.error) << row.name;
    if (*row.error) continue;
    EXPECT_EQ(method.NewCaseType, row.type) << row.name;
    EXPECT_EQ(method.NewCaseLocation, row.location) << row.name;
  }
  // Enum values outside the known set raise when turned back into words.
  EXPECT_EQ(RaisedMessage([] { NewCaseTypeToStr(TNewCaseType(3)); }), "Unknown NewCaseType (3)");
  EXPECT_EQ(RaisedMessage([] { NewCaseLocationToStr(TNewCaseLocation(5)); }), "Unknown NewCaseLocation (5)");
}

TEST_F(MethodNewCaseTest, OlderLine)
{
  TBatchMethodNewCase method;
  method.LoadFromParamString(R"(methodname:"newcase"; casetype:"uppercase_pattern"; pattern:"abc"; applyto:"Extension";)"
                             R"( regularexpressions:"1";)");
  EXPECT_EQ(method.NewCaseType, nctUpper);
  EXPECT_EQ(method.NewCaseLocation, nclPattern);
  EXPECT_EQ(method.Pattern, "abc");
  EXPECT_EQ(method.ApplyTo, atExtension);
  EXPECT_TRUE(method.RegularExpressions);
  TParamList params;
  method.SaveToParams(params);
  // Type and location are not written to the param list.
  EXPECT_EQ(params, (TParamList{"applyto=extension", "pattern=abc", "regularexpressions=1"}));

  // A line without casetype resets type and location to their defaults.
  method.LoadFromParamString(R"(methodname:"newcase";)");
  EXPECT_EQ(method.NewCaseType, nctLower);
  EXPECT_EQ(method.NewCaseLocation, nclAll);
  EXPECT_EQ(RaisedMessage([&] { method.LoadFromParamString(R"(casetype:"camel";)"); }),
            "CaseType not recognized (camel)");
}

} // namespace
