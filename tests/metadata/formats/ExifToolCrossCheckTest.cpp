// The JPEG and EXIF readers against exiftool, on a file that exiftool itself wrote.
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

} // namespace
