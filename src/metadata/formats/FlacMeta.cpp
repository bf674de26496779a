#include "metadata/formats/FlacMeta.h"

#include <algorithm>
#include <cmath>

#include "metadata/MetaRead.h"
#include "util/TextUtils.h"

namespace {

// A real file holds a handful of blocks; the cap only stops a crafted run of empty ones.
constexpr int MaxBlocks = 4096;

enum : uint8_t { BlockStreamInfo = 0, BlockVorbisComment = 4 };

// ARTIST gives Artist, ALBUM_ARTIST AlbumArtist, TRACKNUMBER Tracknumber.
std::string VorbisKeyName(const std::string& Name)
{
  std::string key;
  bool upper = true;
  for (char c : LowerAscii(Name)) {
    if (c == '_') {
      upper = true;
      continue;
    }
    key += upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
    upper = false;
  }
  return key;
}

} // namespace

// "fLaC", then metadata blocks, each with a 4-byte big-endian header:
//   bit 31      last block
//   bits 24-30  block type
//   bits 0-23   length of the content that follows
void TFlacMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("FLAC");
  if (Stream.ReadString(4) != "fLaC")
    return;
  for (int blocks = 0; blocks < MaxBlocks; ++blocks) {
    const uint32_t header = Stream.ReadU32BE();
    const int64_t length = header & 0xFFFFFF;
    const int64_t start = Stream.Position();
    const uint8_t type = header >> 24 & 0x7F;
    if (type == BlockStreamInfo || type == BlockVorbisComment) {
      // Each block is parsed inside its own bytes, so no count in it reaches beyond.
      TMetaMemoryStream block = Stream.CopyBlock(std::min(length, Stream.Remaining()));
      if (type == BlockStreamInfo)
        ReadStreamInfo(block);
      else
        ReadComments(block);
    }
    if (header >> 31)
      break;
    Stream.SetPosition(start + length);
  }
}

// offset   size     field
//      0   10       minimum and maximum block and frame sizes
//     10   20 bits  sample rate in Hz
//          3 bits   channels minus one
//          5 bits   bits per sample minus one
//          36 bits  total samples
//     18   16       MD5 signature
void TFlacMeta::ReadStreamInfo(TMetaStream& Block)
{
  MetaSkip(Block, 10);
  const uint64_t bits = Block.ReadU64BE();
  const uint32_t sampleRate = static_cast<uint32_t>(bits >> 44);
  const uint64_t totalSamples = bits & 0xF'FFFF'FFFF;
  AddInteger("SampleRate", static_cast<int32_t>(sampleRate));
  AddUnsigned("TotalSamples", totalSamples);
  AddInteger("Channels", static_cast<int32_t>((bits >> 41 & 0x7) + 1));
  AddInteger("BitsPerSample", static_cast<int32_t>((bits >> 36 & 0x1F) + 1));
  if (sampleRate != 0 && totalSamples != 0)
    AddUnsigned("Duration", static_cast<uint64_t>(std::nearbyint(static_cast<double>(totalSamples) / sampleRate)));
}

// Little-endian: vendor length and vendor text, comment count, then per comment a length and
// that many bytes of UTF-8 "NAME=value".
void TFlacMeta::ReadComments(TMetaStream& Block)
{
  const uint32_t vendor = Block.ReadU32LE();
  if (vendor > Block.Remaining())
    Block.RaiseReadError();
  MetaSkip(Block, vendor);
  const uint32_t count = Block.ReadU32LE();
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t length = Block.ReadU32LE();
    if (length > Block.Remaining())
      Block.RaiseReadError();
    const std::string comment = MetaCutAtZero(Block.ReadString(length));
    const size_t eq = comment.find('=');
    if (eq != std::string::npos)
      AddValue(VorbisKeyName(comment.substr(0, eq)), comment.substr(eq + 1));
  }
}
