#pragma once
#include <cstdint>
#include <unordered_map>

// Tag names of IFD0, IFD1 and the EXIF sub-directory (TIFF 6.0 and EXIF 2.32), built on first
// use and kept for the process.
const std::unordered_map<uint16_t, const char*>& ExifTagNames();
// Tag names of the GPS sub-directory, tags 0 to 31.
const std::unordered_map<uint16_t, const char*>& ExifGpsTagNames();

// The texts of the coded tags, by tag number; null when the tag has no texts.
const std::unordered_map<uint32_t, const char*>* ExifCodedTexts(uint16_t Tag);
