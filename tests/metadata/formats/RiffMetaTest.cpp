/*
 * Tests for TRiffMeta, the reader of RIFF containers (WAVE, AVI and WEBP forms), built from
 * hand-assembled byte strings. The helpers Chunk, List and Riff nest into complete files.
 * MainHeader and StreamHeader fill AVI header chunks with fixed fields around the few values under
 * test. Each case feeds the bytes through the MetaValuesTest fixture and checks one named value,
 * the child readers it creates, the caps on depth and count, or the error raised for content
 * running past its enclosing list.
 */
#include "metadata/formats/RiffMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/Exif.h"
#include "metadata/formats/Xmp.h"

using namespace metabytes;

namespace {

using RiffMetaTest = MetaValuesTest;

// Identifier, little-endian size, content, a pad byte after an odd size.
std::string Chunk(const char* Id, const std::string& Content)
{
  // For a three-byte content the size field stays 3 and one zero byte follows, so the next chunk
  // starts on an even offset; an even size adds nothing.
  return Bytes(Id, U32le(static_cast<uint32_t>(Content.size())), Content, Content.size() % 2 ? U8(0) : "");
}

// A list is a chunk whose content starts with a four-character list type, so its size counts those
// four bytes plus every sub-chunk.
std::string List(const char* Type, const std::string& Chunks) { return Chunk("LIST", Type + Chunks); }

std::string Riff(const char* Form, const std::string& Chunks)
{
  // The RIFF size counts the four-byte form type plus the chunks, never the eight-byte RIFF header
  // itself.
  return Bytes("RIFF", U32le(static_cast<uint32_t>(Chunks.size() + 4)), Form, Chunks);
}

std::string MainHeader(uint32_t Width, uint32_t Height)
{
  // Only Width and Height vary; the other fields are fixed filler that gives the chunk its full
  // length.
  return Chunk("avih", Bytes(U32le(33367),                 // microseconds per frame
                             U32le(0), U32le(0), U32le(0x10),  // data rate, padding, flags
                             U32le(1800), U32le(0), U32le(2),   // frames, initial frames, streams
                             U32le(0),                          // buffer size
                             U32le(Width), U32le(Height),
                             std::string(16, '\0')));
}

std::string StreamHeader(const char* Type, const char* Codec, uint32_t Scale, uint32_t Rate, uint32_t Length)
{
  // Scale and Rate give the frame rate as Rate / Scale, and Length gives the frame count.
  return Chunk("strh", Bytes(Type, Codec,
                             U32le(0), U16le(0), U16le(0), U32le(0),  // flags, priority, language, initial
                             U32le(Scale), U32le(Rate),
                             U32le(0),                                // start
                             U32le(Length),
                             U32le(0), U32le(0), U32le(0),            // buffer, quality, sample size
                             U16le(0), U16le(0), U16le(1920), U16le(1080)));
}

// A little-endian TIFF structure holding Make.
std::string ExifMake(const char* Make)
{
  // false selects little-endian byte order, and the single ASCII entry holds the Make text.
  Tiff t(false);
  return t.Build({t.Ascii(0x010F, Make)});
}

TEST_F(RiffMetaTest, Values)
{
  // Frame rate 30000 / 1001 is about 29.97 and is expected as "30". Duration is 1800 frames × 1001
  // / 30000 ≈ 60.06 s and is expected as "60". The audio stream list comes first and must not
  // supply these values.
  const std::string avi = Riff("AVI ", List("hdrl", MainHeader(1920, 1080) +
                                                        List("strl", StreamHeader("auds", "\1\0\0\0", 1, 44100, 9)) +
                                                        List("strl", StreamHeader("vids", "H264", 1001, 30000, 1800))));
  // Each row names the case, gives the file bytes, the value name and the expected text; an empty
  // expectation means the value is absent. The rows pin down that the first of INAM and TITL wins,
  // that 8-bit text is converted from Latin-1 to UTF-8, that a movi list is not entered, and that
  // forms AVIX and RMID and the RIFX header are not read.
  ExpectMetaRows<TRiffMeta>({
      {"INAM with pad byte", Riff("WAVE", List("INFO", Chunk("INAM", Lit("Hello\0")) + Chunk("IART", Lit("Bob\0")))),
       "Title", "Hello"},
      {"the chunk after the pad byte",
       Riff("WAVE", List("INFO", Chunk("INAM", Lit("Hello\0")) + Chunk("IART", Lit("Bob\0")))), "Artist", "Bob"},
      {"INAM and TITL give one title", Riff("WAVE", List("INFO", Chunk("INAM", "A") + Chunk("TITL", "B"))), "Title",
       "A"},
      {"8-bit text as Latin-1", Riff("WAVE", List("INFO", Chunk("ICMT", "x") + Chunk("IART", "Caf\xE9"))), "Artist",
       "Caf\xC3\xA9"},
      {"identifiers keep their case", Riff("AVI ", List("INFO", Chunk("ETIM", "x") + Chunk("etim", "12:00"))),
       "TimeCreated", "12:00"},
      {"avih width", avi, "ImageWidth", "1920"},
      {"avih height", avi, "ImageHeight", "1080"},
      {"video frame rate", avi, "FrameRate", "30"},
      {"video duration", avi, "Duration", "60"},
      {"video codec", avi, "Codec", "H264"},
      {"audio stream adds nothing", Riff("AVI ", List("strl", StreamHeader("auds", "abcd", 1, 44100, 9))), "Codec",
       ""},
      {"scale 0 adds only the codec", Riff("AVI ", StreamHeader("vids", "DIVX", 0, 25, 100)), "Codec", "DIVX"},
      {"scale 0 adds no frame rate", Riff("AVI ", StreamHeader("vids", "DIVX", 0, 25, 100)), "FrameRate", ""},
      {"codec of zero bytes", Riff("AVI ", StreamHeader("vids", "\0\0\0\0", 1, 25, 100)), "Codec", ""},
      {"short strh skipped", Riff("AVI ", Chunk("strh", "vidsH264")), "Codec", ""},
      {"VP8X canvas width", Riff("WEBP", Chunk("VP8X", Lit("\x10\0\0\0\x7F\x07\x00\x37\x04\x00"))), "ImageWidth",
       "1920"},
      {"VP8X canvas height", Riff("WEBP", Chunk("VP8X", Lit("\x10\0\0\0\x7F\x07\x00\x37\x04\x00"))), "ImageHeight",
       "1080"},
      {"VP8 width", Riff("WEBP", Chunk("VP8 ", Lit("\x30\x01\x00\x9D\x01\x2A\x80\x07\x38\x04"))), "ImageWidth",
       "1920"},
      {"VP8 height with scale bits", Riff("WEBP", Chunk("VP8 ", Lit("\x30\x01\x00\x9D\x01\x2A\x80\x07\x38\xC4"))),
       "ImageHeight", "1080"},
      {"VP8 without start code", Riff("WEBP", Chunk("VP8 ", Lit("\x30\x01\x00\x9D\x01\x2B\x80\x07\x38\x04"))),
       "ImageWidth", ""},
      {"movi list not read", Riff("AVI ", List("movi", Chunk("INAM", "Frame")) + List("INFO", Chunk("IART", "A"))),
       "Title", ""},
      {"chunks past the RIFF size", Bytes("RIFF", U32le(4), "WAVE", Chunk("data", "ab"), Chunk("INAM", "Later")),
       "Title", "Later"},
      {"size past the end ends the walk", Riff("WAVE", Bytes("data", U32le(0xFFFF'FFF0)) + Chunk("INAM", "No")),
       "Title", ""},
      {"text ends at a zero", Riff("WAVE", List("INFO", Chunk("INAM", Lit("Ab\0cd")))), "Title", "Ab"},
      {"EXIF chunk", Riff("WEBP", Chunk("EXIF", ExifMake("Canon"))), "Make", "Canon"},
      {"EXIF chunk after Exif header", Riff("WEBP", Chunk("EXIF", Lit("Exif\0\0") + ExifMake("Nikon"))), "Make",
       "Nikon"},
      {"form AVIX", Riff("AVIX", List("INFO", Chunk("INAM", "No"))), "Title", ""},
      {"form RMID", Riff("RMID", List("INFO", Chunk("INAM", "No"))), "Title", ""},
      {"not RIFF", Bytes("RIFX", U32le(20), "WAVE", List("INFO", Chunk("INAM", "No"))), "Title", ""},
  });
}

TEST_F(RiffMetaTest, BlocksGoToChildren)
{
  // XMP packet whose dc:title default-language entry should surface as the Title value.
  const std::string xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
                          "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                          "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                          "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Harbour</rdf:li></rdf:Alt></dc:title>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // The VP8X chunk is all zeros, so only the XMP and EXIF chunks add values.
  auto meta = ReadNew<TRiffMeta>(Riff("WEBP", Chunk("VP8X", std::string(10, '\0')) + Chunk("XMP ", xmp) +
                                    Chunk("EXIF", ExifMake("Canon"))));
  EXPECT_EQ(meta->GetValue("Title"), "Harbour");
  EXPECT_EQ(meta->GetValue("Make"), "Canon");
  // Exactly two child readers are expected, one for XMP and one for EXIF; the test expects
  // priority 2 for the XMP reader and 4 for the EXIF reader.
  ASSERT_EQ(meta->SubMeta.Count(), 2u);
  EXPECT_NE(meta->SubMeta.FindByClass<TXmp>(), nullptr);
  EXPECT_EQ(meta->SubMeta.FindByClass<TXmp>()->Priority, 2);
  EXPECT_EQ(meta->SubMeta.FindByClass<TExif>()->Priority, 4);

  // Eight EXIF chunks reach the parser, a ninth does not.
  std::string eight, nine;
  // Empty EXIF chunks still count toward the cap of eight, so the chunk holding a Make is the
  // eighth in one file and the ninth in the other.
  for (int i = 0; i < 7; ++i)
    eight += Chunk("EXIF", "");
  nine = eight + Chunk("EXIF", "") + Chunk("EXIF", ExifMake("Ninth"));
  eight += Chunk("EXIF", ExifMake("Eighth"));
  EXPECT_EQ(ReadNew<TRiffMeta>(Riff("WEBP", eight))->GetValue("Make"), "Eighth");
  EXPECT_EQ(ReadNew<TRiffMeta>(Riff("WEBP", nine))->GetValue("Make"), "");
}

// Crafted nesting and counts end within the caps, and what lies after them is still read.
TEST_F(RiffMetaTest, DeepAndLongWalksEnd)
{
  // 10,000 lists, each the only chunk of the one around it, written outside in.
  const std::string inner = Chunk("INAM", "Deep");
  // Each outer size is the inner size plus 8 header bytes plus 4 type bytes. With the 12-byte INAM
  // chunk the first pushed size is 16, then 28, and so on.
  std::vector<uint32_t> sizes; // innermost first
  for (auto size = static_cast<uint32_t>(inner.size()); sizes.size() < 10000; size += 8)
    sizes.push_back(size += 4);
  std::string nested;
  // Headers are written outermost first by walking the sizes in reverse, so the innermost list
  // ends up directly around the INAM chunk.
  for (auto it = sizes.rbegin(); it != sizes.rend(); ++it)
    nested += Bytes("LIST", U32le(*it), "LIST");
  nested += inner;
  // The INAM chunk at depth 10,000 lies beyond the nesting cap and gives no Title, while the INFO
  // list after the nest is still read.
  auto deep = ReadNew<TRiffMeta>(Riff("AVI ", nested + List("INFO", Chunk("IART", "After"))));
  EXPECT_EQ(deep->GetValue("Title"), "");
  EXPECT_EQ(deep->GetValue("Artist"), "After");

  std::string many;
  for (int i = 0; i < 20000; ++i)
    many += Chunk("JUNK", "");
  // 20,000 empty chunks exceed the chunk-count cap, so an INAM placed after them is never reached.
  EXPECT_EQ(ReadNew<TRiffMeta>(Riff("WAVE", many + Chunk("INAM", "Late")))->GetValue("Title"), "");
  // The same chunks placed after the INAM do not hide values already read.
  EXPECT_EQ(ReadNew<TRiffMeta>(Riff("WAVE", Chunk("INAM", "Early") + many))->GetValue("Title"), "Early");
}

TEST_F(RiffMetaTest, ContentPastItsListRaises)
{
  // Each row puts a chunk or list whose declared size runs past its enclosing list or past the
  // file, after an IART chunk that is read first.
  struct Row {
    const char* Name;
    std::string Bytes;
  } rows[] = {
      {"sub-chunk header cut off", Riff("WAVE", List("INFO", Chunk("IART", "Kept") + "INAM"))},
      {"list past the end of the file", Riff("WAVE", Chunk("IART", "Kept") + Bytes("LIST", U32le(100), "INFO"))},
      {"list past its enclosing list",
       Riff("AVI ", Chunk("IART", "Kept") + List("hdrl", Bytes("LIST", U32le(100), "strl")) + std::string(200, '\0'))},
      {"avih past its list", Riff("AVI ", Chunk("IART", "Kept") + List("hdrl", Bytes("avih", U32le(56), "abcd")) +
                                              std::string(100, '\0'))},
      {"EXIF past its list", Riff("WEBP", Chunk("IART", "Kept") + List("INFO", Bytes("EXIF", U32le(64), "II")) +
                                              std::string(100, '\0'))},
  };
  for (const Row& r : rows) {
    TRiffMeta meta;
    // Reading reports "Stream read error", yet the Artist value read before the fault is kept, so
    // values gathered before the error survive it.
    EXPECT_EQ(ReadMeta(meta, r.Bytes), "Stream read error") << r.Name;
    EXPECT_EQ(meta.GetValue("Artist"), "Kept") << r.Name;
  }
}

} // namespace
