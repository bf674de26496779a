/*
 * Gives the item at position i line i of NewNames, expanded as a template, as its name part. Its
 * settings are kept as one text of lines: the parameter form escapes the line breaks, and the JSON
 * form stores the text as it is.
 */
#include "engine/methods/MethodList.h"

#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/TextUtils.h"

#include <algorithm>

using json = nlohmann::ordered_json;

std::unique_ptr<TBatchMethod> TBatchMethodList::Create()
{
  return std::make_unique<TBatchMethodList>();
}

std::string TBatchMethodList::GetDisplayName() const
{
  return LangText("lang.methodname_list");
}

void TBatchMethodList::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  // The shorter side sets the count: with 5 items and 3 lines, only items 0 to 2 change.
  const size_t count = std::min(Items.size(), NewNames.size());
  for (size_t i = 0; i < count; ++i) {
    TRenInfo& item = *Items[i];
    // The line's check is the item's status, whatever an earlier method left there.
    item.SetErrorCode(CheckTemplate(NewNames[i]));
    // Only a check result of 100 lets the line be applied; any other code stays on the item and
    // its name part is left as it was.
    if (item.ErrorCode() != 100) continue;
    const auto index = static_cast<int32_t>(i);
    // Each line is its own template, so it is prepared here, inside the loop, for its own item.
    SetNamePart(item, ApplyTo, ReplaceTags(PrepareTemplate(NewNames[i]), index, item));
  }
}

void TBatchMethodList::LoadFromParams(const TParamList& Params)
{
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  // In the parameter form, the lines are one text with its line breaks escaped.
  NewNames = StringsToArray(UnescapeLineBreaks(GetParamValue(Params, "newnames")));
}

void TBatchMethodList::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "newnames", EscapeLineBreaks(StringsToText(NewNames)));
}

std::string TBatchMethodList::GetMethodName() const
{
  return "list";
}

std::string TBatchMethodList::GetSummary() const
{
  return StringsToText(NewNames);
}

void TBatchMethodList::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  NewNames = StringsToArray(JSONGetString(Object, "newnames", ""));
}

json TBatchMethodList::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["newnames"] = StringsToText(NewNames);
  return object;
}
