/*
 * Decides for each item whether a method's change applies, by comparing one text of the item with
 * a pattern. The setters keep a compiled regular expression in step with the active flag, the
 * pattern and the match type, and IsMatch uses it only in regex mode. Field and match type are
 * stored as lower-case words indexed by their enum values, so reading and writing go through the
 * same tables.
 */
#include "engine/methods/BatchMethodCondition.h"

#include "engine/methods/BatchMethod.h"
#include "util/Regex.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <array>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// Stored words, indexed by value.
constexpr std::array<const char*, 5> FieldWords = {"name", "newname", "ext", "newext", "path"};
// Both tables follow their enum's order, since a word's index is the value it stands for.
constexpr std::array<const char*, 5> MatchWords = {"contains", "startswith", "endswith", "equals", "regex"};

[[noreturn]] void RaiseUnknown(const char* Kind, const std::string& What)
{
  throw std::runtime_error(std::string("Unknown ") + Kind + " (" + What + ")");
}

// The value of a stored word, read without regard to case; the empty word is the first value.
template <size_t N>
int ReadWord(const std::array<const char*, N>& Words, const char* Kind, const std::string& Text)
{
  // An unknown word raises with the lower-cased text: "Like" gives "Unknown ConditionMatchType
  // (like)". An empty word gives cfName or cmtContains, so a missing key reads as the default.
  const std::string word = ChangeUtf8Case(Text, TUtf8Case::Lower);
  if (word.empty()) return 0;
  for (size_t i = 0; i < N; ++i)
    if (word == Words[i]) return int(i);
  RaiseUnknown(Kind, word);
}

template <size_t N>
std::string WriteWord(const std::array<const char*, N>& Words, const char* Kind, int Value)
{
  if (Value < 0 || size_t(Value) >= N) RaiseUnknown(Kind, std::to_string(Value));
  return Words[Value];
}

// At most MaxChars characters of UTF-8 Text.
std::string LeftChars(const std::string& Text, size_t MaxChars)
{
  size_t pos = 0;
  // Counts code points, not bytes: NextUtf8CodePoint moves pos past one whole character, so a
  // multi-byte character is never cut in half.
  for (size_t n = 0; n < MaxChars && pos < Text.size(); ++n) NextUtf8CodePoint(Text, pos);
  return Text.substr(0, pos);
}

std::string WithoutDot(const std::string& Extension)
{
  return Extension.empty() ? Extension : Extension.substr(1);
}

std::string TestedText(const TRenInfo& Item, ConditionField Field)
{
  switch (Field) {
  case cfName: return Item.Name;
  case cfNewName: return Item.NewName;
  // Extensions are cut to 255 characters; names and paths are tested whole.
  case cfExt: return LeftChars(WithoutDot(Item.Extension), 255);
  case cfNewExt: return LeftChars(WithoutDot(Item.NewExt()), 255);
  case cfPath: return Item.Path;
  }
  RaiseUnknown("ConditionField", std::to_string(int(Field)));
}

} // namespace

TBatchMethodCondition::TBatchMethodCondition() = default;
TBatchMethodCondition::~TBatchMethodCondition() = default;

void TBatchMethodCondition::SetActive(bool Value)
{
  FActive = Value;
  UpdateRegExpr();
}

void TBatchMethodCondition::SetPattern(const std::string& Value)
{
  FPattern = Value;
  UpdateRegExpr();
}

void TBatchMethodCondition::SetMatchType(ConditionMatchType Value)
{
  FMatchType = Value;
  UpdateRegExpr();
}

void TBatchMethodCondition::UpdateRegExpr()
{
  FRegex.reset();
  // In every other state FRegex is null. IsMatch reaches it only after it has checked FActive and
  // found the regex match type.
  if (FActive && FMatchType == cmtRegex) {
    // Compiled at its first search, so a bad expression only raises where it is used.
    FRegex = std::make_unique<TRegex>(FPattern, true);
    FRegex->SetUseJit(true);
  }
}

bool TBatchMethodCondition::IsMatch(const TRenInfo& Item)
{
  // An inactive condition or an empty pattern passes every item, and NotMatching does not invert
  // this.
  if (!FActive || FPattern.empty()) return true;
  const std::string text = TestedText(Item, Field);
  bool matched = false;
  if (FMatchType == cmtEquals)
    matched = text.size() == FPattern.size() && PosTextNoCase(text, FPattern) == 1;
  else if (FMatchType == cmtRegex)
    matched = FRegex->Exec(text);
  else {
    // Both sides are case-folded, so the pattern "IMG" with cmtContains matches "img_01.jpg".
    const std::string foldedText = ChangeUtf8Case(text, TUtf8Case::Fold);
    const std::string foldedPattern = ChangeUtf8Case(FPattern, TUtf8Case::Fold);
    switch (FMatchType) {
    case cmtContains: matched = foldedText.find(foldedPattern) != std::string::npos; break;
    case cmtStartsWith: matched = foldedText.starts_with(foldedPattern); break;
    case cmtEndsWith: matched = foldedText.ends_with(foldedPattern); break;
    default: RaiseUnknown("ConditionMatchType", std::to_string(int(FMatchType)));
    }
  }
  // NotMatching inverts the test: with it set, a name that contains the pattern returns false.
  return matched != NotMatching;
}

void TBatchMethodCondition::LoadFromJSON(const json& Object)
{
  SetPattern(JSONGetString(Object, "pattern", ""));
  Field = StrToConditionField(JSONGetString(Object, "field", ""));
  SetMatchType(StrToConditionMatchType(JSONGetString(Object, "match", "")));
  NotMatching = JSONGetBool(Object, "notmatching", false);
  // Active is set last. Its default is false, so a condition object without "active" never
  // filters.
  SetActive(JSONGetBool(Object, "active", false));
}

json TBatchMethodCondition::SaveToJSON() const
{
  json object = json::object();
  object["pattern"] = FPattern;
  object["field"] = ConditionFieldToStr(Field);
  object["match"] = ConditionMatchTypeToStr(FMatchType);
  object["notmatching"] = NotMatching;
  object["active"] = FActive;
  return object;
}

ConditionField StrToConditionField(const std::string& Text)
{
  return ConditionField(ReadWord(FieldWords, "ConditionField", Text));
}

std::string ConditionFieldToStr(ConditionField Value)
{
  return WriteWord(FieldWords, "ConditionField", Value);
}

ConditionMatchType StrToConditionMatchType(const std::string& Text)
{
  return ConditionMatchType(ReadWord(MatchWords, "ConditionMatchType", Text));
}

std::string ConditionMatchTypeToStr(ConditionMatchType Value)
{
  return WriteWord(MatchWords, "ConditionMatchType", Value);
}
