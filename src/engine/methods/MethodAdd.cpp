/*
 * Inserts a text with tags at a resolved position of each item's name part, and reads and writes
 * its settings in both the parameter form and the JSON form. Apply prepares the text and position
 * templates once. ChangeNameParts checks them, records a failure through SetTemplateStatus, and
 * picks the items by Condition and ApplyTo. For each item the lambda resolves the position on the
 * current part, expands the tags for that item, and inserts the result.
 */
#include "engine/methods/MethodAdd.h"

#include "engine/methods/PositionedText.h"
#include "engine/methods/RegexCache.h"
#include "engine/tags/PositionResolver.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"

using json = nlohmann::ordered_json;

std::unique_ptr<TBatchMethod> TBatchMethodAdd::Create()
{
  return std::make_unique<TBatchMethodAdd>();
}

std::string TBatchMethodAdd::GetDisplayName() const
{
  return LangText("lang.methodname_add");
}

void TBatchMethodAdd::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  // Prepared once, outside the per-item lambda; CheckTemplates then checks these prepared forms,
  // not the raw settings.
  const std::string addText = PrepareTemplate(AddText);
  const std::string position = PrepareTemplate(Position);
  // One cache for all items, so each expression is built once per Apply.
  TRegexCache regexes(true);
  ChangeNameParts(Items, Condition, ApplyTo, CheckTemplates({&addText, &position}), &SetTemplateStatus,
                  [&](int32_t Index, TRenInfo& Item, std::string& Part) {
                    TPositionedText text(std::move(Part), RegularExpressions);
                    // Resolution starts at 1 and uses the part as it is when this item is reached,
                    // so earlier methods affect where a searched text is found.
                    const int32_t p = ResolvePosition(text.Text(), position, Index, 1, Item, false, Backwards,
                                                      RegularExpressions, &regexes);
                    // The tags are expanded for each item because they depend on Index and Item.
                    // The branches below then place the value: a position past the end, or a
                    // negative position going forwards, appends; a negative position going
                    // backwards puts it at the start. For example, with the part "abc", a position
                    // of 5 gives "abc" followed by the value.
                    const std::string value = ReplaceTags(addText, Index, Item);
                    // The length counts characters in both modes.
                    if (p > text.Characters() || (p < 0 && !Backwards))
                      text.Insert(text.Length() + 1, value);
                    else if (p < 0)
                      text.Insert(1, value);
                    else if (RegularExpressions || p > 0)
                      // By expression a position of 0 inserts at the start; by character it adds nothing.
                      text.Insert(p, value);
                    Part = text.Text();
                  });
}

void TBatchMethodAdd::LoadFromParams(const TParamList& Params)
{
  Position = SettingOrOne(GetParamValue(Params, "position"));
  AddText = GetParamValue(Params, "add");
  Backwards = ParamToBool(GetParamValue(Params, "backwards"));
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  RegularExpressions = ParamToBool(GetParamValue(Params, "regularexpressions"));
}

void TBatchMethodAdd::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "position", Position);
  SetParamValue(Params, "add", AddText);
  SetParamValue(Params, "backwards", BoolToParam(Backwards));
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "regularexpressions", BoolToParam(RegularExpressions));
}

std::string TBatchMethodAdd::GetMethodName() const
{
  return "add";
}

std::string TBatchMethodAdd::GetSummary() const
{
  return Position + ":" + AddText;
}

void TBatchMethodAdd::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  // Missing keys fall back to these defaults, and applyto defaults to "name".
  Position = SettingOrOne(JSONGetString(Object, "position", ""));
  AddText = JSONGetString(Object, "add", "");
  Backwards = JSONGetBool(Object, "backwards", false);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
}

json TBatchMethodAdd::SaveToJSON() const
{
  // The base fields are written first; ordered_json keeps insertion order, so they come first in
  // the file.
  json object = TBatchMethod::SaveToJSON();
  object["position"] = Position;
  object["add"] = AddText;
  object["backwards"] = Backwards;
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["regularexpressions"] = RegularExpressions;
  return object;
}
