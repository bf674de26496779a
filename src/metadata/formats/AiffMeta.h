#pragma once
#include "metadata/MetaData.h"

// Reader of AIFF and AIFC files: the channel count, the Mac OS Roman text chunks and an
// embedded ID3 tag, which a TID3 child reads.
class TAiffMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  bool ReadChunk(TMetaStream& Stream);
};
