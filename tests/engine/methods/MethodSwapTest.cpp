/*
 * Tests the Swap method, which exchanges the text before and after a chosen occurrence of a
 * separator. It also covers the method's identity, summary, occurrence range and stored forms.
 * Each row runs through ApplyToNames, and starting statuses show which items the method changes.
 */
#include "engine/methods/MethodSwap.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

using Names = std::vector<std::string>;

class MethodSwapTest : public MethodTest {};

TEST_F(MethodSwapTest, SwapsAroundTheChosenSeparator)
{
  struct Row {
    const char* name;
    std::string separator;
    int32_t occurrence;
    TApplyTo applyTo;
    Names names;
    std::vector<int32_t> statuses;
    Names expected;
  };
  // With "-" at occurrence 2, "a-b-c" splits into "a-b" and "c", giving "c-a-b". Matching is
  // case-sensitive and does not overlap: in "a---b--c" the second "--" is the one before "c",
  // giving "c--a---b". Only items at exactly 100 are swapped.
  const Row rows[] = {
      {"comma and blank", ", ", 1, atName, {"Doe, John.mp3"}, {}, {"John, Doe.mp3"}},
      {"second separator", "-", 2, atName, {"a-b-c"}, {}, {"c-a-b"}},
      {"third separator missing", "-", 3, atName, {"a-b-c"}, {}, {"a-b-c"}},
      {"occurrence 0 counts as 1", "-", 0, atName, {"a-b-c"}, {}, {"b-c-a"}},
      {"no separator", "", 1, atName, {"a-b"}, {}, {"a-b"}},
      {"case counts", "X", 1, atName, {"axbXc"}, {}, {"cXaxb"}},
      {"without overlap", "--", 2, atName, {"a---b--c"}, {}, {"c--a---b"}},
      {"whole name", ".", 1, atNameAndExtension, {"a.b"}, {}, {"b.a"}},
      {"only items at exactly 100", "-", 1, atName, {"a-b", "c-d", "e-f", "g-h"}, {128, 115, 116, 100},
       {"a-b #128", "c-d #115", "e-f #116", "h-g"}},
  };
  for (const Row& row : rows) {
    TBatchMethodSwap method;
    method.Separator = row.separator;
    method.Occurrence = row.occurrence;
    method.ApplyTo = row.applyTo;
    EXPECT_EQ(ApplyToNames(method, row.names, row.statuses), row.expected) << row.name;
  }
}

TEST(MethodSwapKeysTest, OccurrenceLoadsWithinOneToTen)
{
  TBatchMethodSwap method;
  EXPECT_EQ(method.GetMethodName(), "swap");
  EXPECT_EQ(method.GetDisplayName(), "Swap");
  EXPECT_EQ(method.GetSummary(), "");
  struct Row {
    const char* object;
    int32_t occurrence;
  } rows[] = {
      {R"({"occurrence": 0})", 1}, {R"({"occurrence": 11})", 1}, {R"({"occurrence": 10})", 10},
      {R"({"occurrence": -3})", 1}, {R"({})", 1},                {R"({"occurrence": "2"})", 1},
  };
  for (const Row& row : rows) {
    method.Occurrence = 5;
    method.LoadFromJSON(json::parse(row.object));
    EXPECT_EQ(method.Occurrence, row.occurrence) << row.object;
  }

  method.Separator = ", ";
  method.Occurrence = 2;
  method.ApplyTo = atNameAndExtension;
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"swap","active":true,"separator":", ","applyto":"nameandextension",)"
                          R"("occurrence":2})");
  TBatchMethodSwap loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);

  TParamList params;
  method.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"separator=, ", "applyto=nameandextension", "occurrence=2"}));
  TBatchMethodSwap older;
  // The older param form follows the same rule: "eleven" is not a number, so occurrence becomes 1.
  older.LoadFromParamString(R"(separator:" - "; occurrence:"eleven";)");
  EXPECT_EQ(older.Separator, " - ");
  EXPECT_EQ(older.Occurrence, 1);
}

} // namespace
