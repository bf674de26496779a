#pragma once
#include <cstdint>
#include <vector>

#include "metadata/MetaData.h"

// How many EXIF blocks of one file a reader hands to its TExif child: each can cost entries x
// size to read, and real files hold one or two.
inline constexpr int MaxExifBlocksPerFile = 8;

// A TIFF structure (header and image file directories) read into one value per known tag:
// the EXIF block of JPEG, PNG, RIFF, PSD, XCF and HEIF files, and the whole of TIFF files.
// Embedded XMP (tag 700) and IPTC (tag 33723) blocks go to child parsers.
class TExif : public TMetaData {
public:
  uint8_t ByteOrder = 0;  // 0 Intel ("II"), 1 Motorola ("MM")
  int64_t TiffStart = 0;  // stream position of the header; offsets count from here
  uint16_t AltMagic = 0;  // a header magic accepted besides 42 (0: none)

  void LoadFromStream(TMetaStream& Stream) override;

private:
  bool ReadHeader(TMetaStream& Stream);
  void ReadIFD(TMetaStream& Stream, bool IsGps);
  void ReadEntry(TMetaStream& Stream, bool IsGps);
  void ReadSubIFD(TMetaStream& Stream, int64_t Offset, bool IsGps);
  void ReadEmbeddedBlock(TMetaStream& Stream, uint16_t Tag, int64_t DataPos, uint64_t DataSize);
  bool BigEndian() const { return ByteOrder == 1; }
  bool Visited(int64_t Pos) const;

  // Guards against directories that point back into one already read, and against
  // crafted chains of them.
  std::vector<int64_t> FVisited;
  int FDepth = 0;
  bool FLatitudeDone = false;
  bool FLongitudeDone = false;
};
