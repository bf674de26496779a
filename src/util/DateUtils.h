#pragma once
#include "util/DateTime.h"

#include <string>
#include <string_view>

// Fixed date layouts and GPS texts. Dates are local TDateTime values; conversion errors raise
// EConvertError.

// "20240507"
std::string DateToYMD(TDateTime Date);
// Reads "yyyymmdd" (characters 1-4, 5-6, 7-8); raises for non-digits or an impossible date.
TDateTime YMDToDate(std::string_view Text);
TDateTime YMDToDateDef(std::string_view Text, TDateTime Default);

// "yyyy-mm-dd hh:nn:ss", the colons being the regional time separator.
std::string DateTimeToSortable(TDateTime DateTime);
std::string FormatSortableDateTime(TDateTime DateTime);
// Reads a text of exactly 19 characters in the sortable layout (separators not checked); any
// other length gives 0. Raises for non-digits or an impossible value.
TDateTime SortableToDateTime(std::string_view Text);
// Reads a metadata date "yyyy:mm:dd hh:nn:ss", optionally preceded by "UTC" (then converted to
// local time). Texts of 18 characters or fewer and every error give 0; never raises.
TDateTime ParseMetaDateTime(std::string_view Text);

// Degrees, minutes and seconds to signed decimal degrees; negative for the references
// "S" and "W" (upper case only).
double GPSToDecimal(double Degrees, double Minutes, double Seconds, std::string_view Reference);
// Reads `51 deg 30' 26.46" N` (a "," counts as "."); returns the reference letter, or "" with
// the three values unchanged when the text has no such part. Raises for a part that is no number.
std::string ParseGPSDegrees(std::string_view Text, double& Degrees, double& Minutes, double& Seconds);
// The number before the first blank, "." decimal and "," thousands separator ("1,024.5 m").
double StrToFloatToSpace(std::string_view Text);
