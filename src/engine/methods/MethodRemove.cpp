/*
 * Deletes a run of characters from the chosen name part. Apply prepares the start and count
 * templates once, checks both, and lets ChangeNameParts pass each part to a lambda. The lambda
 * resolves the start and then the count against the part's text, and turns the start into the
 * run's first character when it searches backwards. The settings load from parameters or JSON, and
 * an empty start or count becomes "1" either way.
 */
#include "engine/methods/MethodRemove.h"

#include "engine/methods/PositionedText.h"
#include "engine/methods/RegexCache.h"
#include "engine/tags/PositionResolver.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"

using json = nlohmann::ordered_json;

std::unique_ptr<TBatchMethod> TBatchMethodRemove::Create()
{
  return std::make_unique<TBatchMethodRemove>();
}

std::string TBatchMethodRemove::GetDisplayName() const
{
  return LangText("lang.methodname_remove");
}

void TBatchMethodRemove::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  const std::string start = PrepareTemplate(Start);
  const std::string count = PrepareTemplate(Count);
  // One regex cache serves every item in this pass.
  TRegexCache regexes(true);
  // A failed check of either template is passed to ChangeNameParts together with
  // SetTemplateStatus.
  ChangeNameParts(Items, Condition, ApplyTo, CheckTemplates({&start, &count}), &SetTemplateStatus,
                  [&](int32_t Index, TRenInfo& Item, std::string& Part) {
                    // Part is moved into text here, so it must be assigned back at the end of the
                    // lambda.
                    TPositionedText text(std::move(Part), RegularExpressions);
                    const int32_t s = ResolvePosition(text.Text(), start, Index, 1, Item, false, Backwards,
                                                      RegularExpressions, &regexes);
                    // The count is resolved after the start, and the start s is one of its
                    // arguments.
                    const int64_t n = ResolvePosition(text.Text(), count, Index, s, Item, true, Backwards,
                                                      RegularExpressions, &regexes);
                    // Backwards, the run ends at the start found from the right.
                    const int64_t from = Backwards && !RegularExpressions ? s - n + 1 : s;
                    // A start outside 1 to Length deletes nothing, and so does a count of 0.
                    if (from >= 1 && from <= text.Length()) {
                      // Outside regex mode, a negative count asks Delete for the part's whole
                      // length from "from", which runs to the end.
                      if (n < 0 && !RegularExpressions)
                        text.Delete(from, text.Length());
                      else if (n >= 1)
                        text.Delete(from, n);
                    }
                    Part = text.Text();
                  });
}

void TBatchMethodRemove::LoadFromParams(const TParamList& Params)
{
  // SettingOrOne turns an empty stored value into "1".
  Start = SettingOrOne(GetParamValue(Params, "start"));
  Count = SettingOrOne(GetParamValue(Params, "count"));
  Backwards = ParamToBool(GetParamValue(Params, "backwards"));
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  RegularExpressions = ParamToBool(GetParamValue(Params, "regularexpressions"));
}

void TBatchMethodRemove::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "start", Start);
  SetParamValue(Params, "count", Count);
  SetParamValue(Params, "backwards", BoolToParam(Backwards));
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "regularexpressions", BoolToParam(RegularExpressions));
}

std::string TBatchMethodRemove::GetMethodName() const
{
  return "remove";
}

std::string TBatchMethodRemove::GetSummary() const
{
  // Shown as "start:count", for example "3:2".
  return Start + ":" + Count;
}

void TBatchMethodRemove::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Start = SettingOrOne(JSONGetString(Object, "start", ""));
  Count = SettingOrOne(JSONGetString(Object, "count", ""));
  Backwards = JSONGetBool(Object, "backwards", false);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
}

json TBatchMethodRemove::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["start"] = Start;
  object["count"] = Count;
  object["backwards"] = Backwards;
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["regularexpressions"] = RegularExpressions;
  return object;
}
