#pragma once
#include "util/FormatSettings.h"

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

// Switches the C locale for one test and restores it, with the regional settings, at the end.
class TLocaleScope {
public:
  explicit TLocaleScope(const char* Name = "C.UTF-8") : Saved(std::setlocale(LC_ALL, nullptr))
  {
    std::setlocale(LC_ALL, Name);
    ReloadDefaultFormatSettings();
  }
  ~TLocaleScope()
  {
    std::setlocale(LC_ALL, Saved.c_str());
    ReloadDefaultFormatSettings();
  }
  TLocaleScope(const TLocaleScope&) = delete;
  TLocaleScope& operator=(const TLocaleScope&) = delete;

private:
  std::string Saved;
};

// The first installed one of a few locales whose decimal separator is a comma, or null.
inline const char* InstalledCommaLocale()
{
  const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
  const char* found = nullptr;
  for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "nl_NL.UTF-8", "ru_RU.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      found = name;
      break;
    }
  std::setlocale(LC_NUMERIC, saved.c_str());
  return found;
}

// Sets TZ for one test and restores the previous value (or its absence).
class TTimeZoneScope {
public:
  explicit TTimeZoneScope(const char* Rule)
  {
    if (const char* old = std::getenv("TZ")) Saved = old;
    ::setenv("TZ", Rule, 1);
    ::tzset();
  }
  ~TTimeZoneScope()
  {
    if (Saved)
      ::setenv("TZ", Saved->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  TTimeZoneScope(const TTimeZoneScope&) = delete;
  TTimeZoneScope& operator=(const TTimeZoneScope&) = delete;

private:
  std::optional<std::string> Saved;
};
