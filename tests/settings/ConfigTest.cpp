/*
 * Tests the top-level keys of TConfig: what Load gives with no file, that every key survives Save
 * and Load, how Load corrects or ignores odd values, how unknown keys and sub-stores pass through
 * a save, and how unreadable files and an unusable data folder are handled. LoadText writes a file
 * to ConfigPath() and loads a fresh TConfig from it, and Saved parses what the latest Save wrote.
 * Load throws on a broken file while SafeLoad does not, and the next Save moves the broken file
 * aside to a ".bad" copy before writing its own.
 */
#include "SettingsFixture.h"

#include "util/AtomicFile.h"
#include "util/FileReadError.h"

#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;
using testenv::ReadFile;
using testenv::WriteFile;

namespace {

class ConfigTest : public SettingsFixture {
protected:
  // Any exception thrown by Load passes on to the calling test.
  TConfig LoadText(const std::string& text)
  {
    WriteFile(ConfigPath(), text);
    TConfig c;
    c.Load();
    return c;
  }
  json Saved() { return json::parse(ReadFile(ConfigPath())); }
};

TEST_F(ConfigTest, DefaultsWithoutAFile)
{
  TConfig c;
  // Even without a file, Load creates the UndoLists folder in the data folder, checked at the end.
  c.Load();
  EXPECT_EQ(c.Language, "en");
  EXPECT_EQ(c.ColorMode, "auto");
  EXPECT_EQ(c.RenameReplaceChar, "-");
  EXPECT_EQ(c.RenameWordSeparator, " .,_-()[]{}!");
  EXPECT_EQ(c.MainListLimit, 25000);
  EXPECT_EQ(c.CsvSettingsQuote, "\"");
  EXPECT_EQ(c.AddDirMask, "*.*");
  EXPECT_TRUE(c.MainCheckForUpdates);
  EXPECT_EQ(c.ImageGpsGeoServer, "") << "no position leaves the machine until a server is named";
  EXPECT_TRUE(PathExists(DataFolder() + "UndoLists"));
}

TEST_F(ConfigTest, EveryKeyRoundTrips)
{
  // Each member is set to a value chosen for this test, so a key lost in either Save or Load shows
  // up as a mismatch below.
  TConfig c;
  c.Language = "de";
  c.RenameReplaceChar = "~";
  c.RenameIncNrZeroPadding = false;
  c.RenameIncNrSkipUnchecked = true;
  c.RenameWordSeparator = " -";
  c.RenamePairRename = false;
  c.MainListGrid = true;
  c.MainListLimit = 40000;
  c.MainHelpGettingStarted = false;
  c.MainCheckForUpdates = false;
  c.MainMethodQuickAdd = false;
  c.MainStartButtonLeft = true;
  c.MainSkipPreRenaming = true;
  c.MainAddFilesAfterBatch = 3;
  c.MainDragDropSort = false;
  c.MainMenuGroupNames = false;
  c.MainMenuPosition = "list";
  c.MainMenuSizing = "normal";
  c.MainMenuSizing2 = "normal";
  c.MainLeftPanelWidth = 411;
  c.MainFolderMode = true;
  c.MainMethodsFolder = "/p/presets";
  c.MainFolderPanelPath = "/p/x";
  c.MainFolderPanelShowFiles = true;
  c.MainExtensionChangeWarning = false;
  c.ColorMode = "dark";
  c.ScriptEditorTabSize = 4;
  c.ScriptEditorFontSize = 12;
  c.ScriptEditorScrollPastEol = false;
  c.ImageDateField = idfGpsDateTime;
  c.ImageDontAnalyze = c.VideoDontAnalyze = c.MusicDontAnalyze = c.DocumentDontAnalyze = true;
  c.ImageGpsPopulationMin = 5000;
  c.ImageGpsGeoServer = "https://geo.example.org/";
  c.AddDirSubfolders = false;
  c.AddDirPath = "/a";
  c.AddDirMask = "*.jpg";
  c.AddDirRegex = "\\d+";
  c.AddDirNotMatching = true;
  c.InsertTagPageIndex = 4;
  c.UndoListviewColumnsWidth = "10,20";
  c.AddFolderChoiceFiles = "folders";
  c.AddFolderChoiceSubfolders = false;
  c.AddFolderChoiceMask = "*.png";
  c.AddFolderChoiceRegex = "x";
  c.AddFolderChoiceNotMatching = true;
  c.AddFolderChoiceAddRootFolders = false;
  c.AddFolderChoiceAddSubfolders = true;
  c.CsvImportBaseFolder = "/b";
  c.CsvImportSeparator = ",";
  c.CsvImportHeader = true;
  c.CsvImportColumnOriginal = 3;
  c.CsvImportColumnNew = 4;
  c.CsvImportEncoding = 2;
  c.CsvSettingsEncoding = 1;
  c.CsvSettingsSeparator = "\t";
  c.CsvSettingsHeader = false;
  c.CsvSettingsQuote = "'";
  c.CsvSettingsQuoteAll = true;
  c.JsConsoleFilterIndex = 2;
  c.JsConsoleFilterMatch = "err";
  c.JsConsoleFilterMatchIndex = 0;
  c.MethodsRecent = {"/x/a.tolv", "/x/b.tolv"};
  c.Patterns = {"<Name>_<Inc Nr:1>"};
  c.FavTags = {"<Name>", "<Ext>"};
  c.Save();

  TConfig d;
  d.Load();
  // Saving d again must give the same text, member order included, as the file written from c.
  EXPECT_EQ(Saved().dump(), [&] {
    d.Save();
    return Saved().dump();
  }());
  EXPECT_EQ(d.Language, "de");
  EXPECT_EQ(d.RenameReplaceChar, "~");
  EXPECT_FALSE(d.RenameIncNrZeroPadding);
  EXPECT_TRUE(d.RenameIncNrSkipUnchecked);
  EXPECT_EQ(d.MainListLimit, 40000);
  EXPECT_EQ(d.MainMenuPosition, "list");
  EXPECT_EQ(d.MainMenuSizing, "normal");
  EXPECT_EQ(d.MainLeftPanelWidth, 411);
  EXPECT_TRUE(d.MainFolderMode);
  EXPECT_EQ(d.ColorMode, "dark");
  EXPECT_EQ(d.ImageDateField, idfGpsDateTime);
  EXPECT_EQ(d.ImageGpsPopulationMin, 5000);
  EXPECT_EQ(d.ImageGpsGeoServer, "https://geo.example.org/");
  EXPECT_EQ(d.AddFolderChoiceFiles, "folders");
  EXPECT_EQ(d.CsvSettingsSeparator, "\t");
  EXPECT_EQ(d.CsvSettingsQuote, "'");
  EXPECT_EQ(d.JsConsoleFilterMatchIndex, 0);
  EXPECT_EQ(d.MethodsRecent, c.MethodsRecent);
  EXPECT_EQ(d.Patterns, c.Patterns);
  EXPECT_EQ(d.FavTags, c.FavTags);

  json j = Saved();
  // The saved file starts with program and version ahead of all other keys, and language follows
  // them.
  auto it = j.begin();
  EXPECT_EQ(it.key(), "program");
  EXPECT_EQ(it.value(), "Tolvane 4.03");
  ++it;
  EXPECT_EQ(it.key(), "version");
  EXPECT_EQ(it.value(), 4030000);
  ++it;
  EXPECT_EQ(it.key(), "language");
  // The date field is saved as a lowercase name, not as the enumerator's number.
  EXPECT_EQ(j["image.datefield"], "gpsdatetime");
  // One member per line, two spaces of indent.
  EXPECT_NE(ReadFile(ConfigPath()).find("\n  \"language\": \"de\",\n"), std::string::npos);
}

TEST_F(ConfigTest, CorrectionsOnLoad)
{
  // Each row loads one file and checks one result: a limit of 100 falls back to 25000 rather than
  // being raised to a minimum, while a population of 5 is raised to 1000 and 2000000 cut to
  // 1000000; "?" and "<>" as replace characters become "_" but "ab" is kept; menu position and
  // sizing are lowercased before matching, so "TOP" becomes "top" and the unknown "left" becomes
  // "auto"; "supercompact" is accepted for main.menu.sizing but not for sizing2.
  struct Row {
    const char* name;
    const char* json;
    std::function<bool(const TConfig&)> check;
  } rows[] = {
    {"limit 100 rises", R"({"main.list.limit":100})", [](auto& c) { return c.MainListLimit == 25000; }},
    {"limit 30000 stays", R"({"main.list.limit":30000})", [](auto& c) { return c.MainListLimit == 30000; }},
    {"limit huge kept out", R"({"main.list.limit":1e300})", [](auto& c) { return c.MainListLimit == 25000; }},
    {"limit float ignored", R"({"main.list.limit":30000.5})", [](auto& c) { return c.MainListLimit == 25000; }},
    {"replacechar ?", R"({"rename.replacechar":"?"})", [](auto& c) { return c.RenameReplaceChar == "_"; }},
    {"replacechar ab", R"({"rename.replacechar":"ab"})", [](auto& c) { return c.RenameReplaceChar == "ab"; }},
    {"replacechar <>", R"({"rename.replacechar":"<>"})", [](auto& c) { return c.RenameReplaceChar == "_"; }},
    {"replacechar empty", R"({"rename.replacechar":""})", [](auto& c) { return c.RenameReplaceChar.empty(); }},
    {"position TOP", R"({"main.menu.position":"TOP"})", [](auto& c) { return c.MainMenuPosition == "top"; }},
    {"position odd", R"({"main.menu.position":"left"})", [](auto& c) { return c.MainMenuPosition == "auto"; }},
    {"sizing big", R"({"main.menu.sizing":"big"})", [](auto& c) { return c.MainMenuSizing == "compact"; }},
    {"sizing SuperCompact keeps the old one",
     R"({"main.menu.sizing":"SuperCompact"})",
     [](auto& c) { return c.MainMenuSizing == "supercompact" && c.MainMenuSizing2 == "compact"; }},
    {"sizing2 odd", R"({"main.menu.sizing2":"supercompact"})", [](auto& c) { return c.MainMenuSizing2 == "compact"; }},
    {"datefield DateOriginal", R"({"image.datefield":"DateOriginal"})",
     [](auto& c) { return c.ImageDateField == idfDateTimeOriginal; }},
    {"datefield unknown", R"({"image.datefield":"nonsense"})", [](auto& c) { return c.ImageDateField == idfDateTaken; }},
    {"population 5", R"({"image.gps.population.min":5})", [](auto& c) { return c.ImageGpsPopulationMin == 1000; }},
    {"population 2000000", R"({"image.gps.population.min":2000000})",
     [](auto& c) { return c.ImageGpsPopulationMin == 1000000; }},
    {"language missing", R"({})", [](auto& c) { return c.Language == "en"; }},
    {"language empty", R"({"language":""})", [](auto& c) { return c.Language.empty(); }},
    {"language a number", R"({"language":7})", [](auto& c) { return c.Language == "en"; }},
    {"colormode Dark kept as written", R"({"colormode":"Dark"})", [](auto& c) { return c.ColorMode == "Dark"; }},
    {"foldermode as a string", R"({"main.foldermode":"true"})", [](auto& c) { return !c.MainFolderMode; }},
    {"patterns not an array", R"({"patterns":"x"})", [](auto& c) { return c.Patterns.empty(); }},
    {"columns of the wrong type", R"({"columns.files":{"a":1},"patterns":["p"]})",
     [](auto& c) { return c.Patterns.size() == 1; }},
  };
  // Each row gets its own TConfig, so no value carries over between rows.
  for (const Row& r : rows) {
    TConfig c = LoadText(r.json);
    EXPECT_TRUE(r.check(c)) << r.name;
  }
}

TEST_F(ConfigTest, UnknownKeysKeepTheirPlace)
{
  // Keys keep the order they had in the file, known ones such as main.list.limit included, and
  // keys the file lacked, starting with program, are added after them.
  WriteFile(ConfigPath(), R"({"zzz.custom": {"a": [1, 2]}, "main.list.limit": 30000, "another": "x"})");
  TConfig c;
  c.Load();
  c.Save();
  json j = Saved();
  auto it = j.begin();
  EXPECT_EQ(it.key(), "zzz.custom");
  EXPECT_EQ(it.value(), json::parse(R"({"a":[1,2]})"));
  ++it;
  EXPECT_EQ(it.key(), "main.list.limit");
  ++it;
  EXPECT_EQ(it.key(), "another");
  ++it;
  EXPECT_EQ(it.key(), "program");
}

TEST_F(ConfigTest, SubStoresSurviveASave)
{
  // The column layout read from the file has only type and width and comes back unchanged.
  WriteFile(ConfigPath(), R"({"columns.files":[{"type":1,"width":100}],"windowsizes":{"TolvMain":{"left":1}}})");
  TConfig c;
  c.Load();
  c.Save();
  json j = Saved();
  EXPECT_EQ(j["columns.files"], json::parse(R"([{"type":1,"width":100}])"));
  // A placement is written in its full form: "left" and "top" always.
  EXPECT_EQ(j["windowsizes"], json::parse(R"({"TolvMain":{"left":1,"top":-1}})"));
}

TEST_F(ConfigTest, StringListsAreEmptiedWhenMissing)
{
  WriteFile(ConfigPath(), R"({"patterns":["a","b"]})");
  TConfig c;
  c.Load();
  ASSERT_EQ(c.Patterns.size(), 2u);
  // A string list missing from the reloaded file is emptied rather than kept, unlike the
  // sub-stores, which keep their state when their key is missing.
  WriteFile(ConfigPath(), R"({"main.list.limit":30000})");
  c.Load();
  EXPECT_TRUE(c.Patterns.empty());
  EXPECT_EQ(c.MainListLimit, 30000);
}

TEST_F(ConfigTest, BrokenFilesGiveDefaults)
{
  // Each text fails differently: bad syntax, empty input, an array or a string at the top level, a
  // cut-off object, and leading bytes that are not UTF-8.
  for (const char* text : {"{not json", "", "[1,2,3]", "\"text\"", "{\"main.list.limit\": 3", "\xFF\xFE{"}) {
    WriteFile(ConfigPath(), text);
    TConfig c;
    EXPECT_ANY_THROW(c.Load()) << text;
    TConfig d;
    // SafeLoad swallows the error and leaves Language empty, unlike the "en" a Load with no file
    // gives, while MainListLimit stays 25000.
    d.SafeLoad();
    EXPECT_EQ(d.MainListLimit, 25000) << text;
    EXPECT_TRUE(d.Language.empty()) << text;
  }
}

TEST_F(ConfigTest, SaveOverAnUnreadableFileKeepsItAside)
{
  // The unfinished object makes SafeLoad fail, so the following Save must keep the broken text as
  // config.json.bad before writing.
  WriteFile(ConfigPath(), "{\"main.list.limit\": 30000,");
  TConfig c;
  c.SafeLoad();
  c.Patterns = {"kept"};
  c.Save();
  EXPECT_EQ(ReadFile(ConfigPath() + ".bad"), "{\"main.list.limit\": 30000,");
  EXPECT_EQ(Saved()["patterns"], json::parse(R"(["kept"])"));
  // A second broken file replaces the older ".bad".
  WriteFile(ConfigPath(), "oops");
  // Save looks at the file again at save time, so it notices a file broken after the last load and
  // moves it aside too.
  c.Save();
  EXPECT_EQ(ReadFile(ConfigPath() + ".bad"), "oops");
}

TEST_F(ConfigTest, DeeplyNestedFileIsUnreadableAndKeptAside)
{
  // Writing such a document back would recurse once per level.
  const std::string deep = "{\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  // One hundred thousand levels exceed the 64-level limit that Load reports in the EFileReadError
  // message checked below.
  WriteFile(ConfigPath(), deep);
  TConfig c;
  try {
    c.Load();
    ADD_FAILURE() << "no error";
  } catch (const EFileReadError& e) {
    EXPECT_EQ(std::string(e.what()), "The file \"" + ConfigPath() + "\" cannot be read: it is nested deeper than 64 levels.");
  }
  // Save keeps the deep text aside and writes a fresh file holding the default limit of 25000.
  c.Save();
  EXPECT_EQ(ReadFile(ConfigPath() + ".bad"), deep);
  EXPECT_EQ(Saved()["main.list.limit"], 25000);
}

TEST_F(ConfigTest, SaveIntoAnUnusableDataFolderRaises)
{
  // A regular file where the data folder should be: root cannot get past that.
  WriteFile(Home + "/share/Quorbit", "not a folder");
  TConfig c;
  c.SafeLoad();
  EXPECT_EQ(c.MainListLimit, 25000);
  // SafeLoad copes with the blocked folder, but Save cannot create the data folder under a regular
  // file and must raise std::runtime_error.
  EXPECT_THROW(c.Save(), std::runtime_error);
}

} // namespace
