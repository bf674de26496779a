/*
 * Turns the run's start time and each item's created and modified times into the text of the date
 * tags. RegisterDateTags binds each tag name to an instance of TagMoment. The instance picks a
 * moment with a moment function and a shown part with a TField, and FormatField passes the moment
 * to the shared formatters, which the media tags call too. Within this file, a moment is checked
 * by CheckMoment before any part of it is formatted, so one outside the range raises
 * EConvertError. TagFormatDateTime skips that check for a moment of 0 or less. Month and day names
 * come from the language table through NumberedText.
 */
#include "engine/tags/DateTags.h"

#include "engine/batch/BatchRunner.h"
#include "engine/items/RenInfo.h"
#include "strings/Lang.h"
#include "util/DateFormat.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// 0001-01-01 and 10000-01-01 as day numbers: the years a date text can show.
constexpr TDateTime FirstMoment = -693593.0;
constexpr TDateTime EndMoment = 2958466.0;
constexpr TDateTime UnixEpoch = 25569.0; // 1970-01-01

void CheckMoment(TDateTime Moment)
{
  // The negated form also rejects NaN, since every comparison with NaN is false.
  if (!(Moment >= FirstMoment && Moment < EndMoment)) throw EConvertError("Invalid date");
}

TDateTimeParts MomentParts(TDateTime Moment)
{
  CheckMoment(Moment);
  return DecodeDateTime(Moment);
}

std::string NumberedText(const char* Format, int Number)
{
  char Key[32];
  // Format holds a single %d or %02d, e.g. "lang.month_%02d_long" with 3 gives the key
  // "lang.month_03_long".
  std::snprintf(Key, sizeof Key, Format, Number);
  return LangText(Key);
}

// The "x" forms of the month and day tags: the name, long from four characters on, cased by
// the first two characters ("xx" lower, "XX" upper, "Xx" capitalised, anything else as the
// language writes it).
using TNameOf = std::string (*)(int);

std::string NameByPattern(const std::string& P, int Number, TNameOf LongName, TNameOf ShortName)
{
  // Only the length picks the form: "xxx" gives the short name, "xxxx" or longer the long one. A
  // single "x" falls through the casing tests and keeps the language's casing.
  std::string Name = P.size() >= 4 ? LongName(Number) : ShortName(Number);
  const std::string Casing = P.substr(0, 2);
  if (Casing == "xx") return ChangeUtf8Case(Name, TUtf8Case::Lower);
  if (Casing == "XX") return ChangeUtf8Case(Name, TUtf8Case::Upper);
  // Lower first, then upper the first character, so "MONDAY" or "monday" both give "Monday".
  if (Casing == "Xx") return ChangeUtf8FirstCase(ChangeUtf8Case(Name, TUtf8Case::Lower), TUtf8Case::Upper);
  return Name;
}

std::string FormatMonthOrDay(int Number, int NameNumber, const TTagParams& Params, TNameOf LongName,
                             TNameOf ShortName)
{
  // No parameter means two digits, e.g. month 3 gives "03", and "0" gives "3". An empty parameter,
  // or one that is none of these forms, gives "".
  const std::string P = Params.empty() ? "00" : Params[0];
  if (P == "0") return std::to_string(Number);
  if (P == "00") return TagFormatTwoDigits(Number, {});
  // NameNumber differs from Number only for days, where it is the weekday rather than the day of
  // the month.
  if (!P.empty() && (P[0] == 'x' || P[0] == 'X')) return NameByPattern(P, NameNumber, LongName, ShortName);
  return {};
}

// What a date tag shows of its moment.
enum class TField { Date, Time, Hour, Minute, Second, Year, Month, Day, UnixTimestamp };

// Seconds from 1970 to the moment read as it stands: the wall clock, no time-zone shift.
std::string UnixTimestamp(TDateTime Moment)
{
  CheckMoment(Moment);
  // The day difference times 86400, rounded to the nearest second, e.g. 25570.5 gives 129600. A
  // moment before 1970 gives a negative count.
  return std::to_string(std::llround((Moment - UnixEpoch) * 86400.0));
}

