/*
 * Tests the FLAC reader on streams assembled from block helpers. It covers STREAMINFO values and
 * the duration derived from them, Vorbis comment names and values, length checks inside the
 * comment block, and files that are cut or lack the signature. Each file starts with fLaC,
 * followed by blocks whose header carries a last-block flag. A failure surfaces as the error text
 * from ReadMeta, while values read before it stay stored.
 */
#include "metadata/formats/FlacMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

using FlacMetaTest = MetaValuesTest;

// Block header: last-block flag and type in the first byte, 24-bit length.
std::string Block(unsigned Type, const std::string& Content, bool Last = false)
{
  // The length is written as three big-endian bytes, and the first byte holds the type with 0x80
  // set on the last block.
  const auto n = static_cast<uint32_t>(Content.size());
  return Bytes(U8(Type | (Last ? 0x80 : 0)), U8(n >> 16), U8(n >> 8), U8(n), Content);
}

// STREAMINFO: block and frame sizes, then 20 bits rate, 3 bits channels - 1, 5 bits bits - 1,
// 36 bits total samples, then the MD5 signature.
std::string StreamInfo(uint32_t Rate, unsigned Channels, unsigned BitsPerSample, uint64_t Total)
{
  // Rate takes the top 20 bits, channels minus one the next 3, bits per sample minus one the next
  // 5, and the sample count the low 36. For example, 44100 Hz, 2 channels and 16 bits give 44100
  // << 44 | 1 << 41 | 15 << 36 | Total, written as two big-endian words. The whole block is 2 + 2
  // + 6 + 8 + 16 = 34 bytes.
  const uint64_t packed = static_cast<uint64_t>(Rate) << 44 | static_cast<uint64_t>(Channels - 1) << 41 |
                          static_cast<uint64_t>(BitsPerSample - 1) << 36 | Total;
  return Bytes(U16be(4096), U16be(4096),      // block sizes
               std::string(6, '\0'),           // frame sizes
               U32be(static_cast<uint32_t>(packed >> 32)), U32be(static_cast<uint32_t>(packed)),
               std::string(16, '\0'));         // MD5
}

// VORBIS_COMMENT (little-endian): vendor, count, length-prefixed comments.
std::string Comments(const std::vector<std::string>& List)
{
  // The vendor string is 6 bytes long, and each comment is prefixed by its own 32-bit length.
  std::string out = Bytes(U32le(6), "vendor", U32le(static_cast<uint32_t>(List.size())));
  for (const std::string& c : List)
    out += U32le(static_cast<uint32_t>(c.size())) + c;
  return out;
}

TEST_F(FlacMetaTest, StreamInfo)
{
  // Duration is samples over rate: 13230000 / 44100 = 300, and 5 / 2 = 2.5 rounds to the even 2.
  // The 36-bit count 4295143696 / 44100 = 97395.55 rounds to 97396. A zero count stores no
  // duration, and a file starting with ID3 instead of fLaC stores nothing.
  ExpectMetaRows<TFlacMeta>({
      {"rate", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 13230000), true), "SampleRate", "44100"},
      {"channels", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 13230000), true), "Channels", "2"},
      {"bits", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 13230000), true), "BitsPerSample", "16"},
      {"samples", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 13230000), true), "TotalSamples", "13230000"},
      {"300 s", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 13230000), true), "Duration", "300"},
      {"half a second rounds to even", "fLaC" + Block(0, StreamInfo(2, 1, 8, 5), true), "Duration", "2"},
      {"2^31 samples and more stay positive", "fLaC" + Block(0, StreamInfo(96000, 2, 24, 3000000000u), true),
       "TotalSamples", "3000000000"},
      {"36-bit count", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 0x1'0002'B110), true), "TotalSamples",
       "4295143696"},
      {"duration of a 36-bit count", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 0x1'0002'B110), true), "Duration",
       "97396"},
      {"no samples: no duration", "fLaC" + Block(0, StreamInfo(44100, 2, 16, 0), true), "Duration", ""},
      {"picture block passed over",
       "fLaC" + Block(0, StreamInfo(48000, 2, 16, 48000)) + Block(6, std::string(300, 'p')) +
           Block(4, Comments({"TITLE=Song"}), true),
       "Title", "Song"},
      {"begins with an ID3 tag", "ID3\x03" + Block(0, StreamInfo(44100, 2, 16, 1), true), "SampleRate", ""},
  });
}

