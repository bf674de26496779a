#pragma once
#include "metadata/MetaData.h"

// Reader of JPEG files: walks the marker segments up to the start of the image data, keeps
// the first frame's size and coding process, and hands the JFIF, XMP, extended XMP, EXIF and
// IPTC segments to child parsers.
class TJpegMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadAppSegment(TMetaStream& Stream, uint16_t Length);
  void ReadFrameHeader(TMetaStream& Stream, uint8_t Marker, uint16_t Length);
  void ReadTrailer(TMetaStream& Stream);

  int FExifBlocks = 0; // EXIF segments of this file handed to the child
};
