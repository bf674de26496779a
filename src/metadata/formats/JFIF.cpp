#include "metadata/formats/JFIF.h"

#include <cstdio>

// offset  size  field
//      0     1  major version (0: no version)
//      1     1  minor version
//      2     1  density unit: 0 none, 1 dots per inch, 2 dots per cm
//      3     2  X density, big-endian
//      5     2  Y density, big-endian
//      7     1  thumbnail width
//      8     1  thumbnail height
void TJFIF::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("JFIF");
  uint8_t major = Stream.ReadU8();
  uint8_t minor = Stream.ReadU8();
  if (major != 0) {
    char version[16];
    std::snprintf(version, sizeof version, "%u.%02u", major, minor);
    AddValue("JFIFVersion", version);
  }
  static const char* const units[] = {"None", "inches", "cm"};
  uint8_t unit = Stream.ReadU8();
  if (unit < 3)
    AddValue("ResolutionUnit", units[unit]);
  AddInteger("XResolution", Stream.ReadU16BE());
  AddInteger("YResolution", Stream.ReadU16BE());
  AddInteger("ThumbnailWidth", Stream.ReadU8());
  AddInteger("ThumbnailHeight", Stream.ReadU8());
}
