/*
 * Tests the CSV helpers in the order a file is read. ReadCsvLines decodes the bytes for a chosen
 * encoding with DecodeCsvText, SplitCsvLines cuts the text at line breaks, and SplitCsvCells
 * splits each line at a delimiter. EncodeCsvText is checked as the inverse of decoding, and
 * CsvEncodingFromIndex maps a list index to an encoding.
 */
#include "util/CsvFile.h"

#include "common/TestEnv.h"
#include "util/LocaleScope.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using Cells = std::vector<std::string>;

TEST(CsvFileTest, SplitsCellsAtTheDelimiterAndHonoursQuotes)
{
  // Quotes count only at the start of a cell. A quoted cell runs to its closing quote, even across
  // delimiters; a doubled quote inside it gives one quote; and text after the closing quote starts
  // a new cell.
  struct Row {
    const char* name;
    const char* line;
    const char* delimiter;
    Cells cells;
  } rows[] = {
    {"trailing delimiter gives an empty last cell", "a;b;", ";", {"a", "b", ""}},
    {"quoted delimiter stays in its cell", "\"x;y\";z", ";", {"x;y", "z"}},
    {"doubled quote stands for one", "\"say \"\"hi\"\"\";2", ";", {"say \"hi\"", "2"}},
    {"unclosed quote runs to the line end", "\"open;a;b", ";", {"open;a;b"}},
    {"text after a closing quote is a cell of its own", "\"ab\"c;d", ";", {"ab", "c", "d"}},
    {"quote inside a cell is plain text", "a\"b;c", ";", {"a\"b", "c"}},
    {"blanks belong to the cells", " a ; b", ";", {" a ", " b"}},
    {"empty line has no cells", "", ";", {}},
    {"lone delimiter gives two empty cells", ";", ";", {"", ""}},
    {"quoted empty cell then trailing delimiter", "\"\";", ";", {"", ""}},
    {"empty delimiter means a semicolon", "a;b", "", {"a", "b"}},
    {"comma delimiter leaves semicolons alone", "a;b,c", ",", {"a;b", "c"}},
    {"multi-byte delimiter", "a\xC2\xA7" "b", "\xC2\xA7", {"a", "b"}},
    {"tab delimiter", "a\t\"b\tc\"", "\t", {"a", "b\tc"}},
  };
  for (const Row& r : rows) EXPECT_EQ(SplitCsvCells(r.line, r.delimiter), r.cells) << r.name;
}

TEST(CsvFileTest, LinesEndAtCrLfCrOrLf)
{
  // Each CR LF, lone CR and lone LF ends a line, so LF followed by CR is two breaks and leaves an
  // empty line. A break at the very end adds no empty line.
  struct Row {
    const char* name;
    std::string text;
    Cells lines;
  } rows[] = {
    {"CR LF", "a\r\nb", {"a", "b"}},
    {"CR", "a\rb", {"a", "b"}},
    {"LF", "a\nb", {"a", "b"}},
    {"mixed, with an empty line", "a\r\n\nb\rc", {"a", "", "b", "c"}},
    {"final break adds no line", "a\r\n", {"a"}},
    {"LF CR is two breaks", "a\n\rb", {"a", "", "b"}},
    {"empty text has no lines", "", {}},
    {"NUL bytes stay in the line", std::string("a\0b", 3), {std::string("a\0b", 3)}},
  };
  for (const Row& r : rows) EXPECT_EQ(SplitCsvLines(r.text), r.lines) << r.name;
}

