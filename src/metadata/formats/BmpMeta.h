#pragma once
#include "metadata/MetaData.h"

// Reader of BMP images: the size from the bitmap header.
class TBmpMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;
};
