/*
 * Checks that the add method inserts its text at a position resolved from a number, a searched
 * text or an expression, counted in characters within the chosen name part. Table rows go one at a
 * time through RenamedAlone from the MethodTest fixture. The later tests run Execute over
 * TTestItems lists to observe per-item statuses, tag expansion and how often TRegex compiles. The
 * last test round-trips the settings through JSON and the older param string, including the
 * defaults taken for empty or mistyped values.
 */
#include "engine/methods/MethodAdd.h"
#include "engine/methods/MethodTestSupport.h"
#include "util/Regex.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

class MethodAddTest : public MethodTest {};

TEST_F(MethodAddTest, InsertsAtTheResolvedPosition)
{
  // One case; AddText is always "X", so the expected name shows exactly where the resolved
  // position landed.
  struct Row {
    const char* name;
    const char* position;
    bool backwards, regex;
    TApplyTo applyTo;
    const char* file;
    const char* expected;
  };
  // Numbers count from 1 at the front, and anything past the end appends. Plain 0 adds nothing,
  // but 0 by expression inserts in front and 0 backwards appends. A found text such as "B" in
  // "abc" is matched regardless of case and X goes after it, giving "abXc". In "ééé" each é takes
  // two bytes, so expression byte 2 falls inside the first é and moves back to the front, while
  // byte 3 lands just after it.
  const Row rows[] = {
      {"position 1 in front", "1", false, false, atName, "abc.txt", "Xabc.txt"},
      {"one past the end appends", "4", false, false, atName, "abc.txt", "abcX.txt"},
      {"far past the end appends", "2147483647", false, false, atName, "abc.txt", "abcX.txt"},
      {"0 adds nothing", "0", false, false, atName, "abc.txt", "abc.txt"},
      {"0 by expression in front", "0", false, true, atName, "abc.txt", "Xabc.txt"},
      {"text found: after it", "B", false, false, atName, "abc.txt", "abXc.txt"},
      {"text not found is 0", "q", false, false, atName, "abc.txt", "abc.txt"},
      {"double quotes stripped", "\"c\"", false, false, atName, "abc.txt", "abcX.txt"},
      {"single quotes searched", "'c'", false, false, atName, "ab'c'.txt", "ab'c'X.txt"},
      {"extension keeps its dot", "1", false, false, atExtension, "photo.jpg", "photo.Xjpg"},
      {"whole name", "5", false, false, atNameAndExtension, "ab.cd", "ab.cXd"},
      {"backwards 0 appends", "0", true, false, atName, "abc.txt", "abcX.txt"},
      {"backwards 1 before the last", "1", true, false, atName, "abc.txt", "abXc.txt"},
      {"backwards past the start in front", "5", true, false, atName, "abc.txt", "Xabc.txt"},
      {"backwards text: at it", "a", true, false, atName, "abca.txt", "abcXa.txt"},
      {"expression: after the match", "b.", false, true, atName, "abcd.txt", "abcXd.txt"},
      {"expression ignores backwards", "c", true, true, atName, "abcd.txt", "abcXd.txt"},
      {"characters, not bytes", "2", false, false, atName, "ééé.txt", "éXéé.txt"},
      {"expression takes a whole character", ".", false, true, atName, "ééé.txt", "éXéé.txt"},
      {"byte inside a character moves back", "2", false, true, atName, "ééé.txt", "Xééé.txt"},
      {"byte after the first character", "3", false, true, atName, "ééé.txt", "éXéé.txt"},
      // The length that decides "past the end" counts characters even by expression.
      {"byte past the characters appends", "4", false, true, atName, "ééé.txt", "éééX.txt"},
      {"a class of é never takes a byte of Ã", "[é]", false, true, atName, "Ãb.txt", "XÃb.txt"},
      {"empty part", "1", false, false, atExtension, "README", "README.X"},
  };
  // A fresh method per row keeps settings from leaking between cases.
  for (const Row& row : rows) {
    TBatchMethodAdd method;
    method.Position = row.position;
    method.AddText = "X";
    method.Backwards = row.backwards;
    method.RegularExpressions = row.regex;
    method.ApplyTo = row.applyTo;
    EXPECT_EQ(RenamedAlone(method, row.file), row.expected) << row.name;
  }
}

// The item added with false takes "a.b" as its whole name, while the other splits off ".d". With
// the tag bound by BindPositionTag, each expansion starts with its own item index, 0 and 1.
TEST_F(MethodAddTest, FoldersTakeTheWholeNameAndTagsSeeEachItem)
{
  BindPositionTag();
  TTestItems items;
  items.Add("/p/a.b", false);
  items.Add("/p/c.d");
  TBatchMethodAdd method;
  method.Position = "1";
  method.AddText = "<Inc Nr>_";
  method.ApplyTo = atName;
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "0-a.b_a.b");
  EXPECT_EQ(items[1].NewName, "1-c_c.d");
}

