/*
 * Builds AIFF and AIFC files from FORM containers and chunks, then checks the values the reader
 * takes from them. These include the sample format, text chunks decoded as Mac OS Roman up to the
 * first zero, and an embedded ID3 tag handed to a child reader. Other rows check how bad sizes, a
 * second FORM and foreign containers end or stop the chunk walk.
 */
#include "metadata/formats/AiffMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

using AiffMetaTest = MetaValuesTest;

// Identifier, big-endian size, content and a pad byte after an odd size.
std::string Chunk(const char* Id, const std::string& Content)
{
  // An odd-sized chunk gets one zero pad byte so that the next chunk starts on an even offset. The
  // size field still holds the unpadded length.
  return Bytes(Id, U32be(static_cast<uint32_t>(Content.size())), Content, Content.size() % 2 ? U8(0) : "");
}

std::string Form(const char* Type, const std::string& Chunks)
{
  // The FORM size covers the four-byte form type as well as the chunks.
  return Bytes("FORM", U32be(static_cast<uint32_t>(Chunks.size() + 4)), Type, Chunks);
}

// Channels, sample frames, sample size, 80-bit rate (44100).
std::string Comm(unsigned Channels)
{
  return Chunk("COMM", Bytes(U16be(Channels), U32be(1000), U16be(16), Lit("\x40\x0E\xAC\x44\0\0\0\0\0\0")));
}

std::string Id3Title(const char* Title)
{
  // One TIT2 frame: a size that counts the encoding byte, two flag bytes, encoding 0 and the title
  // without a terminator.
  const std::string frame = Bytes("TIT2", U32be(static_cast<uint32_t>(strlen(Title) + 1)), U16be(0), U8(0), Title);
  // ID3 header with version 3 and no flags, using the frame size as the tag size; sizes this small
  // read the same in the tag's 7-bit size encoding.
  return Bytes("ID3", U8(3), U8(0), U8(0), U32be(static_cast<uint32_t>(frame.size())), frame);
}

TEST_F(AiffMetaTest, Chunks)
{
  // The size 0x80000000 read as signed is negative, so it stops the walk before NAME. A size past
  // the end stops the walk after the chunks already read, without an error.
  ExpectMetaRows<TAiffMeta>({
      {"channels", Form("AIFF", Comm(2) + Chunk("NAME", "Hello")), "NumChannels", "2"},
      {"name", Form("AIFF", Comm(2) + Chunk("NAME", "Hello")), "Name", "Hello"},
      {"odd-sized author then its pad", Form("AIFF", Chunk("AUTH", "Bob") + Chunk("(c) ", "2024 Bob")), "Author",
       "Bob"},
      {"the chunk after the pad", Form("AIFF", Chunk("AUTH", "Bob") + Chunk("(c) ", "2024 Bob")), "Copyright",
       "2024 Bob"},
      {"Mac OS Roman", Form("AIFC", Chunk("NAME", "Caf\x8E")), "Name", "Caf\xC3\xA9"},
      {"text ends at a zero", Form("AIFF", Chunk("NAME", Lit("Ab\0cd"))), "Name", "Ab"},
      {"ID3 chunk read by the child", Form("AIFF", Comm(1) + Chunk("ID3 ", Id3Title("Song")) + Chunk("NAME", "N")),
       "Title", "Song"},
      {"the chunk after the ID3 chunk", Form("AIFF", Chunk("ID3 ", Id3Title("Song")) + Chunk("NAME", "After")),
       "Name", "After"},
      {"negative size ends the walk",
       Form("AIFF", Bytes("SSND", U32be(0x8000'0000)) + Chunk("NAME", "Never")), "Name", ""},
      {"size past the end ends the walk quietly",
       Form("AIFF", Chunk("NAME", "First") + Bytes("SSND", U32be(0x7000'0000))), "Name", "First"},
      {"chunks of a second FORM", Form("AIFF", Comm(2)) + Form("AIFF", Chunk("AUTH", "Second")), "Author",
       "Second"},
      {"wrong form type", Form("WAVE", Chunk("NAME", "No")), "Name", ""},
      {"not a FORM", Bytes("RIFF", U32be(12), "AIFF", Chunk("NAME", "No")), "Name", ""},
  });
}

TEST_F(AiffMetaTest, Id3ChildHasPriorityOne)
{
  auto meta = ReadNew<TAiffMeta>(Form("AIFF", Chunk("ID3 ", Id3Title("Song"))));
  ASSERT_EQ(meta->SubMeta.Count(), 1u);
  // The ID3 values live only in the child reader, at priority 1; the AIFF reader itself stores
  // none.
  EXPECT_EQ(meta->SubMeta[0].Priority, 1);
  EXPECT_EQ(meta->Values.Count(), 0u);
}

} // namespace
