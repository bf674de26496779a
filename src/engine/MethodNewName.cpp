/*
 * Declares a batch method named "newname" whose summary is its mask. The mask is what the runner's
 * tag scan searches for GPS tags, so a mask containing "<gps" turns on location lookups for the
 * run. The JSON load and save add three keys, mask, tagpage and applyto, next to the fields of the
 * base method. Apply and the parameter load and save change nothing.
 */
#include "engine/MethodNewName.h"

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
  (void)Items; // TEMP until the items and the tag parser land.
}

void TBatchMethodNewName::LoadFromParams(const TParamList& Params)
{
  (void)Params; // TEMP until the one-line parameter parser lands.
}

void TBatchMethodNewName::SaveToParams(TParamList& Params) const
{
  (void)Params; // TEMP until the one-line parameter parser lands.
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
  // The base fields are read first. A key that is missing takes the default given here.
  TBatchMethod::LoadFromJSON(Object);
  Mask = JSONGetString(Object, "mask", "");
  TagPage = JSONGetInt(Object, "tagpage", 0);
  // An absent "applyto" is read as "name".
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
