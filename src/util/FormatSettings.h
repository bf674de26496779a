#pragma once
#include <array>
#include <string>

// What nl_langinfo tells of a locale, as its own texts (strftime conversions for the formats).
// The defaults are the C locale's.
struct TLangInfo {
  std::string RadixChar = ".";                 // RADIXCHAR
  std::string DateFormat = "%m/%d/%y";         // D_FMT
  std::string TimeFormat = "%H:%M:%S";         // T_FMT
  std::string TimeFormatAmPm = "%I:%M:%S %p";  // T_FMT_AMPM, what %r stands for
  std::string AmString = "AM", PmString = "PM"; // AM_STR, PM_STR
  std::array<std::string, 12> MonthNames = {"January", "February", "March",     "April",   "May",      "June",
                                            "July",    "August",   "September", "October", "November", "December"};
  std::array<std::string, 12> ShortMonthNames = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // From Sunday, as nl_langinfo counts them.
  std::array<std::string, 7> DayNames = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  std::array<std::string, 7> ShortDayNames = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
};

// The regional settings of the date-time patterns (util/DateFormat.h) and of number texts.
// Formats are written in the pattern tokens ("dd/mm/yyyy", "hh:nn:ss"); separators are one
// UTF-8 character each.
struct TFormatSettings {
  std::string DecimalSeparator = ".";
  std::string DateSeparator = "/";
  std::string TimeSeparator = ":";
  std::string ShortDateFormat = "mm/dd/yy";
  std::string LongDateFormat = "mm/dd/yy";
  std::string ShortTimeFormat = "hh:nn";
  std::string LongTimeFormat = "hh:nn:ss";
  std::string TimeAMString = "AM";
  std::string TimePMString = "PM";
  std::array<std::string, 12> LongMonthNames = TLangInfo().MonthNames;
  std::array<std::string, 12> ShortMonthNames = TLangInfo().ShortMonthNames;
  std::array<std::string, 7> LongDayNames = TLangInfo().DayNames; // [0] is Sunday
  std::array<std::string, 7> ShortDayNames = TLangInfo().ShortDayNames;
};

// The locale texts of the current C locale (LC_TIME, LC_NUMERIC), read with nl_langinfo.
TLangInfo ReadLangInfo();
// Translates the locale's strftime formats into pattern tokens; a format with a conversion
// that has no token, or that comes out empty, is replaced by the C locale's.
TFormatSettings MakeFormatSettings(const TLangInfo& Info);

// The settings of the C locale as it was when first asked for, or at the last reload. The
// program sets its locale with setlocale(LC_ALL, "") before anything formats a value.
const TFormatSettings& DefaultFormatSettings();
// Reads the current C locale again (after setlocale).
void ReloadDefaultFormatSettings();
