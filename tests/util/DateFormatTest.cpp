/*
 * Tests FormatDateTime, which expands a pattern of date and time tokens for a TDateTime. It runs
 * under the C locale by default, or with a TFormatSettings that MakeFormatSettings builds from
 * locale data in TLangInfo. The tables cover token forms, quoting, twelve-hour markers, named
 * formats that expand into the settings' own patterns, leaving out the time at midnight, nested
 * formats, and values that cannot be a date.
 */
#include "util/DateFormat.h"

#include "util/FormatSettings.h"
#include "util/LocaleScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct TPatternRow {
  const char* name;
  const char* pattern;
  const char* expected;
};

TEST(DateFormatTest, PatternsUnderTheCLocale)
{
  // The C locale holds for the whole test, so default settings give month-first short dates with
  // two-digit years and colon-separated times.
  TLocaleScope locale;
  // The fields are year, month, day, hour, minute, second and millisecond. Their distinct values
  // let each token's output be told apart.
  const TDateTime morning = EncodeDateTime(2024, 5, 7, 7, 8, 9, 45); // a Tuesday
  // mm means month unless it follows an hour token, even across a blank. Three y print four
  // digits, and a lone a is copied. Text in quotes, or after an unclosed quote, is copied without
  // the quotes.
  const TPatternRow rows[] = {
    {"iso date", "yyyy-mm-dd", "2024-05-07"},
    {"time with dashes", "hh-nn-ss", "07-08-09"},
    {"mm after hh is minutes", "hh:mm", "07:08"},
    {"mm after hh and a blank is minutes", "hh mm", "07 08"},
    {"dotted date", "dd.mm.yyyy", "07.05.2024"},
    {"short forms, date separator", "d/m/yy", "7/5/24"},
    {"long month name", "mmmm", "May"},
    {"short month name", "mmm", "May"},
    {"weekday names", "ddd dddd", "Tue Tuesday"},
    {"three y are four digits", "yyy", "2024"},
    {"single letters", "h n s", "7 8 9"},
    {"milliseconds", "z zzz", "45 045"},
    {"marker as written", "h am/pm", "7 am"},
    {"marker in capitals", "hh AM/PM", "07 AM"},
    {"short marker", "h a/p", "7 a"},
    {"locale marker", "hh ampm", "07 AM"},
    {"quoted text", "'yyyy' \"mm\"yyyy", "yyyy mm2024"},
    {"unclosed quote", "yy'mm", "24mm"},
    {"other characters copied", "yyyy_x#@", "2024_x#@"},
    {"lone a copied", "yyyy a", "2024 a"},
    {"upper-case tokens", "YYYY-MM-DD", "2024-05-07"},
    {"short date and long time", "c", "05/07/24 07:08:09"},
    {"short time", "t", "07:08"},
    {"long time", "tt", "07:08:09"},
    {"short date format", "ddddd", "05/07/24"},
    {"utf-8 text copied", "yyyy\xE5\xB9\xB4", "2024\xE5\xB9\xB4"},
    {"empty pattern", "", ""},
  };
  for (const TPatternRow& r : rows) EXPECT_EQ(FormatDateTime(r.pattern, morning), r.expected) << r.name;
}

TEST(DateFormatTest, TwelveHourClock)
{
  TLocaleScope locale;
  struct Row {
    int hour;
    const char* expected;
  } rows[] = {{0, "12 am|12 AM"}, {7, "7 am|07 AM"}, {12, "12 pm|12 PM"}, {19, "7 pm|07 PM"}, {23, "11 pm|11 PM"}};
  // Hour 0 prints as 12 am and hour 12 as 12 pm; hh keeps the leading zero in twelve-hour mode.
  for (const Row& r : rows)
    EXPECT_EQ(FormatDateTime("h am/pm|hh ampm", EncodeDateTime(2024, 5, 7, r.hour, 0, 0, 0)), r.expected) << r.hour;
  // A quoted marker is text and leaves the clock at 24 hours.
  EXPECT_EQ(FormatDateTime("hh 'am/pm'", EncodeDateTime(2024, 5, 7, 19, 0, 0, 0)), "19 am/pm");
}

