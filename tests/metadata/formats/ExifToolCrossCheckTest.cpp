// The metadata readers against exiftool, on files that exiftool itself wrote or read.
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

} // namespace
