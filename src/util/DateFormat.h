#pragma once
#include "util/DateTime.h"

#include <string>
#include <string_view>

struct TFormatSettings;

// Formats Value by a date-time pattern, letters in either case:
//   yy yyyy   m mm mmm mmmm (month; m/mm right after h/hh are minutes)   d dd ddd dddd
//   ddddd (short date format) dddddd (long date format)   h hh  n nn  s ss  z zzz
//   am/pm a/p (marker as written) ampm (the locale's marker): 12-hour clock
//   c (short date, long time unless midnight)  t (short time)  tt (long time)
//   / date separator  : time separator  '...' "..." copied  anything else copied.
std::string FormatDateTime(std::string_view Pattern, TDateTime Value, const TFormatSettings& Settings);
// With the regional settings of the system (DefaultFormatSettings).
std::string FormatDateTime(std::string_view Pattern, TDateTime Value);
