/*
 * Tests TIniFile: it detects UTF-8, UTF-8 with BOM and both orders of UTF-16 when loading bytes,
 * looks up names without regard to case, and saves back the same bytes in the same encoding. Edits
 * keep comments, spacing and blank lines. Integers are parsed with a default for bad or missing
 * values, and a file round trip is checked.
 */
#include "common/TestEnv.h"
#include "util/IniFile.h"

#include <gtest/gtest.h>

namespace {

// Builds UTF-16 from ASCII text by pairing each byte with a zero byte after a byte-order mark. "k"
// becomes "\0k" when big-endian and "k\0" when little-endian, so the input must be ASCII.
std::string Utf16(const std::string& ascii, bool be)
{
  std::string out = be ? std::string("\xFE\xFF", 2) : std::string("\xFF\xFE", 2);
  for (char c : ascii) {
    if (be) out += '\0';
    out += c;
    if (!be) out += '\0';
  }
  return out;
}

TEST(IniFileTest, EncodingsAreReadAndKept)
{
  struct Row {
    const char* name;
    std::string bytes;
    TIniFile::TEncoding encoding;
  } rows[] = {
    {"utf-8", "[s]\nk=v\n", TIniFile::TEncoding::Utf8},
    {"utf-8 bom", "\xEF\xBB\xBF[s]\nk=v\n", TIniFile::TEncoding::Utf8Bom},
    {"utf-16 le", Utf16("[s]\r\nk=v\r\n", false), TIniFile::TEncoding::Utf16LE},
    {"utf-16 be", Utf16("[s]\r\nk=v\r\n", true), TIniFile::TEncoding::Utf16BE},
  };
  // The lookup uses "S" and "K" against lowercase names, and the saved bytes must equal the input,
  // so the BOM and the CR LF line ends survive.
  for (const Row& r : rows) {
    TIniFile ini;
    ini.LoadFromBytes(r.bytes);
    EXPECT_EQ(ini.Encoding, r.encoding) << r.name;
    EXPECT_EQ(ini.ReadString("S", "K", "none"), "v") << r.name;
    EXPECT_EQ(ini.SaveToBytes(), r.bytes) << r.name;
  }
}

TEST(IniFileTest, NonAsciiSurvivesUtf16)
{
  // "Grüße 😀" in UTF-16 LE, with a surrogate pair.
  std::string bytes("\xFF\xFE[\0s\0]\0\n\0k\0=\0G\0r\0\xFC\0\xDF\0" "e\0 \0\x3D\xD8\x00\xDE\n\0", 32);
  TIniFile ini;
  ini.LoadFromBytes(bytes);
  EXPECT_EQ(ini.ReadString("s", "k", ""), "Grüße 😀");
  EXPECT_EQ(ini.SaveToBytes(), bytes);
}

// A new key goes after the last key of its section and before the blank line, and a new section is
// added after a blank line. "x = 1" keeps its spaces, while written values use "key=value".
// Deleting "X" removes "x".
TEST(IniFileTest, WritingKeepsEverythingElse)
{
  TIniFile ini;
  ini.LoadFromBytes("; comment\n[a]\nx = 1\n\n[b]\ny=2\n");
  ini.WriteString("a", "z", "3");
  ini.WriteInteger("b", "y", 5);
  ini.WriteString("c", "w", "new");
  EXPECT_EQ(ini.SaveToBytes(), "; comment\n[a]\nx = 1\nz=3\n\n[b]\ny=5\n\n[c]\nw=new\n");
  EXPECT_EQ(ini.ReadSection("a"), (std::vector<std::string>{"x", "z"}));
  ini.DeleteKey("a", "X");
  EXPECT_FALSE(ini.ValueExists("a", "x"));
  ini.EraseSection("b");
  EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"a", "c"}));
}

// "0x1F" reads as 31. A value that is not a number, is too large or is empty gives the default.
// The broken lines after the keys must not disturb the values read before them.
TEST(IniFileTest, IntegersAndBrokenInput)
{
  TIniFile ini;
  ini.LoadFromBytes("[s]\na=12\nb=-3\nc=0x1F\nd=abc\ne=99999999999\nf=\n=novalue\n[unterminated\n\xFF\xFE");
  EXPECT_EQ(ini.ReadInteger("s", "a", 0), 12);
  EXPECT_EQ(ini.ReadInteger("s", "b", 0), -3);
  EXPECT_EQ(ini.ReadInteger("s", "c", 0), 31);
  EXPECT_EQ(ini.ReadInteger("s", "d", 7), 7);
  EXPECT_EQ(ini.ReadInteger("s", "e", 7), 7);
  EXPECT_EQ(ini.ReadInteger("s", "f", 7), 7);
  EXPECT_EQ(ini.ReadInteger("missing", "a", 4), 4);
  TIniFile odd;
  odd.LoadFromBytes(std::string("\xFF\xFE[\0", 5)); // an odd byte at the end is dropped
  EXPECT_TRUE(odd.ReadSections().empty());
}

// LoadFromFile reports false for a missing file. The saved file is expected to be plain UTF-8 with
// LF line ends and no BOM.
TEST(IniFileTest, FileRoundTrip)
{
  std::string path = testenv::MakeTempDir("ini") + "/f.ini";
  TIniFile ini;
  EXPECT_FALSE(ini.LoadFromFile(path));
  ini.WriteInteger("globalsettings", "location", 1);
  ini.SaveToFile(path);
  EXPECT_EQ(testenv::ReadFile(path), "[globalsettings]\nlocation=1\n");
}

} // namespace
