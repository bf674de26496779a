// The metadata readers against exiftool, on files that exiftool itself wrote.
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
#include "util/DateUtils.h"

using namespace metabytes;

namespace {

// Runs a shell command under LC_ALL=C.UTF-8 with its error output discarded and collects all of
// its standard output. It returns true only when popen succeeded and the command exited with
// status 0; Output is cleared first, so a failed start leaves it empty.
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
  // An empty reference from ParseGPSDegrees gives NAN, and a comparison with NAN never passes
  // EXPECT_NEAR, so an unparsable text fails the check.
  double d = 0, m = 0, sec = 0;
  std::string ref = ParseGPSDegrees(Text, d, m, sec);
  return ref.empty() ? NAN : GPSToDecimal(d, m, sec, ref);
}

// exiftool's JSON value as one text: lists joined with ", ", numbers as written.
std::string JsonText(const nlohmann::json& Value)
{
  // Nested arrays are flattened by the recursion. Numbers and other non-string values go through
  // dump, so a rating of 4 becomes the text 4.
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
  // exiftool writes the tags first, so the reader sees the file exactly as exiftool left it.
  ASSERT_TRUE(RunTool("exiftool -q -overwrite_original " + Tagging + " '" + File + "'", out)) << File;
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(File);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(File);
  std::string keys;
  for (const std::string& k : Keys)
    keys += " -" + k;
  ASSERT_TRUE(RunTool("exiftool -j" + keys + " '" + File + "'", out));
  // exiftool -j prints a JSON array with one object per file, hence the [0].
  nlohmann::json values = nlohmann::json::parse(out)[0];
  for (const std::string& k : Keys) {
    // A key exiftool does not report stops the check, since ASSERT in a void function returns at
    // once.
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

  // A minimal JPEG: start marker, a frame header from Sof, a scan header, one data byte and the
  // end marker; exiftool adds the tags to it.
  std::string dir = testenv::MakeTempDir();
  std::string file = dir + "/camera.jpg";
  testenv::WriteFile(file, Bytes(Lit("\xFF\xD8"),
                                 Sof(0xC0, 32, 16),
                                 Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")),
                                 Lit("\x00\xFF\xD9")));
  // Orientation#=6 writes the raw number, which the reader must print as Rotate 90 CW; the W
  // reference makes the longitude western.
  ASSERT_TRUE(RunTool("exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS 5D Mark IV'"
                  " '-DateTimeOriginal=2021:07:04 13:05:59' -Orientation#=6 -ExposureTime=1/250"
                  " -FNumber=2.8 -ISO=400 -GPSLatitude=51.5073 -GPSLatitudeRef=N"
                  " -GPSLongitude=0.1277 -GPSLongitudeRef=W '" + file + "'", out));

  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(file);
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(file);

  // This query compares printed texts key by key; the following one, with -n, gives plain numbers,
  // and there PhotographicSensitivity is compared with exiftool's ISO.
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
  // EXPECT_DOUBLE_EQ allows only a few units in the last place, so the reader's printed text must
  // carry enough digits to match exiftool's number.
  for (const Row& r : rows)
    EXPECT_DOUBLE_EQ(std::stod(meta->GetValue(r.Ours)), numbers[r.Theirs].get<double>()) << r.Ours;
  // Seconds are written with up to 15 digits, so the positions agree to far below a metre.
  EXPECT_NEAR(DegreesOf(meta->GetValue("GPSLatitude")), numbers["GPSLatitude"].get<double>(), 1e-9);
  EXPECT_NEAR(DegreesOf(meta->GetValue("GPSLongitude")), numbers["GPSLongitude"].get<double>(), 1e-9);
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
  // Repeated Keywords and Creator tags come back as JSON lists, which JsonText joins with a comma
  // and a space; the reader must give the same joined text.
  ExpectExifToolValues(file,
                       "-IPTC:Keywords=sun -IPTC:Keywords=sea -IPTC:Keywords=sand -IPTC:City=Oslo"
                       " '-XMP-dc:Title=Harbour at dawn' '-XMP-dc:Creator=Ann Lee' '-XMP-dc:Creator=Bo Chen'"
                       " -XMP-xmp:Rating=4",
                       {"Keywords", "City", "Title", "Creator", "Rating"});
  // The joined order follows the order in which the tags were written.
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
  // Besides the two written tags, the header values of the 1x1 image are compared, so the reader's
  // texts for those fields must match exiftool's.
  ExpectExifToolValues(file, "'-XMP-dc:Title=Harbour at dawn' -EXIF:Make=Canon",
                       {"Title", "Make", "ImageWidth", "ImageHeight", "BitDepth", "ColorType", "Compression", "Filter",
                        "Interlace"});
}

} // namespace
