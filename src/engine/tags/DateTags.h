#pragma once
#include "engine/tags/TagParser.h"
#include "util/DateTime.h"

#include <cstdint>
#include <string>

// The date and time tags: binds the methods of this family to their names in the parser's table.
void RegisterDateTags(TTagParser& Parser);

// The day and month names of the user interface language (1 = Monday, 1 = January); "" for a
// number outside the range. Only the "x" forms of the month and day tags use them: names in
// date patterns come from the system's regional settings.
std::string DayLongName(int Day);
std::string DayShortName(int Day);
std::string MonthLongName(int Month);
std::string MonthShortName(int Month);

// The formatting the date tags share with the media tags. A moment outside the years 1 to 9999
// (or not a number at all) raises EConvertError.

// Moment by the first parameter as a date-time pattern (Default when it is absent or blank),
// in the system's regional settings; "" for a moment of 0 or less.
std::string TagFormatDateTime(const TTagParams& Params, TDateTime Moment, const std::string& Default);
// At least two digits, or one when the first parameter is one character long ("<Hour:h>").
std::string TagFormatTwoDigits(int64_t Number, const TTagParams& Params);
// The year; a two-character first parameter drops its first two digits ("<Year:yy>").
std::string TagFormatYear(int32_t Year, const TTagParams& Params);
// By the first parameter ("00" when absent): "0" and "00" the number, "x" forms the name.
std::string TagFormatMonth(int32_t Month, const TTagParams& Params);
// As TagFormatMonth with the day of the month, and the weekday's name for the "x" forms.
std::string TagFormatDay(TDateTime Moment, const TTagParams& Params);
