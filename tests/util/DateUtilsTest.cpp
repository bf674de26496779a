/*
 * Tests the text helpers for compact YYYYMMDD dates, sortable date-times, metadata date-times, GPS
 * degrees and leading numbers. Strict parsers raise EConvertError on bad input. YMDToDateDef
 * returns its default instead, and ParseMetaDateTime returns 0 instead. Time-zone rows run under a
 * fixed POSIX rule.
 */
#include "util/DateUtils.h"

#include "util/LocaleScope.h"

#include <gtest/gtest.h>

namespace {

TEST(DateUtilsTest, YearMonthDay)
{
  EXPECT_EQ(DateToYMD(EncodeDateTime(2024, 5, 7, 23, 59, 0, 0)), "20240507");
  // The year is zero-padded to four digits, so year 33 becomes "0033".
  EXPECT_EQ(DateToYMD(EncodeDate(33, 1, 2)), "00330102");
  EXPECT_EQ(DateToYMD(0), "18991230");

  EXPECT_EQ(YMDToDate("20240507"), EncodeDate(2024, 5, 7));
  // Only the first eight characters are read, and the text after them is ignored.
  EXPECT_EQ(YMDToDate("20240229 and more"), EncodeDate(2024, 2, 29));
  struct Row {
    const char* name;
    const char* text;
  } bad[] = {{"letter", "2024o507"}, {"impossible day", "20230229"}, {"month 13", "20241301"},
             {"too short", "2024050"}, {"empty", ""},                {"sign", "+2024050"},
             {"blank", "2024 507"}, {"invalid utf-8", "2024\xFF\xFE" "07"}};
  for (const Row& r : bad) {
    EXPECT_THROW(YMDToDate(r.text), EConvertError) << r.name;
    // The same inputs that raise give the caller's default through YMDToDateDef.
    EXPECT_EQ(YMDToDateDef(r.text, 42), 42) << r.name;
  }
}

TEST(DateUtilsTest, SortableDates)
{
  TLocaleScope locale;
  const TDateTime value = EncodeDateTime(2024, 5, 7, 7, 8, 9, 0);
  EXPECT_EQ(DateTimeToSortable(value), "2024-05-07 07:08:09");
  EXPECT_EQ(FormatSortableDateTime(value), "2024-05-07 07:08:09");

  struct Row {
    const char* name;
    const char* text;
    TDateTime value;
  } rows[] = {
    {"sortable", "2024-05-07 07:08:09", value},
    {"separators not checked", "2024x05x07x07x08x09", value},
    {"18 characters", "2024-05-07 07:08:0", 0},
    {"20 characters", "2024-05-07 07:08:09 ", 0},
    {"empty", "", 0},
  };
  // A length other than 19 characters yields 0 rather than an error. The characters between the
  // fields are skipped, not compared.
  for (const Row& r : rows) EXPECT_EQ(SortableToDateTime(r.text), r.value) << r.name;
  // With the right length, a bad month, hour or digit raises instead of yielding 0.
  EXPECT_THROW(SortableToDateTime("2024-13-07 07:08:09"), EConvertError);
  EXPECT_THROW(SortableToDateTime("2024-05-07 25:08:09"), EConvertError);
  EXPECT_THROW(SortableToDateTime("2024-05-07 07:08:x9"), EConvertError);
}

TEST(DateUtilsTest, MetadataDates)
{
  // Under this rule a UTC time moves +2 hours in May and +1 hour in January, hence 09:08 and 08:08
  // in the UTC rows below.
  TTimeZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
  struct Row {
    const char* name;
    std::string text;
    TDateTime value;
  } rows[] = {
    {"local", "2024:05:07 07:08:09", EncodeDateTime(2024, 5, 7, 7, 8, 9, 0)},
    {"utc converted to local summer time", "UTC 2024:05:07 07:08:09", EncodeDateTime(2024, 5, 7, 9, 8, 9, 0)},
    {"utc in any case", "uTc2024:01:07 07:08:09", EncodeDateTime(2024, 1, 7, 8, 8, 9, 0)},
    {"blanks trimmed", "  2024:05:07 07:08:09  ", EncodeDateTime(2024, 5, 7, 7, 8, 9, 0)},
    {"time zone after it ignored", "2024:05:07 07:08:09+02:00", EncodeDateTime(2024, 5, 7, 7, 8, 9, 0)},
    {"18 characters", "2024:05:07 07:08:0", 0},
    {"month 13", "2024:13:07 07:08:09", 0},
    {"zero date", "0000:00:00 00:00:00", 0},
    {"letters", "abcd:ef:gh ij:kl:mn", 0},
    {"utc leaves too little", "UTC2024:05:07 07:08", 0},
    {"invalid utf-8", "\xFF\xFE\xFD\xFC:05:07 07:08:09", 0},
    {"embedded zero byte", std::string("2024:05:07\0 07:08:09", 20), 0},
  };
  // Every failing row gives 0 instead of raising.
  for (const Row& r : rows) EXPECT_EQ(ParseMetaDateTime(r.text), r.value) << r.name;
}

TEST(DateUtilsTest, GpsToDecimal)
{
  struct Row {
    const char* reference;
    double value;
  } rows[] = {{"S", -10.5}, {"W", -10.5}, {"N", 10.5}, {"E", 10.5}, {"s", 10.5}, {"w", 10.5}, {"", 10.5}, {"SW", 10.5}};
  // Only an exact upper-case "S" or "W" negates: 10 + 30/60 gives ±10.5. Lower case, empty or
  // longer references stay positive.
  for (const Row& r : rows) EXPECT_EQ(GPSToDecimal(10, 30, 0, r.reference), r.value) << r.reference;
  // 51 + 30/60 + 26.46/3600 = 51 + 0.5 + 0.00735.
  EXPECT_DOUBLE_EQ(GPSToDecimal(51, 30, 26.46, "N"), 51.50735);
}

TEST(DateUtilsTest, ParseGpsDegrees)
{
  struct Row {
    const char* name;
    const char* text;
    double degrees, minutes, seconds;
    const char* reference;
  } rows[] = {
    {"comma as decimal", "51 deg 30' 26,46\" N", 51, 30, 26.46, "N"},
    {"point as decimal", "40 deg 44' 54.24\" N", 40, 44, 54.24, "N"},
    {"any case", "73 DEG 59' 8.52\" w", 73, 59, 8.52, "w"},
    {"inside other text", "at 1 deg 2' 3\" E, about", 1, 2, 3, "E"},
    {"invalid utf-8 around", "\xFF" "1 deg 2' 3\" S\xFE", 1, 2, 3, "S"},
    {"no match keeps the values", "51.5074", -1, -1, -1, ""},
    {"no blank before the reference", "1 deg 2' 3\"N", -1, -1, -1, ""},
  };
  for (const Row& r : rows) {
    // The -1 starting values show whether the parser wrote its outputs; when nothing matches they
    // stay -1.
    double d = -1, m = -1, s = -1;
    // The reference letter is returned as written, case included. Without a match the result is
    // empty.
    EXPECT_EQ(ParseGPSDegrees(r.text, d, m, s), r.reference) << r.name;
    EXPECT_EQ(d, r.degrees) << r.name;
    EXPECT_EQ(m, r.minutes) << r.name;
    EXPECT_EQ(s, r.seconds) << r.name;
  }
  const char* bad[] = {"1 deg 2' 3.4.5\" N", "1 deg 2' 3|4\" N", "1 deg 2' .\" N"};
  for (const char* text : bad) {
    double d = -1, m = -1, s = -1;
    EXPECT_THROW(ParseGPSDegrees(text, d, m, s), EConvertError) << text;
    // The text has the right shape but its seconds are no number, so it raises before any output
    // is written.
    EXPECT_EQ(d, -1) << text;
  }
}

TEST(DateUtilsTest, NumberBeforeTheFirstBlank)
{
  struct Row {
    const char* text;
    double value;
  } rows[] = {{"10.5 m", 10.5}, {"1,024.5 m", 1024.5}, {"-3", -3}, {"+2.5", 2.5}, {"12", 12}, {".5 s", 0.5}};
  // Thousands commas are dropped ("1,024.5" becomes 1024.5), and reading stops at the first blank.
  for (const Row& r : rows) EXPECT_EQ(StrToFloatToSpace(r.text), r.value) << r.text;
  // A leading blank leaves an empty number, which raises, and so do a second separator, an
  // exponent without digits, and the words inf and nan.
  const char* bad[] = {"abc", "", " 5", "1.2.3 m", "1.5,2", "inf", "nan", "1e", "\xFF"};
  for (const char* text : bad) EXPECT_THROW(StrToFloatToSpace(text), EConvertError) << text;
}

} // namespace
