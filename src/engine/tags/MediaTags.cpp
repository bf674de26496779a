/*
 * Turns an item's media properties into tag text: audio numbers, picture size and resolution, the
 * media date, play time, GPS position and place names, and any exiftool field. RegisterMediaTags
 * binds each name, often two or three names per method, to a small method or template instance.
 * Each one reads one member of the item and hands it to a formatter. Date parts reuse the date
 * tags' formatters, while TagFormatTrackNumber and TagFormatPixels are defined here. Some methods
 * also mark the item with an error code: GPS tags when no position exists, place tags with a
 * stored lookup status, and the exiftool tag when exiftool fails.
 */
#include "engine/tags/MediaTags.h"

#include "engine/batch/BatchRunner.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/DateTags.h"
#include "metadata/MetaData.h"
#include "settings/Config.h"
#include "util/DateUtils.h"
#include "util/FormatSettings.h"
#include "util/IniFile.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <cmath>

namespace {

// ---- Audio ----

void TagAudioYear(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // No year is no value; a year that is no number reads as 0.
  int32_t year = 0;
  // A failed parse resets year to 0 whatever it left there, so "1999" gives 1999 and "abc" gives
  // 0, which TagFormatYear shows as "0".
  if (!Item.id3Year.empty() && !TryParseInt32(Item.id3Year, year)) year = 0;
  // An empty id3Year gives "", not "0".
  Value = Item.id3Year.empty() ? std::string() : TagFormatYear(year, Params);
}

// Number and Total are pointers to members, so one template serves both track and disc.
template <int32_t TRenInfo::*Number, int32_t TRenInfo::*Total>
void TagTrackNumber(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = TagFormatTrackNumber(Item.*Number, Params, Item.*Total);
}

template <int32_t TRenInfo::*Field>
void TagCount(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  // The count is shown as it is stored, with no padding, so 0 shows as "0".
  Value = std::to_string(Item.*Field);
}

// ---- Pictures and video ----

template <int32_t TRenInfo::*Field>
void TagPixels(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // The item is passed along because a unit parameter needs its DPI.
  Value = TagFormatPixels(Item.*Field, Item, Params);
}

void TagDpi(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value = TagFormatInteger(Item.DPI, Params);
}

// What a date or play-time tag shows; Whole is the whole play time.
enum class TPart { Year, Month, Day, Hour, Minute, Second, Whole };

template <TPart Part>
void TagMediaDatePart(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // Cleared first so every early return leaves "". A media date of 0 or less shows nothing.
  Value.clear();
  if (Item.MediaDate <= 0) return;
  if (Part == TPart::Day) {
    // Day needs the whole moment for its weekday name, and TagFormatDay checks the moment's range.
    Value = TagFormatDay(Item.MediaDate, Params);
    return;
  }
  const TDateTimeParts p = DecodeDateTime(Item.MediaDate);
  switch (Part) {
  case TPart::Year: Value = TagFormatYear(p.Year, Params); break;
  case TPart::Month: Value = TagFormatMonth(p.Month, Params); break;
  case TPart::Hour: Value = TagFormatTwoDigits(p.Hour, Params); break;
  case TPart::Minute: Value = TagFormatTwoDigits(p.Minute, Params); break;
  // The default branch serves Second, since Day has already returned above.
  default: Value = TagFormatTwoDigits(p.Second, Params); break;
  }
}

void TagSubsecond(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  // The parameters are ignored, so the result always has at least two digits, e.g. 5 gives "05".
  Value = TagFormatTwoDigits(Item.Subsecond, {});
}

template <bool Time>
void TagMediaDate(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // TagFormatDateTime already gives "" for a MediaDate of 0 or less.
  Value = TagFormatDateTime(Params, Item.MediaDate, Time ? "hh-nn-ss" : "yyyy-mm-dd");
}

// A date field that only exiftool reads. No guard of its own: without exiftool it fails.
template <bool Original, bool Time>
void TagExifToolDate(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // One of two exiftool fields is asked for. An empty answer gives "" without being parsed.
  const std::string text = Item.ExifToolValue(Original ? "datetimeoriginal" : "createdate");
  Value = text.empty() ? std::string()
                       : TagFormatDateTime(Params, ParseMetaDateTime(text), Time ? "hh-nn-ss" : "yyyy-mm-dd");
}

// ---- Play time ----

template <TPart Part>
void TagPlayTime(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  // A negative duration counts as 0. For 3725 seconds, hours is 1, minutes 2 and rest 5. Whole
  // passes all three to FormatDuration, while the parts give "01", "02" and "05" by default.
  const int32_t seconds = std::max(0, Item.GetMetaValueInt("duration"));
  // Hours never wrap at a day, so 90000 seconds gives 25 hours.
  const int hours = seconds / 3600, minutes = seconds / 60 % 60, rest = seconds % 60;
  switch (Part) {
  case TPart::Hour: Value = TagFormatTwoDigits(hours, Params); break;
  case TPart::Minute: Value = TagFormatTwoDigits(minutes, Params); break;
  case TPart::Second: Value = TagFormatTwoDigits(rest, Params); break;
  default: Value = FormatDuration(hours, minutes, rest); break;
  }
}

// ---- GPS ----

// Before its value, every GPS tag marks an item without a position (not blocking).
void MarkNoGps(TRenInfo& Item)
{
  // Only an item whose code is still 100 is marked, so any other code it already has is kept.
  if (!Item.GpsExists && Item.ErrorCode() == 100) Item.SetErrorCode(122);
}

// std::nearbyint follows the current rounding mode, by default to the nearest with halves to even,
// so 2.5 gives "2".
std::string WholeNumber(double Value) { return std::to_string(static_cast<long long>(std::nearbyint(Value))); }

enum class TGps { Lat, LatDeg, LatMin, LatSec, LatDir, Lng, LngDeg, LngMin, LngSec, LngDir, Alt };

template <TGps Field>
void TagGps(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  // The mark comes first and the value is still written, so a tag for an item without a position
  // shows its stored fields as they are.
  MarkNoGps(Item);
  switch (Field) {
  case TGps::Lat: Value = Item.LatitudeStr(); break;
  case TGps::LatDeg: Value = WholeNumber(Item.GpsLatitudeDegrees); break;
  case TGps::LatMin: Value = WholeNumber(Item.GpsLatitudeMinutes); break;
  // Seconds keep two decimals; degrees, minutes and altitude are whole numbers.
  case TGps::LatSec: Value = FormatFixed(Item.GpsLatitudeSeconds, 2); break;
  case TGps::LatDir: Value = Item.GpsLatitudeDirection; break;
  case TGps::Lng: Value = Item.LongitudeStr(); break;
  case TGps::LngDeg: Value = WholeNumber(Item.GpsLongitudeDegrees); break;
  case TGps::LngMin: Value = WholeNumber(Item.GpsLongitudeMinutes); break;
  case TGps::LngSec: Value = FormatFixed(Item.GpsLongitudeSeconds, 2); break;
  case TGps::LngDir: Value = Item.GpsLongitudeDirection; break;
  case TGps::Alt: Value = WholeNumber(Item.GpsAltitude); break;
  }
}

// The first place name asked for in a run looks up the names of every item of the run.
// A lookup that failed in an earlier run is remembered with the item and marks it again.
template <const std::string& (TRenInfo::*Name)()>
void TagPlace(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item)
{
  MarkNoGps(Item);
  Value = (Item.*Name)();
  // A stored status other than 0 replaces whatever code the item has, including the mark just set
  // by MarkNoGps.
  if (Item.GpsLocationStatus != 0) Item.SetErrorCode(Item.GpsLocationStatus);
}

// ---- exiftool ----

void TagExifTool(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  Value.clear();
  // The parameter becomes a key in the form the metadata table is searched by.
  const std::string key = Params.empty() ? std::string() : MetaLowerKey(Params[0]);
  try {
    // A key not in the table leaves Value empty. Reading the table is what can raise
    // EExifToolError.
    const std::string* found = Item.GetExifToolMeta().Find(key);
    if (found) Value = *found;
  } catch (const EExifToolError& e) {
    // Without exiftool the name is built without its values; the item may still be renamed.
    if (Item.ErrorCode() == 100) {
      // Code and message are set only over code 100, so only the first failure is recorded. The
      // exception goes no further and the tag shows "".
      Item.SetErrorCode(125);
      Item.ErrorMessage = e.what();
    }
  }
}

} // namespace

