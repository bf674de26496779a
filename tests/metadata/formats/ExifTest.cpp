/*
 * Checks the EXIF reader against TIFF structures built in memory in either byte order. The tests
 * cover camera values and their texts, zero denominators, locale-dependent decimals, which
 * directory wins, headers that are not TIFF, loops and long chains of sub-directories, truncated
 * data, and embedded XMP and IPTC blocks. Each test builds bytes with the Tiff helper or the Bytes
 * and U16/U32 writers, loads them through a memory stream, and compares GetValue texts or the
 * count of stored values. The RW2 and TIFF readers are used where the EXIF parsing is reached
 * through them.
 */
#include "metadata/formats/Exif.h"

#include <clocale>
#include <gtest/gtest.h>

#include "metadata/formats/Iptc.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/RW2Meta.h"
#include "metadata/formats/TiffMeta.h"
#include "metadata/formats/Xmp.h"

using namespace metabytes;

namespace {

class ExifTest : public MetaValuesTest {
protected:

  // A parse error is not caught here, so EXPECT_THROW(Read(...)) sees it; on success the reader
  // holds whatever the stream produced.
  static std::unique_ptr<TExif> Read(const std::string& Bytes)
  {
    auto exif = std::make_unique<TExif>();
    TMetaMemoryStream s(Bytes);
    exif->LoadFromStream(s);
    return exif;
  }
};

// A camera-style structure in either byte order.
std::string CameraTiff(const Tiff& t)
{
  // The three lists feed IFD0, the EXIF directory and the GPS directory. Each value is picked so
  // its text can be checked by hand: 1/250 gives 0.004, 28/10 gives 2.8, and three shorts need 6
  // bytes, more than the 4-byte value field, so they are stored out of line.
  return t.Build(
      {
          t.Ascii(0x010F, "Canon"),
          t.Ascii(0x0110, "EOS 5D"),
          t.Short(0x0112, 6),
          {0x0102, 3, 3, t.U16(8) + t.U16(8) + t.U16(8)},  // BitsPerSample, at an offset
          t.Rat(0x011A, 72, 1),
          t.Short(0x0128, 2),
          t.Short(0x0103, 6),
      },
      {
          t.Rat(0x829A, 1, 250),
          t.Rat(0x829D, 28, 10),
          t.Short(0x8827, 400),
          t.Ascii(0x9003, "2021:07:04 13:05:59"),
          t.Short(0x9209, 16),
          t.Short(0xA001, 65535),
          {0xA300, 7, 1, Lit("\x03\0\0\0")},             // FileSource, one undefined byte
          {0x9000, 7, 4, "0232"},                        // ExifVersion
          t.Short(0xA401, 1),                            // CustomRendered: no texts
          {0x9204, 10, 1, t.U32(static_cast<uint32_t>(-1)) + t.U32(3)},  // ExposureBiasValue
          {0x9400, 9, 1, t.U32(static_cast<uint32_t>(-12))},             // Temperature, SLONG
          {0x9010, 129, 7, "+02:00" + Lit("\0")},                        // OffsetTime as UTF-8
          {0x927C, 7, 8, "MAKERNOT"},
      },
      {
          {0x0000, 1, 4, Lit("\x02\x03\x00\x00")},
          t.Ascii(0x0001, "N"),
          {0x0002, 5, 3, t.Rational(51, 1) + t.Rational(30, 1) + t.Rational(2647, 100)},
          t.Ascii(0x0003, "W"),
          {0x0004, 5, 3, t.Rational(0, 1) + t.Rational(7, 1) + t.Rational(3972, 100)},
          {0x0007, 5, 3, t.Rational(14, 1) + t.Rational(5, 1) + t.Rational(61, 2)},
      });
}

TEST_F(ExifTest, CameraValuesInBothByteOrders)
{
  // The expected texts trace the conversions. The signed rational -1/3 prints with 15 significant
  // digits. The GPS seconds 2647/100 print as 26.47 with the reference letter appended. The time
  // stamp 14, 5 and 61/2 prints unpadded as 14:5:30.5. FileSource uses its single undefined byte,
  // and MakerNote stores an empty text.
  struct Row {
    const char* Key;
    const char* Value;
  } rows[] = {
      {"Make", "Canon"},
      {"Model", "EOS 5D"},
      {"Orientation", "Rotate 90 CW"},
      {"BitsPerSample", "8"},
      {"XResolution", "72"},
      {"ResolutionUnit", "inches"},
      {"Compression", "JPEG"},
      {"ExposureTime", "0.004"},
      {"FNumber", "2.8"},
      {"PhotographicSensitivity", "400"},
      {"DateTimeOriginal", "2021:07:04 13:05:59"},
      {"Flash", "Off, Did not fire"},
      {"ColorSpace", "Uncalibrated"},
      {"FileSource", "Digital Camera"},
      {"ExifVersion", "0232"},
      {"CustomRendered", "1"},
      {"ExposureBiasValue", "-0.333333333333333"},
      {"Temperature", "-12"},
      {"OffsetTime", "+02:00"},
      {"GPSVersionID", "2"},
      {"GPSLatitudeRef", "N"},
      {"GPSLatitude", "51 deg 30' 26.47\" N"},
      {"GPSLongitude", "0 deg 7' 39.72\" W"},
      {"GPSTimeStamp", "14:5:30.5"},
      {"MakerNote", ""},
  };
  // The same values in little-endian (II) and big-endian (MM) order must give identical texts;
  // ByteOrder records 0 for II and 1 for MM.
  for (bool big : {false, true}) {
    auto exif = Read(CameraTiff(Tiff(big)));
    EXPECT_EQ(exif->ByteOrder, big ? 1 : 0);
    for (const Row& r : rows)
      EXPECT_EQ(exif->GetValue(r.Key), r.Value) << r.Key << (big ? " (MM)" : " (II)");
  }
}

TEST_F(ExifTest, CodedNumbersWithoutATextGiveNoValue)
{
  Tiff t(false);
  // Coded numbers with no matching text are dropped rather than stored as raw numbers, so none of
  // the three appears.
  auto exif = Read(t.Build({t.Short(0x0112, 0), t.Short(0x0103, 5), t.Short(0x0128, 9)}));
  EXPECT_EQ(exif->Values.Count(), 0u);
}

TEST_F(ExifTest, ZeroDenominatorsGiveTheInfiniteAndUndefinedTexts)
{
  Tiff t(true);
  // 0/0 reads as Nan and 5/0 as +Inf; the signed rational -5/0 reads as -Inf, all from a
  // big-endian file.
  auto exif = Read(t.Build({t.Rat(0x011A, 0, 0), t.Rat(0x011B, 5, 0)},
                           {{0x9204, 10, 1, t.U32(static_cast<uint32_t>(-5)) + t.U32(0)}}));
  EXPECT_EQ(exif->GetValue("XResolution"), "Nan");
  EXPECT_EQ(exif->GetValue("YResolution"), "+Inf");
  EXPECT_EQ(exif->GetValue("ExposureBiasValue"), "-Inf");
}

TEST_F(ExifTest, DecimalSeparatorFollowsTheRegionalSettings)
{
  // setlocale serves only as a probe for an installed locale with a decimal comma; the first that
  // succeeds is used, and the test is skipped when none is present.
  const char* locales[] = {"de_DE.UTF-8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"};
  const char* comma = nullptr;
  for (const char* l : locales)
    if (std::setlocale(LC_NUMERIC, l)) {
      comma = l;
      break;
    }
  if (!comma)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  // Under that locale the seconds 2647/100 print as 26,47, so the number formatting follows
  // LC_NUMERIC.
  TLocaleScope locale(comma);
  Tiff t(false);
  auto exif = Read(t.Build({}, {}, {t.Ascii(1, "N"), {2, 5, 3, t.Rational(51, 1) + t.Rational(30, 1) + t.Rational(2647, 100)}}));
  EXPECT_EQ(exif->GetValue("GPSLatitude"), "51 deg 30' 26,47\" N");
}

TEST_F(ExifTest, FirstIfdWinsOverTheThumbnailDirectory)
{
  Tiff t(false);
  // Both IFD0 and the later directory give a width, and the 4000 from IFD0 is kept; Compression,
  // present only in the later directory, is still stored.
  auto exif = Read(t.Build({t.Long(0x0100, 4000)}, {}, {}, {t.Long(0x0100, 160), t.Short(0x0103, 6)}));
  EXPECT_EQ(exif->GetValue("ImageWidth"), "4000");
  EXPECT_EQ(exif->GetValue("Compression"), "JPEG");
}

TEST_F(ExifTest, HeadersThatAreNotTiffStoreNothing)
{
  // Each header fails a different check: the byte order mark, the magic 42, an RW2 magic the plain
  // reader refuses, an IFD0 offset of 4 that lies inside the 8-byte header, and input too short
  // for the mark.
  struct Row {
    const char* Name;
    std::string Bytes;
  } rows[] = {
      {"wrong byte order", Bytes("IM", U16le(42), U32le(8), U16le(0))},
      {"wrong magic", Bytes("II", U16le(43), U32le(8), U16le(0))},
      {"RW2 magic without RW2 reader", Bytes("II", U16le(0x55), U32le(8), U16le(0))},
      {"IFD0 inside the header", Bytes("MM", U16be(42), U32be(4), U16be(0))},
      {"too short for the byte order", "I"},
      {"empty", ""},
  };
  // None of these counts as an error: loading must not throw and must store nothing.
  for (const Row& r : rows) {
    TExif exif;
    TMetaMemoryStream s(r.Bytes);
    EXPECT_NO_THROW(exif.LoadFromStream(s)) << r.Name;
    EXPECT_EQ(exif.Values.Count(), 0u) << r.Name;
  }
}

TEST_F(ExifTest, Rw2MagicIsReadByTheRw2ReaderOnly)
{
  // The second argument writes 0x55 as the magic in place of 42.
  Tiff t(false, 0x55);
  std::string raw = t.Build({t.Ascii(0x010F, "Panasonic")});
  TRW2Meta rw2;
  TMetaMemoryStream s1(raw);
  rw2.LoadFromStream(s1);
  EXPECT_EQ(rw2.GetValue("Make"), "Panasonic");
  // The TIFF reader stores no Make from the same bytes.
  TTiffMeta tiff;
  TMetaMemoryStream s2(raw);
  tiff.LoadFromStream(s2);
  EXPECT_EQ(tiff.GetValue("Make"), "");
  ASSERT_EQ(tiff.SubMeta.Count(), 1u); // the child exists, with nothing in it
  EXPECT_EQ(tiff.SubMeta[0].Priority, 4);
}

TEST_F(ExifTest, DirectoryWithTooManyEntriesAddsNothing)
{
  // The oversized count makes the whole directory add nothing, so the Make entry in its first slot
  // is not stored either.
  const std::string tiff = Bytes("II", U16le(42), U32le(8),
                                 U16le(300),                            // entry count beyond 254
                                 U16le(0x010F), U16le(2), U32le(4),     // would be Make
                                 Lit("Sony"),
                                 U32le(0));
  auto exif = Read(tiff);
  EXPECT_EQ(exif->Values.Count(), 0u);
}

TEST_F(ExifTest, SubDirectoryLoopsAreReadOnce)
{
  // IFD0 points its EXIF directory at itself and IFD1 back at IFD0.
  const std::string tiff = Bytes("II", U16le(42), U32le(8),
                                 U16le(2),
                                 U16le(0x8769), U16le(4), U32le(1), U32le(8),   // EXIF pointer to IFD0
                                 U16le(0x8825), U16le(4), U32le(1), U32le(38),  // GPS pointer to its own IFD
                                 U32le(8),                                       // next IFD: IFD0 again
                                 U16le(2),                                       // GPS IFD at 38
                                 U16le(0x0001), U16le(2), U32le(2), Lit("S\0\0\0"),
                                 U16le(0x8825), U16le(4), U32le(1), U32le(38),  // points at itself
                                 U32le(0));
  // The walk must end despite three self-references, and the GPS directory at 38, which is 8 + 2 +
  // 2 × 12 + 4, is still read.
  auto exif = Read(tiff);
  EXPECT_EQ(exif->GetValue("GPSLatitudeRef"), "S");
}

TEST_F(ExifTest, LongChainsOfSubDirectoriesAreCut)
{
  // IFD0 holds Make and points to an EXIF directory, which points to the next one, and so on
  // through 100000 distinct directories: no loop, so only the caps end the walk.
  const uint32_t count = 100000, size = 18; // count, one entry, next-IFD offset
  std::string tiff = Bytes("II", U16le(42), U32le(8),
                           U16le(2),
                           U16le(0x010F), U16le(2), U32le(4), "Sony",
                           U16le(0x8769), U16le(4), U32le(1), U32le(8 + 30),
                           U32le(0));
  for (uint32_t i = 1; i <= count; ++i)
    tiff += Bytes(U16le(1),
                  U16le(0x8769), U16le(4), U32le(1), U32le(8 + 30 + i * size),
                  U32le(0));
  // The read returns despite the chain of 100000 directories, and Make from IFD0 survives the cut.
  auto exif = Read(tiff);
  EXPECT_EQ(exif->GetValue("Make"), "Sony");
}

TEST_F(ExifTest, HemisphereIsAppendedOnce)
{
  // A GPS directory whose only entry points to a second GPS directory with the position.
  const std::string tiff = Bytes("MM", U16be(42), U32be(8),
                                 U16be(1),
                                 U16be(0x8825), U16be(4), U32be(1), U32be(26),   // GPS IFD at 26
                                 U32be(0),
                                 U16be(1),                                        // GPS IFD
                                 U16be(0x8825), U16be(4), U32be(1), U32be(44),   // nested GPS IFD at 44
                                 U32be(0),
                                 U16be(2),                                        // nested GPS IFD
                                 U16be(0x0001), U16be(2), U32be(2), Lit("S\0\0\0"),
                                 U16be(0x0002), U16be(5), U32be(3), U32be(70),
                                 U32be(1), U32be(1), U32be(2), U32be(1), U32be(3), U32be(1));  // at 70
  // The offsets are 26 = 8 + 2 + 12 + 4 and 44 = 26 + 2 + 12 + 4. The latitude 1/1, 2/1, 3/1 gets
  // the reference S only once, although it is reached through two GPS directories.
  auto exif = Read(tiff);
  EXPECT_EQ(exif->GetValue("GPSLatitude"), "1 deg 2' 3\" S");

  // A second EXIF block read by the same parser leaves the first position alone.
  Tiff t(false);
  // A second load into the same reader, with latitude N 1 2 3, does not replace the GPSLatitude
  // already stored.
  std::string gps = t.Build({}, {}, {t.Ascii(1, "N"), {2, 5, 3, t.Rational(1, 1) + t.Rational(2, 1) + t.Rational(3, 1)}});
  TMetaMemoryStream again(gps);
  exif->LoadFromStream(again);
  EXPECT_EQ(exif->GetValue("GPSLatitude"), "1 deg 2' 3\" S");
}

TEST_F(ExifTest, TruncatedStructuresRaiseAndKeepWhatWasRead)
{
  // Every case cuts the data at a different point; the rational and the three shorts need more
  // than 4 bytes, so their offsets 0xFFFFFFF0 and 5000 are followed beyond the end.
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* Kept; // Make, read before the failure
  } rows[] = {
      {"IFD0 beyond the end", Bytes("II", U16le(42), U32le(100)), ""},
      {"header cut in the magic", Bytes("MM", U8(0)), ""},
      {"entry cut short",
       Bytes("II", U16le(42), U32le(8), U16le(2),
             U16le(0x010F), U16le(2), U32le(4), Lit("Sony"),
             U16le(0x0110), U16le(2)),
       "Sony"},
      {"no next-IFD offset",
       Bytes("II", U16le(42), U32le(8), U16le(1),
             U16le(0x010F), U16le(2), U32le(4), Lit("Sony")),
       "Sony"},
      {"rational beyond the end",
       Bytes("MM", U16be(42), U32be(8), U16be(2),
             U16be(0x010F), U16be(2), U32be(4), Lit("Sony"),
             U16be(0x011A), U16be(5), U32be(1), U32be(0xFFFF'FFF0), U32be(0)),
       "Sony"},
      {"short array beyond the end",
       Bytes("II", U16le(42), U32le(8), U16le(2),
             U16le(0x010F), U16le(2), U32le(4), Lit("Sony"),
             U16le(0x0102), U16le(3), U32le(3), U32le(5000), U32le(0)),
       "Sony"},
  };
  // Every truncated case raises EMetaParseError with the text Stream read error, and Make stays
  // stored whenever its entry came before the cut.
  for (const Row& r : rows) {
    TExif exif;
    TMetaMemoryStream s(r.Bytes);
    try {
      exif.LoadFromStream(s);
      ADD_FAILURE() << r.Name << ": no error";
    } catch (const EMetaParseError& e) {
      EXPECT_STREQ(e.what(), "Stream read error") << r.Name;
    }
    EXPECT_EQ(exif.GetValue("Make"), r.Kept) << r.Name;
  }
}

TEST_F(ExifTest, TextsBeyondTheEndAreEmpty)
{
  // Make asks for 20 bytes at 5000, wholly outside the data, and gives an empty text without
  // raising. Model asks for 8 bytes at 38, where IFD0 ends (8 + 2 + 24 + 4), and only the 3 bytes
  // EOS remain.
  const std::string tiff = Bytes("II", U16le(42), U32le(8), U16le(2),
                                 U16le(0x010F), U16le(2), U32le(20), U32le(5000),   // Make far away
                                 U16le(0x0110), U16le(2), U32le(8), U32le(38),      // Model cut by the end
                                 U32le(0),
                                 Lit("EOS"));
  auto exif = Read(tiff);
  EXPECT_EQ(exif->GetValue("Make"), "");
  EXPECT_EQ(exif->GetValue("Model"), "EOS");
}

TEST_F(ExifTest, EmbeddedXmpAndIptcBlocksBecomeChildren)
{
  Tiff t(false);
  // The first two entries carry embedded blocks, which become one TXmp and one TIptc child with
  // priorities 2 and 5. The Make entry is still stored in the reader itself.
  auto exif = Read(t.Build({
      {700, 1, 12, "<x:xmpmeta/>"},
      {33723, 7, 8, Lit("\x1C\x02\x00\x00\x02\x00\x04\x00")},
      t.Ascii(0x010F, "Nikon"),
  }));
  ASSERT_EQ(exif->SubMeta.Count(), 2u);
  EXPECT_NE(exif->SubMeta.FindByClass<TXmp>(), nullptr);
  EXPECT_EQ(exif->SubMeta.FindByClass<TXmp>()->Priority, 2);
  EXPECT_EQ(exif->SubMeta.FindByClass<TIptc>()->Priority, 5);
  EXPECT_EQ(exif->GetValue("Make"), "Nikon");

  // A block whose data starts beyond the end is ignored; one cut by the end raises.
  auto far = Read(t.Build({{700, 1, 12, ""}}).replace(8 + 2 + 8, 4, t.U32(9999)));
  EXPECT_EQ(far->SubMeta.Count(), 0u);
  std::string cut = t.Build({{700, 1, 12, "<x:xmpmeta/>"}});
  cut.resize(cut.size() - 4);
  EXPECT_THROW(Read(cut), EMetaParseError);
}

} // namespace

namespace {

// The blocks that a TIFF embeds are found from the TIFF reader, depth first.
TEST_F(ExifTest, EmbeddedBlockValuesAreReachableFromTheTiffReader)
{
  // ReadMeta returns an empty text on success. Title comes from the XMP block, City from the IPTC
  // block and Make from the TIFF itself, all through GetValue on the TIFF reader.
  Tiff t(true);
  const std::string xmp = "<x:xmpmeta><rdf:RDF><rdf:Description xmlns:dc=\"dc\"><dc:title>Harbour</dc:title>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // The IPTC value carries a two-byte big-endian length, 4, before the text Oslo.
  const std::string iptc = Bytes(Lit("\x1C\x02\x5A"), U16be(4), "Oslo");
  TTiffMeta tiff;
  EXPECT_EQ(ReadMeta(tiff, t.Build({{700, 1, static_cast<uint32_t>(xmp.size()), xmp},
                                    {33723, 7, static_cast<uint32_t>(iptc.size()), iptc},
                                    t.Ascii(0x010F, "Nikon")})),
            "");
  EXPECT_EQ(tiff.GetValue("Title"), "Harbour");
  EXPECT_EQ(tiff.GetValue("City"), "Oslo");
  EXPECT_EQ(tiff.GetValue("Make"), "Nikon");
}

} // namespace
