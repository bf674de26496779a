#include "metadata/formats/XmpExtended.h"

#include "metadata/formats/Xmp.h"
#include "metadata/MetaRead.h"
#include "util/Digest.h"
#include "util/TextUtils.h"

namespace {

// A full length above this is not believed: real extended packets hold a few hundred KiB.
constexpr uint32_t MaxPacketSize = 64 * 1024 * 1024;
constexpr size_t GuidSize = 32;

} // namespace

// offset  size  field
//      0    32  GUID: the MD5 digest of the whole packet in hexadecimal
//     32     4  full length of the packet, big-endian
//     36     4  offset of this chunk's data in the packet, big-endian
//     40     n  data, to the end of the chunk
void TXmpExtended::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("XMP");
  std::string guid(GuidSize, '\0');
  Stream.ReadBuffer(guid.data(), guid.size());
  const uint32_t full = Stream.ReadU32BE();
  const uint32_t offset = Stream.ReadU32BE();
  int64_t end = 0;
  if (full == 0 || full > MaxPacketSize || !MetaCheckedAdd(offset, static_cast<uint64_t>(Stream.Remaining()), end) ||
      end > full)
    return;
  // A new GUID starts afresh: chunks of two packets never mix.
  if (guid != FGuid || full != FFullLength) {
    Reset();
    FGuid = guid;
    FFullLength = full;
  }
  FChunks[offset] = Stream.ReadString(static_cast<size_t>(end - offset));
  AddReceived(offset, static_cast<uint32_t>(end));
  if (Complete())
    ReadPacket();
}

void TXmpExtended::AddReceived(uint32_t Begin, uint32_t End)
{
  if (Begin >= End)
    return;
  // Merge with every range that touches or overlaps [Begin, End).
  auto it = FReceived.upper_bound(Begin);
  if (it != FReceived.begin() && std::prev(it)->second >= Begin)
    --it;
  while (it != FReceived.end() && it->first <= End) {
    Begin = std::min(Begin, it->first);
    End = std::max(End, it->second);
    it = FReceived.erase(it);
  }
  FReceived.emplace(Begin, End);
}

bool TXmpExtended::Complete() const
{
  return FReceived.size() == 1 && FReceived.begin()->first == 0 && FReceived.begin()->second == FFullLength;
}

// Hashed once, when all bytes are in; a packet whose digest is not its GUID is dropped.
void TXmpExtended::ReadPacket()
{
  Buffer.assign(FFullLength, '\0');
  for (const auto& [offset, data] : FChunks)
    Buffer.replace(offset, data.size(), data);
  const bool valid = DigestHex(TDigestKind::Md5, Buffer) == LowerAscii(FGuid);
  const std::string packet = valid ? MetaCodePageUTF8.ToUTF8(Buffer) : std::string();
  Reset();
  if (!valid)
    return;
  TXmp xmp;
  xmp.SetFileTypes(FileTypes);
  xmp.ReadXml(packet);
  for (const auto& [key, value] : xmp.Values.Items())
    Values.AddValue(key, value);
}

void TXmpExtended::Reset()
{
  Buffer.clear();
  Buffer.shrink_to_fit();
  FGuid.clear();
  FFullLength = 0;
  FChunks.clear();
  FReceived.clear();
}
