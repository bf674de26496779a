/*
 * Checks the "newname" method, which replaces an item's name, extension or both with a mask whose
 * tags are expanded per item. The first tests cover its identifiers and its JSON keys. The apply
 * tests build a fresh TTestItems list, run Execute and inspect NewName and ErrorCode. The last
 * test reads and writes the older parameter line.
 */
#include "engine/methods/MethodNewName.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>


using json = nlohmann::ordered_json;

namespace {

TEST(MethodNewNameTest, IdentifierAndEnglishName)
{
  TBatchMethodNewName method;
  EXPECT_EQ(method.GetMethodName(), "newname");
  EXPECT_EQ(method.GetDisplayName(), "New Name");
}

TEST(MethodNewNameTest, ReadsItsKeysWithFixedDefaults)
{
  struct Row {
    const char* name;
    const char* object;
    std::string mask;
    int32_t tagPage;
    TApplyTo applyTo;
  };
  // Every field is preset to a non-default value, so each row proves that a missing, wrongly typed
  // or out-of-range key resets the field to its default and does not keep the old value. An array
  // mask, a string tagpage, a numeric or empty applyto, and 3000000000 (beyond int32_t) all give
  // "", 0 and atName.
  const Row rows[] = {
      {"all keys", R"({"mask": "<Name>_x", "tagpage": 3, "applyto": "Extension"})", "<Name>_x", 3, atExtension},
      {"no keys", "{}", "", 0, atName},
      {"other types", R"({"mask": ["a"], "tagpage": "3", "applyto": 2})", "", 0, atName},
      {"empty word", R"({"applyto": ""})", "", 0, atName},
      {"page beyond 32 bits", R"({"tagpage": 3000000000})", "", 0, atName},
  };
  for (const Row& row : rows) {
    TBatchMethodNewName method;
    method.Mask = "old";
    method.TagPage = 9;
    method.ApplyTo = atNameAndExtension;
    method.LoadFromJSON(json::parse(row.object));
    EXPECT_EQ(method.Mask, row.mask) << row.name;
    EXPECT_EQ(method.TagPage, row.tagPage) << row.name;
    EXPECT_EQ(method.ApplyTo, row.applyTo) << row.name;
  }
}

TEST(MethodNewNameTest, SavesAndReadsBack)
{
  TBatchMethodNewName method;
  method.Description = "photos";
  method.Mask = "IMG_<Inc Nr:001>";
  method.TagPage = 2;
  method.ApplyTo = atNameAndExtension;
  // The saved keys are methodname, description and active, then the method's own keys. Saving
  // again after a reload must give the same object, and the summary is the mask itself.
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"newname","description":"photos","active":true,)"
                          R"("mask":"IMG_<Inc Nr:001>","tagpage":2,"applyto":"nameandextension"})");
  TBatchMethodNewName loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);
  EXPECT_EQ(loaded.GetSummary(), "IMG_<Inc Nr:001>");
}

TEST(MethodNewNameTest, UnknownApplyToWordFailsTheLoad)
{
  TBatchMethodNewName method;
  // An applyto word that is present but unknown throws instead of falling back, and the message
  // shows the word lowercased.
  EXPECT_EQ(RaisedMessage([&] { method.LoadFromJSON(json::parse(R"({"applyto": "Both"})")); }),
            "ApplyTo not recognized (both)");
}

class MethodNewNameApplyTest : public MethodTest {};

TEST_F(MethodNewNameApplyTest, WritesTheMaskIntoTheChosenPart)
{
  struct Row {
    const char* name;
    std::string mask;
    TApplyTo applyTo;
    std::vector<std::string> expected; // a.b.jpg, README, set.old (a folder)
  };
  // Name means the text before the last dot, so a.b.jpg keeps .jpg. The folder has no extension,
  // so every mode writes its whole name, while extension mode adds a dot even to README. An
  // unknown tag, in any case, expands to empty, and CR LF in the mask is dropped.
  const Row rows[] = {
      {"name", "x", atName, {"x.jpg", "x", "x"}},
      {"extension", "x", atExtension, {"a.b.x", "README.x", "x"}},
      {"name and extension", "x", atNameAndExtension, {"x", "x", "x"}},
      {"unknown tag reads metadata", "<No Such Key>", atExtension, {"a.b.", "README.", ""}},
      {"line break dropped", "a\r\nb", atName, {"ab.jpg", "ab", "ab"}},
      {"tag name case", "<NOSUCHKEY>y", atName, {"y.jpg", "y", "y"}},
  };
  for (const Row& row : rows) {
    TTestItems items;
    items.Add("/p/a.b.jpg");
    items.Add("/p/README");
    items.Add("/p/set.old", false);
    TBatchMethodNewName method;
    method.Mask = row.mask;
    method.ApplyTo = row.applyTo;
    method.Execute(items.List(), true);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(items[i].NewName, row.expected[i]) << row.name << ", item " << i;
      EXPECT_EQ(items[i].ErrorCode(), 100) << row.name << ", item " << i;
    }
  }
}

