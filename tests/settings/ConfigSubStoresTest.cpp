/*
 * Tests how TConfig saves and loads its four sub-stores: the file and folder column layouts under
 * "columns.files" and "columns.folders", the window placements under "windowsizes" and the
 * per-method defaults under "methods.defaults". Each test writes or saves config.json in the
 * SettingsFixture data folder and reads it back through Saved() as an ordered JSON document, so
 * member order and exact member sets are both compared. The cases cover fresh defaults, a full
 * round trip, wrong member types inside a placement, keys missing from the file, a sub-store that
 * cannot be read, and a repaired file loaded into the same object.
 */
#include "SettingsFixture.h"

#include <nlohmann/json.hpp>
#include <stdexcept>

using json = nlohmann::ordered_json;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

class ConfigSubStoresTest : public SettingsFixture {
protected:
  // Parses the file at ConfigPath() again on each call, so it sees only what the latest Save
  // wrote.
  json Saved() { return json::parse(ReadFile(ConfigPath())); }
};

TEST_F(ConfigSubStoresTest, DefaultsAreWritten)
{
  TConfig c;
  c.Save();
  json j = Saved();
  // A new TConfig holds the same four-column layout for files and folders, each column 150 wide,
  // and writes placements and method defaults as empty objects.
  const json layout = json::parse(R"([{"type":5,"width":150},{"type":6,"width":150},{"type":7,"width":150},
                                      {"type":4,"width":150}])");
  EXPECT_EQ(j["columns.files"], layout);
  EXPECT_EQ(j["columns.folders"], layout);
  EXPECT_EQ(j["windowsizes"], json::object());
  EXPECT_EQ(j["methods.defaults"], json::object());
}

TEST_F(ConfigSubStoresTest, RoundTrip)
{
  TConfig c;
  // CreateFull(false) yields eleven columns here: with the metadata column added the saved layout
  // has twelve, and index 10 is the size column (saved as type 9, as the last test also shows),
  // written with its right alignment.
  c.ColumnsFiles = TColumnList::CreateFull(false);
  c.ColumnsFiles.Add(TColumn(ctMetadata, "Artist")).SetWidth(220);
  c.ColumnsFolders.Clear();
  c.ColumnsFolders.Add(TColumn(ctPath, ""));
  // GetWindowSize creates a placement on first use and returns a reference to it, so the
  // assignment changes the stored entry, and "About", which is only requested, is still saved.
  TWindowSize& settings = c.GetWindowSize("Settings");
  settings = {640, 480, 200, 100, 2, true};
  TWindowSize& small = c.GetWindowSize("TolvMain");
  small.Width = 80;
  c.GetWindowSize("About");
  // Only methodname, text and position of this object reach the saved file; active, description
  // and condition are dropped.
  c.SetMethodDefaults("add", json::parse(R"({"methodname":"add","active":true,"description":"d",
                                             "condition":{"field":"name"},"text":"x","position":2})"));
  c.Save();

  json j = Saved();
  // Placements come out sorted by name rather than in creation order; only Settings carries width,
  // height, monitors and maximized, while TolvMain with its width of 80 and the untouched About
  // both hold just left and top of -1.
  EXPECT_EQ(j["windowsizes"], json::parse(R"({"About":{"left":-1,"top":-1},
    "Settings":{"width":640,"height":480,"left":200,"top":100,"monitors":2,"maximized":true},
    "TolvMain":{"left":-1,"top":-1}})"));
  EXPECT_EQ(j["methods.defaults"], json::parse(R"({"add":{"methodname":"add","text":"x","position":2}})"));
  EXPECT_EQ(j["columns.files"].size(), 12u);
  EXPECT_EQ(j["columns.files"][10], json::parse(R"({"type":9,"width":150,"align":"right"})"));
  EXPECT_EQ(j["columns.files"][11], json::parse(R"({"type":3,"field":"Artist","width":220})"));

  TConfig d;
  d.Load();
  // Comparing the saved JSON of both objects checks the whole files layout member for member.
  EXPECT_EQ(d.ColumnsFiles.SaveToJSON(), c.ColumnsFiles.SaveToJSON());
  // The folders layout holds only the path column, saved as type 7 with the usual width of 150.
  EXPECT_EQ(d.ColumnsFolders.SaveToJSON(), json::parse(R"([{"type":7,"width":150}])"));
  const TWindowSize& s = d.GetWindowSize("Settings");
  EXPECT_EQ(s.Width, 640);
  EXPECT_EQ(s.Monitors, 2);
  EXPECT_TRUE(s.Maximized);
  EXPECT_EQ(d.GetWindowSize("TolvMain").Width, -1) << "a width of 80 is not kept";
  EXPECT_EQ(d.GetWindowSize("TolvMain").Monitors, 1);
  ASSERT_NE(d.GetMethodDefaults("add"), nullptr);
  EXPECT_EQ((*d.GetMethodDefaults("add"))["text"], "x");
  // Names are case-sensitive for both method defaults and placements, so "Add" and "settings" find
  // nothing.
  EXPECT_EQ(d.GetMethodDefaults("Add"), nullptr);
  EXPECT_EQ(d.WindowSizes.Find("settings"), nullptr);
  // A default that is not a JSON object is refused with std::invalid_argument.
  EXPECT_THROW(d.SetMethodDefaults("add", json::array()), std::invalid_argument);
}

