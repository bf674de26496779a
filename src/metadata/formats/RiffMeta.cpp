#include "metadata/formats/RiffMeta.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>

#include "metadata/MetaRead.h"
#include "metadata/formats/Exif.h"
#include "metadata/formats/Xmp.h"

namespace {

// Real files nest lists three or four deep and hold some hundreds of chunks outside the
// movie data; the caps only stop crafted files.
constexpr int MaxDepth = 16;
constexpr int MaxChunks = 10000;

const std::unordered_map<std::string, const char*>& RiffInfoNames()
{
  static const std::unordered_map<std::string, const char*> names{
      {"IGNR", "Genre"},       {"IART", "Artist"},   {"ICOP", "Copyright"}, {"etim", "TimeCreated"},
      {"ICRD", "DateCreated"}, {"INAM", "Title"},    {"IPRD", "Product"},   {"ISBJ", "Subject"},
      {"ecor", "Make"},        {"ISFT", "Software"}, {"ISRC", "Source"},    {"TITL", "Title"},
      {"emdl", "Model"},
  };
  return names;
}

bool IsXmpChunk(const std::string& Id)
{
  return Id == "_PMX" || Id == "XMP " || Id == "XMP_" || Id == "aXML" || Id == "iXML";
}

uint64_t RoundedQuotient(uint64_t Dividend, uint64_t Divisor)
{
  return static_cast<uint64_t>(std::nearbyint(static_cast<double>(Dividend) / static_cast<double>(Divisor)));
}

uint32_t ReadU24LE(TMetaStream& Stream)
{
  uint32_t low = Stream.ReadU16LE();
  return low | static_cast<uint32_t>(Stream.ReadU8()) << 16;
}

// Fixed-layout content must lie within the enclosing list, as it would in a copy of that list.
void NeedBytes(TMetaStream& Stream, int64_t End, int64_t Count)
{
  if (End - Stream.Position() < Count)
    Stream.RaiseReadError();
}

} // namespace

// "RIFF", a 32-bit size (not used), the form type ("AVI ", "WAVE", "WEBP"), then chunks: a
// four-character identifier, a 32-bit content size, the content and a pad byte after an odd
// size. All integers little-endian. Chunks past the announced size are read too.
void TRiffMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("RIFF");
  FChunks = 0;
  FExifChunks = 0;
  if (Stream.ReadString(4) != "RIFF")
    return;
  MetaSkip(Stream, 4);
  std::string form = Stream.ReadString(4);
  while (!form.empty() && form.back() == ' ')
    form.pop_back();
  if (form != "AVI" && form != "WAVE" && form != "WEBP")
    return;
  ReadChunks(Stream, Stream.Size(), 0);
}

// The chunks up to End, one after another. A skip past End ends the walk quietly; a header cut
// off inside a list raises the read error. Once the chunk cap is reached every level stops.
void TRiffMeta::ReadChunks(TMetaStream& Stream, int64_t End, int Depth)
{
  const bool topLevel = Depth == 0;
  while (FChunks < MaxChunks && (topLevel ? End - Stream.Position() >= 8 : Stream.Position() < End)) {
    ++FChunks;
    NeedBytes(Stream, End, 8);
    const std::string id = Stream.ReadString(4);
    const uint32_t size = Stream.ReadU32LE();
    const int64_t start = Stream.Position();
    auto info = RiffInfoNames().find(id);
    if (info != RiffInfoNames().end()) {
      std::string text;
      MetaReadAnsiString(Stream, text, static_cast<uint32_t>(std::min<int64_t>(size, std::max<int64_t>(0, End - start))));
      AddValue(info->second, MetaCutAtZero(std::move(text)));
    } else if (id == "LIST") {
      ReadList(Stream, size, End, Depth);
    } else if (IsXmpChunk(id) || id == "EXIF") {
      NeedBytes(Stream, End, size);
      if (id == "EXIF")
        ReadExif(Stream, size);
      else {
        TMetaMemoryStream block = Stream.CopyBlock(size);
        SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(block);
      }
    } else if (id == "avih" && size >= 40) {
      NeedBytes(Stream, End, 40);
      ReadAviHeader(Stream);
    } else if (id == "strh" && size >= 56) {
      NeedBytes(Stream, End, 56);
      ReadStreamHeader(Stream);
    } else if (id == "VP8X" && size >= 10) {
      NeedBytes(Stream, End, 10);
      ReadWebPExtended(Stream);
    } else if (id == "VP8 " && size >= 10) {
      NeedBytes(Stream, End, 10);
      ReadWebPLossy(Stream);
    }
    Stream.SetPosition(start + size + (size & 1));
  }
}

