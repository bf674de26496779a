#include "engine/methods/MethodListReplace.h"

#include "engine/methods/ListReplaceIndex.h"
#include "engine/methods/MethodReplace.h"
#include "engine/methods/RegexCache.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// A checked read of a line, failing as the string list of the older program did.
const std::string& LineAt(const std::vector<std::string>& Lines, size_t Index)
{
  if (Index >= Lines.size()) throw std::out_of_range("List index (" + std::to_string(Index) + ") out of bounds");
  return Lines[Index];
}

// True when ReplaceTags could change Text: its first "<" has a ">" after it.
bool HoldsTag(const std::string& Text)
{
  const size_t open = Text.find('<');
  return open != std::string::npos && Text.find('>', open + 1) != std::string::npos;
}

bool HoldsAsterisk(const std::string& Text)
{
  return Text.find('*') != std::string::npos;
}

} // namespace

std::vector<std::string> SplitWildcardLine(const std::string& Line)
{
  return SplitDelimitedText(Line, '\\');
}

// One Apply's prepared lines and what is worked out once for all items.
struct TBatchMethodListReplace::TPass {
  explicit TPass(bool ModifierI) : Regexes(ModifierI) {}

  std::vector<std::string> Search, Replace;
  int32_t Check = 100;
  bool Wildcard = false;
  TRegexCache Regexes;

  // Plain text with no tag in any search line: each name goes through an index of the search
  // texts instead of every line.
  bool Indexed = false;
  std::unique_ptr<TListReplaceIndex> Index;
  int MissingLine = -1;             // the first non-empty search line without a replacement
  std::vector<int> Slot;            // per line: its place in Values, or -1
  std::vector<size_t> Tagged;       // lines whose replacement holds a tag
  std::vector<std::string> Values;  // those replacements, expanded for the current item
};

std::unique_ptr<TBatchMethod> TBatchMethodListReplace::Create()
{
  return std::make_unique<TBatchMethodListReplace>();
}

std::string TBatchMethodListReplace::GetDisplayName() const
{
  return LangText("lang.methodname_listreplace");
}

void TBatchMethodListReplace::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  TPass pass(!CaseSensitive);
  for (const std::string& line : SearchList) pass.Search.push_back(PrepareTemplate(line));
  for (const std::string& line : ReplaceList) pass.Replace.push_back(PrepareTemplate(line));
  std::vector<std::string>& search = pass.Search;
  std::vector<std::string>& replace = pass.Replace;

  pass.Check = CheckTemplate(StringsToText(replace));
  if (pass.Check == 100 && RegularExpressions) pass.Check = CheckTemplate(StringsToText(search));
  if (pass.Check == 100 && !RegularExpressions) {
    // Every wildcard line becomes its patterns, each with the line's replacement.
    for (size_t k = 0; k < search.size();) {
      if (!HoldsAsterisk(search[k])) {
        ++k;
        continue;
      }
      const std::vector<std::string> pieces = SplitWildcardLine(search[k]);
      const std::string replacement = LineAt(replace, k);
      search.erase(search.begin() + static_cast<std::ptrdiff_t>(k));
      replace.erase(replace.begin() + static_cast<std::ptrdiff_t>(k));
      search.insert(search.begin() + static_cast<std::ptrdiff_t>(k), pieces.begin(), pieces.end());
      replace.insert(replace.begin() + static_cast<std::ptrdiff_t>(k), pieces.size(), replacement);
      pass.Check = CheckPieces(pieces, pass.Check);
      k += pieces.size();
    }
  }
  pass.Wildcard = !RegularExpressions && std::any_of(search.begin(), search.end(), HoldsAsterisk);
  pass.Indexed = !RegularExpressions && !pass.Wildcard && std::none_of(search.begin(), search.end(), HoldsTag);

  for (size_t i = 0; i < Items.size(); ++i) {
    TRenInfo& item = *Items[i];
    if (!Condition.IsMatch(item)) continue;
    if (pass.Check != 100)
      SetTemplateStatus(item, pass.Check);
    else
      ApplyToItem(pass, item, static_cast<int32_t>(i));
  }
}

