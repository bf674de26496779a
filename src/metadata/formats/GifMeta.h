#pragma once
#include <cstdint>

#include "metadata/MetaData.h"

// Reader of GIF images: version, screen size, and for GIF89a the number of frames and the
// playing time from the graphic control extensions; XMP from its application extension.
class TGifMeta : public TMetaData {
public:
  uint32_t FrameCount = 0; // graphic control extensions seen
  uint64_t TotalDelay = 0; // sum of their delays, in hundredths of a second

  void LoadFromStream(TMetaStream& Stream) override;

private:
  void WalkBlocks(TMetaStream& Stream);
  void ReadExtension(TMetaStream& Stream);
  void ReadXmp(TMetaStream& Stream);
};
