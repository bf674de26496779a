/*
 * Rewrites the Nth number in each item's name part. Apply finds that number with a digit regex,
 * and NewNumberText builds the replacement. In absolute mode the new value is counted from
 * NewNumber by Skip per index. In relative mode it is the old value plus NumberDifference, and a
 * failed parse or an overflow raises EConvertError. Padding comes from the mode: a width derived
 * from the numbers, NumberLength clamped to 0 to 255, or none.
 */
#include "engine/methods/MethodRenumber.h"

#include "strings/Lang.h"
#include "util/DateTime.h"
#include "util/Regex.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <charconv>

using json = nlohmann::ordered_json;

namespace {

// No name is longer, so more zeros could only cost memory.
constexpr int32_t MaxNumberLength = 255;

TRenumberChange WordToChange(const std::string& Text)
{
  // Any other word, including an empty one, gives an absolute change.
  return LowerWord(Text) == "relative" ? rcRelative : rcAbsolute;
}

TRenumberZeroPad WordToZeroPad(const std::string& Text)
{
  const std::string word = LowerWord(Text);
  // An unknown or empty word means automatic padding.
  return word == "manual" ? rzManual : word == "no" ? rzNo : rzAuto;
}

std::string ChangeToWord(TRenumberChange Value)
{
  return Value == rcRelative ? "relative" : "absolute";
}

std::string ZeroPadToWord(TRenumberZeroPad Value)
{
  return Value == rzManual ? "manual" : Value == rzNo ? "no" : "auto";
}

[[noreturn]] void RaiseInvalidInteger(const std::string& Text)
{
  throw EConvertError("\"" + Text + "\" is an invalid integer");
}

} // namespace

std::unique_ptr<TBatchMethod> TBatchMethodRenumber::Create()
{
  return std::make_unique<TBatchMethodRenumber>();
}

std::string TBatchMethodRenumber::GetDisplayName() const
{
  return LangText("lang.methodname_renumber");
}

std::string TBatchMethodRenumber::NewNumberText(const std::string& Match, int64_t Index, int64_t Count) const
{
  int64_t number = 0;
  int64_t width = 0;
  if (Change == rcAbsolute) {
    // 64 bits hold every product and sum of 32-bit settings.
    number = Index * Skip + NewNumber;
    width = MagnitudeDigits(Count - Skip + NewNumber);
  } else {
    int64_t old = 0;
    // The whole match must parse. A run of digits too long for 64 bits fails here and raises
    // EConvertError.
    const auto [end, ec] = std::from_chars(Match.data(), Match.data() + Match.size(), old);
    if (ec != std::errc() || end != Match.data() + Match.size()) RaiseInvalidInteger(Match);
    // An old value near the int64 limit plus the difference raises EConvertError instead of
    // wrapping.
    if (__builtin_add_overflow(old, int64_t{NumberDifference}, &number)) RaiseInvalidInteger(Match);
    // The old width is kept and the sign is not counted: "0042" gives 4 and "-007" gives 3. Match
    // always has a digit, so front() is valid.
    width = static_cast<int64_t>(Match.size()) - (Match.front() == '-' ? 1 : 0);
  }
  // NumberLength 1000 becomes 255, and -5 becomes 0.
  if (ZeroPad == rzManual) width = std::clamp<int64_t>(NumberLength, 0, MaxNumberLength);
  // "No padding" writes the number as it is.
  if (ZeroPad == rzNo) width = 0;
  return ZeroFilledInteger(number, static_cast<size_t>(width));
}

void TBatchMethodRenumber::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  // With NegativeNumbers, "a-12" matches "-12" and not "12".
  TRegex regex(NegativeNumbers ? "(-?\\d+)" : "(\\d+)");
  regex.SetUseJit(true);
  // This is the count of every item, including those the condition skips.
  const auto count = static_cast<int64_t>(Items.size());
  ChangeNameParts(Items, Condition, ApplyTo, 100, &SetTemplateStatus, [&](int32_t Index, TRenInfo&, std::string& Part) {
    // A position below 1 or a part with no digits leaves the part as it was.
    if (NumberPosition < 1 || !regex.Exec(Part)) return;
    // For "a1b22c333" with NumberPosition 2 the loop stops on "22", and a part with fewer numbers
    // stays unchanged.
    for (int32_t n = 1; n < NumberPosition; ++n)
      if (!regex.ExecNext()) return;
    // ReplaceNthMatch counts from zero, hence NumberPosition - 1.
    Part = regex.ReplaceNthMatch(Part, NewNumberText(regex.Match(0), Index, count), NumberPosition - 1, true);
  });
}

void TBatchMethodRenumber::LoadFromParams(const TParamList& Params)
{
  auto integer = [&](const char* Key, int32_t Default) { return ParamToInt(GetParamValue(Params, Key), Default); };
  NumberPosition = integer("numberposition", 1);
  Change = WordToChange(GetParamValue(Params, "change"));
  NewNumber = integer("newnumber", 1);
  // The parameter list has one key for both values, so the difference takes the same "newnumber"
  // value.
  NumberDifference = NewNumber;
  Skip = integer("skip", 1);
  ZeroPad = WordToZeroPad(GetParamValue(Params, "zeropad"));
  NumberLength = integer("numberlength", 3);
  NegativeNumbers = ParamToBool(GetParamValue(Params, "negativenumbers"));
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
}

void TBatchMethodRenumber::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "numberposition", std::to_string(NumberPosition));
  SetParamValue(Params, "change", ChangeToWord(Change));
  // In relative mode the difference is saved under "newnumber", the key LoadFromParams reads it
  // back from.
  SetParamValue(Params, "newnumber", std::to_string(Change == rcRelative ? NumberDifference : NewNumber));
  SetParamValue(Params, "skip", std::to_string(Skip));
  SetParamValue(Params, "zeropad", ZeroPadToWord(ZeroPad));
  SetParamValue(Params, "numberlength", std::to_string(NumberLength));
  SetParamValue(Params, "negativenumbers", BoolToParam(NegativeNumbers));
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
}

std::string TBatchMethodRenumber::GetMethodName() const
{
  return "renumber";
}

std::string TBatchMethodRenumber::GetSummary() const
{
  return "";
}

void TBatchMethodRenumber::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  NumberPosition = JSONGetInt(Object, "numberposition", 1);
  Change = WordToChange(JSONGetString(Object, "change", ""));
  NewNumber = JSONGetInt(Object, "newnumber", 1);
  // JSON keeps the difference under its own key, apart from NewNumber.
  NumberDifference = JSONGetInt(Object, "numberdifference", 1);
  Skip = JSONGetInt(Object, "skip", 1);
  ZeroPad = WordToZeroPad(JSONGetString(Object, "zeropad", ""));
  NumberLength = JSONGetInt(Object, "numberlength", 3);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  NegativeNumbers = JSONGetBool(Object, "negativenumbers", false);
}

json TBatchMethodRenumber::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["numberposition"] = NumberPosition;
  object["change"] = ChangeToWord(Change);
  object["newnumber"] = NewNumber;
  object["numberdifference"] = NumberDifference;
  object["skip"] = Skip;
  object["zeropad"] = ZeroPadToWord(ZeroPad);
  object["numberlength"] = NumberLength;
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["negativenumbers"] = NegativeNumbers;
  return object;
}
