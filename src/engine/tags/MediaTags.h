#pragma once
#include "engine/tags/TagParser.h"

#include <cstdint>
#include <string>

class TRenInfo;

// The media, GPS and exiftool tags: binds the methods of this family to their names in the parser's table.
void RegisterMediaTags(TTagParser& Parser);

// A track or disc number: "" below 1. With zero padding on, as many digits as Total has
// (when it is known, 1 or more), else as the first parameter is long or the run's item count
// has digits, whichever is more; with it off, no padding.
std::string TagFormatTrackNumber(int32_t Number, const TTagParams& Params, int32_t Total);
// A picture size in pixels: "" below 1. With a second parameter "inch", "cm" or "mm" and a
// known resolution, the size in that unit with one decimal and the system's decimal
// separator; otherwise TagFormatInteger.
std::string TagFormatPixels(int32_t Pixels, const TRenInfo& Item, const TTagParams& Params);
