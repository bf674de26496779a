/*
 * Checks the PNG reader on files assembled from chunks: Signature, an IHDR built by Ihdr, any
 * further chunks, and IEND. Chunk writes a fixed CRC, so the reader must not reject chunks over
 * their CRC. Header fields come back named, or as their number when unknown. iTXt chunks keyed for
 * XMP and eXIf chunks go to child readers, whose priorities one test checks. Each table compares
 * what ReadMeta gives with an expected error text, empty when none.
 */
#include "metadata/formats/PngMeta.h"

#include <gtest/gtest.h>

#include "metadata/formats/Exif.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/Xmp.h"

using namespace metabytes;

namespace {

const std::string Signature = Lit("\x89PNG\r\n\x1A\n");

// A chunk: length, type, data, CRC (not checked by the reader).
std::string Chunk(const std::string& Type, const std::string& Data)
{
  return Bytes(U32be(static_cast<uint32_t>(Data.size())),
               Type,
               Data,
               U32be(0x12345678));
}

std::string Ihdr(uint32_t Width, uint32_t Height, unsigned Depth, unsigned ColorType, unsigned Compression = 0,
                 unsigned Filter = 0, unsigned Interlace = 0)
{
  return Chunk("IHDR", Bytes(U32be(Width),
                             U32be(Height),
                             U8(Depth),
                             U8(ColorType),
                             U8(Compression),
                             U8(Filter),
                             U8(Interlace)));
}

std::string XmpText(const std::string& Packet, unsigned Compressed = 0)
{
  // The fields follow the iTXt layout: a keyword ended by a zero byte, the compression flag and
  // method, then an empty language tag and translated keyword, each ended by its own zero byte.
  // With Compressed set to 1 the packet is expected to give no title.
  return Chunk("iTXt", Bytes(Lit("XML:com.adobe.xmp\0"),
                             U8(Compressed),  // compression flag
                             U8(0),           // compression method
                             Lit("\0"),       // language tag
                             Lit("\0"),       // translated keyword
                             Packet));
}

const std::string TitlePacket = XmpTitlePacket("Harbour");

std::string ExifWith(uint16_t Tag, const std::string& Text) { return Chunk("eXIf", TiffWithText(Tag, Text)); }

const std::string Iend = Chunk("IEND", "");

using PngMetaTest = MetaValuesTest;

TEST_F(PngMetaTest, HeaderValues)
{
  struct Row {
    const char* Name;
    std::string Header;
    const char* Key;
    const char* Value;
  } rows[] = {
      {"RGB with alpha", Ihdr(640, 480, 8, 6), "ColorType", "RGB with Alpha"},
      {"width", Ihdr(640, 480, 8, 6), "ImageWidth", "640"},
      {"height beyond 31 bits", Ihdr(1, 0xFFFFFFFF, 8, 6), "ImageHeight", "4294967295"},
      {"bit depth", Ihdr(640, 480, 16, 6), "BitDepth", "16"},
      {"noninterlaced", Ihdr(640, 480, 8, 6), "Interlace", "Noninterlaced"},
      {"Adam7", Ihdr(640, 480, 8, 6, 0, 0, 1), "Interlace", "Adam7 Interlace"},
      {"unknown interlace", Ihdr(640, 480, 8, 6, 0, 0, 2), "Interlace", "2"},
      {"deflate", Ihdr(640, 480, 8, 6), "Compression", "Deflate/Inflate"},
      {"unknown compression", Ihdr(640, 480, 8, 6, 1), "Compression", "1"},
      {"adaptive filter", Ihdr(640, 480, 8, 6), "Filter", "Adaptive"},
      {"unknown filter", Ihdr(640, 480, 8, 6, 0, 7), "Filter", "7"},
      {"grayscale", Ihdr(640, 480, 8, 0), "ColorType", "Grayscale"},
      {"palette", Ihdr(640, 480, 8, 3), "ColorType", "Palette"},
      {"grayscale with alpha", Ihdr(640, 480, 8, 4), "ColorType", "Grayscale with Alpha"},
      {"unknown colour type", Ihdr(640, 480, 8, 5), "ColorType", "5"},
      {"a zero width is kept", Ihdr(0, 480, 8, 2), "ImageWidth", "0"},
  };
  for (const Row& r : rows) {
    TPngMeta png;
    // Each header is followed by an IDAT and IEND so that it sits in a file of complete shape.
    EXPECT_EQ(ReadMeta(png, Bytes(Signature, r.Header, Chunk("IDAT", "xx"), Iend)), "") << r.Name;
    EXPECT_EQ(png.GetValue(r.Key), r.Value) << r.Name;
  }
}

TEST_F(PngMetaTest, EmbeddedBlocks)
{
  struct Row {
    const char* Name;
    std::string Chunks;
    const char* Key;
    const char* Value;
    // An XMP chunk shorter than its fixed header, and an EXIF chunk whose stated length of 1000
    // runs past the file, both raise a stream read error. In the latter the width 640 from IHDR
    // must still be there.
    const char* Error;
  } rows[] = {
      {"uncompressed XMP", XmpText(TitlePacket), "Title", "Harbour", ""},
      {"compressed XMP is no packet", XmpText(Lit("x\x9C\xAB\xCD\x01\x02"), 1), "Title", "", ""},
      {"another keyword is passed over",
       Bytes(Chunk("iTXt", Bytes(Lit("Description\0\0\0\0\0"), "a longer description")), XmpText(TitlePacket)),
       "Title", "Harbour", ""},
      {"EXIF", ExifWith(0x010F, "Canon"), "Make", "Canon", ""},
      {"an empty EXIF chunk gives nothing", Chunk("eXIf", ""), "Make", "", ""},
      {"XMP chunk shorter than its header", Chunk("iTXt", Lit("XML:com.adobe.xmp\0\0")),
       "Title", "", "Stream read error"},
      {"chunks behind IEND are not read", Bytes(Iend, ExifWith(0x010F, "Late")), "Make", "", ""},
      // Each EXIF block can cost entries x size; the ninth is not read.
      {"at most eight EXIF chunks",
       Bytes(ExifWith(0x0110, "1"), ExifWith(0x0110, "2"), ExifWith(0x0110, "3"), ExifWith(0x0110, "4"),
             ExifWith(0x0110, "5"), ExifWith(0x0110, "6"), ExifWith(0x0110, "7"), ExifWith(0x0110, "8"),
             ExifWith(0x010F, "Ninth")),
       "Make", "", ""},
      {"EXIF chunk longer than the file",
       Bytes(U32be(1000), "eXIf", "MM"), "ImageWidth", "640", "Stream read error"},
  };
  for (const Row& r : rows) {
    TPngMeta png;
    // Every row's chunks sit between a 640 x 480 IHDR and IEND, so a row's own IEND makes what
    // follows it unreachable.
    EXPECT_EQ(ReadMeta(png, Bytes(Signature, Ihdr(640, 480, 8, 2), r.Chunks, Iend)), r.Error) << r.Name;
    EXPECT_EQ(png.GetValue(r.Key), r.Value) << r.Name;
  }
}

TEST_F(PngMetaTest, ChildrenAndPriorities)
{
  TPngMeta png;
  EXPECT_EQ(ReadMeta(png, Bytes(Signature, Ihdr(8, 8, 8, 2), ExifWith(0x010F, "Canon"), XmpText(TitlePacket), Iend)),
            "");
  // One eXIf and one iTXt chunk must give exactly two children, XMP with priority 2 and EXIF with
  // priority 4.
  ASSERT_EQ(png.SubMeta.Count(), 2u);
  EXPECT_EQ(png.SubMeta.FindByClass<TXmp>()->Priority, 2);
  EXPECT_EQ(png.SubMeta.FindByClass<TExif>()->Priority, 4);
}

TEST_F(PngMetaTest, NotAPngStoresNothing)
{
  // Empty input, a cut signature, a signature with one wrong byte before a valid IHDR, and a GIF
  // header must all read without error and store nothing.
  const std::string files[] = {"", Lit("\x89PNG"), Bytes(Lit("\x89PNX\r\n\x1A\n"), Ihdr(8, 8, 8, 2)), "GIF89a"};
  for (const std::string& f : files) {
    TPngMeta png;
    EXPECT_EQ(ReadMeta(png, f), "") << f;
    EXPECT_EQ(png.Values.Count(), 0u) << f;
  }
}

} // namespace
