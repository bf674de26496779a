#pragma once
#include "metadata/MetaData.h"

// Reader of Photoshop documents: canvas size and colour mode; the IPTC, EXIF and XMP image
// resources go to child parsers.
class TPsdMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadResources(TMetaStream& Stream, int64_t End);
};
