/*
 * Builds an ID3 version 2.4 MP3 and a WebP file byte by byte, writes them under the fixture's
 * folder, and checks that a New name mask fills music tags from the ID3 frames and image tags from
 * the WebP header. The items must be added and StartRun called before Execute, so that the method
 * sees the run's list.
 */
#include "engine/tags/TagFamilyFixture.h"

#include "engine/methods/MethodNewName.h"

namespace {

// Metadata keys of music and image files named in a New name mask, through the readers of the
// files the test writes.
class ReaderTagsTest : public TagFamilyTest {};

std::string Byte(unsigned V) { return std::string(1, static_cast<char>(V)); }
std::string U32le(uint32_t V) { return Byte(V & 0xFF) + Byte(V >> 8 & 0xFF) + Byte(V >> 16 & 0xFF) + Byte(V >> 24); }
// Each byte holds seven bits, highest group first, so 200 gives the bytes 00 00 01 48.
std::string Syncsafe(uint32_t V) { return Byte(V >> 21 & 0x7F) + Byte(V >> 14 & 0x7F) + Byte(V >> 7 & 0x7F) + Byte(V & 0x7F); }

// Version 2.4 text frame: identifier, syncsafe size, flags, encoding 3 (UTF-8), text.
std::string Frame(const char* Id, const std::string& Text)
{
  return Id + Syncsafe(static_cast<uint32_t>(Text.size() + 1)) + Byte(0) + Byte(0) + Byte(3) + Text;
}

TEST_F(ReaderTagsTest, MusicAndImageValuesFillTheMask)
{
  const std::string frames = Frame("TPE1", "Ann Lee") + Frame("TALB", "Blue") + Frame("TRCK", "3/12") +
                             Frame("TIT2", "Harbour") + Frame("TCON", "(17)");
  // After the ID3 marker come version 4, revision 0, no flags, and the syncsafe size of the frames
  // alone, not counting this ten-byte header.
  const std::string mp3 = "ID3" + Byte(4) + Byte(0) + Byte(0) + Syncsafe(static_cast<uint32_t>(frames.size())) +
                          frames + Byte(0xFF) + Byte(0xFB) + Byte(0x90) + Byte(0x64);
  const std::string vp8x = "VP8X" + U32le(10) + U32le(0) + Byte(0x7F) + Byte(0x07) + Byte(0) + Byte(0x37) +
                           Byte(0x04) + Byte(0);
  // The RIFF size counts the WEBP mark plus the chunk: 4 + 18 = 22.
  const std::string webp = "RIFF" + U32le(static_cast<uint32_t>(vp8x.size() + 4)) + "WEBP" + vp8x;
  TRenInfo& song = AddItem(MakeFile("music/song.mp3", mp3));
  TRenInfo& image = AddItem(MakeFile("photos/image.webp", webp));
  StartRun();

  TBatchMethodNewName method;
  method.Mask = "<Artist> - <Album> - <Track> <Title> (<Genre>)";
  method.Execute(ItemList, true);
  // The track loses its /12 total, the genre number in parentheses becomes its name, and the
  // extension stays.
  EXPECT_EQ(song.NewName, "Ann Lee - Blue - 3 Harbour (Rock).mp3");
  EXPECT_EQ(song.ErrorCode(), 100);

  method.Mask = "<ImageWidth>x<ImageHeight>";
  method.Execute(ItemList, true);
  EXPECT_EQ(image.NewName, "1920x1080.webp");
}

} // namespace
