#include "util/DateUtils.h"

#include "util/DateFormat.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <charconv>
#include <cstdio>
#include <memory>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at the 1-based position Pos, Count characters long (fewer at the end of Text).
int ReadDigits(std::string_view Text, std::size_t Pos, std::size_t Count)
{
  const std::string_view piece = Pos - 1 < Text.size() ? Text.substr(Pos - 1, Count) : std::string_view();
  if (piece.empty()) throw EConvertError("\"\" is an invalid integer");
  int value = 0;
  for (char c : piece) {
    if (!IsDigit(c)) throw EConvertError("\"" + std::string(piece) + "\" is an invalid integer");
    value = value * 10 + (c - '0');
  }
  return value;
}

// Year 1-4, month 6-7, day 9-10, hour 12-13, minute 15-16, second 18-19.
TDateTime ReadSortableLayout(std::string_view Text)
{
  return EncodeDateTime(ReadDigits(Text, 1, 4), ReadDigits(Text, 6, 2), ReadDigits(Text, 9, 2),
                        ReadDigits(Text, 12, 2), ReadDigits(Text, 15, 2), ReadDigits(Text, 18, 2), 0);
}

// A decimal number with "." as separator and nothing around it; raises for anything else,
// naming Shown (the text as the caller got it).
double ReadFloat(std::string_view Text, std::string_view Shown)
{
  std::string_view digits = Text;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  double value = 0;
  const char* end = Text.data() + Text.size();
  // Only digits and points may start it: no "inf", no "nan".
  bool ok = !digits.empty() && (IsDigit(digits.front()) || digits.front() == '.');
  if (ok) {
    const char* from = Text.front() == '+' ? Text.data() + 1 : Text.data();
    auto [stop, ec] = std::from_chars(from, end, value);
    ok = ec == std::errc() && stop == end;
  }
  if (!ok) throw EConvertError("\"" + std::string(Shown) + "\" is an invalid float");
  return value;
}

struct TCodeDeleter {
  void operator()(pcre2_code* Code) const { pcre2_code_free(Code); }
};
struct TMatchDeleter {
  void operator()(pcre2_match_data* Data) const { pcre2_match_data_free(Data); }
};

// Degrees, minutes, seconds and reference as metadata readers write them. The seconds class
// holds the bar as well as digits and the point, as stored texts expect.
const pcre2_code* GpsExpression()
{
  static const std::unique_ptr<pcre2_code, TCodeDeleter> code = [] {
    static const char pattern[] = R"re((\d+) deg (\d+)' ([\d|.]+)" (\w))re";
    int error = 0;
    PCRE2_SIZE offset = 0;
    pcre2_code* c = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern), PCRE2_ZERO_TERMINATED, PCRE2_CASELESS,
                                  &error, &offset, nullptr);
    if (c) pcre2_jit_compile(c, PCRE2_JIT_COMPLETE); // without JIT the interpreter serves
    return std::unique_ptr<pcre2_code, TCodeDeleter>(c);
  }();
  return code.get();
}

} // namespace

std::string DateToYMD(TDateTime Date)
{
  const TDateTimeParts p = DecodeDateTime(Date);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.4d%.2d%.2d", p.Year, p.Month, p.Day);
  return buf;
}

TDateTime YMDToDate(std::string_view Text)
{
  return EncodeDate(ReadDigits(Text, 1, 4), ReadDigits(Text, 5, 2), ReadDigits(Text, 7, 2));
}

TDateTime YMDToDateDef(std::string_view Text, TDateTime Default)
{
  try {
    return YMDToDate(Text);
  } catch (const EConvertError&) {
    return Default;
  }
}

std::string DateTimeToSortable(TDateTime DateTime) { return FormatDateTime("yyyy-mm-dd hh:nn:ss", DateTime); }

std::string FormatSortableDateTime(TDateTime DateTime) { return DateTimeToSortable(DateTime); }

TDateTime SortableToDateTime(std::string_view Text)
{
  if (Text.size() != 19) return 0;
  return ReadSortableLayout(Text);
}

TDateTime ParseMetaDateTime(std::string_view Text)
{
  if (Text.size() <= 18) return 0;
  const bool utc = (Text[0] | 0x20) == 'u' && (Text[1] | 0x20) == 't' && (Text[2] | 0x20) == 'c';
  if (utc) Text.remove_prefix(3);
  while (!Text.empty() && static_cast<unsigned char>(Text.front()) <= ' ') Text.remove_prefix(1);
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  try {
    const TDateTime value = ReadSortableLayout(Text);
    return utc ? UniversalToLocal(value) : value;
  } catch (const EConvertError&) {
    return 0;
  }
}

double GPSToDecimal(double Degrees, double Minutes, double Seconds, std::string_view Reference)
{
  const double value = Degrees + Minutes / 60 + Seconds / 3600;
  return Reference == "S" || Reference == "W" ? -value : value;
}

std::string ParseGPSDegrees(std::string_view Text, double& Degrees, double& Minutes, double& Seconds)
{
  std::string text(Text);
  for (char& c : text)
    if (c == ',') c = '.';
  const pcre2_code* code = GpsExpression();
  if (!code) return std::string();
  std::unique_ptr<pcre2_match_data, TMatchDeleter> match(pcre2_match_data_create_from_pattern(code, nullptr));
  if (pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(), 0, 0, match.get(), nullptr) < 0)
    return std::string();
  const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.get());
  auto group = [&](int n) { return std::string_view(text).substr(ovector[2 * n], ovector[2 * n + 1] - ovector[2 * n]); };
  // All three are read before any is stored, so a bad one leaves the values as they were.
  const double degrees = ReadFloat(group(1), group(1)), minutes = ReadFloat(group(2), group(2)),
               seconds = ReadFloat(group(3), group(3));
  Degrees = degrees;
  Minutes = minutes;
  Seconds = seconds;
  return std::string(group(4));
}

double StrToFloatToSpace(std::string_view Text)
{
  std::string_view number = Text.substr(0, Text.find(' '));
  // Thousands separators may only stand before the decimal point.
  const std::size_t point = number.find('.');
  std::string plain;
  for (std::size_t i = 0; i < number.size(); ++i)
    if (number[i] != ',' || (point != std::string_view::npos && i > point)) plain += number[i];
  return ReadFloat(plain, number);
}
