#include "metadata/formats/GifMeta.h"

#include <cstdio>

#include "metadata/MetaRead.h"
#include "metadata/formats/Xmp.h"

namespace {

// An XMP packet collected from a GIF grows no further than this.
constexpr size_t MaxXmpSize = 64 * 1024 * 1024;

// Size of a colour table from a packed byte: 2^(n + 1) entries of 3 bytes.
int64_t ColorTableSize(uint8_t Packed) { return 3 * (int64_t(1) << ((Packed & 7) + 1)); }

[[noreturn]] void RaiseExtensionSize(TMetaStream& Stream, int Expected, int Got)
{
  Stream.Raise("Error reading extension size. Expected " + std::to_string(Expected) + " but got " +
               std::to_string(Got));
}

} // namespace

// offset  size  field
//      0     3  signature "GIF"
//      3     3  version "87a" or "89a"
//      6     2  logical screen width, little-endian
//      8     2  logical screen height
//     10     1  packed: bit 7 global colour table, bits 0-2 its size
//     11     1  background colour index
//     12     1  pixel aspect ratio
//     13        global colour table, then the blocks
void TGifMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("GIF");
  const std::string signature = Stream.ReadString(3);
  const std::string version = Stream.ReadString(3);
  if (signature != "GIF" || (version != "87a" && version != "89a"))
    return;
  Values.AddValue("GIFVersion", version);
  const uint16_t width = Stream.ReadU16LE();
  const uint16_t height = Stream.ReadU16LE();
  const uint8_t packed = Stream.ReadU8();
  MetaSkip(Stream, 2);
  Values.AddValue("ImageWidth", std::to_string(width));
  Values.AddValue("ImageHeight", std::to_string(height));
  Values.AddValue("HasColorMap", packed & 0x80 ? "1" : "0");
  if (packed & 0x80)
    MetaSkip(Stream, ColorTableSize(packed));
  if (version != "89a")
    return;
  WalkBlocks(Stream);
  Values.AddValue("FrameCount", std::to_string(FrameCount));
  Values.AddValue("Duration", MetaFloatToStr(static_cast<double>(TotalDelay) / 100));
}

// Blocks: extensions (21, label, sub-blocks), images (2C, descriptor, colour table, LZW code
// size, sub-blocks) and the trailer 3B; a sub-block is a size byte and that many bytes, and
// a size of 0 ends a sequence. Every step reads at least one byte, so the walk moves forward
// through the file's buffer and ends with it.
void TGifMeta::WalkBlocks(TMetaStream& Stream)
{
  bool expectBlock = true;
  while (!MetaAtEnd(Stream)) {
    const uint8_t b = Stream.ReadU8();
    if (b == 0) {
      expectBlock = true;
    } else if (!expectBlock) {
      MetaSkip(Stream, b);
    } else if (b == 0x21) {
      ReadExtension(Stream);
      expectBlock = false;
    } else if (b == 0x2C) {
      // left, top, width, height; packed byte; local colour table; LZW minimum code size
      MetaSkip(Stream, 8);
      const uint8_t packed = Stream.ReadU8();
      if (packed & 0x80)
        MetaSkip(Stream, ColorTableSize(packed));
      MetaSkip(Stream, 1);
      expectBlock = false;
    } else if (b == 0x3B) {
      return;
    } else {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", b);
      Stream.Raise(std::string("Unknown BlockIdentifier: 0x") + hex);
    }
  }
}

// Graphic control (F9): size 4, packed byte, delay (2, little-endian), transparent index.
// Application (FF): size 11, identifier and authentication code (11).
void TGifMeta::ReadExtension(TMetaStream& Stream)
{
  const uint8_t label = Stream.ReadU8();
  if (label == 0xF9) {
    const uint8_t size = Stream.ReadU8();
    if (size != 4)
      RaiseExtensionSize(Stream, 4, size);
    MetaSkip(Stream, 1);
    const uint16_t delay = Stream.ReadU16LE();
    MetaSkip(Stream, 1);
    ++FrameCount;
    TotalDelay += delay;
  } else if (label == 0xFF) {
    const uint8_t size = Stream.ReadU8();
    if (size != 11)
      RaiseExtensionSize(Stream, 11, size);
    char id[11];
    Stream.ReadBuffer(id, 11);
    if (std::string_view(id, 11) == "XMP DataXMP")
      ReadXmp(Stream);
  }
}

// The packet's bytes are stored unchanged, so each byte reads as a sub-block size: runs of
// bytes are collected, size byte included, up to the zero of the magic trailer, which is
// left for the walk to read as the end of the sequence.
void TGifMeta::ReadXmp(TMetaStream& Stream)
{
  std::string packet;
  for (;;) {
    const uint8_t b = Stream.ReadU8();
    if (b == 0)
      break;
    MetaSkip(Stream, -1);
    std::string run = Stream.ReadString(b);
    if (packet.size() + run.size() <= MaxXmpSize)
      packet += run;
  }
  MetaSkip(Stream, -1);
  if (packet.empty())
    return;
  TMetaMemoryStream block(std::move(packet));
  SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(block);
}
