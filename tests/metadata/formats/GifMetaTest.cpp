/*
 * Tests the GIF reader on files assembled from a header, graphic control extensions, image
 * descriptors, application and comment extensions, and the trailer. After the logical screen
 * descriptor the reader walks the blocks up to the trailer: it counts frames and sums delays from
 * graphic control extensions in 89a files, and reads an XMP packet from its application extension.
 * The tests check stored texts, the exact error texts for malformed blocks, and that the screen
 * values survive those errors.
 */
#include "metadata/formats/GifMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

// Header and logical screen descriptor; a global table of 2 entries when asked.
std::string Header(const std::string& Version, unsigned Width, unsigned Height, bool ColorTable)
{
  // A colour table holds 3 bytes per entry, so the flag 0x80 with size bits 0 means 2 entries and
  // 6 bytes.
  return Bytes("GIF", Version,
               U16le(Width),
               U16le(Height),
               U8(ColorTable ? 0x80 : 0x00),  // packed: table flag, size 2^(0+1)
               U8(0),                         // background colour
               U8(0),                         // aspect ratio
               ColorTable ? std::string(6, '\x11') : "");
}

std::string GraphicControl(unsigned Delay, unsigned Size = 4)
{
  // Size is normally 4; other values build a block the reader must refuse. Delay counts hundredths
  // of a second.
  return Bytes(U8(0x21), U8(0xF9),
               U8(Size),
               U8(0),          // packed
               U16le(Delay),
               U8(0),          // transparent colour
               U8(0));         // end of sub-blocks
}

// An image descriptor, optionally with a local table of 4 entries, and two data sub-blocks.
std::string Image(bool LocalTable)
{
  // 0x81 sets the table flag with size bits 1, giving 4 entries of 3 bytes, so 12 bytes. The first
  // data sub-block holds identifier-like bytes, so the reader must skip sub-blocks by their length
  // bytes instead of scanning for identifiers.
  return Bytes(U8(0x2C),
               U16le(0), U16le(0), U16le(8), U16le(8),
               U8(LocalTable ? 0x81 : 0x00),  // packed: table flag, size 2^(1+1)
               LocalTable ? std::string(12, '\x2C') : "",
               U8(2),                         // LZW minimum code size
               U8(3), "\x21\x2C\x3B",         // data that looks like block identifiers
               U8(1), U8(0x00),
               U8(0));
}

// The packet's bytes unchanged, then the magic trailer: 01, FF down to 00, and the zero
// ending the sub-blocks.
std::string XmpExtension(const std::string& Packet)
{
  // The trailer is 258 bytes: one 01 byte and the 256 values from FF down to 00.
  std::string trailer = U8(1);
  for (int b = 0xFF; b >= 0; --b)
    trailer += U8(static_cast<unsigned>(b));
  // The 11 bytes XMP DataXMP form the application identifier; the packet follows without sub-block
  // length bytes of its own.
  return Bytes(U8(0x21), U8(0xFF),
               U8(11), "XMP DataXMP",
               Packet,
               trailer,
               U8(0));
}

const std::string Trailer = U8(0x3B);

std::string Frames(int Count, unsigned Delay)
{
  // Each frame is one graphic control extension followed by an image without a local table.
  std::string s;
  for (int i = 0; i < Count; ++i)
    s += GraphicControl(Delay) + Image(false);
  return s;
}

using GifMetaTest = MetaValuesTest;

