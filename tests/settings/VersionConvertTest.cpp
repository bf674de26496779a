/*
 * Tests TVersionConvert, which finds the settings of an older installation and imports them into
 * the global Config. The old settings.ini is written as UTF-16 little-endian text in the old data
 * folder, and the converter's cache is cleared in SetUp, TearDown and whenever a test changes a
 * file it has already read. The constructor flag says whether config.json existed at the start,
 * which decides whether old settings are reported at all and whether an import may overwrite what
 * is there.
 */
#include "settings/SettingsFixture.h"
#include "settings/VersionConvert.h"
#include "util/AtomicFile.h"

#include <gtest/gtest.h>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// ASCII text as UTF-16 little-endian, the way the old version wrote its ini files.
std::string Utf16(const std::string& Text, bool Bom = true)
{
  // Each ASCII character becomes its byte followed by a zero byte, with the byte-order mark placed
  // first unless Bom is false.
  std::string out = Bom ? std::string("\xFF\xFE", 2) : std::string();
  for (char c : Text) {
    out += c;
    out += '\0';
  }
  return out;
}

class VersionConvertTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    TVersionConvert::ClearCache();
    OldData = Home + "/share/Quorbit/Tolvane 3/Data/";
  }
  void TearDown() override
  {
    TVersionConvert::ClearCache();
    SettingsFixture::TearDown();
  }
  void WriteOldSettings(const std::string& Body, bool Bom = true)
  {
    // Body follows the old section header, as every old settings file begins.
    WriteFile(OldData + "settings.ini", Utf16("[Tolvane]\r\n" + Body, Bom));
  }
  std::string OldData;
};

TEST_F(VersionConvertTest, OldPaths)
{
  TVersionConvert convert(false);
  EXPECT_EQ(convert.GetOldPath(opkGlobalSettings), Bin + "/globalsettings.ini");
  EXPECT_EQ(convert.GetOldPath(opkSettings), OldData + "settings.ini");
  EXPECT_EQ(convert.GetOldPath(opkMethodList), OldData + "methods.ini");
  EXPECT_EQ(convert.GetOldPath(opkPatternList), OldData + "paternlist.dat");
  EXPECT_THROW(convert.GetOldPath(99), std::invalid_argument);
  // A portable old installation kept its data beside the program.
  TVersionConvert::ClearCache();
  // With location=1 in the global settings beside the program, the data folder becomes Bin +
  // "/Data/"; the cache was cleared first so the converter reads this file.
  WriteFile(Bin + "/globalsettings.ini", Utf16("[globalsettings]\r\nlocation=1\r\n"));
  EXPECT_EQ(convert.GetOldPath(opkDataFolder), Bin + "/Data/");
}