TEST_F(FlacMetaTest, VorbisComments)
{
  // Upper-case names become capitalised keys, and underscores split words, so ALBUM_ARTIST becomes
  // AlbumArtist while TRACKNUMBER stays one word. The first spelling wins and a comment without =
  // is dropped. Only the first = splits name from value, a zero byte ends the value, and an empty
  // value is skipped so a later one can fill the key.
  struct Row {
    const char* Name;
    std::vector<std::string> Comments;
    const char* Key;
    const char* Expected;
  } rows[] = {
      {"upper case name", {"ARTIST=Ann"}, "Artist", "Ann"},
      {"the first of two spellings", {"TITLE=Song", "title=Other"}, "Title", "Song"},
      {"no = is ignored", {"COMMENT", "TITLE=Song"}, "Comment", ""},
      {"underscores join words", {"ALBUM_ARTIST=Band"}, "AlbumArtist", "Band"},
      {"without underscore one word", {"TRACKNUMBER=3"}, "Tracknumber", "3"},
      {"value keeps its =", {"NOTE=a=b"}, "Note", "a=b"},
      {"value ends at a zero", {std::string("TITLE=Song\0junk", 15)}, "Title", "Song"},
      {"empty value adds nothing", {"TITLE=", "TITLE=Later"}, "Title", "Later"},
  };
  for (const Row& r : rows) {
    // Each row gets its own file: a STREAMINFO block that is not last, then the comment block
    // marked last.
    auto meta = ReadNew<TFlacMeta>("fLaC" + Block(0, StreamInfo(44100, 2, 16, 1)) + Block(4, Comments(r.Comments), true));
    EXPECT_EQ(meta->GetValue(r.Key), r.Expected) << r.Name;
  }
  // The key registry finds the joined name regardless of case.
  EXPECT_EQ(MetaKeyRegistry().Find("albumartist")->Name, "AlbumArtist");
}

// Lengths inside the comment block are taken from the file: they must not reach the bytes
// of the block after it.
TEST_F(FlacMetaTest, CommentsStayInsideTheirBlock)
{
  const std::string comments = Bytes(U32le(0),             // vendor length
                                     U32le(2),             // two comments
                                     U32le(10), "TITLE=Song",
                                     U32le(40));           // the block ends here
  // The second comment claims 40 bytes after the block has ended, so following it would run into
  // the next block, whose bytes look like an ARTIST comment.
  const std::string file = "fLaC" + Block(4, comments) + Block(1, "ARTIST=Mallory, read as a comment", true);
  TFlacMeta meta;
  // The read raises, keeps the Title read before, and takes nothing from the following block.
  EXPECT_EQ(ReadMeta(meta, file), "Stream read error");
  EXPECT_EQ(meta.GetValue("Title"), "Song");
  EXPECT_EQ(meta.GetValue("Artist"), "");

  // A vendor length of 1000 in a 5-byte block raises, even though 2000 bytes follow in the next
  // block.
  const std::string vendor = Bytes(U32le(1000), "v");      // vendor longer than the block
  TFlacMeta meta2;
  EXPECT_EQ(ReadMeta(meta2, "fLaC" + Block(4, vendor) + Block(1, std::string(2000, 'x'), true)), "Stream read error");
}

TEST_F(FlacMetaTest, BadFiles)
{
  TFlacMeta noLast;
  // Without a last-block flag the walk runs off the end and raises, but SampleRate from the
  // complete STREAMINFO stays stored.
  EXPECT_EQ(ReadMeta(noLast, "fLaC" + Block(0, StreamInfo(44100, 2, 16, 100))), "Stream read error");
  EXPECT_EQ(noLast.GetValue("SampleRate"), "44100");

  TFlacMeta shortInfo;
  // A 12-byte STREAMINFO is shorter than the 34 bytes its fields need.
  EXPECT_EQ(ReadMeta(shortInfo, "fLaC" + Block(0, std::string(12, '\0'), true)), "Stream read error");

  // A cut signature and an Ogg signature store nothing.
  EXPECT_EQ(ReadNew<TFlacMeta>("fLa")->Values.Count(), 0u);
  EXPECT_EQ(ReadNew<TFlacMeta>("OggS" + Block(4, Comments({"TITLE=x"}), true))->Values.Count(), 0u);
}

} // namespace
