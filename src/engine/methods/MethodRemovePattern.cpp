/*
 * Removes search texts from the chosen name part. Apply expands the pattern once. Outside regex
 * mode it splits the result into pieces, and it checks all of them before touching any item. For
 * each matching item, every piece is filled with tags and cut from the part in order. Each cut
 * uses a regex, a wildcard span or plain text, and the part is written back after the last piece.
 */
#include "engine/methods/MethodRemovePattern.h"

#include "engine/methods/MethodReplace.h"
#include "engine/methods/RegexCache.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/TextUtils.h"

using json = nlohmann::ordered_json;

std::unique_ptr<TBatchMethod> TBatchMethodRemovePattern::Create()
{
  return std::make_unique<TBatchMethodRemovePattern>();
}

std::string TBatchMethodRemovePattern::GetDisplayName() const
{
  return LangText("lang.methodname_removepattern");
}

void TBatchMethodRemovePattern::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  const std::string search = PrepareTemplate(Pattern);
  // A regular expression stays in one piece, so slashes inside it are not taken as separators.
  const std::vector<std::string> pieces =
    RegularExpressions ? std::vector<std::string>{search} : SplitSearchPieces(search);
  // One failed piece marks every matching item with the status and leaves its name unchanged.
  const int32_t check = CheckPieces(pieces);
  // The choice is made once, on the whole search, so one "*" anywhere makes every piece a wildcard
  // piece.
  const bool wildcard = !RegularExpressions && search.find('*') != std::string::npos;
  // The flag is the inverse of CaseSensitive, and compiled expressions are reused for every item.
  TRegexCache regexes(!CaseSensitive);

  for (size_t i = 0; i < Items.size(); ++i) {
    TRenInfo& item = *Items[i];
    if (!Condition.IsMatch(item)) continue;
    if (check != 100) {
      SetTemplateStatus(item, check);
      continue;
    }
    std::string part = GetNamePart(item, ApplyTo);
    for (const std::string& piece : pieces) {
      const std::string text = ReplaceTags(piece, static_cast<int32_t>(i), item);
      // A piece whose tags expand to nothing removes nothing instead of matching everywhere.
      if (text.empty()) continue;
      if (RegularExpressions) {
        try {
          // Replacing each match with an empty text removes it.
          part = regexes.Get(text).ReplaceMatches(part, "", false, 0);
        } catch (const std::exception&) {
          // Unlike Replace, the pass goes on: the next piece, then the next item.
          SetRegexErrorStatus(item);
        }
      } else if (wildcard) {
        part = ReplaceWildcardSpan(part, text, "", CaseSensitive);
      } else {
        part = ReplaceText(part, text, "", CaseSensitive, 0);
      }
    }
    // The part is written back even when no piece matched.
    SetNamePart(item, ApplyTo, part);
  }
}

void TBatchMethodRemovePattern::LoadFromParams(const TParamList& Params)
{
  Pattern = GetParamValue(Params, "pattern");
  // Only exactly "1" turns the option on, and any other stored text turns it off.
  CaseSensitive = GetParamValue(Params, "casesensitive") == "1";
  RegularExpressions = GetParamValue(Params, "regularexpressions") == "1";
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
}

void TBatchMethodRemovePattern::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "pattern", Pattern);
  SetParamValue(Params, "casesensitive", CaseSensitive ? "1" : "0");
  SetParamValue(Params, "regularexpressions", RegularExpressions ? "1" : "0");
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
}

std::string TBatchMethodRemovePattern::GetMethodName() const
{
  return "removepattern";
}

std::string TBatchMethodRemovePattern::GetSummary() const
{
  return Pattern;
}

void TBatchMethodRemovePattern::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Pattern = JSONGetString(Object, "pattern", "");
  CaseSensitive = JSONGetBool(Object, "casesensitive", false);
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
}

json TBatchMethodRemovePattern::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["pattern"] = Pattern;
  object["casesensitive"] = CaseSensitive;
  object["regularexpressions"] = RegularExpressions;
  object["applyto"] = ApplyToToStr(ApplyTo);
  return object;
}
