#pragma once
#include <cstdint>

#include "metadata/MetaData.h"

// Reader of TIFF files and the TIFF-based raw formats: the whole file is one TIFF structure,
// read by a TExif child that holds every value.
class TTiffMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;
  // The header magic of the files this reader is for.
  virtual uint16_t TiffMagic() const { return 42; }
};
