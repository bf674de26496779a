/*
 * Checks the image size the bitmap reader takes from the 40-byte info header or the 12-byte OS/2
 * core header that follows the 14-byte file header. It covers negative heights, the 16-bit core
 * fields, and input that is short or not a bitmap.
 */
#include "metadata/formats/BmpMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

const std::string FileHeader = Bytes("BM",
                                     U32le(1000),  // file size
                                     U32le(0),     // reserved
                                     U32le(54));   // offset of the pixels

// Width and height are written as signed 32-bit values, so a negative height marks a top-down
// bitmap.
std::string InfoHeader(int32_t Width, int32_t Height)
{
  return Bytes(U32le(40),
               U32le(static_cast<uint32_t>(Width)),
               U32le(static_cast<uint32_t>(Height)),
               U16le(1), U16le(24));
}

using BmpMetaTest = MetaValuesTest;

TEST_F(BmpMetaTest, Sizes)
{
  // INT32_MIN has no 32-bit magnitude, so its height must come out as 2147483648. A file cut
  // inside the header raises and stores neither value, not even the width that was readable.
  struct Row {
    const char* Name;
    std::string File;
    const char* Width;
    const char* Height;
    const char* Error;
  } rows[] = {
      {"bottom-up", Bytes(FileHeader, InfoHeader(640, 480)), "640", "480", ""},
      {"top-down counts by its magnitude", Bytes(FileHeader, InfoHeader(640, -480)), "640", "480", ""},
      {"lowest height negated in 64 bits", Bytes(FileHeader, InfoHeader(1, INT32_MIN)), "1", "2147483648", ""},
      {"OS/2 core header", Bytes(FileHeader, U32le(12), U16le(0xFFFF), U16le(300)), "65535", "300", ""},
      {"a zero is kept", Bytes(FileHeader, InfoHeader(0, 0)), "0", "0", ""},
      {"not a bitmap", Bytes("BA", std::string(30, '\0')), "", "", ""},
      {"too short for a signature", "B", "", "", ""},
      {"cut in the bitmap header", Bytes(FileHeader, U32le(40), U32le(640)), "", "", "Stream read error"},
  };
  for (const Row& r : rows) {
    TBmpMeta bmp;
    EXPECT_EQ(ReadMeta(bmp, r.File), r.Error) << r.Name;
    EXPECT_EQ(bmp.GetValue("ImageWidth"), r.Width) << r.Name;
    EXPECT_EQ(bmp.GetValue("ImageHeight"), r.Height) << r.Name;
  }
}

} // namespace
