/*
 * Changes the letter case of each item's name part: all of it, its first letter, the first letter
 * of each word, the matches of a pattern, or a run given by start and count. Apply prepares and
 * checks the pattern only in pattern mode, then lets ChangeNameParts pick the items, and
 * ConvertPart converts each part. The enum values are turned into words and back through two word
 * tables. A third table reads the older one-word case settings, each of which sets both the type
 * and the location.
 */
#include "engine/methods/MethodNewCase.h"

#include "engine/methods/PositionedText.h"
#include "engine/methods/RegexCache.h"
#include "engine/tags/PositionResolver.h"
#include "engine/tags/TagParser.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <array>

using json = nlohmann::ordered_json;

namespace {

// MethodValueToWord and MethodWordToValue map between these words and the enum values, so the
// entries and their order go with TNewCaseType and TNewCaseLocation.
constexpr std::array<const char*, 3> CaseTypeWords = {"lower", "upper", "inverse"};
constexpr std::array<const char*, 5> LocationWords = {"all", "firstletter", "firstletter_word", "pattern",
                                                      "position"};

struct TCaseTypeWord {
  const char* Word;
  TNewCaseType Type;
  TNewCaseLocation Location;
};
// None of these words selects nclPosition, and only "invert" gives the inverse type.
constexpr TCaseTypeWord CaseTypes[] = {
    {"lowercase", nctLower, nclAll},
    {"uppercase", nctUpper, nclAll},
    {"lowercase_firstletter", nctLower, nclFirstLetter},
    {"uppercase_firstletter", nctUpper, nclFirstLetter},
    {"lowercase_firstletter_word", nctLower, nclFirstLetterWord},
    {"uppercase_firstletter_word", nctUpper, nclFirstLetterWord},
    {"lowercase_pattern", nctLower, nclPattern},
    {"uppercase_pattern", nctUpper, nclPattern},
    {"invert", nctInverse, nclAll},
};

TUtf8Case CaseOf(TNewCaseType Type)
{
  switch (Type) {
  case nctLower: return TUtf8Case::Lower;
  case nctUpper: return TUtf8Case::Upper;
  case nctInverse: return TUtf8Case::Invert;
  }
  // Reached only for a value outside the enum.
  return TUtf8Case::Lower;
}

// A character of one byte converted; a character of more bytes stays as it is.
void ConvertSingleByte(std::string& Text, size_t Pos, TUtf8Case Case)
{
  // Only an ASCII byte is converted; in "élan", the first letter stays "é".
  if (static_cast<unsigned char>(Text[Pos]) < 0x80) Text[Pos] = ChangeUtf8Case(Text.substr(Pos, 1), Case)[0];
}

std::string FirstLetterOfWords(std::string Text, TUtf8Case Case)
{
  // Separators are compared as code points, so a separator of several bytes still ends a word.
  const std::vector<uint32_t> separators = Utf8CodePoints(Config.RenameWordSeparator);
  bool wordStart = true;
  for (size_t pos = 0; pos < Text.size();) {
    const size_t here = pos;
    const uint32_t c = NextUtf8CodePoint(Text, pos);
    // The character at here is converted when it begins the text or follows a separator. With a
    // blank among the separators and upper case, "foo bar" becomes "Foo Bar".
    if (wordStart) ConvertSingleByte(Text, here, Case);
    wordStart = std::find(separators.begin(), separators.end(), c) != separators.end();
  }
  return Text;
}

} // namespace

std::string NewCaseTypeToStr(TNewCaseType Value)
{
  return MethodValueToWord(CaseTypeWords, "NewCaseType", Value);
}

TNewCaseType StrToNewCaseType(const std::string& Text)
{
  return static_cast<TNewCaseType>(MethodWordToValue(CaseTypeWords, "NewCaseType", Text));
}

std::string NewCaseLocationToStr(TNewCaseLocation Value)
{
  return MethodValueToWord(LocationWords, "NewCaseLocation", Value);
}

TNewCaseLocation StrToNewCaseLocation(const std::string& Text)
{
  return static_cast<TNewCaseLocation>(MethodWordToValue(LocationWords, "NewCaseLocation", Text));
}

std::unique_ptr<TBatchMethod> TBatchMethodNewCase::Create()
{
  return std::make_unique<TBatchMethodNewCase>();
}

std::string TBatchMethodNewCase::GetDisplayName() const
{
  return LangText("lang.methodname_newcase");
}

