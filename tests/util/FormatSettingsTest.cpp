/*
 * Tests MakeFormatSettings, which turns the strftime-style date and time formats in a TLangInfo
 * into patterns built from dd, mm, yy, hh, nn, ss and ampm. It also copies names, am/pm markers
 * and the decimal separator, keeping English defaults for fields left unset. The last test reads
 * TLangInfo from the C.UTF-8 locale and checks DefaultFormatSettings against it.
 */
#include "util/FormatSettings.h"

#include "util/LocaleScope.h"

#include <gtest/gtest.h>

namespace {

TEST(FormatSettingsTest, LocaleFormatsBecomePatterns)
{
  struct Row {
    const char* name;
    const char *dateFormat, *timeFormat, *amPmFormat;
    const char *shortDate, *dateSeparator, *longTime, *shortTime, *timeSeparator;
  } rows[] = {
    {"C", "%m/%d/%y", "%H:%M:%S", "%I:%M:%S %p", "mm/dd/yy", "/", "hh:nn:ss", "hh:nn", ":"},
    {"de_DE", "%d.%m.%Y", "%T", "", "dd.mm.yyyy", ".", "hh:nn:ss", "hh:nn", ":"},
    {"en_US", "%m/%d/%Y", "%r", "%I:%M:%S %p", "mm/dd/yyyy", "/", "hh:nn:ss ampm", "hh:nn ampm", ":"},
    {"fi_FI", "%d.%m.%Y", "%H.%M.%S", "", "dd.mm.yyyy", ".", "hh.nn.ss", "hh.nn", "."},
    {"ISO dates", "%F", "%R", "", "yyyy-mm-dd", "-", "hh:nn", "hh:nn", ":"},
    {"%D and a padded day", "%D", "%l:%M %p", "", "mm/dd/yy", "/", "h:nn ampm", "h:nn ampm", ":"},
    {"12-hour without marker", "%e/%m/%Y", "%I:%M", "", "d/mm/yyyy", "/", "hh:nn ampm", "hh:nn ampm", ":"},
    {"literal letters quoted", "%Y-%m-%d", "%Hh%M", "", "yyyy-mm-dd", "-", "hh\"h\"nn", "hh\"h\"nn", ":"},
    {"quote characters quoted", "%d'%m\"%y", "%H:%M:%S", "", "dd\"'\"mm'\"'yy", "/", "hh:nn:ss", "hh:nn", ":"},
    {"utf-8 separator", "%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%H:%M:%S", "",
     "yyyy\xE5\xB9\xB4mm\xE6\x9C\x88" "dd\xE6\x97\xA5", "\xE5\xB9\xB4", "hh:nn:ss", "hh:nn", ":"},
    {"unmapped conversion falls back", "%a %d %b", "%H:%M:%S %Z", "", "mm/dd/yy", "/", "hh:nn:ss", "hh:nn", ":"},
    {"%r with no am/pm format falls back", "%d.%m.%Y", "%r", "", "dd.mm.yyyy", ".", "hh:nn:ss", "hh:nn", ":"},
    {"%r inside %r falls back", "%d.%m.%Y", "%r", "%r", "dd.mm.yyyy", ".", "hh:nn:ss", "hh:nn", ":"},
    {"lone percent falls back", "%d.%", "%H:%M:%S", "", "mm/dd/yy", "/", "hh:nn:ss", "hh:nn", ":"},
    {"empty formats fall back", "", "", "", "mm/dd/yy", "/", "hh:nn:ss", "hh:nn", ":"},
  };
  for (const Row& r : rows) {
    TLangInfo info;
    info.DateFormat = r.dateFormat;
    info.TimeFormat = r.timeFormat;
    info.TimeFormatAmPm = r.amPmFormat;
    const TFormatSettings s = MakeFormatSettings(info);
    EXPECT_EQ(s.ShortDateFormat, r.shortDate) << r.name;
    // Every row expects the long date pattern to equal the short one.
    EXPECT_EQ(s.LongDateFormat, r.shortDate) << r.name;
    EXPECT_EQ(s.DateSeparator, r.dateSeparator) << r.name;
    EXPECT_EQ(s.LongTimeFormat, r.longTime) << r.name;
    EXPECT_EQ(s.ShortTimeFormat, r.shortTime) << r.name;
    EXPECT_EQ(s.TimeSeparator, r.timeSeparator) << r.name;
  }
}

// Names and markers set in info are copied as given, while LongDayNames[1] keeps the English
// default because it was left unset. An empty radix character falls back to ".".
TEST(FormatSettingsTest, NamesMarkersAndDecimalSeparatorAreTaken)
{
  TLangInfo info;
  info.RadixChar = ",";
  info.AmString = "vorm.";
  info.PmString = "nachm.";
  info.MonthNames[2] = "M\xC3\xA4rz";
  info.ShortDayNames[0] = "So";
  const TFormatSettings s = MakeFormatSettings(info);
  EXPECT_EQ(s.DecimalSeparator, ",");
  EXPECT_EQ(s.TimeAMString, "vorm.");
  EXPECT_EQ(s.TimePMString, "nachm.");
  EXPECT_EQ(s.LongMonthNames[2], "M\xC3\xA4rz");
  EXPECT_EQ(s.ShortDayNames[0], "So");
  EXPECT_EQ(s.LongDayNames[1], "Monday");

  info.RadixChar = "";
  EXPECT_EQ(MakeFormatSettings(info).DecimalSeparator, ".");
}

TEST(FormatSettingsTest, CurrentLocaleIsRead)
{
  // TLocaleScope holds C.UTF-8 for the whole test, and DefaultFormatSettings is expected to give
  // the C patterns and English names.
  TLocaleScope locale("C.UTF-8");
  const TLangInfo info = ReadLangInfo();
  EXPECT_EQ(info.DateFormat, "%m/%d/%y");
  EXPECT_EQ(info.TimeFormat, "%H:%M:%S");
  EXPECT_EQ(info.RadixChar, ".");
  EXPECT_EQ(info.MonthNames[4], "May");
  EXPECT_EQ(info.DayNames[0], "Sunday");
  const TFormatSettings& s = DefaultFormatSettings();
  EXPECT_EQ(s.ShortDateFormat, "mm/dd/yy");
  EXPECT_EQ(s.LongTimeFormat, "hh:nn:ss");
  EXPECT_EQ(s.TimeAMString, "AM");
  EXPECT_EQ(s.ShortMonthNames[11], "Dec");
}

} // namespace
