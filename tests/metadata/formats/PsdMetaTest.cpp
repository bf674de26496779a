/*
 * Checks the PSD reader on files made of Header, an image resources section built by Resources
 * from Resource blocks, and in the resource tests a zero 32-bit length after it. Header values
 * come from the fixed file header. Resources with the ids the rows use are handed to IPTC, EXIF
 * and XMP child readers. The walk over resources stops at an unknown signature, passes over EXIF
 * blocks after the eighth, and raises when data runs past the file.
 */
#include "metadata/formats/PsdMeta.h"

#include <gtest/gtest.h>

#include "metadata/formats/Exif.h"
#include "metadata/formats/Iptc.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/Xmp.h"

using namespace metabytes;

namespace {

std::string Header(unsigned Version, uint32_t Width, uint32_t Height, unsigned Mode)
{
  // Height is written before width, and four bytes of colour mode data with their length come
  // before the resources, so the reader has to skip them by that length.
  return Bytes("8BPS",
               U16be(Version),
               std::string(6, '\0'),  // reserved
               U16be(3),              // channels
               U32be(Height),
               U32be(Width),
               U16be(8),              // depth
               U16be(Mode),
               U32be(4), "abcd");     // colour mode data
}

// An image resource: "8BIM", id, name (length byte, characters, a pad to an even length),
// data size, data, a pad byte after odd data.
std::string Resource(unsigned Id, const std::string& Name, const std::string& Data)
{
  // With an empty name the name field is the length byte plus one pad, two bytes. "Layer 1" takes
  // the length byte and seven characters, eight bytes, with no pad. Data "xyz" gets one pad byte
  // after it.
  return Bytes("8BIM",
               U16be(Id),
               U8(static_cast<unsigned>(Name.size())), Name, Name.size() % 2 == 0 ? U8(0) : "",
               U32be(static_cast<uint32_t>(Data.size())),
               Data,
               Data.size() % 2 == 1 ? U8(0) : "");
}

std::string Resources(const std::string& Blocks)
{
  return Bytes(U32be(static_cast<uint32_t>(Blocks.size())), Blocks);
}

std::string Iptc(const std::string& City) { return Bytes(Lit("\x1C\x02\x5A"), U16be(static_cast<unsigned>(City.size())), City); }

const std::string TitlePacket = XmpTitlePacket("Poster");

using PsdMetaTest = MetaValuesTest;

TEST_F(PsdMetaTest, HeaderValues)
{
  struct Row {
    const char* Name;
    std::string File;
    const char* Key;
    const char* Value;
  } rows[] = {
      {"width", Bytes(Header(1, 3000, 2000, 3), Resources("")), "ImageWidth", "3000"},
      {"height", Bytes(Header(1, 3000, 2000, 3), Resources("")), "ImageHeight", "2000"},
      {"RGB", Bytes(Header(1, 3000, 2000, 3), Resources("")), "ColorMode", "RGB"},
      {"Lab", Bytes(Header(1, 30, 20, 9), Resources("")), "ColorMode", "Lab"},
      {"bitmap", Bytes(Header(1, 30, 20, 0), Resources("")), "ColorMode", "Bitmap"},
      {"mode 5 has no name", Bytes(Header(1, 30, 20, 5), Resources("")), "ColorMode", ""},
      {"mode 6 has no name", Bytes(Header(1, 30, 20, 6), Resources("")), "ColorMode", ""},
      {"large document format", Bytes(Header(2, 3000, 2000, 3), Resources("")), "ImageWidth", ""},
      {"wrong signature", Bytes("8BPX", Header(1, 3000, 2000, 3).substr(4)), "ImageWidth", ""},
  };
  for (const Row& r : rows) {
    TPsdMeta psd;
    EXPECT_EQ(ReadMeta(psd, r.File), "") << r.Name;
    EXPECT_EQ(psd.GetValue(r.Key), r.Value) << r.Name;
  }
}

TEST_F(PsdMetaTest, ResourcesGoToTheirChildren)
{
  struct Row {
    const char* Name;
    std::string Blocks;
    const char* Key;
    const char* Value;
    const char* Error;
  } rows[] = {
      {"IPTC after a resource named Layer 1", Bytes(Resource(1005, "Layer 1", "xyz"), Resource(0x0404, "", Iptc("Oslo"))),
       "City", "Oslo", ""},
      {"IPTC after a resource with an even name",
       Bytes(Resource(1005, "Layer", "xy"), Resource(0x0404, "", Iptc("Oslo"))), "City", "Oslo", ""},
      {"EXIF data 1", Resource(0x0422, "", TiffWithText(0x010F, "Canon")), "Make", "Canon", ""},
      {"EXIF data 3", Resource(0x0423, "", TiffWithText(0x0110, "EOS")), "Model", "EOS", ""},
      {"XMP", Resource(0x0424, "", TitlePacket), "Title", "Poster", ""},
      {"an empty IPTC resource gives nothing", Bytes(Resource(0x0404, "", ""), Resource(0x0424, "", TitlePacket)),
       "Title", "Poster", ""},
      {"another signature ends the walk",
       Bytes(Resource(1005, "", "ab"), "8B64", Resource(0x0424, "", TitlePacket).substr(4)), "Title", "", ""},
      {"at most eight EXIF blocks",
       Bytes(Resource(0x0422, "", TiffWithText(0x0110, "1")), Resource(0x0422, "", TiffWithText(0x0110, "2")),
             Resource(0x0422, "", TiffWithText(0x0110, "3")), Resource(0x0422, "", TiffWithText(0x0110, "4")),
             Resource(0x0422, "", TiffWithText(0x0110, "5")), Resource(0x0422, "", TiffWithText(0x0110, "6")),
             Resource(0x0422, "", TiffWithText(0x0110, "7")), Resource(0x0423, "", TiffWithText(0x0110, "8")),
             Resource(0x0422, "", TiffWithText(0x010F, "Ninth"))),
       "Make", "", ""},
      {"data longer than the file", Bytes("8BIM", U16be(0x0404), U16be(0), U32be(5000), Iptc("Oslo")), "ImageWidth",
       "30", "Stream read error"},
  };
  for (const Row& r : rows) {
    TPsdMeta psd;
    // A zero 32-bit length follows the resources section in every row.
    EXPECT_EQ(ReadMeta(psd, Bytes(Header(1, 30, 20, 3), Resources(r.Blocks), U32be(0))), r.Error) << r.Name;
    EXPECT_EQ(psd.GetValue(r.Key), r.Value) << r.Name;
  }
}

TEST_F(PsdMetaTest, ChildPriorities)
{
  TPsdMeta psd;
  EXPECT_EQ(ReadMeta(psd, Bytes(Header(1, 30, 20, 3),
                                Resources(Bytes(Resource(0x0404, "", Iptc("Oslo")),
                                                Resource(0x0422, "", TiffWithText(0x010F, "Canon")),
                                                Resource(0x0424, "", TitlePacket))))),
            "");
  // One IPTC, one EXIF and one XMP resource give three children, with priorities XMP 2, EXIF 4 and
  // IPTC 5.
  ASSERT_EQ(psd.SubMeta.Count(), 3u);
  EXPECT_EQ(psd.SubMeta.FindByClass<TXmp>()->Priority, 2);
  EXPECT_EQ(psd.SubMeta.FindByClass<TExif>()->Priority, 4);
  EXPECT_EQ(psd.SubMeta.FindByClass<TIptc>()->Priority, 5);
}

} // namespace