std::string TBatchMethodNewCase::ConvertPart(const std::string& Part, int32_t Index, TRenInfo& Item,
                                             const std::string& PreparedPattern, TRegexCache& Regexes) const
{
  const TUtf8Case Case = CaseOf(NewCaseType);
  switch (NewCaseLocation) {
  case nclAll: return ChangeUtf8Case(Part, Case);
  case nclFirstLetter: {
    std::string text = Part;
    // Apply never passes an empty part, so position 0 is a real character.
    ConvertSingleByte(text, 0, Case);
    return text;
  }
  case nclFirstLetterWord: return FirstLetterOfWords(Part, Case);
  case nclPattern: {
    // The pattern may hold tags, so it is expanded for each item.
    const std::string value = ReplaceTags(PreparedPattern, Index, Item);
    // By expression there are only the two directions: inverse acts as upper.
    if (RegularExpressions)
      return Regexes.Get("(" + value + ")")
          .ReplaceMatches(Part, NewCaseType == nctLower ? "\\L$1" : "\\U$1", true, 0);
    // Any match, ignoring case, is replaced by the pattern itself in the new case. For example,
    // the upper-case pattern "abc" turns "xAbCx" into "xABCx".
    return value.empty() ? Part : ReplaceText(Part, value, ChangeUtf8Case(value, Case), false, 0);
  }
  case nclPosition: {
    // The count is resolved only after the start, beginning from that start. For "abcdef" with a
    // start of 2 and a count of 3, upper case gives "a" + "BCD" + "ef".
    const int32_t start = ResolvePositionFromLeft(Part, PosStart, 1, false);
    if (start < 1) return Part;
    const int32_t count = ResolvePositionFromLeft(Part, PosCount, start, true);
    if (count < 1) return Part;
    const TPositionedText text(Part, false);
    // The 64-bit sum keeps start + count from overflowing.
    return text.Copy(1, start - 1) + ChangeUtf8Case(text.Copy(start, count), Case) +
           text.Copy(int64_t{start} + count, text.Length());
  }
  }
  return Part;
}

void TBatchMethodNewCase::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  std::string pattern;
  int32_t check = 100;
  // ChangeNameParts is given 100, so the pattern's check is applied here for each item, after the
  // test for an empty part.
  if (NewCaseLocation == nclPattern) {
    pattern = PrepareTemplate(Pattern);
    check = CheckTemplate(pattern);
  }
  TRegexCache regexes(true);
  ChangeNameParts(Items, Condition, ApplyTo, 100, &SetTemplateStatus,
                  [&](int32_t Index, TRenInfo& Item, std::string& Part) {
                    // An empty part keeps even the status a bad pattern would give.
                    if (Part.empty()) return;
                    if (check != 100) {
                      // Unlike Move, a failed check overwrites only a status that still allows
                      // renaming.
                      if (IsRenamableStatus(Item.ErrorCode())) Item.SetErrorCode(check);
                      return;
                    }
                    Part = ConvertPart(Part, Index, Item, pattern, regexes);
                  });
}

void TBatchMethodNewCase::SetCaseType(const std::string& Word)
{
  // The word is matched in lower case, so "UpperCase" is accepted; any other word raises an error.
  const std::string word = LowerWord(Word);
  for (const TCaseTypeWord& entry : CaseTypes)
    if (word == entry.Word) {
      NewCaseType = entry.Type;
      NewCaseLocation = entry.Location;
      return;
    }
  RaiseUnknownMethodWord("CaseType", word);
}

void TBatchMethodNewCase::LoadFromParams(const TParamList& Params)
{
  const std::string caseType = GetParamValue(Params, "casetype");
  // A missing casetype means lower case over the whole part.
  SetCaseType(caseType.empty() ? "lowercase" : caseType);
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  Pattern = GetParamValue(Params, "pattern");
  RegularExpressions = ParamToBool(GetParamValue(Params, "regularexpressions"));
}

void TBatchMethodNewCase::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "pattern", Pattern);
  SetParamValue(Params, "regularexpressions", BoolToParam(RegularExpressions));
}

std::string TBatchMethodNewCase::GetMethodName() const
{
  return "newcase";
}

std::string TBatchMethodNewCase::GetSummary() const
{
  return "";
}

void TBatchMethodNewCase::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  NewCaseType = StrToNewCaseType(JSONGetString(Object, "newcasetype", ""));
  NewCaseLocation = StrToNewCaseLocation(JSONGetString(Object, "newcaselocation", ""));
  // The older one-word setting wins over both.
  if (const std::string caseType = JSONGetString(Object, "casetype", ""); !caseType.empty()) SetCaseType(caseType);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  Pattern = JSONGetString(Object, "pattern", "");
  PosStart = JSONGetString(Object, "posstart", "");
  PosCount = JSONGetString(Object, "poscount", "");
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
}

json TBatchMethodNewCase::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["newcasetype"] = NewCaseTypeToStr(NewCaseType);
  object["newcaselocation"] = NewCaseLocationToStr(NewCaseLocation);
  object["applyto"] = ApplyToToStr(ApplyTo);
  // The pattern and position settings are written only for the location that uses them.
  if (NewCaseLocation == nclPattern) {
    object["pattern"] = Pattern;
    object["regularexpressions"] = RegularExpressions;
  }
  if (NewCaseLocation == nclPosition) {
    object["posstart"] = PosStart;
    object["poscount"] = PosCount;
  }
  return object;
}
