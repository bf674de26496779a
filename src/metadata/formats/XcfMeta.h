#pragma once
#include <string>

#include "metadata/MetaData.h"

// Reader of GIMP images: version, canvas size, colour mode and compression; the metadata
// parasites go to the EXIF, XMP and IPTC children.
class TXcfMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadParasites(TMetaStream& Payload);
  void ReadParasite(TMetaStream& Stream, const std::string& Name, uint32_t Size);
  void ReadImageMetadata(const std::string& Xml);

  int FExifBlocks = 0;
};
