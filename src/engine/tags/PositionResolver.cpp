#include "engine/tags/PositionResolver.h"

#include "engine/methods/RegexCache.h"
#include "engine/tags/TagParser.h"
#include "util/DateTime.h"
#include "util/IniFile.h"
#include "util/Regex.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <limits>
#include <memory>

namespace {

// Characters of UTF-8 text; a byte that starts no valid sequence counts as one.
int32_t CharCount(std::string_view Text)
{
  int32_t Count = 0;
  for (size_t Pos = 0; Pos < Text.size(); ++Count) NextUtf8CodePoint(Text, Pos);
  return Count;
}

// The byte offset of the 1-based character CharPos; the size of Text when it lies beyond.
size_t ByteOffsetOfChar(std::string_view Text, int32_t CharPos)
{
  size_t Pos = 0;
  for (int32_t Char = 1; Char < CharPos && Pos < Text.size(); ++Char) NextUtf8CodePoint(Text, Pos);
  return Pos;
}

int32_t SettingNumber(const std::string& Setting)
{
  int32_t Value = 0;
  if (!TryParseInt32(Setting, Value)) throw EConvertError("\"" + Setting + "\" is not a valid integer value");
  return Value;
}

// Positions far beyond the text stay far beyond it instead of wrapping to negative values.
int32_t Saturate(int64_t Value)
{
  return static_cast<int32_t>(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max()));
}

// A number counted from N: "3" from 4 is position 6; as a count it stays 3.
int32_t NumberFromStart(const std::string& Setting, int32_t N, bool CountMode)
{
  const int32_t V = SettingNumber(Setting);
  return CountMode ? V : Saturate(int64_t{V} + N - 1);
}

// A single character is never stripped, so a lone quote can be searched for.
std::string SearchText(const std::string& Setting)
{
  return Setting.size() >= 2 ? StripQuotes(Setting) : Setting;
}

} // namespace

std::string StripQuotes(const std::string& S)
{
  if (S.empty() || (S.front() != '\'' && S.front() != '"') || S.back() != S.front()) return S;
  return S.size() >= 2 ? S.substr(1, S.size() - 2) : std::string();
}

int32_t ResolvePosition(const std::string& Text, const std::string& Setting, int32_t Index, int32_t Start,
                        TRenInfo& Item, bool CountMode, bool Backwards, bool RegEx, TRegexCache* Cache)
{
  std::string S = Setting;
  if (!IsNumeric(S)) {
    // Once expanded, a setting is a text even when its tags gave digits.
    S = ReplaceTags(S, Index, Item);
    if (S.empty() || S.front() != '"') S = "\"" + S + "\"";
  }
  if (RegEx) return ResolvePositionByRegex(Text, S, Start, CountMode, Cache);
  if (Backwards) return ResolvePositionFromRight(Text, S, Saturate(int64_t{CharCount(Text)} - Start + 1), CountMode);
  return ResolvePositionFromLeft(Text, S, Start, CountMode);
}

int32_t ResolvePositionFromLeft(const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode)
{
  const int32_t N = std::max(Start, 1);
  if (IsNumeric(Setting)) return NumberFromStart(Setting, N, CountMode);
  const std::string S = ChangeUtf8Case(SearchText(Setting), TUtf8Case::Lower);
  if (S.empty()) return 0;
  // The simple case mapping keeps every character, so positions in the lower-cased text are
  // positions in Text.
  const std::string Lower = ChangeUtf8Case(Text, TUtf8Case::Lower);
  const size_t Found = Lower.find(S, ByteOffsetOfChar(Lower, N));
  if (Found == std::string::npos) return 0;
  const int32_t P = CharCount(std::string_view(Lower).substr(0, Found)) + 1;
  return CountMode ? P - N : P + CharCount(S);
}

int32_t ResolvePositionFromRight(const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode)
{
  if (IsNumeric(Setting)) {
    const int32_t V = SettingNumber(Setting);
    return CountMode ? V : Saturate(int64_t{Start} - V + 1);
  }
  const std::string S = SearchText(Setting);
  const int32_t Length = CharCount(Text);
  if (S.empty() || Start < 1 || CharCount(S) > Length) return 0;
  // The last occurrence that ends at or before the character at Start.
  const int32_t Last = std::min(Start, Length);
  const size_t End = ByteOffsetOfChar(Text, Last + 1);
  if (S.size() > End) return 0;
  const size_t Found = Text.rfind(S, End - S.size());
  if (Found == std::string::npos) return 0;
  const int32_t P = CharCount(std::string_view(Text).substr(0, Found)) + 1;
  return CountMode ? Last - P - 1 : P;
}

int32_t ResolvePositionByRegex(const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode,
                               TRegexCache* Cache)
{
  const int32_t N = std::max(Start, 1);
  if (IsNumeric(Setting)) return NumberFromStart(Setting, N, CountMode);
  const std::string S = StripQuotes(Setting);
  if (S.empty()) return 0;
  // Matched as bytes from byte N on; the result counts from N, not from the start of Text.
  const size_t From = static_cast<size_t>(N) - 1;
  // The search ignores case: only a cache of such expressions serves.
  if (Cache && !Cache->ModifierI()) Cache = nullptr;
  std::unique_ptr<TRegex> Own;
  if (!Cache) Own = std::make_unique<TRegex>(S, true);
  TRegex& Regex = Cache ? Cache->Get(S) : *Own;
  if (!Regex.Exec(From < Text.size() ? Text.substr(From) : std::string())) return 0;
  const auto M = static_cast<int64_t>(Regex.MatchPos(0));
  const auto L = static_cast<int64_t>(Regex.MatchLen(0));
  return Saturate(CountMode ? M - 1 : M + L);
}
