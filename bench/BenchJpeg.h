#pragma once
// The picture the metadata benchmarks start from, before exiftool writes fields into it.
#include <string>

namespace benchjpeg {

inline std::string Byte(unsigned V) { return std::string(1, static_cast<char>(V)); }

// A 64x48 baseline JPEG skeleton: start of image, frame header, start of scan, end.
inline std::string BaseJpeg()
{
  return Byte(0xFF) + Byte(0xD8) +
         Byte(0xFF) + Byte(0xC0) + Byte(0) + Byte(17) + Byte(8) + Byte(0) + Byte(48) + Byte(0) + Byte(64) + Byte(3) +
         Byte(1) + Byte(0x22) + Byte(0) + Byte(2) + Byte(0x11) + Byte(1) + Byte(3) + Byte(0x11) + Byte(1) +
         Byte(0xFF) + Byte(0xDA) + Byte(0) + Byte(8) + Byte(1) + Byte(1) + Byte(0) + Byte(0) + Byte(0x3F) + Byte(0) +
         std::string(64, '\x55') + Byte(0xFF) + Byte(0xD9);
}

} // namespace benchjpeg
