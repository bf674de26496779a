#pragma once
#include "metadata/formats/TiffMeta.h"

// Reader of Panasonic RW2 raw files: a TIFF structure with its own header magic.
class TRW2Meta : public TTiffMeta {
public:
  uint16_t TiffMagic() const override { return 0x55; }
};
