// The metadata readers against exiftool, on files that the tests build and exiftool reads or tags.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/TestEnv.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaFileFactory.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/QtffBytes.h"
#include "metadata/formats/ZipBytes.h"
#include "util/DateUtils.h"

using namespace metabytes;

namespace {

bool RunTool(const std::string& Command, std::string& Output)
{
  Output.clear();
  FILE* p = ::popen(("LC_ALL=C.UTF-8 " + Command + " 2>/dev/null").c_str(), "r");
  if (!p)
    return false;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
    Output.append(buf.data(), n);
  return ::pclose(p) == 0;
}

// "51 deg 30' 26.28" N" as decimal degrees, negative in the south and west.
double DegreesOf(const std::string& Text)
{
  double d = 0, m = 0, sec = 0;
  std::string ref = ParseGPSDegrees(Text, d, m, sec);
  return ref.empty() ? NAN : GPSToDecimal(d, m, sec, ref);
}

// exiftool's JSON value as one text: lists joined with ", ", numbers as written.
std::string JsonText(const nlohmann::json& Value)
{
  if (Value.is_string())
    return Value.get<std::string>();
  if (!Value.is_array())
    return Value.dump();
  std::string text;
  for (const nlohmann::json& item : Value)
    text += (text.empty() ? "" : ", ") + JsonText(item);
  return text;
}

// Tags the file with exiftool, then compares the reader's value of each key with exiftool's.
void ExpectExifToolValues(const std::string& File, const std::string& Tagging, const std::vector<std::string>& Keys)
{
  std::string out;
  ASSERT_TRUE(RunTool("exiftool -q -overwrite_original " + Tagging + " '" + File + "'", out)) << File;
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(File);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(File);
  std::string keys;
  for (const std::string& k : Keys)
    keys += " -" + k;
  ASSERT_TRUE(RunTool("exiftool -j" + keys + " '" + File + "'", out));
  nlohmann::json values = nlohmann::json::parse(out)[0];
  for (const std::string& k : Keys) {
    ASSERT_TRUE(values.contains(k)) << k;
    EXPECT_EQ(meta->GetValue(k), JsonText(values[k])) << File << ": " << k;
  }
}

using ExifToolCrossCheckTest = MetaValuesTest; // under C.UTF-8

TEST_F(ExifToolCrossCheckTest, CameraJpegAgreesWithExifTool)
{
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";

  std::string dir = testenv::MakeTempDir();
  std::string file = dir + "/camera.jpg";
  testenv::WriteFile(file, Bytes(Lit("\xFF\xD8"),
                                 Sof(0xC0, 32, 16),
                                 Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")),
                                 Lit("\x00\xFF\xD9")));
  ASSERT_TRUE(RunTool("exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 5D Mark IV'"
                  " '-DateTimeOriginal=2021:07:04 13:05:59' -Orientation#=6 -ExposureTime=1/250"
                  " -FNumber=2.8 -ISO=400 -GPSLatitude=51.5073 -GPSLatitudeRef=N"
                  " -GPSLongitude=0.1277 -GPSLongitudeRef=W '" + file + "'", out));

  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(file);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(file);

  ASSERT_TRUE(RunTool("exiftool -j -Make -Model -DateTimeOriginal -Orientation '" + file + "'", out));
  nlohmann::json texts = nlohmann::json::parse(out)[0];
  const char* textKeys[] = {"Make", "Model", "DateTimeOriginal", "Orientation"};
  for (const char* key : textKeys)
    EXPECT_EQ(meta->GetValue(key), texts[key].get<std::string>()) << key;
  EXPECT_EQ(meta->GetValue("Orientation"), "Rotate 90 CW");

  ASSERT_TRUE(RunTool("exiftool -j -n -ExposureTime -FNumber -ISO -GPSLatitude -GPSLongitude '" + file + "'", out));
  nlohmann::json numbers = nlohmann::json::parse(out)[0];
  struct Row {
    const char* Ours;
    const char* Theirs;
  } rows[] = {{"ExposureTime", "ExposureTime"}, {"FNumber", "FNumber"}, {"PhotographicSensitivity", "ISO"}};
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(std::stod(meta->GetValue(r.Ours)), numbers[r.Theirs].get<double>()) << r.Ours;
  // Seconds are written with up to 15 digits, so the positions agree to far below a metre.
  EXPECT_NEAR(DegreesOf(meta->GetValue("GPSLatitude")), numbers["GPSLatitude"].get<double>(), 1e-9);
  EXPECT_NEAR(DegreesOf(meta->GetValue("GPSLongitude")), numbers["GPSLongitude"].get<double>(), 1e-9);
}

// A movie that exiftool tags: the item list's title, the user data's make and the location of
// the keys, where phones write them.
TEST_F(ExifToolCrossCheckTest, Mp4AgreesWithExifTool)
{
  using namespace qtffbytes;
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";
  std::string dir = testenv::MakeTempDir();
  std::string file = dir + "/clip.mp4";
  testenv::WriteFile(file, Bytes(Ftyp("mp42"),
                                 Box("moov", Mvhd(3600000000u, 3600000000u, 600, 6300) +
                                                 Box("trak", Tkhd(1920, 1080))),
                                 Box("mdat", std::string(16, '\0'))));
  ASSERT_TRUE(RunTool("exiftool -q -overwrite_original '-ItemList:Title=Harbour at dusk' -UserData:Make=Apple"
                      " '-Keys:GPSCoordinates=40.7484, -73.9857, 10' '" + file + "'", out));

  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(file);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(file);

  ASSERT_TRUE(RunTool("exiftool -j -n -Title -Make -Duration -GPSLatitude -GPSLongitude '" + file + "'", out));
  nlohmann::json theirs = nlohmann::json::parse(out)[0];
  EXPECT_EQ(meta->GetValue("Title"), theirs["Title"].get<std::string>());
  EXPECT_EQ(meta->GetValue("Make"), theirs["Make"].get<std::string>());
  EXPECT_EQ(meta->GetInteger("Duration"), std::nearbyint(theirs["Duration"].get<double>()));
  // Seconds with two decimals: within a tenth of a metre.
  EXPECT_NEAR(DegreesOf(meta->GetValue("GPSLatitude")), theirs["GPSLatitude"].get<double>(), 1e-6);
  EXPECT_NEAR(DegreesOf(meta->GetValue("GPSLongitude")), theirs["GPSLongitude"].get<double>(), 1e-6);
}

TEST_F(ExifToolCrossCheckTest, DocxAgreesWithExifTool)
{
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";
  std::string dir = testenv::MakeTempDir();
  std::string file = dir + "/report.docx";
  testenv::WriteFile(file, zipbytes::ZipArchive(
                               {{"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
                                {"docProps/core.xml",
                                 "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/"
                                 "metadata/core-properties\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                                 "<dc:title>Quarterly report</dc:title>"
                                 "<cp:lastModifiedBy>Ann Smith</cp:lastModifiedBy></cp:coreProperties>"}}));
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(file);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(file);

  ASSERT_TRUE(RunTool("exiftool -j -Title -LastModifiedBy '" + file + "'", out));
  nlohmann::json theirs = nlohmann::json::parse(out)[0];
  if (!theirs.contains("Title"))
    GTEST_SKIP() << "exiftool reads no zipped documents without Archive::Zip";
  EXPECT_EQ(meta->GetValue("Title"), theirs["Title"].get<std::string>());
  EXPECT_EQ(meta->GetValue("LastModifiedBy"), theirs["LastModifiedBy"].get<std::string>());
}

TEST_F(ExifToolCrossCheckTest, IptcAndXmpOfAJpegAgreeWithExifTool)
{
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";
  std::string file = testenv::MakeTempDir() + "/tagged.jpg";
  testenv::WriteFile(file, Bytes(Lit("\xFF\xD8"),
                                 Sof(0xC0, 32, 16),
                                 Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")),
                                 Lit("\x00\xFF\xD9")));
  ExpectExifToolValues(file,
                       "-IPTC:Keywords=sun -IPTC:Keywords=sea -IPTC:Keywords=sand -IPTC:City=Oslo"
                       " '-XMP-dc:Title=Harbour at dawn' '-XMP-dc:Creator=Ann Lee' '-XMP-dc:Creator=Bo Chen'"
                       " -XMP-xmp:Rating=4",
                       {"Keywords", "City", "Title", "Creator", "Rating"});
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(file);
  meta->LoadFromFile(file);
  EXPECT_EQ(meta->GetValue("Keywords"), "sun, sea, sand");
  EXPECT_EQ(meta->GetValue("Creator"), "Ann Lee, Bo Chen");
}

TEST_F(ExifToolCrossCheckTest, XmpAndExifOfAPngAgreeWithExifTool)
{
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";
  std::string file = testenv::MakeTempDir() + "/tagged.png";
  // A 1x1 RGBA image with correct CRCs.
  testenv::WriteFile(file, Bytes(Lit("\x89PNG\r\n\x1A\n"),
                                 Lit("\x00\x00\x00\x0DIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1F\x15\xC4\x89"),
                                 Lit("\x00\x00\x00\x0DIDAT\x78\x9C\x63\xF8\xCF\xC0\xF0\x1F\x00\x05\x00\x01\xFF\x89\x99\x3D\x1D"),
                                 Lit("\x00\x00\x00\x00IEND\xAE\x42\x60\x82")));
  ExpectExifToolValues(file, "'-XMP-dc:Title=Harbour at dawn' -EXIF:Make=Canon",
                       {"Title", "Make", "ImageWidth", "ImageHeight", "BitDepth", "ColorType", "Compression", "Filter",
                        "Interlace"});
}

// An MP3 whose ID3 version 2.3 tag the test writes (exiftool writes no ID3): title in UTF-16,
// album in 8 bits, genre by number.
TEST_F(ExifToolCrossCheckTest, Mp3TagAgreesWithExifTool)
{
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";
  auto frame = [](const char* Id, const std::string& Content) {
    return Bytes(Id, U32be(static_cast<uint32_t>(Content.size())), U16be(0), Content);
  };
  const std::string frames = Bytes(frame("TIT2", Bytes(U8(1), Lit("\xFF\xFE"), Lit("N\0o\0c\0t\0u\0r\0n\0e\0 \0\xE9\0"))),
                                   frame("TALB", Bytes(U8(0), "Night Music")),
                                   frame("TCON", Bytes(U8(0), "(17)")));
  const auto size = static_cast<uint32_t>(frames.size());
  const std::string tag = Bytes("ID3", U8(3), U8(0), U8(0),
                                U8(size >> 21 & 0x7F), U8(size >> 14 & 0x7F), U8(size >> 7 & 0x7F), U8(size & 0x7F),
                                frames);
  const std::string audioFrame = Bytes(Lit("\xFF\xFB\x90\x64"), std::string(413, '\0'));
  const std::string file = testenv::MakeTempDir() + "/song.mp3";
  testenv::WriteFile(file, tag + audioFrame + audioFrame);

  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(file);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(file);
  ASSERT_TRUE(RunTool("exiftool -j -Title -Album -Genre '" + file + "'", out));
  nlohmann::json theirs = nlohmann::json::parse(out)[0];
  for (const char* key : {"Title", "Album", "Genre"})
    EXPECT_EQ(meta->GetValue(key), JsonText(theirs[key])) << key;
  EXPECT_EQ(meta->GetValue("Title"), "Nocturne \xC3\xA9");
}

// A lossy WebP that exiftool gives EXIF and XMP blocks (and so an extended header).
TEST_F(ExifToolCrossCheckTest, WebPAgreesWithExifTool)
{
  std::string out;
  if (!RunTool("exiftool -ver", out))
    GTEST_SKIP() << "exiftool is not installed";
  const std::string vp8 = Bytes(Lit("\x30\x01\x00"),          // frame tag
                                Lit("\x9D\x01\x2A"),          // start code
                                U16le(64), U16le(48),          // width, height
                                std::string(20, '\0'));
  const std::string file = testenv::MakeTempDir() + "/image.webp";
  testenv::WriteFile(file, Bytes("RIFF", U32le(static_cast<uint32_t>(vp8.size() + 12)), "WEBP",
                                 "VP8 ", U32le(static_cast<uint32_t>(vp8.size())), vp8));
  ExpectExifToolValues(file, "'-XMP-dc:Title=Harbour at dawn' -Make=Canon",
                       {"ImageWidth", "ImageHeight", "Title", "Make"});
}

} // namespace
