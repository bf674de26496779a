/*
 * Exposes item fields by name as a table of properties, each with a getter that returns a
 * TRenInfoValue and, for writable ones, a setter. RenInfoProperties builds the table once, on its
 * first call, and keeps it for the process. FindRenInfoProperty builds, also once, a map from each
 * name passed through MetaLowerKey to its table entry, so a lookup matches however the name's
 * letters are folded by that function. SetValue is the single entry for writes: it refuses
 * properties without a setter and reports a value of the wrong variant alternative as
 * std::invalid_argument. The pointers handed out point into the static table and stay valid as
 * long as the process runs.
 */
#include "engine/items/RenInfoProperty.h"

#include <stdexcept>
#include <unordered_map>

namespace {

using P = TRenInfoPropType;

// Field access in three flavours: direct read/write, read-only, and read with a setter.
template <auto Field, P Type>
TRenInfoProperty Direct(std::string_view Name)
{
  using T = std::remove_reference_t<decltype(std::declval<TRenInfo&>().*Field)>;
  // T is the field's own type, so the setter accepts only that exact variant alternative: Size
  // needs an int64_t, not an int32_t, and std::get throws bad_variant_access otherwise, which
  // SetValue turns into invalid_argument.
  return {Name, Type, [](TRenInfo& r) -> TRenInfoValue { return r.*Field; },
          [](TRenInfo& r, const TRenInfoValue& v) { r.*Field = std::get<T>(v); }};
}

template <P Type>
TRenInfoProperty ReadOnly(std::string_view Name, TRenInfoValue (*Get)(TRenInfo&))
{
  // A null setter marks the property as read-only; SetValue checks for it before any call.
  return {Name, Type, Get, nullptr};
}

TRenInfoProperty WithSetter(std::string_view Name, P Type, TRenInfoValue (*Get)(TRenInfo&),
                            void (*Set)(TRenInfo&, const TRenInfoValue&))
{
  // For values whose write goes through a method; ErrorCode, for one, goes through SetErrorCode,
  // which also empties ErrorMessage for 100.
  return {Name, Type, Get, Set};
}

std::vector<TRenInfoProperty> MakeTable()
{
  using R = TRenInfo;
  // "Ext" and "Extension" reach the same field. The GpsCity family getters call the item's
  // accessors, so reading them can start the run's place-name lookup, and Md5 and Sha1 read the
  // whole file on their first read. LowerCaseExt is a plain field but is exposed only for reading.
  return {
      Direct<&R::ShortFilename, P::Text>("ShortFilename"),
      Direct<&R::IsImage, P::Boolean>("IsImage"),
      Direct<&R::IsVideo, P::Boolean>("IsVideo"),
      Direct<&R::IsAudio, P::Boolean>("IsAudio"),
      Direct<&R::IsDocument, P::Boolean>("IsDocument"),
      ReadOnly<P::Boolean>("IsMedia", [](R& r) -> TRenInfoValue { return r.IsMedia(); }),
      WithSetter("ErrorCode", P::Integer, [](R& r) -> TRenInfoValue { return r.ErrorCode(); },
                 [](R& r, const TRenInfoValue& v) { r.SetErrorCode(std::get<int32_t>(v)); }),
      ReadOnly<P::Text>("LatitudeStr", [](R& r) -> TRenInfoValue { return r.LatitudeStr(); }),
      ReadOnly<P::Text>("LongitudeStr", [](R& r) -> TRenInfoValue { return r.LongitudeStr(); }),
      WithSetter("GpsCity", P::Text, [](R& r) -> TRenInfoValue { return r.GpsCity(); },
                 [](R& r, const TRenInfoValue& v) { r.SetGpsCity(std::get<std::string>(v)); }),
      WithSetter("GpsState", P::Text, [](R& r) -> TRenInfoValue { return r.GpsState(); },
                 [](R& r, const TRenInfoValue& v) { r.SetGpsState(std::get<std::string>(v)); }),
      WithSetter("GpsStateShort", P::Text, [](R& r) -> TRenInfoValue { return r.GpsStateShort(); },
                 [](R& r, const TRenInfoValue& v) { r.SetGpsStateShort(std::get<std::string>(v)); }),
      WithSetter("GpsCountry", P::Text, [](R& r) -> TRenInfoValue { return r.GpsCountry(); },
                 [](R& r, const TRenInfoValue& v) { r.SetGpsCountry(std::get<std::string>(v)); }),
      WithSetter("GpsCountryShort", P::Text, [](R& r) -> TRenInfoValue { return r.GpsCountryShort(); },
                 [](R& r, const TRenInfoValue& v) { r.SetGpsCountryShort(std::get<std::string>(v)); }),
      Direct<&R::NewName, P::Text>("NewName"),
      Direct<&R::NewNameOverride, P::Text>("NewNameOverride"),
      Direct<&R::AccessedDate, P::DateTime>("AccessedDate"),
      Direct<&R::CreatedDate, P::DateTime>("CreatedDate"),
      Direct<&R::NewAccessedDate, P::DateTime>("NewAccessedDate"),
      Direct<&R::NewCreatedDate, P::DateTime>("NewCreatedDate"),
      Direct<&R::Attrib, P::Integer>("Attrib"),
      Direct<&R::NewAttrib, P::Integer>("NewAttrib"),
      Direct<&R::Width, P::Integer>("Width"),
      Direct<&R::Height, P::Integer>("Height"),
      Direct<&R::MediaDate, P::DateTime>("MediaDate"),
      Direct<&R::Subsecond, P::Integer>("Subsecond"),
      Direct<&R::DPI, P::Integer>("DPI"),
      Direct<&R::GpsLatitudeDegrees, P::Double>("GpsLatitudeDegrees"),
      Direct<&R::GpsLatitudeMinutes, P::Double>("GpsLatitudeMinutes"),
      Direct<&R::GpsLatitudeSeconds, P::Double>("GpsLatitudeSeconds"),
      Direct<&R::GpsLongitudeDegrees, P::Double>("GpsLongitudeDegrees"),
      Direct<&R::GpsLongitudeMinutes, P::Double>("GpsLongitudeMinutes"),
      Direct<&R::GpsLongitudeSeconds, P::Double>("GpsLongitudeSeconds"),
      Direct<&R::GpsAltitude, P::Double>("GpsAltitude"),
      Direct<&R::GpsExists, P::Boolean>("GpsExists"),
      Direct<&R::GpsLocationFetched, P::Boolean>("GpsLocationFetched"),
      Direct<&R::GpsLatitudeDirection, P::Text>("GpsLatitudeDirection"),
      Direct<&R::GpsLongitudeDirection, P::Text>("GpsLongitudeDirection"),
      Direct<&R::DirsInDir, P::Integer>("DirsInDir"),
      Direct<&R::ErrorMessage, P::Text>("ErrorMessage"),
      Direct<&R::Filename, P::Text>("Filename"),
      Direct<&R::FilesInDir, P::Integer>("FilesInDir"),
      Direct<&R::Track, P::Integer>("Track"),
      Direct<&R::TrackCount, P::Integer>("TrackCount"),
      Direct<&R::id3Year, P::Text>("id3Year"),
      Direct<&R::Disc, P::Integer>("Disc"),
      Direct<&R::DiscCount, P::Integer>("DiscCount"),
      Direct<&R::isFile, P::Boolean>("isFile"),
      Direct<&R::ModifiedDate, P::DateTime>("ModifiedDate"),
      Direct<&R::Name, P::Text>("Name"),
      Direct<&R::NewModifiedDate, P::DateTime>("NewModifiedDate"),
      Direct<&R::NewPath, P::Text>("NewPath"),
      Direct<&R::Size, P::Int64>("Size"),
      Direct<&R::Path, P::Text>("Path"),
      Direct<&R::Extension, P::Text>("Extension"),
      Direct<&R::Extension, P::Text>("Ext"),
      ReadOnly<P::Text>("LowerCaseExt", [](R& r) -> TRenInfoValue { return r.LowerCaseExt; }),
      Direct<&R::VideoFrameRate, P::Text>("VideoFrameRate"),
      ReadOnly<P::Text>("NewExt", [](R& r) -> TRenInfoValue { return r.NewExt(); }),
      ReadOnly<P::Text>("NewBasename", [](R& r) -> TRenInfoValue { return r.NewBasename(); }),
      ReadOnly<P::Text>("Md5", [](R& r) -> TRenInfoValue { return r.Md5(); }),
      ReadOnly<P::Text>("Sha1", [](R& r) -> TRenInfoValue { return r.Sha1(); }),
      ReadOnly<P::Text>("FileTypeDescription", [](R& r) -> TRenInfoValue { return r.FileTypeDescription(); }),
  };
}

} // namespace

