/*
 * Checks that dates are stored as a day count where 30 Dec 1899 is day 0 and the time of day is
 * the fraction. It also checks that EncodeDate and DecodeDateTime turn such values into calendar
 * parts and back, and that impossible parts raise EConvertError. Unix and time-zone conversions
 * are run under a fixed POSIX rule.
 */
#include "util/DateTime.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(DateTimeTest, DayNumbersMatchTheStoredConvention)
{
  // Days before day 0 are negative: 29 Dec 1899 is -1, and 1 Jan 1900 is 2 because 31 Dec 1899 is
  // 1.
  struct Row {
    int y, m, d;
    double value;
  } rows[] = {{1899, 12, 30, 0}, {1900, 1, 1, 2}, {1970, 1, 1, 25569}, {2000, 1, 1, 36526}, {2024, 5, 7, 45419},
              {1899, 12, 29, -1}};
  for (const Row& r : rows) {
    EXPECT_EQ(EncodeDate(r.y, r.m, r.d), r.value) << r.y << "-" << r.m << "-" << r.d;
    TDateTimeParts p = DecodeDateTime(r.value);
    EXPECT_EQ(p.Year, r.y);
    EXPECT_EQ(p.Month, r.m);
    EXPECT_EQ(p.Day, r.d);
  }
  // DayOfWeek counts from Sunday as 1, so Tuesday is 3.
  EXPECT_EQ(DecodeDateTime(EncodeDate(2024, 5, 7)).DayOfWeek, 3); // a Tuesday
}

TEST(DateTimeTest, TimesRoundTripToTheMillisecond)
{
  TDateTime v = EncodeDateTime(2024, 2, 29, 23, 59, 58, 999);
  TDateTimeParts p = DecodeDateTime(v);
  EXPECT_EQ(p.Hour, 23);
  EXPECT_EQ(p.Minute, 59);
  EXPECT_EQ(p.Second, 58);
  EXPECT_EQ(p.MilliSecond, 999);
  // Before the epoch the fraction counts forward from the whole day: -1.25 is 29 Dec, 06:00.
  TDateTimeParts q = DecodeDateTime(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0));
  // The sign covers the whole value, so it is -(1 + 0.25): one day back, plus a quarter day for
  // 06:00.
  EXPECT_EQ(EncodeDateTime(1899, 12, 29, 6, 0, 0, 0), -1.25);
  EXPECT_EQ(q.Hour, 6);
}

TEST(DateTimeTest, ImpossibleValuesRaise)
{
  EXPECT_THROW(EncodeDate(2023, 2, 29), EConvertError);
  EXPECT_THROW(EncodeDate(2024, 13, 1), EConvertError);
  EXPECT_THROW(EncodeTime(24, 0, 0, 0), EConvertError);
  // On failure TryEncodeDateTime leaves its output as it was, so 5 survives.
  TDateTime r = 5;
  EXPECT_FALSE(TryEncodeDateTime(2024, 4, 31, 0, 0, 0, 0, r));
  EXPECT_EQ(r, 5);
}

TEST(DateTimeTest, UnixAndTimeZones)
{
  // A POSIX rule, so the test needs no time-zone database.
  ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
  ::tzset();
  // CEST is UTC+2 in May, so 23:00 UTC on the 6th is 01:00 local on the 7th.
  TDateTime local = UnixToLocalDateTime(1715036400); // 2024-05-06 23:00 UTC
  TDateTimeParts p = DecodeDateTime(local);
  EXPECT_EQ(p.Day, 7);
  EXPECT_EQ(p.Hour, 1);
  EXPECT_EQ(LocalDateTimeToUnix(local), 1715036400);
  TDateTimeParts u = DecodeDateTime(LocalToUniversal(local));
  EXPECT_EQ(u.Day, 6);
  EXPECT_EQ(u.Hour, 23);
  EXPECT_EQ(UniversalToLocal(EncodeDateTime(2024, 5, 6, 23, 0, 0, 0)), local);
  ::unsetenv("TZ");
  ::tzset();
}

} // namespace
