/*
 * Holds one batch method condition: the name field to test, how to match it, the pattern, negation
 * and an active flag, stored in JSON with lower-case words. Setting the pattern, match type or
 * active flag rebuilds the regex object, so after any of these setters one exists only when the
 * condition is active and matches by regular expression. Stored words map to enum values by their
 * position in fixed arrays, and unknown words or values throw.
 */
#include "engine/BatchMethodCondition.h"

#include "engine/BatchMethod.h"
#include "util/Regex.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <array>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// Stored words, indexed by value.
constexpr std::array<const char*, 5> FieldWords = {"name", "newname", "ext", "newext", "path"};
// A word's position is the enum value it converts to and from, so reordering the words changes
// what stored files mean.
constexpr std::array<const char*, 5> MatchWords = {"contains", "startswith", "endswith", "equals", "regex"};

// The value of a stored word; the empty word is the first value, an unknown one -1.
template <size_t N>
int WordIndex(const std::array<const char*, N>& Words, const std::string& Word)
{
  // A missing key reads as the empty word and so as the first value, e.g. no "match" key loads as
  // "contains" and no "field" key as "name".
  if (Word.empty()) return 0;
  for (size_t i = 0; i < N; ++i)
    if (Word == Words[i]) return int(i);
  return -1;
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
  if (FActive && FMatchType == cmtRegex) {
    // Compiled at its first search, so a bad expression only raises where it is used.
    FRegex = std::make_unique<TRegex>(FPattern, true);
    FRegex->SetUseJit(true);
  }
}

void TBatchMethodCondition::LoadFromJSON(const json& Object)
{
  // Each setter rebuilds the regex, so the one built by the final SetActive reflects all three
  // values.
  SetPattern(JSONGetString(Object, "pattern", ""));
  Field = StrToConditionField(JSONGetString(Object, "field", ""));
  SetMatchType(StrToConditionMatchType(JSONGetString(Object, "match", "")));
  NotMatching = JSONGetBool(Object, "notmatching", false);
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
  // Lower-cased before lookup, so "Regex" and "REGEX" both load as regex; an unknown word throws
  // out of LoadFromJSON after the pattern is already set.
  const std::string word = ChangeUtf8Case(Text, TUtf8Case::Lower);
  const int value = WordIndex(FieldWords, word);
  if (value < 0) throw std::runtime_error("Unknown ConditionField (" + word + ")");
  return ConditionField(value);
}

std::string ConditionFieldToStr(ConditionField Value)
{
  // A value outside the word array throws rather than indexing past it.
  if (Value >= FieldWords.size())
    throw std::runtime_error("Unknown ConditionField (" + std::to_string(int(Value)) + ")");
  return FieldWords[Value];
}

ConditionMatchType StrToConditionMatchType(const std::string& Text)
{
  const std::string word = ChangeUtf8Case(Text, TUtf8Case::Lower);
  const int value = WordIndex(MatchWords, word);
  if (value < 0) throw std::runtime_error("Unknown ConditionMatchType (" + word + ")");
  return ConditionMatchType(value);
}

std::string ConditionMatchTypeToStr(ConditionMatchType Value)
{
  if (Value >= MatchWords.size())
    throw std::runtime_error("Unknown ConditionMatchType (" + std::to_string(int(Value)) + ")");
  return MatchWords[Value];
}