void TBatchMethodListReplace::ApplyToItem(TPass& Pass, TRenInfo& Item, int32_t Index) const
{
  std::string part = GetNamePart(Item, ApplyTo);
  if (Pass.Indexed) {
    ApplyIndexed(Pass, Item, Index, part);
  } else {
    for (size_t k = 0; k < Pass.Search.size(); ++k) {
      const std::string text = ReplaceTags(Pass.Search[k], Index, Item);
      if (text.empty()) continue;
      const std::string replacement = ReplaceTags(LineAt(Pass.Replace, k), Index, Item);
      if (RegularExpressions) {
        try {
          part = Pass.Regexes.Get(text).ReplaceMatches(part, ConvertGroupReferences(replacement), true, 0);
        } catch (const std::exception&) {
          SetRegexErrorStatus(Item); // and on with the next line
        }
      } else if (Pass.Wildcard) {
        part = ReplaceWildcardSpan(part, text, replacement, CaseSensitive);
      } else {
        part = ReplaceText(part, text, replacement, CaseSensitive, 0);
      }
    }
  }
  SetNamePart(Item, ApplyTo, part);
}

// The same result as a pass over every line: a line whose text does not occur in the part
// leaves it unchanged, so only the next line that occurs needs applying, and the search goes
// on from the line after it (so a line may change what a later line finds).
void TBatchMethodListReplace::ApplyIndexed(TPass& Pass, TRenInfo& Item, int32_t Index, std::string& Part) const
{
  if (!Pass.Index) {
    Pass.Index = std::make_unique<TListReplaceIndex>(Pass.Search, CaseSensitive);
    Pass.Slot.assign(Pass.Search.size(), -1);
    for (size_t k = 0; k < Pass.Search.size(); ++k) {
      if (Pass.Search[k].empty()) continue;
      if (k >= Pass.Replace.size()) {
        if (Pass.MissingLine < 0) Pass.MissingLine = static_cast<int>(k);
      } else if (HoldsTag(Pass.Replace[k])) {
        Pass.Slot[k] = static_cast<int>(Pass.Tagged.size());
        Pass.Tagged.push_back(k);
      }
    }
    Pass.Values.resize(Pass.Tagged.size());
  }
  if (Pass.MissingLine >= 0) LineAt(Pass.Replace, static_cast<size_t>(Pass.MissingLine));
  // Every tagged replacement is expanded, in line order, as the pass over every line does:
  // a tag that fails marks the item even where its line finds nothing.
  for (size_t t = 0; t < Pass.Tagged.size(); ++t) Pass.Values[t] = ReplaceTags(Pass.Replace[Pass.Tagged[t]], Index, Item);
  for (int k = Pass.Index->FindNext(Part, 0); k >= 0; k = Pass.Index->FindNext(Part, k + 1)) {
    const int slot = Pass.Slot[static_cast<size_t>(k)];
    const std::string& replacement = slot < 0 ? Pass.Replace[static_cast<size_t>(k)] : Pass.Values[static_cast<size_t>(slot)];
    Part = ReplaceText(Part, Pass.Search[static_cast<size_t>(k)], replacement, CaseSensitive, 0);
  }
}

void TBatchMethodListReplace::LoadFromParams(const TParamList& Params)
{
  SearchList = StringsToArray(UnescapeLineBreaks(GetParamValue(Params, "replace")));
  ReplaceList = StringsToArray(UnescapeLineBreaks(GetParamValue(Params, "replacewith")));
  CaseSensitive = GetParamValue(Params, "casesensitive") == "1";
  RegularExpressions = GetParamValue(Params, "regularexpressions") == "1";
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
}

void TBatchMethodListReplace::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "replace", EscapeLineBreaks(StringsToText(SearchList)));
  SetParamValue(Params, "replacewith", EscapeLineBreaks(StringsToText(ReplaceList)));
  SetParamValue(Params, "casesensitive", CaseSensitive ? "1" : "0");
  SetParamValue(Params, "regularexpressions", RegularExpressions ? "1" : "0");
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
}

std::string TBatchMethodListReplace::GetMethodName() const
{
  return "listreplace";
}

std::string TBatchMethodListReplace::GetSummary() const
{
  return StringsToText(SearchList) + ":" + StringsToText(ReplaceList);
}

void TBatchMethodListReplace::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  JSONArrayToStrings(JSONGetArray(Object, "replace"), SearchList);
  JSONArrayToStrings(JSONGetArray(Object, "replacewith"), ReplaceList);
  CaseSensitive = JSONGetBool(Object, "casesensitive", false);
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
}

json TBatchMethodListReplace::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["replace"] = StringsToJSONArray(SearchList);
  object["replacewith"] = StringsToJSONArray(ReplaceList);
  object["casesensitive"] = CaseSensitive;
  object["regularexpressions"] = RegularExpressions;
  object["applyto"] = ApplyToToStr(ApplyTo);
  return object;
}
