/*
 * Tests the shared base of rename methods and its helpers: apply-to words, escaping of line
 * breaks, typed JSON lookups, the keys every method saves and reads, the name part a method edits,
 * and the older key=value parameter lists. TRecordingMethod is a bare method that records what
 * Execute hands to Apply and what LoadFromParamString hands to LoadFromParams, so these base-class
 * paths can be checked without any renaming. TBatchMethodNewName is used where a complete method
 * with keys of its own is needed.
 */
#include "engine/methods/BatchMethod.h"
#include "engine/methods/MethodNewName.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// Records what the runner hands it.
class TRecordingMethod : public TBatchMethod {
public:
  std::string GetDisplayName() const override { return "Recording"; }
  // Stores one pair per call: the number of items and the test-mode flag.
  void Apply(const TRenInfoList& Items, bool TestMode) override
  {
    Calls.push_back({Items.size(), TestMode});
  }
  // Keeps the parameter list the base class passes on, for the test of the older line.
  void LoadFromParams(const TParamList& Params) override { Loaded = Params; }
  void SaveToParams(TParamList&) const override {}
  std::string GetMethodName() const override { return "recording"; }
  std::string GetSummary() const override { return ""; }

  std::vector<std::pair<size_t, bool>> Calls;
  TParamList Loaded;
};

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
  // An empty word reads as atName, and case is ignored.
  for (const Row& row : rows) EXPECT_EQ(StrToApplyTo(row.word), row.expected) << row.name;
}

TEST(BatchMethodTest, ApplyToConversionsNameWhatTheyReject)
{
  struct Row {
    const char* name;
    std::function<void()> action;
    const char* message;
  };
  // The rejected word is lower-cased in the message, so Ext becomes ext, but blanks are kept and
  // not trimmed; an out-of-range value is printed as its number.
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
  // CR and LF are each replaced by an escape of their own, so a CR LF pair becomes two escapes in
  // a row; unescaping restores the exact text.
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
  // Reading replaces the old contents instead of appending, and empty entries are kept.
  JSONArrayToStrings(&array, strings);
  EXPECT_EQ(strings, (std::vector<std::string>{"one", "", "three"}));

  // A missing array still empties the list.
  JSONArrayToStrings(nullptr, strings);
  EXPECT_TRUE(strings.empty());
}

TEST(BatchMethodTest, TypedLookupsGiveTheDefaultForMissingOrOtherTypes)
{
  // Only a value of the exact JSON type is used: "true" and "12" are strings, not a bool or a
  // number; 4294967296 does not fit int32_t and 2.5 is a float, so both give the default, as do
  // null, objects and missing keys.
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
  for (const Row& row : rows) {
    EXPECT_EQ(JSONGetString(object, row.key, "def"), row.string) << row.key;
    EXPECT_EQ(JSONGetBool(object, row.key, true), row.boolean) << row.key;
    EXPECT_EQ(JSONGetInt(object, row.key, 42), row.integer) << row.key;
  }
  // The find helpers return a pointer only when the value is the container kind asked for.
  EXPECT_NE(JSONFindObject(object, "o"), nullptr);
  EXPECT_EQ(JSONFindObject(object, "a"), nullptr);
  EXPECT_NE(JSONFindArray(object, "a"), nullptr);
  EXPECT_EQ(JSONFindArray(object, "o"), nullptr);
  // A value that is not an object has no members.
  EXPECT_EQ(JSONGetString(json::array({"s"}), "s", "def"), "def");
}

TEST(BatchMethodTest, NewMethodSavesOnlyTheSharedKeysItNeeds)
{
  TBatchMethodNewName method;
  EXPECT_TRUE(method.Active);
  EXPECT_FALSE(method.Condition.GetActive());
  // A new method leaves out the empty description and the inactive condition, and writes
  // methodname and active before its own keys.
  EXPECT_EQ(method.SaveToJSON().dump(),
            R"({"methodname":"newname","active":true,"mask":"","tagpage":0,"applyto":"name"})");
}

