/*
 * Replaces one or more search texts in a chosen part of each item's name. Apply prepares and
 * checks the templates once for the whole list, then, for each item that meets the condition,
 * expands the tags of every search piece and of the replacement and applies the pieces in order,
 * each to the text the previous one left. The settings go to parameter lists and JSON under the
 * same keys.
 */
#include "engine/methods/MethodReplace.h"

#include "engine/methods/RegexCache.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/TextUtils.h"

using json = nlohmann::ordered_json;

std::vector<std::string> SplitSearchPieces(const std::string& Template)
{
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : Template) {
    if (c == '/' || c == '\\') {
      pieces.push_back(std::move(piece));
      piece.clear();
    } else {
      piece += c;
    }
  }
  pieces.push_back(std::move(piece));
  return pieces;
}

int32_t CheckPieces(const std::vector<std::string>& Pieces, int32_t Check)
{
  // A starting value other than 100 is returned without checking any piece. Apply passes the
  // replacement's result, so a bad replacement template is reported ahead of the search texts.
  // After one piece fails, the loop ends on the next pass.
  for (const std::string& piece : Pieces) {
    if (Check != 100) break;
    Check = CheckTemplate(piece);
  }
  return Check;
}

void SetRegexErrorStatus(TRenInfo& Item)
{
  Item.SetErrorCode(117);
  Item.ErrorMessage.clear();
}

std::unique_ptr<TBatchMethod> TBatchMethodReplace::Create()
{
  return std::make_unique<TBatchMethodReplace>();
}

std::string TBatchMethodReplace::GetDisplayName() const
{
  return LangText("lang.methodname_replace");
}

void TBatchMethodReplace::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  const std::string replaceWith = PrepareTemplate(ReplaceWith);
  const std::string search = PrepareTemplate(Replace);
  // A regular expression stays one search text: its slashes and backslashes belong to the pattern,
  // not separators.
  const std::vector<std::string> pieces =
    RegularExpressions ? std::vector<std::string>{search} : SplitSearchPieces(search);
  const int32_t check = CheckPieces(pieces, CheckTemplate(replaceWith));
  // An asterisk anywhere in the search switches every piece to the wildcard replacement, which is
  // given no occurrence count.
  const bool wildcard = !RegularExpressions && search.find('*') != std::string::npos;
  TRegexCache regexes(!CaseSensitive);

  for (size_t i = 0; i < Items.size(); ++i) {
    TRenInfo& item = *Items[i];
    if (!Condition.IsMatch(item)) continue;
    // A failed template check gives each matching item that status and leaves its name unchanged.
    if (check != 100) {
      SetTemplateStatus(item, check);
      continue;
    }
    const auto index = static_cast<int32_t>(i);
    std::string part = GetNamePart(item, ApplyTo);
    // Pieces run in sequence on the same text: with pieces "a" and "b" and replacement "x", "ab"
    // becomes "xb" after the first piece and "xx" after the second.
    for (const std::string& piece : pieces) {
      const std::string text = ReplaceTags(piece, index, item);
      // A piece whose tags expand to nothing is skipped rather than searched for.
      if (text.empty()) continue;
      const std::string replacement = ReplaceTags(replaceWith, index, item);
      if (RegularExpressions) {
        try {
          part = regexes.Get(text).ReplaceMatches(part, ConvertGroupReferences(replacement), true, Occurrence);
        } catch (const std::exception&) {
          // The item keeps its name, and the items after it are left as they are.
          SetRegexErrorStatus(item);
          return;
        }
      } else if (wildcard) {
        part = ReplaceWildcardSpan(part, text, replacement, CaseSensitive);
      } else {
        part = ReplaceText(part, text, replacement, CaseSensitive, Occurrence);
      }
    }
    SetNamePart(item, ApplyTo, part);
  }
}

void TBatchMethodReplace::LoadFromParams(const TParamList& Params)
{
  Replace = GetParamValue(Params, "replace");
  ReplaceWith = GetParamValue(Params, "replacewith");
  CaseSensitive = GetParamValue(Params, "casesensitive") == "1";
  RegularExpressions = GetParamValue(Params, "regularexpressions") == "1";
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  // With no usable value, the occurrence is 0, which means every occurrence.
  Occurrence = ParamToInt(GetParamValue(Params, "occurrence"), 0);
}

void TBatchMethodReplace::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "replace", Replace);
  SetParamValue(Params, "replacewith", ReplaceWith);
  SetParamValue(Params, "casesensitive", CaseSensitive ? "1" : "0");
  SetParamValue(Params, "regularexpressions", RegularExpressions ? "1" : "0");
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "occurrence", std::to_string(Occurrence));
}

std::string TBatchMethodReplace::GetMethodName() const
{
  return "replace";
}

std::string TBatchMethodReplace::GetSummary() const
{
  return Replace + ":" + ReplaceWith;
}

void TBatchMethodReplace::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Replace = JSONGetString(Object, "replace", "");
  ReplaceWith = JSONGetString(Object, "replacewith", "");
  CaseSensitive = JSONGetBool(Object, "casesensitive", false);
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  Occurrence = JSONGetInt(Object, "occurrence", 0);
}

json TBatchMethodReplace::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["replace"] = Replace;
  object["replacewith"] = ReplaceWith;
  object["casesensitive"] = CaseSensitive;
  object["regularexpressions"] = RegularExpressions;
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["occurrence"] = Occurrence;
  return object;
}