TEST_F(ConfigSubStoresTest, WrongTypesInsideAPlacementKeepTheDefaults)
{
  // Each member is taken only when it has the expected type: the string width, the fractional
  // height, the null top and the number 1 for maximized keep their defaults, while left 7 and
  // monitors 3 are read.
  WriteFile(ConfigPath(), R"({"windowsizes":{"X":{"width":"640","height":480.5,"left":7,"top":null,
                                                  "monitors":3,"maximized":1}}})");
  TConfig c;
  c.Load();
  const TWindowSize& x = c.GetWindowSize("X");
  EXPECT_EQ(x.Width, -1);
  EXPECT_EQ(x.Height, -1);
  EXPECT_EQ(x.Left, 7);
  EXPECT_EQ(x.Top, -1);
  EXPECT_EQ(x.Monitors, 3);
  EXPECT_FALSE(x.Maximized);
}

TEST_F(ConfigSubStoresTest, MissingKeysKeepTheSubStores)
{
  TConfig c;
  // State set here must survive a Load of a file that names none of the sub-store keys, because a
  // sub-store is replaced only when its key is present.
  c.ColumnsFiles.Clear();
  c.GetWindowSize("Settings").Left = 5;
  c.SetMethodDefaults("trim", json::object());
  WriteFile(ConfigPath(), R"({"main.list.limit":30000})");
  c.Load();
  EXPECT_EQ(c.ColumnsFiles.Count(), 0u);
  EXPECT_EQ(c.GetWindowSize("Settings").Left, 5);
  EXPECT_NE(c.GetMethodDefaults("trim"), nullptr);
}

// A sub-store that cannot be read is skipped whole: it keeps its defaults, every other key
// still loads, and the save writes its JSON back as it was.
TEST_F(ConfigSubStoresTest, UnreadableSubStoreIsKeptAsItWas)
{
  // Name labels a failing row, Key is the sub-store key and Value the JSON text placed under it.
  struct Row {
    const char* Name;
    const char* Key;
    const char* Value;
  };
  const Row rows[] = {
    {"column of type 15", "columns.files", R"([{"type":5,"width":90},{"type":15},{"type":7}])"},
    {"column without a type", "columns.folders", R"([{"width":90}])"},
    {"layout not an array", "columns.files", R"({"type":5})"},
    {"column not an object", "columns.files", R"([5])"},
    {"placements not an object", "windowsizes", R"([1,2])"},
    {"placement not an object", "windowsizes", R"({"Settings":{"left":1},"About":3})"},
    {"defaults not an object", "methods.defaults", R"("add")"},
    {"default not an object", "methods.defaults", R"({"add":{"text":"a"},"trim":[]})"},
  };
  for (const Row& r : rows) {
    // The broken value sits between readable keys, so the checks show that keys both before and
    // after it still load.
    const std::string text = std::string(R"({"patterns":["<Name>_<Inc Nr:1>"],")") + r.Key + R"(":)" + r.Value +
                             R"(,"fav_tags":["<Ext>"],"main.list.limit":30000})";
    WriteFile(ConfigPath(), text);
    TConfig c;
    ASSERT_NO_THROW(c.Load()) << r.Name;
    EXPECT_EQ(c.Patterns, std::vector<std::string>{"<Name>_<Inc Nr:1>"}) << r.Name;
    EXPECT_EQ(c.FavTags, std::vector<std::string>{"<Ext>"}) << r.Name;
    EXPECT_EQ(c.MainListLimit, 30000) << r.Name;
    // Four columns in each layout, no placements and no method defaults are the state of a fresh
    // TConfig.
    EXPECT_EQ(c.ColumnsFiles.Count(), 4u) << r.Name;
    EXPECT_EQ(c.ColumnsFolders.Count(), 4u) << r.Name;
    EXPECT_EQ(c.WindowSizes.Count(), 0u) << r.Name;
    EXPECT_EQ(c.MethodDefaults.Count(), 0u) << r.Name;

    // A placement is changed after loading, yet the save must still write the unreadable key's
    // original JSON rather than the in-memory state, as when Key is "windowsizes".
    c.GetWindowSize("TolvMain").Left = 3;
    c.Save();
    json j = Saved();
    EXPECT_EQ(j[r.Key], json::parse(r.Value)) << r.Name;
    EXPECT_EQ(j["patterns"], json::parse(R"(["<Name>_<Inc Nr:1>"])")) << r.Name;
    EXPECT_EQ(j["fav_tags"], json::parse(R"(["<Ext>"])")) << r.Name;
  }
}

TEST_F(ConfigSubStoresTest, ARepairedSubStoreIsReadAgain)
{
  // Type 15 makes the layout unreadable as in the table above; the second Load must read the
  // repaired layout instead of still treating the key as unreadable.
  WriteFile(ConfigPath(), R"({"columns.files":[{"type":15}]})");
  TConfig c;
  c.Load();
  WriteFile(ConfigPath(), R"({"columns.files":[{"type":14}]})");
  c.Load();
  EXPECT_EQ(c.ColumnsFiles.Count(), 1u);
  c.ColumnsFiles.Add(TColumn(ctSize, ""));
  c.Save();
  // The type 14 column read without a width is saved with 100, while the added size column gets
  // 150.
  EXPECT_EQ(Saved()["columns.files"], json::parse(R"([{"type":14,"width":100},{"type":9,"width":150}])"));
}

} // namespace
