/*
 * Tests the trim method: which characters it removes for each location, case and inverse setting,
 * which part of the item's new name it works on, and how its settings read and write JSON and the
 * older parameter line. The table rows run the method on a single name through RenamedAlone and
 * compare the result.
 */
#include "engine/methods/MethodTrim.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

class MethodTrimTest : public MethodTest {};

TEST_F(MethodTrimTest, TrimsTheCharactersWhereTheLocationSays)
{
  struct Row {
    const char* name;
    const char* characters;
    TTrimLocation location;
    bool caseSensitive, inverse;
    const char* file;
    const char* expected;
  };
  // Inverse match trims the characters not in the set, so with tlAll only the digits are left. Ã
  // and é share their first UTF-8 byte, so the set must be matched by whole characters, not bytes,
  // and É matches é when case is ignored.
  const Row rows[] = {
      {"default set, both ends", " .,_-", tlStartAndEnd, false, false, "__my file__.", "my file"},
      {"start", " .,_-", tlStart, false, false, "__my file__.", "my file__."},
      {"end", " .,_-", tlEnd, false, false, "__my file__.", "__my file"},
      {"everywhere", " _", tlAll, false, false, "a_b c", "abc"},
      {"inverse everywhere", "0123456789", tlAll, false, true, "ab12cd34ef", "1234"},
      {"inverse both ends", "0123456789", tlStartAndEnd, false, true, "ab12cd34ef", "12cd34"},
      {"nothing stays", "_", tlStartAndEnd, false, false, "___", ""},
      {"nothing stays at the end", "_", tlEnd, false, false, "___", ""},
      {"letters of either case", "x", tlStartAndEnd, false, false, "xXaXx", "a"},
      {"case sensitive", "x", tlStartAndEnd, true, false, "xXaXx", "XaX"},
      {"letters beyond ASCII", "é", tlStartAndEnd, false, false, "ÉaÉ", "a"},
      {"whole characters only", "é", tlStartAndEnd, false, false, "Ãé", "Ã"},
      {"whole characters everywhere", "é", tlAll, true, false, "ÃéÃ", "ÃÃ"},
      {"empty set trims nothing", "", tlAll, false, false, "_a_", "_a_"},
  };
  for (const Row& row : rows) {
    TBatchMethodTrim method;
    method.Characters = row.characters;
    method.Location = row.location;
    method.CaseSensitive = row.caseSensitive;
    method.InverseMatch = row.inverse;
    // Name and extension together, so the trailing dot in the first rows is part of the text being
    // trimmed.
    method.ApplyTo = atNameAndExtension;
    EXPECT_EQ(RenamedAlone(method, row.file), row.expected) << row.name;
  }
}

TEST_F(MethodTrimTest, WorksOnTheNamePartWhateverTheStatus)
{
  // The default part is the name only: "_a_._b_" loses its name's underscores but keeps "_b_" as
  // extension, while a folder's whole name is trimmed. The item's earlier status 117 is kept.
  TTestItems items;
  items.Add("/p/_a_._b_").SetErrorCode(117);
  items.Add("/p/_c_", false);
  TBatchMethodTrim method;
  method.Characters = "_";
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "a._b_");
  EXPECT_EQ(items[0].ErrorCode(), 117);
  EXPECT_EQ(items[1].NewName, "c");
  // Switching to the extension trims the same item again, on top of the earlier result.
  method.ApplyTo = atExtension;
  method.Execute(items.List(), true);
  EXPECT_EQ(items[0].NewName, "a.b");
}

TEST_F(MethodTrimTest, JsonDefaultsWordsAndTheOlderLine)
{
  TBatchMethodTrim method;
  method.Characters = "x";
  method.Location = tlAll;
  method.CaseSensitive = true;
  method.InverseMatch = true;
  // The saved JSON holds every key, the part written as the word "name".
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"trim","active":true,"characters":"x","location":"all","applyto":"name",)"
                          R"("casesensitive":true,"inversematch":true})");
  TBatchMethodTrim loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);
  EXPECT_EQ(loaded.GetSummary(), "");
  EXPECT_EQ(loaded.GetDisplayName(), "Trim");

  // An empty characters string loads as the default set, the location word is read in any case,
  // and a missing inversematch turns it off.
  loaded.LoadFromJSON(json::parse(R"({"characters": "", "location": "END"})"));
  EXPECT_EQ(loaded.Characters, " .,_-");
  EXPECT_EQ(loaded.Location, tlEnd);
  EXPECT_FALSE(loaded.InverseMatch);
  // An empty location gives start and end.
  loaded.LoadFromJSON(json::parse(R"({"location": ""})"));
  EXPECT_EQ(loaded.Location, tlStartAndEnd);
  EXPECT_EQ(RaisedMessage([&] { loaded.LoadFromJSON(json::parse(R"({"location": "Middle"})")); }),
            "Location not recognized (middle)");
  // 4 is past the last location, so turning it into a word raises.
  EXPECT_EQ(RaisedMessage([] { TrimLocationToStr(TTrimLocation(4)); }), "Unknown Location (4)");

  // The older line has no location and no inverse match: they stay as they are.
  loaded.Location = tlStart;
  loaded.InverseMatch = true;
  // Empty characters give the default set here too, and "1" reads as true.
  loaded.LoadFromParamString(R"(methodname:"trim"; characters:""; casesensitive:"1"; applyto:"nameandextension";)");
  EXPECT_EQ(loaded.Characters, " .,_-");
  EXPECT_TRUE(loaded.CaseSensitive);
  EXPECT_EQ(loaded.ApplyTo, atNameAndExtension);
  EXPECT_EQ(loaded.Location, tlStart);
  EXPECT_TRUE(loaded.InverseMatch);
  TParamList params;
  // Saving to params writes only characters, applyto and casesensitive, in that order.
  loaded.SaveToParams(params);
  EXPECT_EQ(params, (TParamList{"characters= .,_-", "applyto=nameandextension", "casesensitive=1"}));
}

} // namespace