TEST(BatchMethodTest, DescriptionAndActiveConditionAreSaved)
{
  TBatchMethodNewName method;
  method.Description = "dates";
  method.Active = false;
  method.Condition.SetPattern("IMG");
  method.Condition.SetActive(true);
  // The order is methodname, description, active, then the condition as a nested object, then the
  // method's own keys.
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
  // Each row starts from description old and inactive: a missing or wrongly typed key resets to
  // the default, empty and active, instead of keeping the earlier value.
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
  // A string for condition is skipped and the earlier condition stays.
  method.LoadFromJSON(json::parse(R"({"condition": "pattern"})"));
  EXPECT_EQ(method.Condition.GetPattern(), "keep");
  EXPECT_TRUE(method.Condition.GetActive());

  // A condition object is read in full, so its missing active key turns the condition off.
  method.LoadFromJSON(json::parse(R"({"condition": {"pattern": "new", "field": "PATH"}})"));
  EXPECT_EQ(method.Condition.GetPattern(), "new");
  EXPECT_EQ(method.Condition.Field, cfPath);
  EXPECT_FALSE(method.Condition.GetActive());
}

TEST(BatchMethodTest, UnknownConditionWordFailsTheLoad)
{
  TBatchMethodNewName method;
  EXPECT_EQ(RaisedMessage([&] { method.LoadFromJSON(json::parse(R"({"condition": {"match": "Like"}})")); }),
            "Unknown ConditionMatchType (like)");
}

TEST(BatchMethodTest, ExecuteAppliesOnlyAnActiveMethodToItems)
{
  TTestItems items;
  items.Add("/p/a.txt");
  TRecordingMethod method;
  // An empty list skips Apply even though the method is active, and an inactive method skips it
  // for a list with items.
  method.Execute({}, true);
  method.Active = false;
  method.Execute(items.List(), true);
  EXPECT_TRUE(method.Calls.empty());

  method.Active = true;
  method.Execute(items.List(), false);
  ASSERT_EQ(method.Calls.size(), 1u);
  // One call, with the single item and the test-mode flag passed through unchanged.
  EXPECT_EQ(method.Calls[0], std::make_pair(size_t(1), false));
}

TEST(BatchMethodTest, NamePartOfFilesAndFolders)
{
  struct Row {
    const char* name;
    const char* fileName;
    bool isFile;
    std::string newName;
    TApplyTo applyTo;
    std::string part;    // what the method reads
    std::string written; // what it writes back
    std::string result;  // NewName afterwards
  };
  // For files the name is everything before the last dot and the extension everything after it, so
  // a.b.jpg splits into a.b and jpg; folders always read and write the whole name; writing an
  // empty extension keeps the dot, a leading dot on a written extension is dropped, and a name
  // whose only dot is its first character has no extension.
  const Row rows[] = {
      {"name of two dots", "/p/a.b.jpg", true, "a.b.jpg", atName, "a.b", "x", "x.jpg"},
      {"extension of two dots", "/p/a.b.jpg", true, "a.b.jpg", atExtension, "jpg", "x", "a.b.x"},
      {"whole name", "/p/a.b.jpg", true, "a.b.jpg", atNameAndExtension, "a.b.jpg", "x", "x"},
      {"folder ignores name", "/p/set.old", false, "set.old", atName, "set.old", "x", "x"},
      {"folder ignores extension", "/p/set.old", false, "set.old", atExtension, "set.old", "x", "x"},
      {"empty extension leaves a dot", "/p/photo.jpg", true, "photo.jpg", atExtension, "jpg", "", "photo."},
      {"extension added to none", "/p/README", true, "README", atExtension, "", "txt", "README.txt"},
      {"extension with its own dot", "/p/a.jpg", true, "a.jpg", atExtension, "jpg", ".png", "a.png"},
      {"name without extension", "/p/README", true, "README", atName, "README", "x", "x"},
      {"hidden name has no extension", "/p/.profile", true, ".profile", atExtension, "", "txt", ".profile.txt"},
      {"works on the new name", "/p/a.jpg", true, "b.tar.gz", atName, "b.tar", "c", "c.gz"},
  };
  for (const Row& row : rows) {
    // Both calls work on NewName, which the last row sets apart from the file name.
    TRenInfo item(row.fileName, row.isFile);
    item.NewName = row.newName;
    EXPECT_EQ(GetNamePart(item, row.applyTo), row.part) << row.name;
    SetNamePart(item, row.applyTo, row.written);
    EXPECT_EQ(item.NewName, row.result) << row.name;
  }
}