void TRenInfoProperty::SetValue(TRenInfo& Item, const TRenInfoValue& Value) const
{
  // No setter means no write is tried at all, so the item is left untouched.
  if (!Set) throw std::invalid_argument("Property is read-only (" + std::string(Name) + ")");
  try {
    Set(Item, Value);
  } catch (const std::bad_variant_access&) {
    throw std::invalid_argument("Property value of the wrong type (" + std::string(Name) + ")");
  }
}

const std::vector<TRenInfoProperty>& RenInfoProperties()
{
  // A function-local static is initialised once, even when several threads call this at the same
  // time.
  static const std::vector<TRenInfoProperty> table = MakeTable();
  return table;
}

const TRenInfoProperty* FindRenInfoProperty(std::string_view Name)
{
  // Built after the table and holding pointers into it; the table never changes, so these pointers
  // never dangle. Should two names fold to the same key, emplace keeps the first one.
  static const auto index = [] {
    std::unordered_map<std::string, const TRenInfoProperty*> map;
    for (const auto& p : RenInfoProperties()) map.emplace(MetaLowerKey(std::string(p.Name)), &p);
    return map;
  }();
  // The asked-for name is folded the same way, so "gpscity" finds "GpsCity"; an unknown name gives
  // nullptr.
  const auto it = index.find(MetaLowerKey(std::string(Name)));
  return it == index.end() ? nullptr : it->second;
}