TEST(CsvFileTest, DecodesEachEncodingAndDropsOnlyItsOwnByteOrderMark)
{
  TLocaleScope locale("C.UTF-8"); // "ANSI" is then Windows-1252
  const std::string utf8Bom = "\xEF\xBB\xBF";
  // A byte-order mark is removed only when it matches the chosen encoding; otherwise its bytes are
  // decoded as text. Bytes that do not fit the encoding become replacement characters. UTF-16 is
  // read little-endian, with or without a mark.
  struct Row {
    const char* name;
    std::string bytes;
    TCsvEncoding encoding;
    std::string text;
  } rows[] = {
    {"UTF-8 mark read as UTF-8 is dropped", utf8Bom + "na\xC3\xAFve;1", ceUTF8, "na\xC3\xAFve;1"},
    {"UTF-8 mark read as ANSI shows", utf8Bom + "a", ceANSI, "\xC3\xAF\xC2\xBB\xC2\xBF" "a"},
    {"UTF-16 mark and text", std::string("\xFF\xFE" "a\0;\0\xE9\0", 8), ceUTF16, "a;\xC3\xA9"},
    {"UTF-16 without mark", std::string("a\0b\0", 4), ceUTF16, "ab"},
    {"UTF-16 mark read as UTF-8 is not dropped", std::string("\xFF\xFE" "a\0", 4), ceUTF8,
     "\xEF\xBF\xBD\xEF\xBF\xBD" + std::string("a\0", 2)},
    {"ANSI byte e9 is e-acute", "caf\xE9", ceANSI, "caf\xC3\xA9"},
    {"ANSI 80 is the euro sign", "\x80", ceANSI, "\xE2\x82\xAC"},
    {"broken UTF-8 becomes replacement characters", "a\xFF" "b", ceUTF8, "a\xEF\xBF\xBD" "b"},
    {"UTF-8 read as ASCII keeps no high byte", "\xC3\xA9", ceASCII, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"empty", "", ceUTF16, ""},
  };
  for (const Row& r : rows) EXPECT_EQ(DecodeCsvText(r.bytes, r.encoding), r.text) << r.name;
  // Indexes outside the list fall back to UTF-8.
  EXPECT_EQ(CsvEncodingFromIndex(-1), ceUTF8);
  EXPECT_EQ(CsvEncodingFromIndex(4), ceUTF8);
  EXPECT_EQ(CsvEncodingFromIndex(2), ceANSI);
}

TEST(CsvFileTest, EncodedTextReadsBackInEveryEncoding)
{
  TLocaleScope locale("C.UTF-8");
  const std::string text = "caf\xC3\xA9;\xE2\x82\xAC;\"q\"\r\n";
  // The text mixes multi-byte characters, quotes and a CR LF, and must survive an encode and
  // decode in each of these encodings.
  for (TCsvEncoding e : {ceUTF8, ceUTF16, ceANSI}) EXPECT_EQ(DecodeCsvText(EncodeCsvText(text, e), e), text) << e;
  // ASCII cannot hold the character, so its two UTF-8 bytes become a single question mark.
  EXPECT_EQ(EncodeCsvText("\xC3\xA9", ceASCII), "?");
  EXPECT_EQ(EncodeCsvText("a", ceUTF16), std::string("a\0", 2)); // no byte-order mark
}

TEST(CsvFileTest, ReadsWholeFilesAndRaisesWhenItCannot)
{
  const std::string dir = testenv::MakeTempDir("csv");
  testenv::WriteFile(dir + "/a.csv", "\xEF\xBB\xBF" "a;b\r\n\"c\r\nd\"\r\n");
  // A quoted line break does not hold a line together: lines are cut first.
  EXPECT_EQ(ReadCsvLines(dir + "/a.csv", ceUTF8), (Cells{"a;b", "\"c", "d\""}));
  testenv::WriteFile(dir + "/empty.csv", "");
  EXPECT_TRUE(ReadCsvLines(dir + "/empty.csv", ceUTF8).empty());
  // A missing file and a directory both throw runtime_error, while an empty file gives no lines.
  EXPECT_THROW(ReadCsvLines(dir + "/missing.csv", ceUTF8), std::runtime_error);
  EXPECT_THROW(ReadCsvLines(dir, ceUTF8), std::runtime_error);
}

} // namespace