TEST_F(GifMetaTest, Values)
{
  const std::string packet = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"x\"?><x:xmpmeta><rdf:RDF>"
                             "<rdf:Description xmlns:dc=\"dc\"><dc:title>Loop</dc:title></rdf:Description>"
                             "</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>";
  // Durations are summed hundredths: 10 frames of 10 give 100, printed as 1, and 3 frames of 15
  // give 45, printed as 0.45. An image without a graphic control extension counts as no frame, and
  // 87a files store neither a count nor a duration.
  struct Row {
    const char* Name;
    std::string File;
    const char* Key;
    const char* Value;
  } rows[] = {
      {"ten frames of 10: frame count", Bytes(Header("89a", 320, 200, true), Frames(10, 10), Trailer), "FrameCount",
       "10"},
      {"ten frames of 10: one second", Bytes(Header("89a", 320, 200, true), Frames(10, 10), Trailer), "Duration", "1"},
      {"three frames of 15", Bytes(Header("89a", 320, 200, false), Frames(3, 15), Trailer), "Duration", "0.45"},
      {"version", Bytes(Header("89a", 320, 200, false), Trailer), "GIFVersion", "89a"},
      {"no frames", Bytes(Header("89a", 320, 200, false), Image(false), Trailer), "FrameCount", "0"},
      {"width", Bytes(Header("89a", 320, 200, false), Trailer), "ImageWidth", "320"},
      {"colour map", Bytes(Header("89a", 320, 200, true), Trailer), "HasColorMap", "1"},
      {"no colour map", Bytes(Header("89a", 320, 200, false), Trailer), "HasColorMap", "0"},
      {"87a has no frame count", Bytes(Header("87a", 320, 200, false), Frames(2, 10), Trailer), "FrameCount", ""},
      {"87a has no duration", Bytes(Header("87a", 320, 200, false), Frames(2, 10), Trailer), "Duration", ""},
      {"87a screen size", Bytes(Header("87a", 32, 20, false), Trailer), "ImageHeight", "20"},
      {"local colour table walked to the next frame",
       Bytes(Header("89a", 8, 8, false), GraphicControl(5), Image(true), GraphicControl(5), Image(false), Trailer),
       "FrameCount", "2"},
      {"XMP application extension",
       Bytes(Header("89a", 8, 8, false), XmpExtension(packet), Frames(1, 4), Trailer), "Title", "Loop"},
      {"walk goes on behind the XMP",
       Bytes(Header("89a", 8, 8, false), XmpExtension(packet), Frames(2, 4), Trailer), "FrameCount", "2"},
      {"other application extension",
       Bytes(Header("89a", 8, 8, false), U8(0x21), U8(0xFF), U8(11), "NETSCAPE2.0", U8(3), U8(1), U16le(0), U8(0),
             Frames(1, 4), Trailer),
       "FrameCount", "1"},
      {"comment extension", Bytes(Header("89a", 8, 8, false), U8(0x21), U8(0xFE), U8(2), "hi", U8(0), Trailer),
       "FrameCount", "0"},
  };
  for (const Row& r : rows) {
    TGifMeta gif;
    // Every row must parse with an empty error text before its key is checked.
    EXPECT_EQ(ReadMeta(gif, r.File), "") << r.Name;
    EXPECT_EQ(gif.GetValue(r.Key), r.Value) << r.Name;
  }
}

// Delays were summed in 32 bits, so long animations wrapped round to a short duration.
TEST_F(GifMetaTest, DelaysAreSummedIn64Bits)
{
  TGifMeta gif;
  // 70000 frames of 65535 hundredths sum to 4587450000, above 2^32, which is 45874500 seconds.
  EXPECT_EQ(ReadMeta(gif, Bytes(Header("89a", 8, 8, false), Frames(70000, 65535), Trailer)), "");
  EXPECT_EQ(gif.GetValue("FrameCount"), "70000");
  EXPECT_EQ(gif.GetValue("Duration"), "45874500");
}

TEST_F(GifMetaTest, BadBlocksRaiseAndKeepTheScreenValues)
{
  // Each malformed block raises with its own text. The version and width from the header stay
  // stored, while FrameCount and Duration are not stored at all.
  struct Row {
    const char* Name;
    std::string Blocks;
    const char* Error;
  } rows[] = {
      {"graphic control of size 5", GraphicControl(10, 5), "Error reading extension size. Expected 4 but got 5"},
      {"application extension of size 10", Bytes(U8(0x21), U8(0xFF), U8(10), "XMP DataXM", U8(0)),
       "Error reading extension size. Expected 11 but got 10"},
      {"unknown block", Bytes(Frames(1, 10), U8(0x9A)), "Unknown BlockIdentifier: 0x9A"},
      {"cut inside a frame", GraphicControl(10).substr(0, 4), "Stream read error"},
  };
  for (const Row& r : rows) {
    TGifMeta gif;
    // The blocks follow a header without a colour table.
    EXPECT_EQ(ReadMeta(gif, Bytes(Header("89a", 64, 48, false), r.Blocks)), r.Error) << r.Name;
    EXPECT_EQ(gif.GetValue("GIFVersion"), "89a") << r.Name;
    EXPECT_EQ(gif.GetValue("ImageWidth"), "64") << r.Name;
    EXPECT_EQ(gif.GetValue("FrameCount"), "") << r.Name;
    EXPECT_EQ(gif.GetValue("Duration"), "") << r.Name;
  }
}

TEST_F(GifMetaTest, NotAGifStoresNothing)
{
  // An empty file, a two-byte file, the unknown version 88a, a lower-case signature and a PNG
  // signature all load with no error text and store nothing.
  const std::string files[] = {"", "GI", "GIF88a" + std::string(20, '\0'), "gif89a" + std::string(20, '\0'),
                               Lit("\x89PNG")};
  for (const std::string& f : files) {
    TGifMeta gif;
    EXPECT_EQ(ReadMeta(gif, f), "") << f;
    EXPECT_EQ(gif.Values.Count(), 0u) << f;
  }
}

} // namespace
