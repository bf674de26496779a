/*
 * Builds ID3v2 tags byte by byte and checks what TID3 reads from them: the header and frame walk,
 * text encodings, genre references, Artist and Year filled from newer frames, flags whose extra
 * bytes eat into a frame, and errors on cut-off input. The helpers compose in one direction. Frame
 * contents go into the Frame builders, frames are concatenated into a body, and Tag puts the
 * ten-byte header in front, with a size field that counts only that body. Most cases are rows
 * handed to ExpectRows; the last tests read one input directly and check the TMp3Meta wrapper.
 */
#include "metadata/formats/ID3.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/Mp3Meta.h"

using namespace metabytes;

namespace {

using ID3Test = MetaValuesTest;

// Spreads the low 28 bits of V over four bytes of seven bits each, high group first, so no byte
// has its top bit set; bits above 28 are dropped. For 257, 257 >> 7 is 2 and 257 & 0x7F is 1,
// giving 00 00 02 01; for 200 it gives 00 00 01 48 in hex.
std::string Syncsafe(uint32_t V) { return U8(V >> 21 & 0x7F) + U8(V >> 14 & 0x7F) + U8(V >> 7 & 0x7F) + U8(V & 0x7F); }

// Header: "ID3", version, revision, flags, syncsafe size of what follows.
std::string Tag(unsigned Version, unsigned Flags, const std::string& Body)
{
  // The size is the body's length alone, without the ten header bytes, and is syncsafe whatever
  // Version is. The revision byte is always 0.
  return Bytes("ID3", U8(Version), U8(0), U8(Flags), Syncsafe(static_cast<uint32_t>(Body.size())), Body);
}

// Version 2.3 frame: identifier, plain size, status, format, content.
std::string Frame3(const char* Id, const std::string& Content, unsigned Format = 0)
{
  // Format is the second flag byte; the tests set 0x80, 0x40 or 0x20 on it for a compressed,
  // encrypted or grouped frame. The plain 32-bit size excludes the ten header bytes.
  return Bytes(Id, U32be(static_cast<uint32_t>(Content.size())), U8(0), U8(Format), Content);
}

// Version 2.4 frame: the size is syncsafe.
std::string Frame4(const char* Id, const std::string& Content, unsigned Format = 0)
{
  // Here Format 0x40 puts a group byte and 0x01 a four-byte data length in front of the content,
  // which the SizesConsumedByTheirOwnFlags rows rely on.
  return Bytes(Id, Syncsafe(static_cast<uint32_t>(Content.size())), U8(0), U8(Format), Content);
}

// Version 2.2 frame: three-character identifier, 24-bit size, content.
std::string Frame2(const char* Id, const std::string& Content)
{
  const auto n = static_cast<uint32_t>(Content.size());
  // Big-endian 24-bit size built from three shifts of n; a version 2.2 frame header has no flag
  // bytes, so it is six bytes long.
  return Bytes(Id, U8(n >> 16), U8(n >> 8), U8(n), Content);
}

// A text frame's content: encoding 0 (8-bit) and the text.
std::string Text(const std::string& S) { return U8(0) + S; }

// Binds the shared row checker to TID3, so every table below is read by the ID3 reader.
void ExpectRows(const std::vector<TMetaRow>& Rows) { ExpectMetaRows<TID3>(Rows); }

TEST_F(ID3Test, HeaderAndWalk)
{
  // Size bytes 00 00 02 01: 257 bytes, so a frame at the end of 257 bytes is still read.
  const std::string body257 = Frame3("TIT2", Text(std::string(232, 'x'))) + Frame3("TALB", Text("Yes"));
  // Guards the arithmetic the size rows depend on: 10 + 1 + 232 bytes of title frame plus 10 + 1 +
  // 3 of album frame make 257. TALB then ends exactly at the tag's end, and the TPE2 frame
  // appended after body257 lies outside the tag.
  ASSERT_EQ(body257.size(), 257u);
  // Rows with a null key expect nothing to be read: input too short for a header, versions 0 and
  // 5, a wrong signature, a size of 0, or a tag not at offset 0. The walk stops at zero padding
  // and keeps the first of two equal frames. It skips encrypted and compressed frames, drops a
  // group byte and steps over a 2.3 extended header of ten bytes. A frame whose size runs past the
  // tag is cut to the bytes that remain.
  ExpectRows({
      {"shorter than a header", "ID3\x03", nullptr, ""},
      {"version 5", Tag(5, 0, Frame3("TIT2", Text("No"))), nullptr, ""},
      {"version 0", Tag(0, 0, Frame3("TIT2", Text("No"))), nullptr, ""},
      {"not ID3", "ID4" + Tag(3, 0, Frame3("TIT2", Text("No"))).substr(3), nullptr, ""},
      {"size 0", Tag(3, 0, "") + Frame3("TIT2", Text("Audio")), nullptr, ""},
      {"size bytes 00 00 02 01", Bytes("ID3", U8(3), U8(0), U8(0), Lit("\x00\x00\x02\x01"), body257,
                                       Frame3("TPE2", Text("Audio"))),
       "Album", "Yes"},
      {"size bytes 00 00 02 01 end there", Bytes("ID3", U8(3), U8(0), U8(0), Lit("\x00\x00\x02\x01"), body257,
                                                 Frame3("TPE2", Text("Audio"))),
       "Band", ""},
      {"padding ends the walk", Tag(3, 0, Frame3("TIT2", Text("Song")) + std::string(20, '\0')), "Title", "Song"},
      {"two titles: the first", Tag(3, 0, Frame3("TIT2", Text("One")) + Frame3("TIT2", Text("Two"))), "Title",
       "One"},
      {"encrypted frame skipped", Tag(3, 0, Frame3("TIT2", Text("Secret"), 0x40) + Frame3("TIT2", Text("Plain"))),
       "Title", "Plain"},
      {"compressed frame skipped", Tag(3, 0, Frame3("TIT2", Text("Packed"), 0x80) + Frame3("TIT2", Text("Plain"))),
       "Title", "Plain"},
      {"group byte", Tag(3, 0, Frame3("TIT2", U8(7) + Text("Grouped"), 0x20)), "Title", "Grouped"},
      {"extended header of 6", Tag(3, 0x40, Bytes(U32be(6), U16be(0), U32be(0), Frame3("TIT2", Text("Ext")))),
       "Title", "Ext"},
      {"unknown frame passed over", Tag(3, 0, Frame3("TXXX", Text("a\0b")) + Frame3("TIT2", Text("After"))),
       "Title", "After"},
      {"frame longer than the tag", Tag(3, 0, Bytes("TIT2", U32be(100), U16be(0), Text("Short"))), "Title",
       "Short"},
      {"not at the start", "\xFF\xFB" + Tag(3, 0, Frame3("TIT2", Text("Late"))), nullptr, ""},
  });
}

TEST_F(ID3Test, TextEncodingsAndFrames)
{
  // The encoding byte decides how text is decoded. 1 is UTF-16 with an optional byte-order mark,
  // little-endian when the mark is absent; 2 is UTF-16 big-endian and 3 is UTF-8. 0 is Latin-1
  // turned into UTF-8 (E9 becomes C3 A9), and 7 gives no value. Text stops at the first terminator
  // in its encoding. WOAR carries no encoding byte, and COMM gives its three-letter language
  // followed by the description, up to the zero. Version 2.2 frames are found by three-letter
  // identifiers, and TRK and TRCK land under different keys.
  ExpectRows({
      {"UTF-16 little-endian with mark", Tag(3, 0, Frame3("TIT2", Bytes(U8(1), Lit("\xFF\xFE"), Utf16le("Ab")))),
       "Title", "Ab"},
      {"UTF-16 big-endian with mark", Tag(3, 0, Frame3("TIT2", Bytes(U8(1), Lit("\xFE\xFF\x00""A\x00""b")))),
       "Title", "Ab"},
      {"UTF-16 without mark", Tag(3, 0, Frame3("TIT2", Bytes(U8(1), Utf16le("Ab")))), "Title", "Ab"},
      {"UTF-16 big-endian", Tag(4, 0, Frame4("TIT2", Bytes(U8(2), Lit("\x00""A\x00""b")))), "Title", "Ab"},
      {"UTF-8", Tag(4, 0, Frame4("TIT2", Bytes(U8(3), "Caf\xC3\xA9"))), "Title", "Caf\xC3\xA9"},
      {"8-bit as Latin-1", Tag(3, 0, Frame3("TIT2", Text("Caf\xE9"))), "Title", "Caf\xC3\xA9"},
      {"encoding 7 adds nothing", Tag(3, 0, Frame3("TIT2", Bytes(U8(7), "Title"))), nullptr, ""},
      {"terminator dropped", Tag(3, 0, Frame3("TIT2", Text(Lit("Title\0")))), "Title", "Title"},
      {"text ends at the first zero", Tag(4, 0, Frame4("TPE1", Text(Lit("Ann\0Bob")))), "Lead performer", "Ann"},
      {"UTF-16 ends at the first zero", Tag(3, 0, Frame3("TIT2", Bytes(U8(1), Utf16le(Lit("A\0B"))))), "Title",
       "A"},
      {"URL frame has no encoding byte", Tag(3, 0, Frame3("WOAR", "http://example.org/")), "Official artist",
       "http://example.org/"},
      {"comment gives language and description", Tag(3, 0, Frame3("COMM", Text(Lit("engNote\0Hello")))),
       "Comments", "engNote"},
      {"version 2.4 syncsafe frame size", Tag(4, 0, Frame4("TALB", Text(std::string(200, 'a'))) +
                                                       Frame4("TIT2", Text("Next"))),
       "Title", "Next"},
      {"version 2.2 title", Tag(2, 0, Frame2("TT2", Text("Old"))), "Title", "Old"},
      {"version 2.2 artist", Tag(2, 0, Frame2("TP1", Text("Ann"))), "Artist", "Ann"},
      {"version 2.2 track", Tag(2, 0, Frame2("TRK", Text("3/12"))), "Track", "3/12"},
      {"version 2.3 track", Tag(3, 0, Frame3("TRCK", Text("3/12"))), "Track number", "3/12"},
  });
}

TEST_F(ID3Test, GenreReferences)
{
  // A number in parentheses from 0 to 191 is replaced by the genre name, whatever text follows it.
  // Out-of-range, empty, negative or overflowing numbers and plain names stay as written, and a
  // version 2.2 TCO frame is not translated at all.
  ExpectRows({
      {"(17)", Tag(3, 0, Frame3("TCON", Text("(17)"))), "Genre", "Rock"},
      {"(17)Classic", Tag(3, 0, Frame3("TCON", Text("(17)Classic"))), "Genre", "Rock"},
      {"(0)", Tag(3, 0, Frame3("TCON", Text("(0)"))), "Genre", "Blues"},
      {"(191)", Tag(4, 0, Frame4("TCON", Text("(191)"))), "Genre", "Psybient"},
      {"(192) stays", Tag(3, 0, Frame3("TCON", Text("(192)"))), "Genre", "(192)"},
      {"() stays", Tag(3, 0, Frame3("TCON", Text("()"))), "Genre", "()"},
      {"(-1) stays", Tag(3, 0, Frame3("TCON", Text("(-1)"))), "Genre", "(-1)"},
      {"(99999999999999999999) stays", Tag(3, 0, Frame3("TCON", Text("(99999999999999999999)"))), "Genre",
       "(99999999999999999999)"},
      {"plain name stays", Tag(3, 0, Frame3("TCON", Text("Rock"))), "Genre", "Rock"},
      {"version 2.2 TCO stays", Tag(2, 0, Frame2("TCO", Text("(17)"))), "Genre", "(17)"},
  });
}

// The audio tags read "Artist" and "Year", which version 2.3 and 2.4 frames give under other
// names or not at all.
TEST_F(ID3Test, ArtistAndYearFromNewerFrames)
{
  // Each source frame keeps its own key and also fills the shared one. TDRC gives Year only from
  // four leading digits, so 04-05 gives an empty Year. When both TDRC and TYER are present, the
  // one that comes first in the tag wins.
  ExpectRows({
      {"TPE1 keeps its own key", Tag(3, 0, Frame3("TPE1", Text("Ann"))), "Lead performer", "Ann"},
      {"TPE1 gives Artist", Tag(3, 0, Frame3("TPE1", Text("Ann"))), "Artist", "Ann"},
      {"TYER gives Year", Tag(3, 0, Frame3("TYER", Text("1999"))), "Year", "1999"},
      {"TDRC keeps its own key", Tag(4, 0, Frame4("TDRC", Text("2004-05-06T07:08"))), "Recording time",
       "2004-05-06T07:08"},
      {"TDRC gives its year", Tag(4, 0, Frame4("TDRC", Text("2004-05-06T07:08"))), "Year", "2004"},
      {"TDRC without four digits", Tag(4, 0, Frame4("TDRC", Text("04-05"))), "Year", ""},
      {"the first of TYER and TDRC", Tag(4, 0, Frame4("TDRC", Text("2004")) + Frame4("TYER", Text("1999"))),
       "Year", "2004"},
  });
}

// Flags and sizes that would step backwards or over the next frame.
TEST_F(ID3Test, SizesConsumedByTheirOwnFlags)
{
  // In version 2.4, flag 0x41 needs five bytes before the text: one group byte and a four-byte
  // data length. A frame of size 2 cannot hold them and is passed over, so the next frame is still
  // read. A frame of exactly 5 is used up by them and gives an empty Album. The data length row
  // shows those four bytes are skipped rather than read as text. Extended headers with a syncsafe
  // size of 2 or of 6 are both stepped over.
  ExpectRows({
      {"2.4 group and length bytes larger than the frame",
       Tag(4, 0, Bytes("TALB", Syncsafe(2), U8(0), U8(0x41), U16be(0)) + Frame4("TIT2", Text("Next"))), "Title",
       "Next"},
      {"2.4 group and length bytes consume the frame",
       Tag(4, 0, Bytes("TALB", Syncsafe(5), U8(0), U8(0x41), Lit("\x01\x00\x00\x00\x05")) +
                     Frame4("TIT2", Text("Next"))),
       "Album", ""},
      {"2.3 group byte of an empty frame", Tag(3, 0, Frame3("TALB", "", 0x20) + Frame3("TIT2", Text("Next"))),
       "Title", "Next"},
      {"2.4 data length indicator", Tag(4, 0, Frame4("TIT2", U32be(5) + Text("Long"), 0x01)), "Title", "Long"},
      {"2.4 extended header size below 4",
       Tag(4, 0x40, Bytes(Syncsafe(2), Frame4("TIT2", Text("Ext")))), "Title", "Ext"},
      {"2.4 extended header of 6", Tag(4, 0x40, Bytes(Syncsafe(6), U8(1), U8(0), Frame4("TIT2", Text("Ext")))),
       "Title", "Ext"},
  });
}

TEST_F(ID3Test, ExtendedHeaderDoesNotStretchTheTagIntoTheAudio)
{
  // The tag size covers the extended header and one frame; what follows is audio that happens
  // to look like a frame.
  const std::string tag = Tag(3, 0x40, Bytes(U32be(6), U16be(0), U32be(0), Frame3("TIT2", Text("Song"))));
  // The extended header is ten bytes, a size of 6 that does not count its own four bytes, and
  // Tag's size already includes it. The TALB frame therefore starts just past the tag's end.
  const std::string audio = Frame3("TALB", Text("Noise"));
  auto id3 = ReadNew<TID3>(tag + audio);
  EXPECT_EQ(id3->GetValue("Title"), "Song");
  // Album stays empty because the TALB bytes lie beyond the tag's declared size.
  EXPECT_EQ(id3->GetValue("Album"), "");
}

TEST_F(ID3Test, FrameHeaderCutOffRaisesAndKeepsEarlierValues)
{
  TID3 id3;
  // The second frame header is only six bytes, TALB plus two zeros, where ten are needed, so the
  // read fails with the stream error after TIT2 has already been stored.
  EXPECT_EQ(ReadMeta(id3, Tag(3, 0, Frame3("TIT2", Text("Kept")) + "TALB" + U16be(0))), "Stream read error");
  EXPECT_EQ(id3.GetValue("Title"), "Kept");
  // The version from the header is also kept after the failure.
  EXPECT_EQ(id3.Version, 3);
}

TEST_F(ID3Test, Mp3ReaderHoldsTheTagInItsChild)
{
  // The four bytes after the tag begin with FF FB, an MPEG audio frame sync, so the input looks
  // like an MP3 with its tag first.
  auto mp3 = ReadNew<TMp3Meta>(Tag(3, 0, Frame3("TIT2", Text("Song")) + Frame3("TCON", Text("(17)"))) +
                               "\xFF\xFB\x90\x00");
  // The MP3 reader stores no values of its own. The tag's values live in its single child of
  // priority 1, and lookups on the parent reach them, matching the key regardless of case and with
  // the genre reference translated.
  EXPECT_EQ(mp3->Values.Count(), 0u);
  ASSERT_EQ(mp3->SubMeta.Count(), 1u);
  EXPECT_EQ(mp3->SubMeta[0].Priority, 1);
  EXPECT_EQ(mp3->GetValue("title"), "Song");
  EXPECT_EQ(mp3->GetValue("Genre"), "Rock");
}

} // namespace