TEST_F(VersionConvertTest, FindOldSettings)
{
  const struct {
    const char* Name;
    std::string Body;
    bool Bom;
    bool ConfigExisted;
    bool Found;
    // Text is checked only as a prefix of the version text; the rows show 3880000 and 3900000
    // accepted, 3870000 and 4000000 refused, and an absent or non-numeric ver reported as "0".
    std::string Text;
  } cases[] = {
    {"3.88", "ver=3880000\r\n", true, false, true, "3.88"},
    {"3.87 is too old", "ver=3870000\r\n", true, false, false, "3.87"},
    {"4.x is no old version", "ver=4000000\r\n", true, false, false, "4"},
    {"no byte-order mark", "ver=3900000\r\n", false, false, true, "3.9"},
    {"no ver", "Other=1\r\n", true, false, false, "0"},
    {"ver of another type", "ver=abc\r\n", true, false, false, "0"},
    {"config.json existed at the start", "ver=3900000\r\n", true, true, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteOldSettings(c.Body, c.Bom);
    TVersionConvert convert(c.ConfigExisted);
    // Starting from a non-empty value shows that each row overwrites it, down to an empty string
    // when config.json existed.
    std::string text = "stale";
    EXPECT_EQ(convert.FindOldSettings(text), c.Found);
    EXPECT_EQ(text.substr(0, c.Text.size()), c.Text);
    if (c.Text.empty()) {
      EXPECT_EQ(text, "");
    }
  }
}

TEST_F(VersionConvertTest, ImportSettingsAppliesTheRules)
{
  // The import strips the quotes around the word separator, turns "*" into "_", lets a limit of
  // 1000 fall back to 25000, lowercases the menu names with the unknown sizing2 giving "compact",
  // keeps tab size 2 for the non-numeric value, and takes ShowGrid from the [wndset-Main] section.
  WriteOldSettings("ver=3900000\r\nReplaceChar=*\r\nWordSeparator=\" -\"\r\nFileListLimit=1000\r\n"
                   "MenuPosition=List\r\nMenuSizing=SuperCompact\r\nMenuSizing2=weird\r\nPairRename=0\r\n"
                   "EXIFFieldForImageDate=DateTimeOriginal\r\nScriptEditorTabIndentSize=x\r\n"
                   "[wndset-Main]\r\nShowGrid=1\r\n");
  TVersionConvert(false).ImportSettings();
  EXPECT_EQ(Config.RenameReplaceChar, "_");
  EXPECT_EQ(Config.RenameWordSeparator, " -");
  EXPECT_EQ(Config.MainListLimit, 25000);
  EXPECT_EQ(Config.MainMenuPosition, "list");
  EXPECT_EQ(Config.MainMenuSizing, "supercompact");
  EXPECT_EQ(Config.MainMenuSizing2, "compact");
  EXPECT_FALSE(Config.RenamePairRename);
  EXPECT_EQ(Config.ImageDateField, idfDateTimeOriginal);
  EXPECT_EQ(Config.ScriptEditorTabSize, 2);
  EXPECT_TRUE(Config.MainListGrid);
  // ImportSettings also saves, so config.json exists afterwards.
  EXPECT_TRUE(PathExists(ConfigPath()));

  // A lone quote has no partner and is kept as written, and 50000 is taken as it stands; the file
  // has no ver line and is imported all the same.
  WriteOldSettings("WordSeparator=\"\r\nFileListLimit=50000\r\n");
  TVersionConvert(false).ImportSettings();
  EXPECT_EQ(Config.RenameWordSeparator, "\"");
  EXPECT_EQ(Config.MainListLimit, 50000);
}

TEST_F(VersionConvertTest, ImportOnlyWhatIsMissing)
{
  WriteOldSettings("ver=3900000\r\nFileListLimit=40000\r\n");
  // The blank line in the old pattern list is dropped along with the CRLF endings, while the old
  // method list is copied unchanged to methods.tolv.
  WriteFile(OldData + "paternlist.dat", "one\r\n\r\ntwo<Inc Nr>\r\n");
  WriteFile(OldData + "methods.ini", "[old methods]\r\n");
  TVersionConvert(false).ImportOldSettings();
  EXPECT_EQ(Config.Patterns, (std::vector<std::string>{"one", "two<Inc Nr>"}));
  EXPECT_EQ(ReadFile(DataFolder() + "methods.tolv"), "[old methods]\r\n");
  EXPECT_EQ(Config.MainListLimit, 40000);

  // A second import keeps what is there now: our patterns, our method list, our settings.
  Config.Patterns = {"mine"};
  Config.MainListLimit = 30000;
  WriteFile(DataFolder() + "methods.tolv", "{}");
  // With the flag set, the import leaves the patterns, the method list and the limit as they are
  // now.
  TVersionConvert(true).ImportOldSettings();
  EXPECT_EQ(Config.Patterns, (std::vector<std::string>{"mine"}));
  EXPECT_EQ(ReadFile(DataFolder() + "methods.tolv"), "{}");
  EXPECT_EQ(Config.MainListLimit, 30000);
}

} // namespace
