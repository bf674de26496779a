/*
 * Checks the New Name batch method's identifier and English name, which keys LoadFromJSON reads
 * and what it falls back to, the exact JSON SaveToJSON writes and reads back, and the exception an
 * unknown applyto word raises. Every load test starts from non-default field values, so a key that
 * is missing or has the wrong type shows up as a reset to the default and not as a kept old value.
 */
#include "engine/MethodNewName.h"

#include <gtest/gtest.h>

#include <stdexcept>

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
  // Values of the wrong JSON type are not converted: the string "3" for tagpage gives 0, not 3.
  // 3000000000 is above the int32 maximum of 2147483647, so it also gives 0 instead of wrapping.
  // "Extension" maps to atExtension, so the applyto word is matched regardless of case.
  const Row rows[] = {
      {"all keys", R"({"mask": "<Name>_x", "tagpage": 3, "applyto": "Extension"})", "<Name>_x", 3, atExtension},
      {"no keys", "{}", "", 0, atName},
      {"other types", R"({"mask": ["a"], "tagpage": "3", "applyto": 2})", "", 0, atName},
      {"empty word", R"({"applyto": ""})", "", 0, atName},
      {"page beyond 32 bits", R"({"tagpage": 3000000000})", "", 0, atName},
  };
  for (const Row& row : rows) {
    // A fresh method for each row is seeded with "old", 9 and atNameAndExtension, so the expected
    // values can only come from the load.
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
  const json saved = method.SaveToJSON();
  // ordered_json keeps insertion order, so the common keys (methodname, description, active) come
  // before the method's own keys.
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
  try {
    method.LoadFromJSON(json::parse(R"({"applyto": "Both"})"));
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    // The message quotes the word lower-cased ("Both" becomes "both").
    EXPECT_STREQ(e.what(), "ApplyTo not recognized (both)");
  }
}

} // namespace
