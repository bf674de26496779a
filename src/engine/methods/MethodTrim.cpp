/*
 * Trims a character set from the chosen name parts, and saves and loads those settings. Apply
 * hands each part to TrimPart, which decodes both the part and the set into code points,
 * case-folds them when asked, and keeps or drops each character by set membership and
 * InverseMatch.
 */
#include "engine/methods/MethodTrim.h"

#include "strings/Lang.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <array>

using json = nlohmann::ordered_json;

namespace {

// Indexed by TTrimLocation, so the word order must follow the enum.
constexpr std::array<const char*, 4> LocationWords = {"start_and_end", "start", "end", "all"};
constexpr const char* DefaultCharacters = " .,_-";

std::string CharactersOrDefault(const std::string& Characters)
{
  return Characters.empty() ? DefaultCharacters : Characters;
}

} // namespace

std::string TrimLocationToStr(TTrimLocation Value)
{
  return MethodValueToWord(LocationWords, "Location", Value);
}

TTrimLocation StrToTrimLocation(const std::string& Text)
{
  return static_cast<TTrimLocation>(MethodWordToValue(LocationWords, "Location", Text));
}

std::unique_ptr<TBatchMethod> TBatchMethodTrim::Create()
{
  return std::make_unique<TBatchMethodTrim>();
}

std::string TBatchMethodTrim::GetDisplayName() const
{
  return LangText("lang.methodname_trim");
}

std::string TBatchMethodTrim::TrimPart(const std::string& Part) const
{
  // Whole characters are compared, so "é" never takes a byte out of "Ã".
  std::vector<uint32_t> set = Utf8CodePoints(Characters);
  if (!CaseSensitive) std::transform(set.begin(), set.end(), set.begin(), FoldCodePoint);
  // A character stays when its membership in the set equals InverseMatch: normally the set's
  // characters go, and inverted, every character outside the set goes.
  auto stays = [&](uint32_t C) {
    if (!CaseSensitive) C = FoldCodePoint(C);
    return (std::find(set.begin(), set.end(), C) != set.end()) == InverseMatch;
  };
  std::string kept;
  size_t first = Part.size(), last = 0; // byte offsets of the first character that stays and after the last
  for (size_t pos = 0; pos < Part.size();) {
    const size_t here = pos;
    // NextUtf8CodePoint has already moved pos past the character, so skipping it needs no further
    // step.
    if (!stays(NextUtf8CodePoint(Part, pos))) continue;
    kept.append(Part, here, pos - here);
    first = std::min(first, here);
    last = pos;
  }
  // tlAll joins every kept character; the other locations cut the original bytes between the first
  // and last kept ones.
  if (Location == tlAll) return kept;
  // With nothing kept, including an empty part, every location gives an empty result.
  if (first >= last) return "";
  const size_t begin = Location == tlEnd ? 0 : first;
  const size_t end = Location == tlStart ? Part.size() : last;
  // With the default set, "_a b_" gives "a b" for both ends, "a b_" for the start, "_a b" for the
  // end and "ab" for all.
  return Part.substr(begin, end - begin);
}

void TBatchMethodTrim::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  ChangeNameParts(Items, Condition, ApplyTo, 100, &SetTemplateStatus,
                  [this](int32_t, TRenInfo&, std::string& Part) { Part = TrimPart(Part); });
}

void TBatchMethodTrim::LoadFromParams(const TParamList& Params)
{
  Characters = CharactersOrDefault(GetParamValue(Params, "characters"));
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  CaseSensitive = ParamToBool(GetParamValue(Params, "casesensitive"));
}

void TBatchMethodTrim::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "characters", Characters);
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "casesensitive", BoolToParam(CaseSensitive));
}

std::string TBatchMethodTrim::GetMethodName() const
{
  return "trim";
}

std::string TBatchMethodTrim::GetSummary() const
{
  return "";
}

void TBatchMethodTrim::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Characters = CharactersOrDefault(JSONGetString(Object, "characters", ""));
  Location = StrToTrimLocation(JSONGetString(Object, "location", ""));
  // A missing "applyto" means the name part.
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  CaseSensitive = JSONGetBool(Object, "casesensitive", false);
  InverseMatch = JSONGetBool(Object, "inversematch", false);
}

json TBatchMethodTrim::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["characters"] = Characters;
  object["location"] = TrimLocationToStr(Location);
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["casesensitive"] = CaseSensitive;
  object["inversematch"] = InverseMatch;
  return object;
}
