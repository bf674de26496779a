/*
 * Checks that TIcoMeta reads an icon or cursor directory, a header of three 16-bit words and one
 * sixteen-byte entry per image. It reports the image count and the largest and smallest image
 * sizes. Invalid headers give no values and no error, while a directory announcing more entries
 * than the bytes hold fails with a stream error.
 */
#include "metadata/formats/IcoMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

std::string Header(unsigned Reserved, unsigned Type, unsigned Count)
{
  // The rows show Reserved must be 0 and Type 1 for icons or 2 for cursors; any other value yields
  // nothing.
  return Bytes(U16le(Reserved),
               U16le(Type),
               U16le(Count));
}

std::string Entry(unsigned Width, unsigned Height)
{
  // A width or height byte of 0 stands for 256, as the first row's 256x256 shows.
  return Bytes(U8(Width), U8(Height),
               U8(0), U8(0),          // colours, reserved
               U16le(1), U16le(32),   // planes or hot spot
               U32le(1000),           // size
               U32le(100));           // offset
}

using IcoMetaTest = MetaValuesTest;

TEST_F(IcoMetaTest, CountLargestAndSmallest)
{
  struct Row {
    const char* Name;
    std::string File;
    const char* Count;
    const char* Largest;   // width x height
    const char* Smallest;
    const char* Error;
  } rows[] = {
      {"four sizes with 256 written as 0",
       Bytes(Header(0, 1, 4), Entry(16, 16), Entry(32, 32), Entry(0, 0), Entry(48, 48)), "4", "256x256", "16x16", ""},
      {"wide and tall", Bytes(Header(0, 1, 2), Entry(64, 32), Entry(32, 64)), "2", "32x64", "32x64", ""},
      {"cursor", Bytes(Header(0, 2, 1), Entry(32, 32)), "1", "32x32", "32x32", ""},
      {"no images", Header(0, 1, 0), "", "x", "x", ""},
      {"type 3", Bytes(Header(0, 3, 1), Entry(32, 32)), "", "x", "x", ""},
      {"reserved word set", Bytes(Header(1, 1, 1), Entry(32, 32)), "", "x", "x", ""},
      {"more images announced than present", Bytes(Header(0, 1, 3), Entry(16, 16), Entry(32, 32)), "", "x", "x",
       "Stream read error"},
  };
  for (const Row& r : rows) {
    TIcoMeta ico;
    EXPECT_EQ(ReadMeta(ico, r.File), r.Error) << r.Name;
    EXPECT_EQ(ico.GetValue("ImageCount"), r.Count) << r.Name;
    // When no size was read both lookups are empty, so the joined text is just "x".
    EXPECT_EQ(ico.GetValue("ImageWidth") + "x" + ico.GetValue("ImageHeight"), r.Largest) << r.Name;
    EXPECT_EQ(ico.GetValue("SmallestImageWidth") + "x" + ico.GetValue("SmallestImageHeight"), r.Smallest) << r.Name;
  }
  // The cursor flag is a member rather than a value, so it is checked apart from the rows.
  TIcoMeta cursor;
  ReadMeta(cursor, Bytes(Header(0, 2, 1), Entry(32, 32)));
  EXPECT_TRUE(cursor.IsCursor);
}

} // namespace