std::string FormatField(TDateTime Moment, TField Field, const TTagParams& Params)
{
  switch (Field) {
  // Date and Time take the first parameter as a whole pattern. Day needs the whole moment for its
  // weekday. These leave before the moment is split into parts.
  case TField::Date: return TagFormatDateTime(Params, Moment, "yyyy-mm-dd");
  case TField::Time: return TagFormatDateTime(Params, Moment, "hh-nn-ss");
  case TField::Day: return TagFormatDay(Moment, Params);
  case TField::UnixTimestamp: return UnixTimestamp(Moment);
  default: break;
  }
  // Each field left reads one decoded part. The default branch serves Month, the only field not
  // named.
  const TDateTimeParts P = MomentParts(Moment);
  switch (Field) {
  case TField::Hour: return TagFormatTwoDigits(P.Hour, Params);
  case TField::Minute: return TagFormatTwoDigits(P.Minute, Params);
  case TField::Second: return TagFormatTwoDigits(P.Second, Params);
  case TField::Year: return TagFormatYear(P.Year, Params);
  default: return TagFormatMonth(P.Month, Params);
  }
}

// Whose moment a tag shows: the run's start, or the item's times as the methods before this
// one left them.
TDateTime RunMoment(const TRenInfo&) { return BatchDateTime; }
TDateTime CreatedMoment(const TRenInfo& Item) { return Item.NewCreatedDate; }
TDateTime ModifiedMoment(const TRenInfo& Item) { return Item.NewModifiedDate; }

using TMomentOf = TDateTime (*)(const TRenInfo&);

// FilesOnly: the tag shows nothing for a folder.
template <TMomentOf MomentOf, TField Field, bool FilesOnly = false>
void TagMoment(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // FilesOnly is a template argument, so only the instances bound with true test for a folder. A
  // folder's Value is cleared, not left as it came in.
  if (FilesOnly && !Item.isFile)
    Value.clear();
  else
    Value = FormatField(MomentOf(Item), Field, Params);
}

} // namespace

std::string DayLongName(int Day)
{
  return Day >= 1 && Day <= 7 ? NumberedText("lang.day_long_%d", Day) : "";
}

std::string DayShortName(int Day)
{
  return Day >= 1 && Day <= 7 ? NumberedText("lang.day_short_%d", Day) : "";
}

std::string MonthLongName(int Month)
{
  return Month >= 1 && Month <= 12 ? NumberedText("lang.month_%02d_long", Month) : "";
}

std::string MonthShortName(int Month)
{
  return Month >= 1 && Month <= 12 ? NumberedText("lang.month_%02d_short", Month) : "";
}

std::string TagFormatDateTime(const TTagParams& Params, TDateTime Moment, const std::string& Default)
{
  std::string Pattern = Default;
  // Any byte above a space counts as visible, so a parameter made only of blanks keeps Default.
  const auto Visible = [](char C) { return static_cast<unsigned char>(C) > ' '; };
  if (!Params.empty() && std::any_of(Params[0].begin(), Params[0].end(), Visible)) Pattern = Params[0];
  // A moment of 0 or less gives "" whatever the pattern is.
  if (Moment <= 0) return {};
  CheckMoment(Moment);
  // Lower-cased, so "MM" and "mm" are alike and "AM/PM" prints as "am/pm".
  for (char& C : Pattern)
    if (C >= 'A' && C <= 'Z') C = static_cast<char>(C - 'A' + 'a');
  return FormatDateTime(Pattern, Moment);
}

std::string TagFormatTwoDigits(int64_t Number, const TTagParams& Params)
{
  // Only the parameter's length counts: "h" gives one digit, while "hh" or no parameter gives two.
  // A number of two or more characters is never cut.
  const bool OneDigit = !Params.empty() && Params[0].size() == 1;
  std::string Text = std::to_string(Number);
  if (!OneDigit && Text.size() < 2) Text.insert(0, 1, '0');
  return Text;
}

