#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "metadata/MetaData.h"

// The extended XMP that a JPEG file splits over several APP1 segments (the child of
// priority 3): chunks of one packet are assembled in any order and read once all its bytes
// are in and their MD5 digest matches the packet's GUID.
class TXmpExtended : public TMetaData {
public:
  std::string Buffer; // the packet, assembled once all its bytes are in

  // One chunk, from the position to the end.
  void LoadFromStream(TMetaStream& Stream) override;

private:
  bool Complete() const;
  void AddReceived(uint32_t Begin, uint32_t End);
  void ReadPacket();
  void Reset();

  // The packet being collected: its GUID and length, the chunks by offset (so memory grows
  // with the bytes received, not with the length a chunk claims), and the byte ranges they
  // cover, begin to end.
  std::string FGuid;
  uint32_t FFullLength = 0;
  std::map<uint32_t, std::string> FChunks;
  std::map<uint32_t, uint32_t> FReceived;
};