std::string TagFormatTrackNumber(int32_t Number, const TTagParams& Params, int32_t Total)
{
  // With zero padding on, Number 3 and Total 12 give "03". Total 0 with the parameter "000" and 50
  // items in the run gives "003". With padding off, it gives "3".
  if (Number < 1) return {};
  size_t digits = 1;
  if (Config.RenameIncNrZeroPadding) {
    if (Total >= 1)
      digits = static_cast<size_t>(CountDigits(Total, 10));
    else
      digits = std::max(Params.empty() ? size_t{0} : Params[0].size(),
                        static_cast<size_t>(CountDigits(BatchItemCount, 10)));
  }
  std::string text = std::to_string(Number);
  // A number with more digits than the width is never cut.
  if (text.size() < digits) text.insert(0, digits - text.size(), '0');
  return text;
}

std::string TagFormatPixels(int32_t Pixels, const TRenInfo& Item, const TTagParams& Params)
{
  if (Pixels < 1) return {};
  // Without a unit parameter or a known DPI, the pixels are formatted as an integer with the same
  // parameters.
  if (Params.size() < 2 || Item.DPI < 1) return TagFormatInteger(Pixels, Params);
  const std::string unit = LowerAscii(Params[1]);
  // For 3000 pixels at 300 DPI, the size is 10 inches, so "cm" gives 25.4 and "mm" gives 254.0.
  const double inches = static_cast<double>(Pixels) / Item.DPI;
  double size = 0;
  if (unit == "inch")
    size = inches;
  else if (unit == "cm")
    size = inches * 2.54;
  else if (unit == "mm")
    size = inches * 25.4;
  else
    return TagFormatInteger(Pixels, Params);
  // One decimal, with the separator taken from the system's format settings.
  return FormatFixed(size, 1, DefaultFormatSettings().DecimalSeparator);
}

