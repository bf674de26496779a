#include "metadata/formats/Iso6709Location.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>

namespace {

// A number with "." as the decimal point whatever the locale; only its leading part when
// more points follow.
std::optional<double> ParseDecimal(std::string_view Text)
{
  double v = 0;
  auto res = std::from_chars(Text.data(), Text.data() + Text.size(), v, std::chars_format::fixed);
  return res.ec == std::errc() ? std::optional<double>(v) : std::nullopt;
}

// The numbers are decimal degrees (latitude DD.D, longitude DDD.D), degrees and decimal
// minutes (DDMM.M, DDDMM.M) or degrees, minutes and decimal seconds (DDMMSS.S, DDDMMSS.S);
// the place of the point tells which. Gives `40 deg 44' 54.24" N`, or "" for another form.
std::string FormatCoordinate(std::string_view Number, char Sign, bool Latitude)
{
  const size_t dot = Number.find('.');
  if (dot == std::string_view::npos)
    return std::string();
  const size_t degreeDigits = Latitude ? 2 : 3;
  std::optional<double> degrees, minutes, seconds;
  if (dot == degreeDigits) {
    degrees = ParseDecimal(Number);
    if (degrees)
      minutes = (*degrees - std::floor(*degrees)) * 60;
  } else if (dot == degreeDigits + 2) {
    degrees = ParseDecimal(Number.substr(0, degreeDigits));
    minutes = ParseDecimal(Number.substr(degreeDigits));
  } else if (dot == degreeDigits + 4) {
    degrees = ParseDecimal(Number.substr(0, degreeDigits));
    minutes = ParseDecimal(Number.substr(degreeDigits, 2));
    seconds = ParseDecimal(Number.substr(degreeDigits + 2));
  }
  if (!degrees || !minutes)
    return std::string();
  if (!seconds)
    seconds = (*minutes - std::floor(*minutes)) * 60;
  char secondsText[32];
  auto res = std::to_chars(secondsText, secondsText + sizeof secondsText, *seconds, std::chars_format::fixed, 2);
  const char* letter = Latitude ? (Sign == '+' ? "N" : "S") : (Sign == '+' ? "E" : "W");
  return std::to_string(static_cast<int>(std::floor(*degrees))) + " deg " +
         std::to_string(static_cast<int>(std::floor(*minutes))) + "' " + std::string(secondsText, res.ptr) +
         "\" " + letter;
}

} // namespace

// Matches what ^([+\-])([\d\.]+)([+\-])([\d\.]+)([+\-])?([\d\.]+)?/? matches: the signs and
// numbers of latitude, longitude and altitude, the last two optional.
bool TIso6709Location::Parse(std::string_view Text)
{
  size_t at = 0;
  auto sign = [&](char& Sign) {
    if (at < Text.size() && (Text[at] == '+' || Text[at] == '-')) {
      Sign = Text[at++];
      return true;
    }
    return false;
  };
  auto number = [&](std::string_view& Number) {
    size_t from = at;
    while (at < Text.size() && ((Text[at] >= '0' && Text[at] <= '9') || Text[at] == '.'))
      ++at;
    Number = Text.substr(from, at - from);
    return at > from;
  };
  char latitudeSign = 0, longitudeSign = 0, altitudeSign = 0;
  std::string_view latitude, longitude, altitude;
  if (!(sign(latitudeSign) && number(latitude) && sign(longitudeSign) && number(longitude)))
    return false;
  sign(altitudeSign);
  number(altitude);
  Latitude = FormatCoordinate(latitude, latitudeSign, true);
  Longitude = FormatCoordinate(longitude, longitudeSign, false);
  Altitude = altitude.substr(std::min(altitude.find_first_not_of('0'), altitude.size()));
  if (altitudeSign == '-')
    Altitude.insert(0, "-");
  return true;
}
