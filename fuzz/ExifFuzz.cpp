// Feeds arbitrary bytes to the EXIF/TIFF parser; the first byte picks the RW2 magic, so both
// header forms are reached.
#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/formats/Exif.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  if (Size == 0)
    return 0;
  TMetaMemoryStream stream(std::string(reinterpret_cast<const char*>(Data + 1), Size - 1));
  TExif exif;
  exif.AltMagic = Data[0] & 1 ? 0x55 : 0;
  try {
    exif.LoadFromStream(stream);
  } catch (const EMetaParseError&) {
    // Malformed input is expected to raise this and nothing else.
  }
  exif.GetValue("GPSLatitude");
  return 0;
}