void RegisterMediaTags(TTagParser& Parser)
{
  using R = TRenInfo;
  // Each loop binds the "id3" name and the "audio" name to the same method.
  for (const char* name : {"id3 year", "audio year"}) Parser.BindTag(name, &TagAudioYear);
  for (const char* name : {"id3 track", "audio track"}) Parser.BindTag(name, &TagTrackNumber<&R::Track, &R::TrackCount>);
  for (const char* name : {"id3 trackcount", "audio trackcount"}) Parser.BindTag(name, &TagCount<&R::TrackCount>);
  for (const char* name : {"id3 disc", "audio disc"}) Parser.BindTag(name, &TagTrackNumber<&R::Disc, &R::DiscCount>);
  for (const char* name : {"id3 disccount", "audio disccount"}) Parser.BindTag(name, &TagCount<&R::DiscCount>);

  // Width and height read the same members for pictures and video.
  for (const char* name : {"width", "img width", "video width"}) Parser.BindTag(name, &TagPixels<&R::Width>);
  for (const char* name : {"height", "img height", "video height"}) Parser.BindTag(name, &TagPixels<&R::Height>);
  for (const char* name : {"img dpi", "dpi"}) Parser.BindTag(name, &TagDpi);
  for (const char* name : {"img year", "video date year"}) Parser.BindTag(name, &TagMediaDatePart<TPart::Year>);
  for (const char* name : {"img month", "video date month"}) Parser.BindTag(name, &TagMediaDatePart<TPart::Month>);
  for (const char* name : {"img day", "video date day"}) Parser.BindTag(name, &TagMediaDatePart<TPart::Day>);
  for (const char* name : {"img hour", "video date hour"}) Parser.BindTag(name, &TagMediaDatePart<TPart::Hour>);
  for (const char* name : {"img min", "video date min"}) Parser.BindTag(name, &TagMediaDatePart<TPart::Minute>);
  for (const char* name : {"img sec", "video date sec"}) Parser.BindTag(name, &TagMediaDatePart<TPart::Second>);
  Parser.BindTag("img subsec", &TagSubsecond);
  Parser.BindTag("video date", &TagMediaDate<false>);
  Parser.BindTag("video time", &TagMediaDate<true>);
  // These four read through exiftool; the media date tags above read MediaDate instead.
  Parser.BindTag("img dateoriginal", &TagExifToolDate<true, false>);
  Parser.BindTag("img timeoriginal", &TagExifToolDate<true, true>);
  Parser.BindTag("img datecreate", &TagExifToolDate<false, false>);
  Parser.BindTag("img timecreate", &TagExifToolDate<false, true>);

  Parser.BindTag("gps lat", &TagGps<TGps::Lat>);
  Parser.BindTag("gps lat deg", &TagGps<TGps::LatDeg>);
  Parser.BindTag("gps lat min", &TagGps<TGps::LatMin>);
  Parser.BindTag("gps lat sec", &TagGps<TGps::LatSec>);
  Parser.BindTag("gps lat dir", &TagGps<TGps::LatDir>);
  Parser.BindTag("gps lng", &TagGps<TGps::Lng>);
  Parser.BindTag("gps lng deg", &TagGps<TGps::LngDeg>);
  Parser.BindTag("gps lng min", &TagGps<TGps::LngMin>);
  Parser.BindTag("gps lng sec", &TagGps<TGps::LngSec>);
  Parser.BindTag("gps lng dir", &TagGps<TGps::LngDir>);
  Parser.BindTag("gps alt", &TagGps<TGps::Alt>);
  Parser.BindTag("gps city", &TagPlace<&R::GpsCity>);
  Parser.BindTag("gps state", &TagPlace<&R::GpsState>);
  Parser.BindTag("gps state short", &TagPlace<&R::GpsStateShort>);
  Parser.BindTag("gps country", &TagPlace<&R::GpsCountry>);
  Parser.BindTag("gps country short", &TagPlace<&R::GpsCountryShort>);

  // Each play-time part has a "video" name and a "duration" name.
  for (const char* name : {"video duration", "duration"}) Parser.BindTag(name, &TagPlayTime<TPart::Whole>);
  for (const char* name : {"video hour", "duration hour"}) Parser.BindTag(name, &TagPlayTime<TPart::Hour>);
  for (const char* name : {"video min", "duration min"}) Parser.BindTag(name, &TagPlayTime<TPart::Minute>);
  for (const char* name : {"video sec", "duration sec"}) Parser.BindTag(name, &TagPlayTime<TPart::Second>);
  Parser.BindTag("exiftool", &TagExifTool);
}
