#pragma once
#include <string>
#include <string_view>

// A position written as ISO 6709 text, as phones and cameras store it in movies
// ("+40.7484-073.9857+010.000/"), turned into texts of the form the EXIF GPS values have.
class TIso6709Location {
public:
  std::string Latitude;  // `40 deg 44' 54.24" N`; "" when its number has another form
  std::string Longitude; // `73 deg 59' 8.52" W`
  std::string Altitude;  // "10.000", "-2.5"; "" when the text has none

  // False, and nothing filled, when the text does not begin with a signed latitude and a
  // signed longitude.
  bool Parse(std::string_view Text);
};
