#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/MetaStream.h"

// The item boxes of a HEIF "meta" box: which items there are ("iinf") and where their bytes
// lie in the file ("iloc"). The QuickTime reader walks the "meta" box and calls these.

// One item information entry ("infe").
class TQtffInformation {
public:
  uint8_t Version = 0;
  std::string ItemType;        // "Exif", "mime", "uri ", ...
  std::string ItemName;
  std::string ContentType;     // of a "mime" item
  std::string ContentEncoding; // of a "mime" item
  std::string ItemUriType;     // of a "uri " item
  uint16_t ProtectionIndex = 0;
  uint32_t ItemId = 0;

  // Reads the content of an "iinf" box, from the position to End, appending its "Exif" and
  // "mime" entries to List in file order.
  static void ReadInformationBox(TMetaStream& Stream, int64_t End, std::vector<TQtffInformation>& List);
};

class TQtffItemLocationExtent {
public:
  uint64_t ExtentIndex = 0;
  uint64_t ExtentOffset = 0;
  uint64_t ExtentLength = 0;
};

// One item of the location box, with its extents in file order.
class TQtffItemLocation {
public:
  uint64_t BaseOffset = 0;
  uint8_t Version = 0;
  uint32_t ItemId = 0;
  uint16_t DataReferenceIndex = 0;
  uint8_t ConstructionMethod = 0; // 0: the extents are offsets into the file
  std::vector<TQtffItemLocationExtent> Extents;

  // Reads the content of an "iloc" box, from the position to End, appending every item to
  // List; a version or field size it does not know adds nothing.
  static void ReadLocationBox(TMetaStream& Stream, int64_t End, std::vector<TQtffItemLocation>& List);

  // The bytes of every extent joined, read from Stream (the whole file); "" for an item that
  // is not placed in the file, or is larger than an item may be or than the file. Raises the
  // read error for an extent beyond the end of the file. The position of Stream is moved.
  std::string ReadBytes(TMetaStream& Stream) const;
};
