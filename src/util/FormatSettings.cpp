#include "util/FormatSettings.h"

#include <langinfo.h>
#include <string_view>

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Replaces the composite conversions real locales use by their parts. %r may appear in the
// time format only; inside its own expansion it would never end.
bool ExpandComposites(std::string_view Format, const TLangInfo& Info, bool AllowAmPmFormat, std::string& Out)
{
  for (std::size_t i = 0; i < Format.size(); ++i) {
    if (Format[i] != '%') {
      Out += Format[i];
      continue;
    }
    if (++i == Format.size()) return false;
    switch (Format[i]) {
    case 'T': Out += "%H:%M:%S"; break;
    case 'R': Out += "%H:%M"; break;
    case 'D': Out += "%m/%d/%y"; break;
    case 'F': Out += "%Y-%m-%d"; break;
    case 'r':
      if (!AllowAmPmFormat || !ExpandComposites(Info.TimeFormatAmPm, Info, false, Out)) return false;
      break;
    default:
      Out += '%';
      Out += Format[i];
    }
  }
  return true;
}

// Maps the simple conversions to pattern tokens. Literal letters and quote characters are
// quoted, so the pattern copies them instead of reading them as tokens.
bool MapConversions(std::string_view Format, std::string& Out)
{
  bool twelveHour = false, marker = false;
  for (std::size_t i = 0; i < Format.size(); ++i) {
    const char c = Format[i];
    if (c != '%') {
      if (IsAsciiLetter(c))
        Out += std::string{'"', c, '"'};
      else if (c == '"')
        Out += "'\"'";
      else if (c == '\'')
        Out += "\"'\"";
      else
        Out += c;
      continue;
    }
    switch (Format[++i]) { // ExpandComposites left no "%" at the end
    case 'd': Out += "dd"; break;
    case 'e': Out += "d"; break;
    case 'm': Out += "mm"; break;
    case 'Y': Out += "yyyy"; break;
    case 'y': Out += "yy"; break;
    case 'H': Out += "hh"; break;
    case 'I':
      Out += "hh";
      twelveHour = true;
      break;
    case 'l':
      Out += "h";
      twelveHour = true;
      break;
    case 'M': Out += "nn"; break;
    case 'S': Out += "ss"; break;
    case 'p':
      Out += "ampm";
      marker = true;
      break;
    case '%': Out += '%'; break;
    default: return false;
    }
  }
  // A 12-hour conversion only prints 12-hour numbers next to a marker.
  if (twelveHour && !marker) Out += " ampm";
  return !Out.empty();
}

std::string TranslateFormat(std::string_view Format, const TLangInfo& Info, bool AllowAmPmFormat,
                            const std::string& Fallback)
{
  std::string expanded, tokens;
  if (!ExpandComposites(Format, Info, AllowAmPmFormat, expanded) || !MapConversions(expanded, tokens)) return Fallback;
  return tokens;
}

// Index of the first character outside quotes for which Test holds, or npos.
template <class TTest>
std::size_t FindUnquoted(std::string_view Format, TTest Test)
{
  for (std::size_t i = 0; i < Format.size(); ++i) {
    const char c = Format[i];
    if (c == '"' || c == '\'') {
      i = Format.find(c, i + 1);
      if (i == std::string_view::npos) break;
    } else if (Test(c)) {
      return i;
    }
  }
  return std::string_view::npos;
}

// The first character outside quotes that is not a letter, as one UTF-8 character.
std::string FirstSeparator(const std::string& Format, const std::string& Fallback)
{
  const std::size_t i = FindUnquoted(Format, [](char c) { return !IsAsciiLetter(c); });
  if (i == std::string::npos) return Fallback;
  std::size_t len = 1;
  while (i + len < Format.size() && (static_cast<unsigned char>(Format[i + len]) & 0xC0) == 0x80) ++len;
  return Format.substr(i, len);
}

// The long time format without its seconds and the separator before them.
std::string WithoutSeconds(const std::string& Format)
{
  const auto isSecond = [](char c) { return c == 's' || c == 'S'; };
  const std::size_t i = FindUnquoted(Format, isSecond);
  if (i == std::string::npos) return Format;
  std::size_t end = i;
  while (end < Format.size() && isSecond(Format[end])) ++end;
  std::size_t begin = i;
  while (begin > 0 && !IsAsciiLetter(Format[begin - 1]) && Format[begin - 1] != '"' && Format[begin - 1] != '\'')
    --begin;
  return Format.substr(0, begin) + Format.substr(end);
}

// One object for the whole run, so references handed out stay valid across a reload.
struct TDefaultSlot {
  TFormatSettings Settings;
  bool Loaded = false;
};

TDefaultSlot& DefaultSlot()
{
  static TDefaultSlot slot;
  return slot;
}

} // namespace

TLangInfo ReadLangInfo()
{
  TLangInfo info;
  info.RadixChar = nl_langinfo(RADIXCHAR);
  info.DateFormat = nl_langinfo(D_FMT);
  info.TimeFormat = nl_langinfo(T_FMT);
  info.TimeFormatAmPm = nl_langinfo(T_FMT_AMPM);
  info.AmString = nl_langinfo(AM_STR);
  info.PmString = nl_langinfo(PM_STR);
  for (int i = 0; i < 12; ++i) {
    info.MonthNames[i] = nl_langinfo(static_cast<nl_item>(MON_1 + i));
    info.ShortMonthNames[i] = nl_langinfo(static_cast<nl_item>(ABMON_1 + i));
  }
  for (int i = 0; i < 7; ++i) {
    info.DayNames[i] = nl_langinfo(static_cast<nl_item>(DAY_1 + i));
    info.ShortDayNames[i] = nl_langinfo(static_cast<nl_item>(ABDAY_1 + i));
  }
  return info;
}

TFormatSettings MakeFormatSettings(const TLangInfo& Info)
{
  const TFormatSettings c;
  TFormatSettings s;
  s.DecimalSeparator = Info.RadixChar.empty() ? c.DecimalSeparator : Info.RadixChar;
  s.ShortDateFormat = TranslateFormat(Info.DateFormat, Info, false, c.ShortDateFormat);
  // Locales give no long date format; the short one serves.
  s.LongDateFormat = s.ShortDateFormat;
  s.LongTimeFormat = TranslateFormat(Info.TimeFormat, Info, true, c.LongTimeFormat);
  s.ShortTimeFormat = WithoutSeconds(s.LongTimeFormat);
  s.DateSeparator = FirstSeparator(s.ShortDateFormat, c.DateSeparator);
  s.TimeSeparator = FirstSeparator(s.LongTimeFormat, c.TimeSeparator);
  s.TimeAMString = Info.AmString;
  s.TimePMString = Info.PmString;
  s.LongMonthNames = Info.MonthNames;
  s.ShortMonthNames = Info.ShortMonthNames;
  s.LongDayNames = Info.DayNames;
  s.ShortDayNames = Info.ShortDayNames;
  return s;
}

const TFormatSettings& DefaultFormatSettings()
{
  TDefaultSlot& slot = DefaultSlot();
  if (!slot.Loaded) ReloadDefaultFormatSettings();
  return slot.Settings;
}

void ReloadDefaultFormatSettings()
{
  TDefaultSlot& slot = DefaultSlot();
  slot.Settings = MakeFormatSettings(ReadLangInfo());
  slot.Loaded = true;
}
