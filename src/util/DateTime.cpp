/*
 * Converts between TDateTime and civil dates, Unix seconds, and local or universal time. A
 * TDateTime is a double that counts days from 1899-12-30 (day 0), with the time of day as the
 * fraction. Encoding validates the fields, turns the date into a day number through DaysFromCivil
 * and adds the time fraction; DecodeDateTime reverses this through Split and CivilFromDays. The
 * time-zone functions go through the C library's localtime_r, gmtime_r, mktime and timegm.
 */
#include "util/DateTime.h"

#include <chrono>
#include <cmath>

namespace {

constexpr int64_t UnixEpochDays = 25569; // 1970-01-01 as a day number
constexpr double MsPerDay = 86400000.0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d)
{
  // Years are counted from March, so February, with its leap day, is the last month; the calendar
  // repeats in eras of 400 years.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int& y, int& m, int& d)
{
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t yy = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// A negative value holds its time as a fraction further from zero: date -1 with 06:00 gives -1.25.
TDateTime Combine(double date, double time) { return date >= 0 ? date + time : date - time; }

// Splits a value into whole days and milliseconds of the day, rounding to the millisecond.
void Split(TDateTime v, int64_t& days, int64_t& ms)
{
  double whole = std::trunc(v);
  // The fraction is taken as a positive amount for both signs, matching Combine.
  double frac = std::fabs(v - whole);
  days = static_cast<int64_t>(whole);
  ms = static_cast<int64_t>(std::llround(frac * MsPerDay));
  // Rounding can reach a full day: 0.9999999999 rounds to 86400000 ms and becomes day 1 at 00:00.
  if (ms >= 86400000) {
    ms -= 86400000;
    days += v >= 0 ? 1 : -1;
  }
}

TDateTime FromTm(const std::tm& t, int64_t ms)
{
  return EncodeDateTime(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, static_cast<int>(ms));
}

std::tm ToTm(const TDateTimeParts& p)
{
  std::tm tm{};
  tm.tm_year = p.Year - 1900;
  tm.tm_mon = p.Month - 1;
  tm.tm_mday = p.Day;
  tm.tm_hour = p.Hour;
  tm.tm_min = p.Minute;
  tm.tm_sec = p.Second;
  return tm;
}

} // namespace

bool IsValidDate(int Year, int Month, int Day)
{
  if (Year < 1 || Year > 9999 || Month < 1 || Month > 12 || Day < 1) return false;
  static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (Year % 4 == 0 && Year % 100 != 0) || Year % 400 == 0;
  return Day <= len[Month - 1] + (Month == 2 && leap ? 1 : 0);
}

bool IsValidTime(int Hour, int Minute, int Second, int MilliSecond)
{
  return Hour >= 0 && Hour < 24 && Minute >= 0 && Minute < 60 && Second >= 0 && Second < 60 && MilliSecond >= 0 &&
         MilliSecond < 1000;
}

TDateTime EncodeDate(int Year, int Month, int Day)
{
  if (!IsValidDate(Year, Month, Day)) throw EConvertError("Invalid argument to date encode");
  // Example: 1970-01-01 gives day 0, plus 25569, so the result is 25569.0.
  return static_cast<double>(DaysFromCivil(Year, static_cast<unsigned>(Month), static_cast<unsigned>(Day)) + UnixEpochDays);
}

TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond)
{
  if (!IsValidTime(Hour, Minute, Second, MilliSecond)) throw EConvertError("Invalid argument to time encode");
  // Example: 12:00:00.000 gives 43200000 / 86400000 = 0.5.
  return (((Hour * 60.0 + Minute) * 60.0 + Second) * 1000.0 + MilliSecond) / MsPerDay;
}

TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond)
{
  return Combine(EncodeDate(Year, Month, Day), EncodeTime(Hour, Minute, Second, MilliSecond));
}

bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond,
                       TDateTime& Result)
{
  // Validates first, so invalid fields give false instead of the exception EncodeDateTime would
  // raise.
  if (!IsValidDate(Year, Month, Day) || !IsValidTime(Hour, Minute, Second, MilliSecond)) return false;
  Result = EncodeDateTime(Year, Month, Day, Hour, Minute, Second, MilliSecond);
  return true;
}

TDateTimeParts DecodeDateTime(TDateTime Value)
{
  TDateTimeParts p;
  // NaN, infinities and values beyond 3.0e6 days are not decoded; the parts are returned as
  // default-constructed.
  if (!std::isfinite(Value) || std::fabs(Value) > 3.0e6) return p;
  int64_t days = 0, ms = 0;
  Split(Value, days, ms);
  CivilFromDays(days - UnixEpochDays, p.Year, p.Month, p.Day);
  p.Hour = static_cast<int>(ms / 3600000);
  p.Minute = static_cast<int>(ms / 60000 % 60);
  p.Second = static_cast<int>(ms / 1000 % 60);
  p.MilliSecond = static_cast<int>(ms % 1000);
  // 1899-12-30 (day 0) was a Saturday.
  p.DayOfWeek = static_cast<int>(((days % 7) + 7 + 6) % 7) + 1;
  return p;
}

TDateTime Now()
{
  auto now = std::chrono::system_clock::now().time_since_epoch();
  auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now).count();
  // The whole seconds and the nanoseconds left over go to UnixToLocalDateTime, which keeps the
  // milliseconds.
  return UnixToLocalDateTime(ns / 1000000000, ns % 1000000000);
}

TDateTime UnixToLocalDateTime(int64_t Seconds, int64_t NanoSeconds)
{
  std::time_t t = static_cast<std::time_t>(Seconds);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) throw EConvertError("Time out of range");
  return FromTm(tm, NanoSeconds / 1000000);
}

int64_t LocalDateTimeToUnix(TDateTime Value)
{
  std::tm tm = ToTm(DecodeDateTime(Value));
  // The value -1 lets mktime decide whether daylight saving time applies; milliseconds are dropped
  // from the result.
  tm.tm_isdst = -1;
  return static_cast<int64_t>(std::mktime(&tm));
}

TDateTime UniversalToLocal(TDateTime Value)
{
  TDateTimeParts p = DecodeDateTime(Value);
  std::tm tm = ToTm(p);
  // timegm reads the parts as UTC; the milliseconds are carried along as nanoseconds.
  return UnixToLocalDateTime(static_cast<int64_t>(timegm(&tm)), p.MilliSecond * 1000000LL);
}

TDateTime LocalToUniversal(TDateTime Value)
{
  TDateTimeParts p = DecodeDateTime(Value);
  // The value is read as local time through mktime, then broken down in UTC by gmtime_r.
  std::time_t t = static_cast<std::time_t>(LocalDateTimeToUnix(Value));
  std::tm tm{};
  if (!gmtime_r(&t, &tm)) throw EConvertError("Time out of range");
  return FromTm(tm, p.MilliSecond);
}
