#pragma once
#include <cstdint>

#include "metadata/MetaData.h"

// Reader of RIFF files (AVI, WAVE, WebP): the INFO texts, the AVI video size, codec, frame rate
// and duration, the WebP canvas size, and the XMP and EXIF chunks, which TXmp and TExif
// children read.
class TRiffMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadChunks(TMetaStream& Stream, int64_t End, int Depth);
  void ReadList(TMetaStream& Stream, uint32_t Size, int64_t End, int Depth);
  void ReadAviHeader(TMetaStream& Stream);
  void ReadStreamHeader(TMetaStream& Stream);
  void ReadWebPExtended(TMetaStream& Stream);
  void ReadWebPLossy(TMetaStream& Stream);
  void ReadExif(TMetaStream& Stream, uint32_t Size);

  int FChunks = 0;
  int FExifChunks = 0;
};
