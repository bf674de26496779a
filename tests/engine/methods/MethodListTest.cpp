/*
 * Checks the list method, which gives line i of NewNames to item i for the chosen name part, after
 * expanding each line as a template. Items beyond the last line keep their name and status. The
 * tests cover status handling, tag expansion with an active condition that is never tested, and
 * the single-text JSON and param forms. A hundred-thousand-line list checks both use and a round
 * trip.
 */
#include "engine/methods/MethodList.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

using Names = std::vector<std::string>;

class MethodListTest : public MethodTest {};

TEST_F(MethodListTest, GivesLineIToItemI)
{
  struct Row {
    const char* name;
    Names lines;
    TApplyTo applyTo;
    Names names;
    std::vector<int32_t> statuses;
    Names expected;
  };
  // Items d and e have no line, so they keep 117 and 115. A line clears an earlier error. "x<"
  // gives 116 and leaves "a.jpg", while the next item still takes "y" and loses its own 116.
  const Row rows[] = {
      {"three lines on five items", {"x", "y", "z"}, atName, {"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"},
       {100, 100, 100, 117, 115}, {"x.jpg", "y.jpg", "z.jpg", "d.jpg #117", "e.jpg #115"}},
      {"extension", {"png"}, atExtension, {"photo.jpg"}, {}, {"photo.png"}},
      {"whole name", {"a.b"}, atNameAndExtension, {"photo.jpg"}, {}, {"a.b"}},
      {"an empty line leaves the extension", {""}, atName, {"photo.jpg"}, {}, {".jpg"}},
      {"a valid line clears an earlier error", {"x"}, atName, {"a.jpg"}, {117}, {"x.jpg"}},
      {"an unpaired bracket", {"x<", "y"}, atName, {"a.jpg", "b.jpg"}, {117, 116}, {"a.jpg #116", "y.jpg"}},
      {"more lines than items", {"x", "y"}, atName, {"a.jpg"}, {}, {"x.jpg"}},
  };
  for (const Row& row : rows) {
    TBatchMethodList method;
    method.NewNames = row.lines;
    method.ApplyTo = row.applyTo;
    EXPECT_EQ(ApplyToNames(method, row.names, row.statuses), row.expected) << row.name;
  }
}

// The condition would match nothing, yet both items are renamed and the earlier message is
// cleared.
TEST_F(MethodListTest, LinesAreTemplatesAndNoConditionIsTested)
{
  BindPositionTag();
  TBatchMethodList method;
  method.NewNames = {"<Inc Nr>", "<Inc Nr>"};
  method.Condition.SetPattern("nothing matches this");
  method.Condition.SetActive(true);
  TTestItems items;
  items.Add("/p/a.txt").ErrorMessage = "earlier";
  items.Add("/q/b.txt");
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "0-a.txt");
  EXPECT_EQ(items[1].NewName, "1-b.txt");
  EXPECT_EQ(items[0].ErrorMessage, "");
}

// NewNames is stored as one text with CRLF after every line, so the empty middle line survives.
TEST(MethodListKeysTest, NamesAreOneTextWithLineBreaks)
{
  TBatchMethodList method;
  EXPECT_EQ(method.GetMethodName(), "list");
  EXPECT_EQ(method.GetDisplayName(), "List");
  method.NewNames = {"a", "", "b"};
  method.ApplyTo = atExtension;
  EXPECT_EQ(method.GetSummary(), "a\r\n\r\nb\r\n");
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"list","active":true,"applyto":"extension","newnames":"a\r\n\r\nb\r\n"})");
  TBatchMethodList loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.NewNames, method.NewNames);

  struct Row {
    const char* name;
    const char* object;
    Names lines;
  } rows[] = {
      {"CR, LF and CRLF", R"({"newnames": "a\rb\nc\r\nd"})", {"a", "b", "c", "d"}},
      {"a final break adds no line", R"({"newnames": "a\n\n"})", {"a", ""}},
      {"missing", "{}", {}},
      {"another type", R"({"newnames": ["a"]})", {}},
  };
  for (const Row& row : rows) {
    loaded.LoadFromJSON(json::parse(row.object));
    EXPECT_EQ(loaded.NewNames, row.lines) << row.name;
    EXPECT_EQ(loaded.ApplyTo, atName) << row.name;
  }

  TParamList params;
  method.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"applyto=extension", "newnames=a$?$13$:$$?$10$:$$?$13$:$$?$10$:$b$?$13$:$$?$10$:$"}));
  TBatchMethodList older;
  older.LoadFromParamString(R"(applyto:"Name"; newnames:"x$?$10$:$y$?$13$:$z";)");
  EXPECT_EQ(older.NewNames, (Names{"x", "y", "z"}));
}

// Only the first three of the hundred thousand lines are used, but every line survives the JSON
// round trip.
TEST_F(MethodListTest, AHundredThousandLines)
{
  TBatchMethodList method;
  Names names;
  for (int i = 0; i < 100000; ++i) method.NewNames.push_back("n" + std::to_string(i));
  for (int i = 0; i < 3; ++i) names.push_back("old" + std::to_string(i) + ".txt");
  EXPECT_EQ(ApplyToNames(method, names), (Names{"n0.txt", "n1.txt", "n2.txt"}));
  const json saved = method.SaveToJSON();
  TBatchMethodList loaded;
  loaded.LoadFromJSON(saved);
  ASSERT_EQ(loaded.NewNames.size(), 100000u);
  EXPECT_EQ(loaded.NewNames.back(), "n99999");
}

} // namespace
