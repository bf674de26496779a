/*
 * Checks that TIptc walks a block of IPTC datasets and turns them into named values. Each dataset
 * is a 0x1C marker, record and dataset numbers, a big-endian length and its data. Record 2 dates
 * and times are reformatted, codes are spelled out, numbers are decoded and repeated datasets are
 * joined. A Photoshop resource header in front of the datasets is stepped over. The malformed rows
 * show which bad input ends the walk quietly and which raises, and that values read earlier are
 * kept.
 */
#include "metadata/formats/Iptc.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

// One dataset: marker, record, dataset number, big-endian length, data.
std::string Dataset(unsigned Record, unsigned Number, const std::string& Data)
{
  // Five header bytes come before the data; the length field is taken from Data's size, so the two
  // agree.
  return Bytes(U8(0x1C),
               U8(Record),
               U8(Number),
               U16be(static_cast<unsigned>(Data.size())),
               Data);
}

// A dataset whose length field is given apart from its data.
std::string DatasetWithLength(unsigned Record, unsigned Number, unsigned Length, const std::string& Data)
{
  // Lets a test give a length that disagrees with the data. It can also set the top bit, 0x8000,
  // which marks an extended dataset whose low bits count the length bytes that follow.
  return Bytes(U8(0x1C), U8(Record), U8(Number), U16be(Length), Data);
}

using IptcTest = MetaValuesTest;

TEST_F(IptcTest, DatasetsGiveNamedFormattedValues)
{
  // Eight-character CCYYMMDD dates become CCYY-MM-DD, and HHMMSS±HHMM times gain colons, so
  // 123000+0100 becomes 12:30:00+01:00. ObjectCycle maps a and b to words only in lower case.
  // Numeric datasets are read as 16- or 8-bit numbers, and bytes beyond an 8-bit value are passed
  // over. Texts are taken as 7-bit, so each of the two UTF-8 bytes of ü comes back as a U+FFFD
  // replacement. A text over 255 bytes gives no value.
  struct Row {
    const char* Name;
    std::string Block;
    const char* Key;
    std::string Value;
  } rows[] = {
      {"repeated keywords are joined",
       Bytes(Dataset(2, 25, "sun"), Dataset(2, 25, "sea"), Dataset(2, 25, "sand")), "Keywords", "sun, sea, sand"},
      {"CCYYMMDD date", Dataset(2, 55, "20210704"), "DateCreated", "2021-07-04"},
      {"10-character date stays", Dataset(2, 55, "2021-07-04"), "DateCreated", "2021-07-04"},
      {"7-character date stays", Dataset(2, 30, "2021070"), "ReleaseDate", "2021070"},
      {"time with zone", Dataset(2, 60, "123000+0100"), "TimeCreated", "12:30:00+01:00"},
      {"digital creation time", Dataset(2, 63, "235959-0530"), "DigitalCreationTime", "23:59:59-05:30"},
      {"object cycle a", Dataset(2, 75, "a"), "ObjectCycle", "morning"},
      {"object cycle b", Dataset(2, 75, "b"), "ObjectCycle", "both"},
      {"object cycle x stays", Dataset(2, 75, "x"), "ObjectCycle", "x"},
      {"object cycle is case-sensitive", Dataset(2, 75, "A"), "ObjectCycle", "A"},
      {"image orientation L", Dataset(2, 131, "L"), "ImageOrientation", "Landscape"},
      {"by-line keeps its dash", Dataset(2, 80, "Ann Lee"), "By-line", "Ann Lee"},
      {"record 1 name", Dataset(1, 240, "fs"), "FotoStation", "fs"},
      {"16-bit record version", Dataset(2, 0, U16be(4)), "ApplicationRecordVersion", "4"},
      {"16-bit record 3 number", Dataset(3, 20, U16be(3000)), "ImageWidth", "3000"},
      {"8-bit record 3 number, rest passed over",
       Bytes(Dataset(3, 55, Lit("\x07\x09")), Dataset(2, 90, "Paris")), "SupplementalType", "7"},
      {"record 3 date is not formatted", Dataset(3, 10, "20210704"), "PictureNumber", "20210704"},
      {"coded character set has no name and is passed over",
       Bytes(Dataset(1, 90, Lit("\x1B%G")), Dataset(2, 90, "Paris")), "City", "Paris"},
      {"Photoshop resource header before the datasets",
       Bytes("8BIM", U16be(0x0404), U16be(0), U32be(9), Dataset(2, 90, "Oslo")), "City", "Oslo"},
      {"a text of 256 bytes gives nothing",
       Bytes(Dataset(2, 120, std::string(256, 'x')), Dataset(2, 90, "Rome")), "Caption-Abstract", ""},
      {"a text of 255 bytes is read", Dataset(2, 120, std::string(255, 'x')), "Caption-Abstract",
       std::string(255, 'x')},
      {"bytes above 127 do not survive", Dataset(2, 90, Lit("Z\xC3\xBCrich")), "City", "Z\xEF\xBF\xBD\xEF\xBF\xBDrich"},
      {"an empty text adds nothing", Bytes(Dataset(2, 25, ""), Dataset(2, 25, "one")), "Keywords", "one"},
      // Writers pad with zeros; a zero would cut a new name short at the rename.
      {"text ends at its first zero byte", Dataset(2, 90, Lit("Paris\0\0\0")), "City", "Paris"},
      {"a zero-padded keyword joins cleanly",
       Bytes(Dataset(2, 25, Lit("sun\0")), Dataset(2, 25, "sea")), "Keywords", "sun, sea"},
  };
  for (const Row& r : rows) {
    TIptc iptc;
    // Every well-formed block must read without an error message.
    EXPECT_EQ(ReadMeta(iptc, r.Block), "") << r.Name;
    EXPECT_EQ(iptc.GetValue(r.Key), r.Value) << r.Name;
  }
}