TEST_F(MethodNewNameApplyTest, TagsSeeEachItemAndItsPosition)
{
  BindPositionTag();
  TTestItems items;
  items.Add("/p/a.txt");
  items.Add("/q/b.txt");
  TBatchMethodNewName method;
  method.Mask = "x<Inc Nr>";
  method.Execute(items.List(), true);
  // With BindPositionTag, <Inc Nr> expands to the item's index, a dash and its name: 0-a for a.txt
  // and 1-b for b.txt.
  EXPECT_EQ(items[0].NewName, "x0-a.txt");
  EXPECT_EQ(items[1].NewName, "x1-b.txt");
}

TEST_F(MethodNewNameApplyTest, EmptyMaskChangesNothing)
{
  TTestItems items;
  items.Add("/p/a.jpg");
  TBatchMethodNewName method;
  method.ApplyTo = atNameAndExtension;
  method.Execute(items.List(), true);
  // An empty mask keeps the name, even in name-and-extension mode, and does not blank it.
  EXPECT_EQ(items[0].NewName, "a.jpg");
  EXPECT_EQ(items[0].ErrorCode(), 100);
}

TEST_F(MethodNewNameApplyTest, UnbalancedBracketsGiveInvalidTagOnlyOverOk)
{
  for (const std::string mask : {"<Name", "x>", "a<b<c>"}) {
    TTestItems items;
    items.Add("/p/a.jpg");
    items.Add("/p/b.jpg").SetErrorCode(117);
    items.Add("/p/c.jpg").SetErrorCode(115);
    TBatchMethodNewName method;
    method.Mask = mask;
    method.Execute(items.List(), true);
    // Only the item still at 100 becomes 116. Items already at 117 or 115 keep their codes, and no
    // name changes.
    const int32_t expected[] = {116, 117, 115};
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(items[i].ErrorCode(), expected[i]) << mask << ", item " << i;
      EXPECT_EQ(items[i].NewName, std::string(1, char('a' + i)) + ".jpg") << mask << ", item " << i;
    }
  }
}

TEST_F(MethodNewNameApplyTest, OnlyItemsMatchingTheConditionChange)
{
  TTestItems items;
  items.Add("/p/a.jpg");
  items.Add("/p/b.JPG");
  items.Add("/p/c.jpeg");
  TBatchMethodNewName method;
  // The extension is compared with "jpg" regardless of case, so b.JPG matches and c.jpeg does not.
  method.LoadFromJSON(json::parse(R"({"mask": "x", "condition": {"pattern": "jpg", "field": "ext",
    "match": "equals", "active": true}})"));
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "x.jpg");
  EXPECT_EQ(items[1].NewName, "x.JPG");
  EXPECT_EQ(items[2].NewName, "c.jpeg");

  // A failed check touches only the items the method would have changed.
  method.Mask = "<";
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].ErrorCode(), 116);
  EXPECT_EQ(items[2].ErrorCode(), 100);
}

TEST_F(MethodNewNameApplyTest, ReadsAndWritesTheOlderLine)
{
  TBatchMethodNewName method;
  // The escaped mask reads back as "<Name>;x", and SaveToParams writes key=value strings with the
  // applyto word lowercased.
  method.LoadFromParamString(R"(methodname:"newname"; mask:"<Name>$?$59$:$x"; tagpage:"4"; applyto:"Extension";)");
  EXPECT_EQ(method.Mask, "<Name>;x");
  EXPECT_EQ(method.TagPage, 4);
  EXPECT_EQ(method.ApplyTo, atExtension);
  TParamList params;
  method.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"mask=<Name>;x", "tagpage=4", "applyto=extension"}));

  // A second load resets absent keys to their defaults, and a non-numeric tagpage gives 0.
  method.LoadFromParamString(R"(methodname:"newname"; tagpage:"four";)");
  EXPECT_EQ(method.Mask, "");
  EXPECT_EQ(method.TagPage, 0);
  EXPECT_EQ(method.ApplyTo, atName);
  EXPECT_EQ(RaisedMessage([&] { method.LoadFromParamString(R"(applyto:"Names";)"); }),
            "ApplyTo not recognized (names)");
}

} // namespace
