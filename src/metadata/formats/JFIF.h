#pragma once
#include "metadata/MetaData.h"

// The JFIF header of a JPEG file's APP0 segment.
class TJFIF : public TMetaData {
public:
  // Reads the APP0 body positioned just after the "JFIF" identifier and its zero byte.
  void LoadFromStream(TMetaStream& Stream) override;
};