// A block starting with 8BIM has its datasets expected at offset 12: 4 signature bytes, a 2-byte
// resource ID, a 2-byte empty name and a 4-byte size. In the second row offset 12 holds x, so
// nothing is read.
TEST_F(IptcTest, MalformedBlocks)
{
  struct Row {
    const char* Name;
    std::string Block;
    const char* Error;
    const char* City; // read before the end
  } rows[] = {
      {"empty block", "", "Stream read error", ""},
      {"no dataset at offset 12", Bytes("8BIM", std::string(8, '\0'), "xx", Dataset(2, 90, "Oslo")), "", ""},
      {"marker other than 1C stops the walk", Bytes(Dataset(2, 90, "Oslo"), Lit("\x1D\x02\x19\x00\x01k")), "", "Oslo"},
      {"text longer than the block", Bytes(Dataset(2, 90, "Oslo"), DatasetWithLength(2, 25, 10, "abc")),
       "Stream read error", "Oslo"},
      {"extended text dataset raises", Bytes(Dataset(2, 90, "Oslo"), DatasetWithLength(2, 25, 0x8004, "abcdefgh")),
       "Extended IPTC dataset not supported", "Oslo"},
      {"extended dataset without a name ends quietly",
       Bytes(Dataset(2, 90, "Oslo"), DatasetWithLength(2, 99, 0x8004, "abcd"), Dataset(2, 25, "late")), "", "Oslo"},
      {"five bytes or fewer left end the walk", Bytes(Dataset(2, 90, "Oslo"), Lit("\x1C\x02\x19\x00\x05")), "", "Oslo"},
  };
  for (const Row& r : rows) {
    TIptc iptc;
    EXPECT_EQ(ReadMeta(iptc, r.Block), r.Error) << r.Name;
    EXPECT_EQ(iptc.GetValue("City"), r.City) << r.Name;
    // Keywords must never be stored, since every keyword dataset here sits at or past the point
    // where the walk ends.
    EXPECT_EQ(iptc.GetValue("Keywords"), "") << r.Name;
  }
}

TEST_F(IptcTest, ExtendedNumericDatasetIsAPlainNumber)
{
  // Nothing is passed over, so the two bytes read belong to what follows.
  TIptc iptc;
  // 0x8002 announces two length bytes; U16be(640) supplies them, and they come back as ImageWidth,
  // with the Oslo dataset following right after.
  EXPECT_EQ(ReadMeta(iptc, Bytes(DatasetWithLength(3, 20, 0x8002, U16be(640)), Dataset(2, 90, "Oslo"))), "");
  EXPECT_EQ(iptc.GetValue("ImageWidth"), "640");
  EXPECT_EQ(iptc.GetValue("City"), "Oslo");
}

// Joining rebuilt the whole text at every repeat, which is quadratic in the number of
// keywords; the value now grows in place and stops at 64 KiB.
TEST_F(IptcTest, ManyKeywordsStopAt64KiB)
{
  std::string block;
  // Each keyword dataset is six bytes, so the block is about six million bytes before the City
  // dataset.
  for (int i = 0; i < 1000000; ++i)
    block += Dataset(2, 25, "k");
  block += Dataset(2, 90, "Oslo");
  TIptc iptc;
  EXPECT_EQ(ReadMeta(iptc, block), "");
  const std::string keywords = iptc.GetValue("Keywords");
  // Each keyword after the first adds three bytes, so a million of them would far exceed 65536;
  // the value stops at exactly that length.
  EXPECT_EQ(keywords.size(), 65536u);
  EXPECT_EQ(keywords.substr(0, 10), "k, k, k, k");
}

} // namespace
