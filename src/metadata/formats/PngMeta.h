#pragma once
#include "metadata/MetaData.h"

// Reader of PNG images: the header's values, XMP from an uncompressed "iTXt" chunk and EXIF
// from an "eXIf" chunk.
class TPngMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadHeader(TMetaStream& Stream);
  void ReadText(TMetaStream& Stream, uint32_t Length);
};