std::string TagFormatYear(int32_t Year, const TTagParams& Params)
{
  std::string Text = std::to_string(Year);
  // This drops the first two digits rather than keeping the last two: 2024 gives "24", but a year
  // of 123 gives "3".
  if (!Params.empty() && Params[0].size() == 2) Text.erase(0, std::min<size_t>(2, Text.size()));
  return Text;
}

std::string TagFormatMonth(int32_t Month, const TTagParams& Params)
{
  return FormatMonthOrDay(Month, Month, Params, &MonthLongName, &MonthShortName);
}

std::string TagFormatDay(TDateTime Moment, const TTagParams& Params)
{
  const TDateTimeParts P = MomentParts(Moment);
  // The parts count Sunday as 1; the names start on Monday.
  const int Weekday = P.DayOfWeek == 1 ? 7 : P.DayOfWeek - 1;
  // The numeric forms show the day of the month and the x forms show the weekday. For a Monday the
  // 15th, "00" gives "15" and "xxxx" gives the long name of day 1.
  return FormatMonthOrDay(P.Day, Weekday, Params, &DayLongName, &DayShortName);
}

void RegisterDateTags(TTagParser& Parser)
{
  using F = TField;
  // Nine fields each are bound for the run's start, the created moment and the modified moment.
  Parser.BindTag("date", &TagMoment<RunMoment, F::Date>);
  Parser.BindTag("time", &TagMoment<RunMoment, F::Time>);
  Parser.BindTag("hour", &TagMoment<RunMoment, F::Hour>);
  Parser.BindTag("min", &TagMoment<RunMoment, F::Minute>);
  Parser.BindTag("sec", &TagMoment<RunMoment, F::Second>);
  Parser.BindTag("year", &TagMoment<RunMoment, F::Year>);
  Parser.BindTag("month", &TagMoment<RunMoment, F::Month>);
  Parser.BindTag("day", &TagMoment<RunMoment, F::Day>);
  Parser.BindTag("unixtimestamp", &TagMoment<RunMoment, F::UnixTimestamp>);
  Parser.BindTag("date created", &TagMoment<CreatedMoment, F::Date>);
  Parser.BindTag("time created", &TagMoment<CreatedMoment, F::Time>);
  Parser.BindTag("hour created", &TagMoment<CreatedMoment, F::Hour>);
  Parser.BindTag("min created", &TagMoment<CreatedMoment, F::Minute>);
  Parser.BindTag("sec created", &TagMoment<CreatedMoment, F::Second>);
  Parser.BindTag("year created", &TagMoment<CreatedMoment, F::Year>);
  Parser.BindTag("month created", &TagMoment<CreatedMoment, F::Month>);
  Parser.BindTag("day created", &TagMoment<CreatedMoment, F::Day>);
  Parser.BindTag("unixtimestamp created", &TagMoment<CreatedMoment, F::UnixTimestamp>);
  Parser.BindTag("date modified", &TagMoment<ModifiedMoment, F::Date>);
  Parser.BindTag("time modified", &TagMoment<ModifiedMoment, F::Time>);
  // Only these six modified tags skip folders. Date, time and unixtimestamp modified, and every
  // created tag, show a folder's moment too.
  Parser.BindTag("hour modified", &TagMoment<ModifiedMoment, F::Hour, true>);
  Parser.BindTag("min modified", &TagMoment<ModifiedMoment, F::Minute, true>);
  Parser.BindTag("sec modified", &TagMoment<ModifiedMoment, F::Second, true>);
  Parser.BindTag("year modified", &TagMoment<ModifiedMoment, F::Year, true>);
  Parser.BindTag("month modified", &TagMoment<ModifiedMoment, F::Month, true>);
  Parser.BindTag("day modified", &TagMoment<ModifiedMoment, F::Day, true>);
  Parser.BindTag("unixtimestamp modified", &TagMoment<ModifiedMoment, F::UnixTimestamp>);
}