// A broken template in either field gives 116 to the item with no earlier status and leaves its
// name alone, while the item already at 117 keeps that status.
TEST_F(MethodAddTest, TemplateErrorsKeepAnEarlierStatus)
{
  for (const char* bad : {"text", "position"}) {
    TTestItems items;
    items.Add("/p/a.jpg");
    items.Add("/p/b.jpg").SetErrorCode(117);
    TBatchMethodAdd method;
    // "<Name" lacks its closing bracket and "x>" has a stray one.
    method.Position = std::string(bad) == "position" ? "<Name" : "1";
    method.AddText = std::string(bad) == "text" ? "x>" : "x";
    method.Execute(items.List(), true);
    EXPECT_EQ(items[0].ErrorCode(), 116) << bad;
    EXPECT_EQ(items[0].NewName, "a.jpg") << bad;
    EXPECT_EQ(items[1].ErrorCode(), 117) << bad;
  }
}

// An expression that fails to compile gives every item 117 with the regex library's message, and
// the run does not stop at the first item.
TEST_F(MethodAddTest, ABadExpressionMarksEachItemAndTheRestGoOn)
{
  TTestItems items;
  items.Add("/p/a.jpg");
  items.Add("/p/b.png");
  TBatchMethodAdd method;
  method.Position = "(";
  method.AddText = "x";
  method.RegularExpressions = true;
  method.Execute(items.List(), true);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(items[i].ErrorCode(), 117) << i;
    EXPECT_EQ(items[i].ErrorMessage, "missing closing parenthesis") << i;
  }
  EXPECT_EQ(items[1].NewName, "b.png");
}

// "[ab]" is the same text for every item, so it compiles once. "<Name>" expands to "a", "a" and
// "b", which gives two distinct texts and two compiles. Item 2 gets an x after its "b" in both
// passes, hence "bxx.txt".
TEST_F(MethodAddTest, EachExpressionIsCompiledOncePerPass)
{
  TTestItems items;
  items.Add("/p/a.txt");
  items.Add("/q/a.txt");
  items.Add("/p/b.txt");
  TBatchMethodAdd method;
  method.AddText = "x";
  method.RegularExpressions = true;
  struct Row {
    const char* position;
    uint64_t compiled;
  } rows[] = {{"[ab]", 1}, {"<Name>", 2}};
  for (const Row& row : rows) {
    method.Position = row.position;
    const uint64_t before = TRegex::CompileCount();
    method.Execute(items.List(), true);
    EXPECT_EQ(TRegex::CompileCount() - before, row.compiled) << row.position;
  }
  EXPECT_EQ(items[2].NewName, "bxx.txt");
}

// A position that does not fit in 32 bits raises for the whole run instead of marking one item.
TEST_F(MethodAddTest, ANumberBeyond32BitsEndsTheRun)
{
  TTestItems items;
  items.Add("/p/a.jpg");
  TBatchMethodAdd method;
  method.Position = "4294967296";
  method.AddText = "x";
  EXPECT_EQ(RaisedMessage([&] { method.Execute(items.List(), true); }), "\"4294967296\" is not a valid integer value");
}

// JSON keys keep this exact order. On load, an empty position falls back to "1", a non-string add
// gives "", and a non-boolean backwards gives false. In the param string, applyto matches
// regardless of case, only "1" counts as true, and SaveToParams writes lowercase words and 0 or 1.
TEST_F(MethodAddTest, JsonKeysDefaultsAndTheOlderLine)
{
  TBatchMethodAdd method;
  method.Position = "<Name>";
  method.AddText = "_x";
  method.Backwards = true;
  method.ApplyTo = atExtension;
  method.RegularExpressions = true;
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"add","active":true,"position":"<Name>","add":"_x","backwards":true,)"
                          R"("applyto":"extension","regularexpressions":true})");
  TBatchMethodAdd loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);
  EXPECT_EQ(loaded.GetSummary(), "<Name>:_x");
  EXPECT_EQ(loaded.GetDisplayName(), "Add");

  loaded.LoadFromJSON(json::parse(R"({"position": "", "add": 3, "backwards": "yes"})"));
  EXPECT_EQ(loaded.Position, "1");
  EXPECT_EQ(loaded.AddText, "");
  EXPECT_FALSE(loaded.Backwards);
  EXPECT_FALSE(loaded.RegularExpressions);

  loaded.LoadFromParamString(R"(methodname:"add"; position:""; add:"a$?$59$:$b"; backwards:"1"; applyto:"Extension";)"
                             R"( regularexpressions:"true";)");
  EXPECT_EQ(loaded.Position, "1");
  EXPECT_EQ(loaded.AddText, "a;b");
  EXPECT_TRUE(loaded.Backwards);
  EXPECT_EQ(loaded.ApplyTo, atExtension);
  EXPECT_FALSE(loaded.RegularExpressions) << "only \"1\" is true";
  TParamList params;
  loaded.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"position=1", "add=a;b", "backwards=1", "applyto=extension", "regularexpressions=0"}));
}

} // namespace
