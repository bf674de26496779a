#include "metadata/formats/ID3.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "metadata/MetaRead.h"
#include "metadata/formats/ID3Tables.h"

namespace {

// A real tag holds a few dozen frames; the cap only stops a crafted tag of tiny ones.
constexpr int MaxFrames = 4096;

// Four bytes of seven bits each, most significant first.
uint32_t Syncsafe(uint32_t Raw)
{
  return (Raw >> 24 & 0x7F) << 21 | (Raw >> 16 & 0x7F) << 14 | (Raw >> 8 & 0x7F) << 7 | (Raw & 0x7F);
}

// A frame's content as text. URL frames have no encoding byte and are in the 8-bit character
// set; every other frame starts with its encoding: 0 the 8-bit set, 1 UTF-16 with an optional
// byte-order mark, 2 UTF-16 big-endian, 3 UTF-8. The text ends at its first zero character.
std::string DecodeText(TMetaStream& Frame, const std::string& Id, uint32_t Size)
{
  std::string text;
  if (Id[0] == 'W') {
    MetaReadAnsiString(Frame, text, Size);
    return MetaCutAtZero(std::move(text));
  }
  uint8_t encoding;
  if (Size == 0 || Frame.Read(&encoding, 1) != 1)
    return text;
  switch (encoding) {
  case 0: MetaReadAnsiString(Frame, text, Size - 1); break;
  case 1: MetaReadUTF16(Frame, text, Size - 1); break;
  case 2: MetaReadUTF16BE(Frame, text, Size - 1); break;
  case 3: MetaReadRawString(Frame, text, Size - 1); break;
  default: break;
  }
  return MetaCutAtZero(std::move(text));
}

// "(17)" and "(17)Classic" give the name of genre 17; any other text stays as it is.
std::string GenreOf(const std::string& Text)
{
  size_t close = Text.find(')');
  if (Text.empty() || Text[0] != '(' || close == std::string::npos || close < 2)
    return Text;
  uint64_t number = 0;
  const char* first = Text.data() + 1;
  const char* last = Text.data() + close;
  auto [ptr, ec] = std::from_chars(first, last, number);
  const char* name = ec == std::errc() && ptr == last ? ID3GenreName(number) : nullptr;
  return name ? name : Text;
}

bool StartsWithYear(const std::string& Text)
{
  return Text.size() >= 4 && std::all_of(Text.begin(), Text.begin() + 4, [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

// offset  size  field
//      0     3  "ID3"
//      3     1  major version, 1 to 4
//      4     1  revision
//      5     1  flags: 0x40 an extended header follows (versions 3 and 4)
//      6     4  tag size, syncsafe: the bytes after this header
// Extended header: a 4-byte size, plain and without itself in version 3, syncsafe and with
// itself in version 4; its content is not read.
void TID3::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("ID3");
  if (Stream.Remaining() < 10)
    return;
  char signature[3];
  Stream.ReadBuffer(signature, 3);
  uint8_t version = Stream.ReadU8();
  if (std::memcmp(signature, "ID3", 3) != 0 || version == 0 || version > 4)
    return;
  Version = version;
  Revision = Stream.ReadU8();
  uint8_t flags = Stream.ReadU8();
  int64_t size = Syncsafe(Stream.ReadU32BE());
  if ((Version == 3 || Version == 4) && (flags & 0x40)) {
    uint32_t raw = Stream.ReadU32BE();
    // A version 4 size below its own four bytes would step backwards.
    int64_t rest = Version == 3 ? raw : std::max<int64_t>(0, static_cast<int64_t>(Syncsafe(raw)) - 4);
    MetaSkip(Stream, rest);
    // The tag size counts the extended header too: without it the frames would run into the
    // audio.
    size = std::max<int64_t>(0, size - 4 - rest);
  }
  // One copy, so the many small reads of the frame walk never touch the file.
  TMetaMemoryStream tag = Stream.CopyBlock(std::min(size, Stream.Remaining()));
  for (int frames = 0; frames < MaxFrames && !MetaAtEnd(tag); ++frames)
    if (!ReadFrame(tag))
      break;
}

// Frame header by version:
//   2.2  identifier 3, size 3 (plain)                         6 bytes
//   2.3  identifier 4, size 4 (plain), status 1, format 1     10 bytes
//   2.4  identifier 4, size 4 (syncsafe), status 1, format 1  10 bytes
// Format byte: 2.3 0x20 a group byte precedes the content, 0x80 compressed, 0x40 encrypted;
// 2.4 0x40 a group byte, 0x01 a 4-byte data length, 0x08 compressed, 0x04 encrypted.
bool TID3::ReadFrame(TMetaStream& Tag)
{
  std::string id;
  MetaReadAnsiString(Tag, id, Version <= 2 ? 3 : 4);
  if (id.empty() || id[0] == '\0')
    return false; // padding: the frames end here
  int64_t size = 0;
  uint8_t format = 0;
  if (Version <= 2) {
    for (int i = 0; i < 3; ++i)
      size = size << 8 | Tag.ReadU8();
  } else {
    uint32_t raw = Tag.ReadU32BE();
    size = Version == 4 ? Syncsafe(raw) : raw;
    Tag.ReadU8(); // status, ignored
    format = Tag.ReadU8();
  }
  const int64_t frameEnd = Tag.Position() + size;
  int64_t prefix = 0;
  bool unreadable = false;
  if (Version == 3) {
    prefix = format & 0x20 ? 1 : 0;
    unreadable = format & 0xC0;
  } else if (Version == 4) {
    prefix = (format & 0x40 ? 1 : 0) + (format & 0x01 ? 4 : 0);
    unreadable = format & 0x0C;
  }
  auto found = ID3FrameNames().find(id);
  const char* key = found == ID3FrameNames().end() ? nullptr : found->second;
  if ((key || id == "TYER") && !unreadable && size > prefix) {
    MetaSkip(Tag, prefix);
    const int64_t content = std::min(size - prefix, Tag.Remaining());
    AddFrameValue(id, key, DecodeText(Tag, id, static_cast<uint32_t>(content)));
  }
  // Whatever the decoding took, the next frame follows this one's declared size.
  Tag.SetPosition(frameEnd);
  return true;
}

void TID3::AddFrameValue(const std::string& Id, const char* Key, std::string Text)
{
  if (Id == "TCON")
    Text = GenreOf(Text);
  if (Key)
    AddValue(Key, Text);
  // The artist and year that the audio tags ask for, which version 2.3 and 2.4 frames give
  // under other names or not at all.
  if (Id == "TPE1")
    AddValue("Artist", Text);
  else if (Id == "TYER")
    AddValue("Year", Text);
  else if (Id == "TDRC" && StartsWithYear(Text))
    AddValue("Year", Text.substr(0, 4));
}