TEST(BatchMethodTest, TemplateStatusKeepsTheFirstBlockingStatus)
{
  struct Row {
    int32_t before;
    int32_t after;
  };
  // Of these starting codes only 100 is replaced by 116; 115, 117 and 129 stay as set.
  const Row rows[] = {{100, 116}, {115, 115}, {116, 116}, {117, 117}, {129, 129}};
  for (const Row& row : rows) {
    TRenInfo item("/p/a.txt", true);
    item.SetErrorCode(row.before);
    SetTemplateStatus(item, 116);
    EXPECT_EQ(item.ErrorCode(), row.after) << "status " << row.before;
  }
}

TEST(BatchMethodTest, ParameterListsOfTheOlderForm)
{
  TParamList params = {"Mask=a=b", "empty=", "noequals"};
  // Keys compare without regard to case and the value is everything after the first =, so Mask=a=b
  // gives a=b; an entry without = has no value.
  EXPECT_EQ(GetParamValue(params, "mask"), "a=b");
  EXPECT_EQ(GetParamValue(params, "empty"), "");
  EXPECT_EQ(GetParamValue(params, "noequals"), "");
  EXPECT_EQ(GetParamValue(params, "missing"), "");

  // An existing entry is rewritten with the key as now spelled, MASK=c, and keeps its place; a new
  // key is appended.
  SetParamValue(params, "MASK", "c");
  SetParamValue(params, "applyto", "name");
  EXPECT_EQ(params, (TParamList{"MASK=c", "empty=", "noequals", "applyto=name"}));

  struct Row {
    const char* text;
    int32_t value;
  };
  // Only a whole signed decimal that fits int32_t is taken; blanks, stray letters and 99999999999
  // all give the default 7.
  const Row rows[] = {{"12", 12}, {"-3", -3}, {"", 7}, {"x1", 7}, {"1x", 7}, {" 1", 7}, {"99999999999", 7}};
  for (const Row& row : rows) EXPECT_EQ(ParamToInt(row.text, 7), row.value) << row.text;
}

TEST(BatchMethodTest, ReadsTheSharedKeysOfTheOlderLine)
{
  struct Row {
    const char* name;
    const char* line;
    std::string description;
    bool active;
  };
  // active reads 1 as on and any other value present as off, while a missing key means on;
  // methoddescription is unescaped, turning x$?$59$:$y into x;y.
  const Row rows[] = {
      {"inactive", R"(methodname:"recording"; methoddescription:"d"; active:"0";)", "d", false},
      {"active", R"(methodname:"recording"; active:"1";)", "", true},
      {"no active key", R"(methodname:"recording"; methoddescription:"x$?$59$:$y";)", "x;y", true},
      {"other word", R"(active:"true";)", "", false},
  };
  for (const Row& row : rows) {
    TRecordingMethod method;
    method.Description = "old";
    method.LoadFromParamString(row.line);
    EXPECT_EQ(method.Description, row.description) << row.name;
    EXPECT_EQ(method.Active, row.active) << row.name;
  }
  TRecordingMethod method;
  // The whole line reaches LoadFromParams as key=value entries, methodname included.
  method.LoadFromParamString(R"(methodname:"recording"; text:"a";)");
  EXPECT_EQ(method.Loaded, (TParamList{"methodname=recording", "text=a"}));
}

} // namespace
