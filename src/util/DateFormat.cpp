/*
 * Formats a TDateTime by a pattern in which each run of the same letter forms one token.
 * TFormatter decodes the value into parts once. Store then walks the pattern: it copies quoted and
 * unknown text, writes separators and markers from the settings, and passes each letter run to
 * StoreToken. Tokens that stand for a whole format of the settings (c, t, tt, ddddd, dddddd)
 * re-enter Store one level deeper.
 */
#include "util/DateFormat.h"

#include "util/FormatSettings.h"

#include <cstring>
#include <utility>

namespace {

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Word must be given in upper case; only the text side is raised to upper case.
bool StartsNoCase(std::string_view Text, std::size_t At, std::string_view Word)
{
  if (Text.size() - At < Word.size()) return false;
  for (std::size_t k = 0; k < Word.size(); ++k)
    if (Upper(Text[At + k]) != Word[k]) return false;
  return true;
}

// Pads with zeros but never cuts: 7 at width 2 gives "07", while 2024 at width 2 stays "2024".
void AppendNumber(std::string& Out, int Value, std::size_t Width)
{
  const std::string digits = std::to_string(Value);
  if (digits.size() < Width) Out.append(Width - digits.size(), '0');
  Out += digits;
}

// True when the pattern holds an am/pm marker outside quotes: every hour is then 12-hour.
bool HasMarker(std::string_view Pattern)
{
  for (std::size_t i = 0; i < Pattern.size(); ++i) {
    const char c = Pattern[i];
    if (c == '"' || c == '\'') {
      const std::size_t close = Pattern.find(c, i + 1);
      if (close == std::string_view::npos) return false;
      i = close;
    } else if (StartsNoCase(Pattern, i, "A/P") || StartsNoCase(Pattern, i, "AMPM") ||
               StartsNoCase(Pattern, i, "AM/PM")) {
      return true;
    }
  }
  return false;
}

class TFormatter {
public:
  TFormatter(TDateTime Value, const TFormatSettings& Settings) : P(DecodeDateTime(Value)), S(Settings) {}

  // Nesting counts the formats of the settings entered through c, t, ddddd ...; they may not
  // enter another one, so a format that names itself cannot loop.
  void Store(std::string_view Pattern, int Nesting, bool TimeOnly)
  {
    // The top pattern is at level 0 and a settings format at level 1. A settings format that uses
    // c, t or ddddd again reaches level 2 and writes nothing.
    if (Nesting > 1) return;
    // Decided for each pattern separately, so a nested time format chooses its own clock.
    const bool clock12 = HasMarker(Pattern);
    char lastToken = 0;
    std::size_t i = 0;
    while (i < Pattern.size()) {
      const char c = Pattern[i];
      const char u = Upper(c);
      if (c == '"' || c == '\'') {
        const std::size_t close = Pattern.find(c, i + 1);
        const std::size_t end = close == std::string_view::npos ? Pattern.size() : close;
        Out.append(Pattern.substr(i + 1, end - i - 1));
        i = end + 1;
      } else if (u == 'A') {
        i += StoreMarker(Pattern, i);
      } else if (c == '/') {
        Out += S.DateSeparator;
        ++i;
      } else if (c == ':') {
        Out += S.TimeSeparator;
        ++i;
      } else if (std::strchr("CDHMNSTYZ", u) && u != 0) {
        std::size_t count = 1;
        while (i + count < Pattern.size() && Upper(Pattern[i + count]) == u) ++count;
        // lastToken changes only on letter runs, so in "hh:mm" the colon does not hide the hour
        // and mm means minutes. Inside a time format, every m means minutes.
        StoreToken(u, count, lastToken == 'H' || TimeOnly, clock12, Nesting);
        lastToken = u;
        i += count;
      } else {
        Out += c;
        ++i;
      }
    }
  }

  std::string Out;

private:
  // Writes the marker that starts at At and returns its length (1 for a lone "a").
  std::size_t StoreMarker(std::string_view Pattern, std::size_t At)
  {
    const bool am = P.Hour < 12;
    if (StartsNoCase(Pattern, At, "AMPM")) {
      Out += am ? S.TimeAMString : S.TimePMString;
      return 4;
    }
    if (StartsNoCase(Pattern, At, "AM/PM")) {
      // Copies the half of the marker that the pattern holds, in the pattern's case: "am/pm" gives
      // "am" before noon and "pm" from noon on, which starts 3 characters further.
      Out.append(Pattern.substr(am ? At : At + 3, 2));
      return 5;
    }
    if (StartsNoCase(Pattern, At, "A/P")) {
      Out.append(Pattern.substr(am ? At : At + 2, 1));
      return 3;
    }
    Out += Pattern[At];
    return 1;
  }

  void StoreToken(char Token, std::size_t Count, bool MinutesHere, bool Clock12, int Nesting)
  {
    switch (Token) {
    case 'Y':
      // Example: 2024 with yy gives "24"; with yyy or yyyy it gives "2024".
      if (Count > 2)
        AppendNumber(Out, P.Year, 4);
      else
        AppendNumber(Out, P.Year % 100, 2);
      break;
    case 'M':
      if (MinutesHere)
        AppendNumber(Out, P.Minute, Count == 1 ? 1 : 2);
      else if (Count <= 2)
        AppendNumber(Out, P.Month, Count);
      else
        Out += (Count == 3 ? S.ShortMonthNames : S.LongMonthNames)[P.Month - 1];
      break;
    case 'D':
      if (Count <= 2)
        AppendNumber(Out, P.Day, Count);
      else if (Count <= 4)
        Out += (Count == 3 ? S.ShortDayNames : S.LongDayNames)[P.DayOfWeek - 1];
      else
        Store(Count == 5 ? S.ShortDateFormat : S.LongDateFormat, Nesting + 1, false);
      break;
    case 'H': {
      int hour = P.Hour;
      // Hour 0 becomes 12, 13 becomes 1, and 12 stays 12.
      if (Clock12) hour = hour % 12 == 0 ? 12 : hour % 12;
      AppendNumber(Out, hour, Count == 1 ? 1 : 2);
      break;
    }
    case 'N': AppendNumber(Out, P.Minute, Count == 1 ? 1 : 2); break;
    case 'S': AppendNumber(Out, P.Second, Count == 1 ? 1 : 2); break;
    case 'Z': AppendNumber(Out, P.MilliSecond, Count == 1 ? 1 : 3); break;
    case 'T': Store(Count == 1 ? S.ShortTimeFormat : S.LongTimeFormat, Nesting + 1, true); break;
    case 'C':
      Store(S.ShortDateFormat, Nesting + 1, false);
      // Midnight is judged by hour, minute and second only, so 00:00:00.500 shows the date alone.
      if (P.Hour != 0 || P.Minute != 0 || P.Second != 0) {
        Out += ' ';
        Store(S.LongTimeFormat, Nesting + 1, true);
      }
      break;
    }
  }

  TDateTimeParts P;
  const TFormatSettings& S;
};

} // namespace

std::string FormatDateTime(std::string_view Pattern, TDateTime Value, const TFormatSettings& Settings)
{
  TFormatter f(Value, Settings);
  f.Store(Pattern, 0, false);
  return std::move(f.Out);
}

std::string FormatDateTime(std::string_view Pattern, TDateTime Value)
{
  return FormatDateTime(Pattern, Value, DefaultFormatSettings());
}
