/*
 * Swaps the text on the two sides of a separator in a chosen part of each item's name. SwapAround
 * works on one string. Apply runs it over the items that meet the condition and have status 100.
 * The settings persist through parameters and JSON, and loading keeps the occurrence within 1 to
 * 10.
 */
#include "engine/methods/MethodSwap.h"

#include "strings/Lang.h"

using json = nlohmann::ordered_json;

namespace {

int32_t OccurrenceInRange(int32_t Value)
{
  // Values outside 1..10, including the missing value 0, become 1.
  return Value < 1 || Value > 10 ? 1 : Value;
}

} // namespace

std::string SwapAround(const std::string& Text, const std::string& Separator, int32_t Occurrence)
{
  if (Separator.empty()) return Text;
  size_t from = 0;
  // The loop counts the separators it finds, and an occurrence below 1 uses the first. For "b-a-c"
  // with "-" and occurrence 2, the second "-" is at 3, giving "c" + "-" + "b-a" = "c-b-a". Asking
  // for a third gives "b-a-c" back unchanged.
  for (int32_t n = 1;; ++n) {
    const size_t at = Text.find(Separator, from);
    if (at == std::string::npos) return Text;
    if (n >= Occurrence) return Text.substr(at + Separator.size()) + Separator + Text.substr(0, at);
    from = at + Separator.size();
  }
}

std::unique_ptr<TBatchMethod> TBatchMethodSwap::Create()
{
  return std::make_unique<TBatchMethodSwap>();
}

std::string TBatchMethodSwap::GetDisplayName() const
{
  return LangText("lang.methodname_swap");
}

void TBatchMethodSwap::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  if (Separator.empty()) return;
  // This clamps the stored setting itself, so a later save writes 1.
  if (Occurrence < 1) Occurrence = 1;
  for (TRenInfo* item : Items) {
    // Only items at exactly 100: "OK" variants and warnings are skipped as well as errors.
    if (!Condition.IsMatch(*item) || item->ErrorCode() != 100) continue;
    SetNamePart(*item, ApplyTo, SwapAround(GetNamePart(*item, ApplyTo), Separator, Occurrence));
  }
}

void TBatchMethodSwap::LoadFromParams(const TParamList& Params)
{
  Separator = GetParamValue(Params, "separator");
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  Occurrence = OccurrenceInRange(ParamToInt(GetParamValue(Params, "occurrence"), 0));
}

void TBatchMethodSwap::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "separator", Separator);
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "occurrence", std::to_string(Occurrence));
}

std::string TBatchMethodSwap::GetMethodName() const
{
  return "swap";
}

std::string TBatchMethodSwap::GetSummary() const
{
  return "";
}

void TBatchMethodSwap::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Separator = JSONGetString(Object, "separator", "");
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  Occurrence = OccurrenceInRange(JSONGetInt(Object, "occurrence", 0));
}

json TBatchMethodSwap::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["separator"] = Separator;
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["occurrence"] = Occurrence;
  return object;
}
