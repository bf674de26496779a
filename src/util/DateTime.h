#pragma once
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <string>

// Dates and times are doubles: whole days since 30 December 1899 plus the time of day as a
// fraction, in local time; 0 means "no date". Before 1899-12-30 the fraction counts forward
// from the whole (negative) day, as the stored files of the original toolkit expect.
using TDateTime = double;

// A text that is not a valid number or date.
class EConvertError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

bool IsValidDate(int Year, int Month, int Day);
bool IsValidTime(int Hour, int Minute, int Second, int MilliSecond);
// Raise EConvertError for an impossible date or time.
TDateTime EncodeDate(int Year, int Month, int Day);
TDateTime EncodeTime(int Hour, int Minute, int Second, int MilliSecond);
TDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond);
// Without raising: false for an impossible value.
bool TryEncodeDateTime(int Year, int Month, int Day, int Hour, int Minute, int Second, int MilliSecond,
                       TDateTime& Result);

struct TDateTimeParts {
  int Year = 1899, Month = 12, Day = 30, Hour = 0, Minute = 0, Second = 0, MilliSecond = 0;
  int DayOfWeek = 7; // 1 = Sunday ... 7 = Saturday
};
TDateTimeParts DecodeDateTime(TDateTime Value);

// Conversions with the system clock and time zone.
TDateTime Now();
TDateTime UnixToLocalDateTime(int64_t Seconds, int64_t NanoSeconds = 0); // raises EConvertError when out of range
int64_t LocalDateTimeToUnix(TDateTime Value);                           // whole seconds
TDateTime UniversalToLocal(TDateTime Value);
TDateTime LocalToUniversal(TDateTime Value);
