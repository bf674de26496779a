#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "metadata/MetaData.h"

class TQtffInformation;
class TQtffItemLocation;

// Reader of QuickTime and ISO media files (movies, songs and HEIF photos): walks the box tree
// for the movie's duration and dates, the largest track or image size, the texts of the user
// data and of the metadata item list, and hands embedded XMP and the Exif and XMP items of a
// HEIF file to child parsers.
class TQtffMeta : public TMetaData {
public:
  // "LocationISO6709" adds GPSLatitude, GPSLongitude and GPSAltitude before it is stored.
  void AddValue(const std::string& Key, const std::string& Value) override;
  void LoadFromStream(TMetaStream& Stream) override;

private:
  using TPairs = std::vector<std::pair<std::string, std::string>>;

  bool ReadTopLevelBox(TMetaStream& Stream);
  void ReadMovieHeader(TMetaStream& Stream);
  void ReadTrack(TMetaStream& Stream, int64_t End);
  void ReadTrackHeader(TMetaStream& Stream, int64_t ContentSize);
  bool ReadUserData(TMetaStream& Stream, int64_t End);
  void ReadMetaBox(TMetaStream& Stream, int64_t End);
  void ReadKeys(TMetaStream& Stream, int64_t End, std::vector<std::string>& Keys);
  void ReadItemList(TMetaStream& Stream, int64_t End, TPairs& Pairs);
  void AddPairs(const TPairs& Pairs, const std::vector<std::string>& Keys);
  void ReadItemProperties(TMetaStream& Stream, int64_t End, bool InContainer);
  void ReadXmpBox(TMetaStream& Stream, int64_t End);
  void ExtractItems(TMetaStream& Stream, const std::vector<TQtffInformation>& Infos,
                    const std::vector<TQtffItemLocation>& Locations);
  void ReadExifItem(TMetaMemoryStream& Item);
  // The largest track or image gives the size.
  void ApplyImageSize(uint32_t Width, uint32_t Height);

  // Items handed to the block parsers in this file: each can cost a parse of up to an item's
  // whole size, so a crafted file may not repeat them without end.
  int FExifItems = 0;
  int FXmpItems = 0;
};