// A list: its four-character type, then chunks to the end of its size. The movie data is never
// read; any other list (INFO, hdrl, strl) is walked in place, within its own bytes.
void TRiffMeta::ReadList(TMetaStream& Stream, uint32_t Size, int64_t End, int Depth)
{
  NeedBytes(Stream, End, 4);
  const std::string type = Stream.ReadString(4);
  if (Size <= 4 || type == "movi" || Depth >= MaxDepth)
    return;
  const int64_t listEnd = Stream.Position() + Size - 4;
  // The list must lie whole within its enclosing list (at the top, the file).
  NeedBytes(Stream, End, Size - 4);
  ReadChunks(Stream, listEnd, Depth + 1);
}

// offset  size  field
//      0    32  frame period, data rate, padding, flags, frames, initial frames, streams,
//               buffer size
//     32     4  width
//     36     4  height
//     40    16  reserved
void TRiffMeta::ReadAviHeader(TMetaStream& Stream)
{
  MetaSkip(Stream, 32);
  AddUnsigned("ImageWidth", Stream.ReadU32LE());
  AddUnsigned("ImageHeight", Stream.ReadU32LE());
}

// offset  size  field
//      0     4  stream type ("vids" for video)
//      4     4  codec
//      8    12  flags, priority, language, initial frames
//     20     4  scale
//     24     4  rate (frames per second = rate / scale)
//     28     4  start
//     32     4  length in frames
//     36    20  buffer size, quality, sample size, frame rectangle
void TRiffMeta::ReadStreamHeader(TMetaStream& Stream)
{
  if (Stream.ReadString(4) != "vids")
    return;
  std::string codec;
  MetaReadAnsiString(Stream, codec, 4);
  MetaSkip(Stream, 12);
  const uint32_t scale = Stream.ReadU32LE();
  const uint32_t rate = Stream.ReadU32LE();
  MetaSkip(Stream, 4);
  const uint32_t length = Stream.ReadU32LE();
  AddValue("Codec", MetaCutAtZero(std::move(codec)));
  if (scale == 0)
    return;
  const uint64_t framesPerSecond = RoundedQuotient(rate, scale);
  if (framesPerSecond == 0)
    return;
  AddUnsigned("FrameRate", framesPerSecond);
  AddUnsigned("Duration", RoundedQuotient(length, framesPerSecond));
}

// offset  size  field
//      0     4  flags and reserved
//      4     3  canvas width minus one
//      7     3  canvas height minus one
void TRiffMeta::ReadWebPExtended(TMetaStream& Stream)
{
  MetaSkip(Stream, 4);
  const uint32_t width = ReadU24LE(Stream) + 1;
  AddUnsigned("ImageWidth", width);
  AddUnsigned("ImageHeight", ReadU24LE(Stream) + 1);
}

// offset  size  field
//      0     3  frame tag
//      3     3  start code 9D 01 2A
//      6     2  width in the low 14 bits
//      8     2  height in the low 14 bits
void TRiffMeta::ReadWebPLossy(TMetaStream& Stream)
{
  MetaSkip(Stream, 3);
  char code[3];
  Stream.ReadBuffer(code, 3);
  if (std::memcmp(code, "\x9D\x01\x2A", 3) != 0)
    return;
  const uint16_t width = Stream.ReadU16LE() & 0x3FFF;
  AddInteger("ImageWidth", width);
  AddInteger("ImageHeight", Stream.ReadU16LE() & 0x3FFF);
}

void TRiffMeta::ReadExif(TMetaStream& Stream, uint32_t Size)
{
  if (++FExifChunks > MaxExifBlocksPerFile)
    return;
  TMetaMemoryStream block = Stream.CopyBlock(Size);
  // Some writers put the JPEG segment's "Exif\0\0" before the TIFF header.
  if (block.View().substr(0, 6) == std::string_view("Exif\0\0", 6))
    MetaSkip(block, 6);
  SubMeta.GetOrCreate<TExif>(4).LoadFromStream(block);
}