TEST(DateFormatTest, MidnightLeavesTheTimeOut)
{
  TLocaleScope locale;
  // With no time of day, c prints the short date only. Half a second past midnight still counts as
  // midnight here.
  EXPECT_EQ(FormatDateTime("c", EncodeDate(2024, 5, 7)), "05/07/24");
  EXPECT_EQ(FormatDateTime("c", EncodeDateTime(2024, 5, 7, 0, 0, 0, 500)), "05/07/24");
}

TEST(DateFormatTest, SettingsOfOtherRegions)
{
  TLangInfo german;
  // The name arrays start at index 0, so MonthNames[4] is May and DayNames[2] is Tuesday, with
  // Sunday at 0.
  german.RadixChar = ",";
  german.DateFormat = "%d.%m.%Y";
  german.TimeFormat = "%T";
  german.TimeFormatAmPm = "";
  german.AmString = german.PmString = "";
  german.MonthNames[4] = "Mai";
  german.DayNames[2] = "Dienstag";
  // The separators come from the strftime formats: a dot from the date format and a colon from %T.
  const TFormatSettings de = MakeFormatSettings(german);

  TLangInfo american;
  american.DateFormat = "%m/%d/%Y";
  // %r selects a twelve-hour long time, so the American c output ends in PM, and %Y gives
  // four-digit years.
  american.TimeFormat = "%r";
  const TFormatSettings us = MakeFormatSettings(american);

  TLangInfo finnish;
  finnish.DateFormat = "%d.%m.%Y";
  finnish.TimeFormat = "%H.%M.%S";
  const TFormatSettings fi = MakeFormatSettings(finnish);

  TLangInfo lettered;
  // The literal h between %H and %M is kept as text in the derived time format.
  lettered.TimeFormat = "%Hh%M";
  const TFormatSettings hm = MakeFormatSettings(lettered);

  const TDateTime evening = EncodeDateTime(2024, 5, 7, 19, 8, 9, 0);
  // With empty markers the hour still switches to the twelve-hour clock, so 19 shows as 7 followed
  // by nothing.
  struct Row {
    const char* name;
    const TFormatSettings& settings;
    const char* pattern;
    const char* expected;
  } rows[] = {
    {"de date and time", de, "c", "07.05.2024 19:08:09"},
    {"de separator", de, "d/m/yy", "7.5.24"},
    {"de names", de, "dddd, d. mmmm", "Dienstag, 7. Mai"},
    {"de empty markers", de, "h ampm", "7 "},
    {"us date and time", us, "c", "05/07/2024 07:08:09 PM"},
    {"us short time", us, "t", "07:08 PM"},
    {"fi time separator", fi, "hh:nn", "19.08"},
    {"fi date", fi, "ddddd", "07.05.2024"},
    {"letters of a locale format", hm, "tt", "19h08"},
  };
  for (const Row& r : rows) EXPECT_EQ(FormatDateTime(r.pattern, evening, r.settings), r.expected) << r.name;
}

TEST(DateFormatTest, FormatsThatNameThemselvesEnd)
{
  TFormatSettings s;
  s.ShortDateFormat = "ddddd c";
  s.LongTimeFormat = "hh:nn:ss";
  // The nested formats may not enter another format, so only their blanks remain.
  EXPECT_EQ(FormatDateTime("c", EncodeDateTime(2024, 5, 7, 7, 8, 9, 0), s), "   07:08:09");
}

TEST(DateFormatTest, ValuesOutOfRangeGiveTheZeroDate)
{
  TLocaleScope locale;
  struct Row {
    const char* name;
    TDateTime value;
  } rows[] = {{"zero", 0}, {"not a number", std::nan("")}, {"infinite", INFINITY}, {"huge", 1e300}};
  // Day 0 is 1899-12-30. NaN, infinity and 1e300 cannot be a date and print the same as zero.
  for (const Row& r : rows) EXPECT_EQ(FormatDateTime("yyyy-mm-dd hh:nn", r.value), "1899-12-30 00:00") << r.name;
}

} // namespace
