/*
 * Tests the parts every batch method shares, using the new-name method as the concrete case. These
 * are the apply-to words and their errors, and the one-line escaping of line breaks in saved text.
 * They also include the helpers that read typed values and string arrays from ordered JSON.
 * Finally, it checks how a method saves and loads its description, active flag and condition
 * around its own keys.
 */
#include "engine/BatchMethod.h"
#include "engine/MethodNewName.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// The message of the exception Action raises, or "" when it raises none.
std::string RaisedMessage(const std::function<void()>& Action)
{
  try {
    Action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}

TEST(BatchMethodTest, ApplyToWordsReadWithoutRegardToCase)
{
  struct Row {
    const char* name;
    const char* word;
    TApplyTo expected;
  };
  const Row rows[] = {
      {"lower name", "name", atName},
      {"empty means name", "", atName},
      {"capitals", "EXTENSION", atExtension},
      {"mixed case", "NameAndExtension", atNameAndExtension},
  };
  // Reading ignores case, and an empty word means name.
  for (const Row& row : rows) EXPECT_EQ(StrToApplyTo(row.word), row.expected) << row.name;
}

TEST(BatchMethodTest, ApplyToConversionsNameWhatTheyReject)
{
  struct Row {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  // A rejected word is lower-cased but otherwise kept as given, so a leading blank stays in the
  // message. A value past the three known ones is named by its number.
  const Row rows[] = {
      {"plural word", [] { StrToApplyTo("names"); }, "ApplyTo not recognized (names)"},
      {"lower-cased in message", [] { StrToApplyTo("Ext"); }, "ApplyTo not recognized (ext)"},
      {"blank around word", [] { StrToApplyTo(" name"); }, "ApplyTo not recognized ( name)"},
      {"value out of range", [] { ApplyToToStr(TApplyTo(3)); }, "Unknown ApplyTo (3)"},
  };
  for (const Row& row : rows) EXPECT_EQ(RaisedMessage(row.action), row.message) << row.name;
}

TEST(BatchMethodTest, ApplyToWordsAreStoredLowerCase)
{
  EXPECT_EQ(ApplyToToStr(atName), "name");
  EXPECT_EQ(ApplyToToStr(atExtension), "extension");
  EXPECT_EQ(ApplyToToStr(atNameAndExtension), "nameandextension");
}

TEST(BatchMethodTest, LineBreaksEscapeToOneLineAndBack)
{
  struct Row {
    const char* name;
    std::string text;
    std::string escaped;
  };
  // Each CR and each LF becomes its own $?$code$:$ token, with 13 or 10 as the code. A CR LF pair
  // therefore yields two tokens, and unescaping restores the exact breaks.
  const Row rows[] = {
      {"no break", "abc", "abc"},
      {"CR LF pair", "a\r\nb", "a$?$13$:$$?$10$:$b"},
      {"lone LF", "a\nb\n", "a$?$10$:$b$?$10$:$"},
      {"lone CR", "\ra", "$?$13$:$a"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(EscapeLineBreaks(row.text), row.escaped) << row.name;
    EXPECT_EQ(UnescapeLineBreaks(row.escaped), row.text) << row.name;
  }
}

TEST(BatchMethodTest, StringListsAsJSONArrays)
{
  const json array = StringsToJSONArray({"one", "", "three"});
  EXPECT_EQ(array.dump(), R"(["one","","three"])");

  std::vector<std::string> strings = {"old"};
  // The array replaces the old contents of the list rather than appending to them, and empty
  // strings are kept.
  JSONArrayToStrings(&array, strings);
  EXPECT_EQ(strings, (std::vector<std::string>{"one", "", "three"}));

  // A missing array still empties the list.
  JSONArrayToStrings(nullptr, strings);
  EXPECT_TRUE(strings.empty());
}

TEST(BatchMethodTest, TypedLookupsGiveTheDefaultForMissingOrOtherTypes)
{
  // "big" is 2^32, beyond int32, so it reads as the default. Text such as "true" or "12" is never
  // converted into a bool or a number.
  const json object = json::parse(R"({"s": "text", "b": false, "i": -7, "big": 4294967296,
    "f": 2.5, "n": null, "bs": "true", "is": "12", "o": {"x": 1}, "a": [1]})");
  struct Row {
    const char* key;
    std::string string;
    bool boolean;
    int32_t integer;
  };
  // Defaults: "def", true, 42.
  const Row rows[] = {
      {"s", "text", true, 42},  {"b", "def", false, 42}, {"i", "def", true, -7}, {"big", "def", true, 42},
      {"f", "def", true, 42},   {"n", "def", true, 42},  {"bs", "true", true, 42}, {"is", "12", true, 42},
      {"o", "def", true, 42},   {"missing", "def", true, 42},
  };
  // Each key is read three ways; only a value of the exact kind gives something other than the
  // default.
  for (const Row& row : rows) {
    EXPECT_EQ(JSONGetString(object, row.key, "def"), row.string) << row.key;
    EXPECT_EQ(JSONGetBool(object, row.key, true), row.boolean) << row.key;
    EXPECT_EQ(JSONGetInt(object, row.key, 42), row.integer) << row.key;
  }
  // Object and array lookups each match only their own kind, returning null otherwise.
  EXPECT_NE(JSONFindObject(object, "o"), nullptr);
  EXPECT_EQ(JSONFindObject(object, "a"), nullptr);
  EXPECT_NE(JSONFindArray(object, "a"), nullptr);
  EXPECT_EQ(JSONFindArray(object, "o"), nullptr);
  // A value that is not an object has no members.
  EXPECT_EQ(JSONGetString(json::array({"s"}), "s", "def"), "def");
}

TEST(BatchMethodTest, NewMethodSavesOnlyTheSharedKeysItNeeds)
{
  // A fresh method is active with its condition off. Its save therefore omits description and
  // condition and writes only its own mask, tagpage and applyto after the shared keys.
  TBatchMethodNewName method;
  EXPECT_TRUE(method.Active);
  EXPECT_FALSE(method.Condition.GetActive());
  EXPECT_EQ(method.SaveToJSON().dump(),
            R"({"methodname":"newname","active":true,"mask":"","tagpage":0,"applyto":"name"})");
}

TEST(BatchMethodTest, DescriptionAndActiveConditionAreSaved)
{
  // Setting a description and activating the condition bring both keys into the save. They sit
  // between active and the method's own keys.
  TBatchMethodNewName method;
  method.Description = "dates";
  method.Active = false;
  method.Condition.SetPattern("IMG");
  method.Condition.SetActive(true);
  EXPECT_EQ(method.SaveToJSON().dump(),
            R"({"methodname":"newname","description":"dates","active":false,)"
            R"("condition":{"pattern":"IMG","field":"name","match":"contains","notmatching":false,"active":true},)"
            R"("mask":"","tagpage":0,"applyto":"name"})");
}

TEST(BatchMethodTest, SharedKeysReadWithTheirDefaults)
{
  struct Row {
    const char* name;
    const char* object;
    std::string description;
    bool active;
  };
  // Each load starts from description "old" and inactive, so a missing or wrongly typed key resets
  // it to an empty description and active true.
  const Row rows[] = {
      {"empty object", "{}", "", true},
      {"inactive", R"({"active": false, "description": "d"})", "d", false},
      {"active as text", R"({"active": "false"})", "", true},
      {"description as number", R"({"description": 5, "active": true})", "", true},
  };
  for (const Row& row : rows) {
    TBatchMethodNewName method;
    method.Description = "old";
    method.Active = false;
    method.LoadFromJSON(json::parse(row.object));
    EXPECT_EQ(method.Description, row.description) << row.name;
    EXPECT_EQ(method.Active, row.active) << row.name;
  }
}

TEST(BatchMethodTest, ConditionIsReadOnlyWhenStoredAsAnObject)
{
  TBatchMethodNewName method;
  method.Condition.SetPattern("keep");
  method.Condition.SetActive(true);
  // A condition key holding text is skipped, leaving the earlier condition untouched.
  method.LoadFromJSON(json::parse(R"({"condition": "pattern"})"));
  EXPECT_EQ(method.Condition.GetPattern(), "keep");
  EXPECT_TRUE(method.Condition.GetActive());

  // An object replaces the whole condition: its missing active key turns the condition off, and
  // "PATH" is read without regard to case.
  method.LoadFromJSON(json::parse(R"({"condition": {"pattern": "new", "field": "PATH"}})"));
  EXPECT_EQ(method.Condition.GetPattern(), "new");
  EXPECT_EQ(method.Condition.Field, cfPath);
  EXPECT_FALSE(method.Condition.GetActive());
}

TEST(BatchMethodTest, UnknownConditionWordFailsTheLoad)
{
  TBatchMethodNewName method;
  // An unknown match word inside the condition aborts the whole method load.
  EXPECT_EQ(RaisedMessage([&] { method.LoadFromJSON(json::parse(R"({"condition": {"match": "Like"}})")); }),
            "Unknown ConditionMatchType (like)");
}

} // namespace
