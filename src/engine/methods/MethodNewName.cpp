/*
 * Fills the chosen part of each item's name from a tag template. Apply prepares and checks the
 * template once, then goes over the items in list order: items whose condition does not match are
 * skipped, and the others get either the check status or the expanded template, built with their
 * own index. The settings are written both as a parameter list and as JSON, under the same three
 * keys.
 */
#include "engine/methods/MethodNewName.h"

#include "engine/tags/TagParser.h"
#include "strings/Lang.h"

using json = nlohmann::ordered_json;

std::unique_ptr<TBatchMethod> TBatchMethodNewName::Create()
{
  return std::make_unique<TBatchMethodNewName>();
}

std::string TBatchMethodNewName::GetDisplayName() const
{
  return LangText("lang.methodname_newname");
}

void TBatchMethodNewName::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  // The template is prepared and checked once for the whole pass, not once per item.
  const std::string mask = PrepareTemplate(Mask);
  const int32_t check = CheckTemplate(mask);
  for (size_t i = 0; i < Items.size(); ++i) {
    TRenInfo& item = *Items[i];
    if (!Condition.IsMatch(item)) continue;
    // Any check result other than 100 marks each matching item with that status, and its name
    // stays as it was.
    if (check != 100)
      SetTemplateStatus(item, check);
    else if (!mask.empty())
      SetNamePart(item, ApplyTo, ReplaceTags(mask, int32_t(i), item));
  }
}

void TBatchMethodNewName::LoadFromParams(const TParamList& Params)
{
  Mask = GetParamValue(Params, "mask");
  // A missing "tagpage" value is passed to ParamToInt with 0 as its default.
  TagPage = ParamToInt(GetParamValue(Params, "tagpage"), 0);
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
}

void TBatchMethodNewName::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "mask", Mask);
  SetParamValue(Params, "tagpage", std::to_string(TagPage));
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
}

std::string TBatchMethodNewName::GetMethodName() const
{
  return "newname";
}

std::string TBatchMethodNewName::GetSummary() const
{
  return Mask;
}

void TBatchMethodNewName::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Mask = JSONGetString(Object, "mask", "");
  TagPage = JSONGetInt(Object, "tagpage", 0);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
}

json TBatchMethodNewName::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["mask"] = Mask;
  object["tagpage"] = TagPage;
  object["applyto"] = ApplyToToStr(ApplyTo);
  return object;
}
