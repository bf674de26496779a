/*
 * Text helpers for ASCII case folding, number formatting (digit counts, zero filling, Roman
 * numerals, letter counters, version numbers), size and duration text, 1-based searching and
 * replacing with a case option, line and delimiter splitting, natural name ordering and file-name
 * extensions. Case folding touches only A–Z, so a lowered copy keeps every byte position of the
 * original. The case-insensitive searches and ReplaceText therefore find hits in such a copy and
 * cut the original at the same offsets. Positions follow Pascal's Pos: 1-based, with 0 for no hit.
 */
#include "util/TextUtils.h"

#include "util/DateTime.h"
#include "util/FormatSettings.h"

#include <charconv>
#include <limits>
#include <stdexcept>

namespace {

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Pascal's Pos with an offset: 0 for an empty Sub or an offset outside the text.
int Find(std::string_view Text, std::string_view Sub, int Offset)
{
  // Offset is 1-based and so is the result: Find("abcabc", "c", 4) searches from index 3, hits
  // index 5 and returns 6.
  if (Sub.empty() || Offset < 1 || static_cast<std::size_t>(Offset) > Text.size()) return 0;
  std::size_t at = Text.find(Sub, static_cast<std::size_t>(Offset - 1));
  return at == std::string_view::npos ? 0 : static_cast<int>(at) + 1;
}

struct TRoman {
  int32_t Value;
  const char* Numeral;
};
// Descending, with the subtractive pairs listed as units, so taking each entry as often as it fits
// yields the numeral.
constexpr TRoman RomanTable[] = {{1000, "M"}, {900, "CM"}, {500, "D"}, {400, "CD"}, {100, "C"},
                                 {90, "XC"},  {50, "L"},   {40, "XL"},  {10, "X"},   {9, "IX"},
                                 {5, "V"},    {4, "IV"},   {1, "I"}};

} // namespace

std::string LowerAscii(std::string_view Text)
{
  std::string out(Text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

// ---- Numbers ----

int CountDigits(int32_t Value, int32_t Base)
{
  if (Base < 2) throw std::invalid_argument("Invalid number base (" + std::to_string(Base) + ")");
  // A negative Value is counted by its 32-bit unsigned pattern: -1 in base 16 is FFFFFFFF, which
  // is 8 digits. Zero has 1 digit.
  uint32_t v = static_cast<uint32_t>(Value);
  const uint32_t base = static_cast<uint32_t>(Base);
  int digits = 1;
  while (v >= base) {
    v /= base;
    ++digits;
  }
  return digits;
}

uint64_t IntegerMagnitude(int64_t Value)
{
  // Subtracting in unsigned arithmetic takes INT64_MIN to 9223372036854775808 without the signed
  // overflow that negation would cause.
  return Value < 0 ? 0 - static_cast<uint64_t>(Value) : static_cast<uint64_t>(Value);
}

int MagnitudeDigits(int64_t Value, unsigned Base)
{
  int digits = 1;
  for (uint64_t m = IntegerMagnitude(Value); m >= Base; m /= Base) ++digits;
  return digits;
}

std::string ZeroFilledInteger(int64_t Value, size_t Width, unsigned Base)
{
  static constexpr char DigitChars[] = "0123456789abcdef";
  std::string text;
  uint64_t m = IntegerMagnitude(Value);
  do {
    text.push_back(DigitChars[m % Base]);
    m /= Base;
  } while (m > 0);
  // Width counts digits only, and the sign comes on top: -42 with width 5 builds "24" reversed,
  // pads to "24000", adds "-" and turns into "-00042".
  if (text.size() < Width) text.append(Width - text.size(), '0');
  if (Value < 0) text.push_back('-');
  return {text.rbegin(), text.rend()};
}

bool IsNumeric(std::string_view Text)
{
  if (Text.empty()) return false;
  for (char c : Text)
    if (!IsDigit(c)) return false;
  return true;
}

// Greedy over the table: 1994 takes M, CM, XC and IV and gives "MCMXCIV"; zero or a negative gives
// "".
std::string IntToRoman(int32_t Value)
{
  std::string out;
  for (const TRoman& r : RomanTable) {
    while (Value >= r.Value) {
      out += r.Numeral;
      Value -= r.Value;
    }
  }
  return out;
}

// A counter without a zero digit: 28 gives 27 % 26 = 1, "B", then 27 / 26 = 1 gives "A", so "AB".
// 26 gives "Z", and zero or less gives "".
std::string NumberToLetters(int64_t Value, bool LowerCase)
{
  const char first = LowerCase ? 'a' : 'A';
  std::string out;
  while (Value > 0) {
    out.insert(out.begin(), static_cast<char>(first + (Value - 1) % 26));
    Value = (Value - 1) / 26;
  }
  return out;
}

int64_t LettersToNumber(std::string_view Text, bool /*LowerCase*/)
{
  // A letter counts by its place in the alphabet whatever its case: taking a letter of the
  // other case by its code would add a negative or oversized digit ("Aa" would give 59).
  int64_t value = 0;
  for (char c : Text) {
    const char upper = AsciiUpper(c);
    if (upper < 'A' || upper > 'Z') continue;
    const int digit = upper - 'A' + 1;
    if (value > (std::numeric_limits<int64_t>::max() - digit) / 26)
      throw EConvertError("Letter counter too large (" + std::string(Text) + ")");
    // Bytes that are not letters are skipped, so "A-B" reads like "AB": 1 * 26 + 2 = 28.
    value = value * 26 + digit;
  }
  return value;
}

std::string VersionToStr(int32_t Version)
{
  std::string text = std::to_string(Version);
  // Padded to eight characters; the first two hold the major number and the next two the minor
  // one. 5020000 becomes " 5020000" and "5.02", and -5020000 gives "-5.02".
  if (text.size() < 8) text.insert(0, 8 - text.size(), ' ');
  // The padding blanks count as zeros, so a build below 1000000 gives "0.xx".
  int major = 0;
  bool negative = false;
  for (char c : text.substr(0, 2)) {
    if (c == '-') negative = true;
    if (IsDigit(c)) major = major * 10 + (c - '0');
  }
  std::string minor = text.substr(2, 2);
  for (char& c : minor)
    if (c == ' ') c = '0';
  return std::to_string(negative ? -major : major) + "." + minor;
}

// ---- Sizes and durations ----

double SizeToUnit(int64_t Size, int Unit)
{
  switch (Unit) {
  case suKB: return static_cast<double>(Size) / 1024.0;
  case suMB: return static_cast<double>(Size) / 1048576.0;
  case suGB: return static_cast<double>(Size) / 1073741824.0;
  case suTB: return static_cast<double>(Size) / 1099511627776.0;
  default: return static_cast<double>(Size);
  }
}

std::string FormatSizeInUnit(int64_t Size, int Unit) { return FormatSizeInUnit(Size, Unit, DefaultFormatSettings()); }

std::string FormatSizeInUnit(int64_t Size, int Unit, const TFormatSettings& Settings)
{
  return FormatFixed(SizeToUnit(Size, Unit), 1, Settings.DecimalSeparator);
}

std::string FormatFixed(double Value, int Decimals, std::string_view DecimalSeparator)
{
  char buf[400]; // room for the largest double written in full
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::fixed, Decimals);
  std::string out(buf, ec == std::errc() ? end : buf);
  std::size_t point = out.find('.');
  if (point != std::string::npos) out.replace(point, 1, DecimalSeparator);
  return out;
}

std::string FormatFileSize(int64_t Size) { return FormatFileSize(Size, DefaultFormatSettings()); }

std::string FormatFileSize(int64_t Size, const TFormatSettings& Settings)
{
  // Each unit starts at its power of 1024: 1536 gives "1.5 kb" with a point separator and 1048576
  // gives "1.0 mb". A negative size stays in bytes.
  if (Size < 1024) return std::to_string(Size) + " b";
  if (Size < 1048576) return FormatSizeInUnit(Size, suKB, Settings) + " kb";
  if (Size < 1073741824) return FormatSizeInUnit(Size, suMB, Settings) + " mb";
  if (Size < 1099511627776) return FormatSizeInUnit(Size, suGB, Settings) + " gb";
  return FormatSizeInUnit(Size, suTB, Settings) + " tb";
}

void MsToHMS(int32_t Milliseconds, int& Hours, int& Minutes, int& Seconds)
{
  const int32_t total = Milliseconds / 1000;
  Hours = total / 3600;
  Minutes = total / 60 % 60;
  Seconds = total % 60;
}

std::string FormatDuration(int Hours, int Minutes, int Seconds)
{
  std::string out;
  // A part is shown once a larger one is, even when zero, and then in its singular form. (1, 2, 5)
  // gives "1hr, 2min, 5sec", (0, 0, 30) gives "30secs", and all zeros give "".
  if (Hours == 1)
    out += "1hr, ";
  else if (Hours > 1)
    out += std::to_string(Hours) + "hrs, ";
  if (Minutes == 1 || Hours > 0)
    out += std::to_string(Minutes) + "min, ";
  else if (Minutes > 1)
    out += std::to_string(Minutes) + "mins, ";
  if (Seconds == 1 || Minutes > 0 || Hours > 0)
    out += std::to_string(Seconds) + "sec";
  else if (Seconds > 1)
    out += std::to_string(Seconds) + "secs";
  return out;
}

// ---- Search and replace ----

int PosChar(std::string_view Text, char Character, int Offset) { return Find(Text, {&Character, 1}, Offset); }

int PosCharNoCase(std::string_view Text, char Character, int Offset)
{
  const char lower = AsciiLower(Character);
  // The lowered copy has the same length, so Offset and the result apply to Text unchanged.
  return Find(LowerAscii(Text), {&lower, 1}, Offset);
}

int PosText(std::string_view Text, std::string_view Sub, int Offset) { return Find(Text, Sub, Offset); }

int PosTextNoCase(std::string_view Text, std::string_view Sub, int Offset)
{
  return Find(LowerAscii(Text), LowerAscii(Sub), Offset);
}

int PosTextCase(std::string_view Sub, std::string_view Text, bool CaseSensitive, int Offset)
{
  return CaseSensitive ? PosText(Text, Sub, Offset) : PosTextNoCase(Text, Sub, Offset);
}

int CountOccurrences(std::string_view Text, std::string_view Sub)
{
  if (Sub.empty()) return 0;
  const std::string lower = LowerAscii(Text);
  int count = 0;
  // Counts non-overlapping hits in a lower-cased copy of Text. Sub is used as given, so "ab" finds
  // 2 in "ABab" while "AB" finds none.
  for (std::size_t at = lower.find(Sub); at != std::string::npos; at = lower.find(Sub, at + Sub.size())) ++count;
  return count;
}

std::string ReplaceText(std::string_view Text, std::string_view Old, std::string_view New, bool CaseSensitive,
                        int Occurrence)
{
  // Occurrence 0 replaces every hit and n replaces only the nth; an empty Old or a negative
  // Occurrence returns Text as it is.
  if (Old.empty() || Occurrence < 0) return std::string(Text);
  const std::string hayCopy = CaseSensitive ? std::string() : LowerAscii(Text);
  const std::string oldCopy = CaseSensitive ? std::string() : LowerAscii(Old);
  const std::string_view hay = CaseSensitive ? Text : std::string_view(hayCopy);
  const std::string_view needle = CaseSensitive ? Old : std::string_view(oldCopy);

  std::string out;
  std::size_t done = 0; // bytes of Text already copied or replaced
  int seen = 0;
  // Hits do not overlap, and hits before the wanted one are counted but left alone: ("aXbxc", "x",
  // "-", false, 2) gives "aXb-c".
  for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size())) {
    ++seen;
    if (Occurrence != 0 && seen != Occurrence) continue;
    out.append(Text.substr(done, at - done));
    out.append(New);
    done = at + needle.size();
    if (Occurrence != 0) break;
  }
  out.append(Text.substr(done));
  return out;
}

std::string ReplaceWildcardSpan(std::string_view Text, std::string_view Pattern, std::string_view Replacement,
                                bool CaseSensitive)
{
  const std::size_t star = Pattern.find('*');
  if (star == std::string_view::npos) return std::string(Text);
  const std::string_view prefix = Pattern.substr(0, star);
  const std::string_view suffix = Pattern.substr(star + 1);

  const int start = prefix.empty() ? 1 : PosTextCase(prefix, Text, CaseSensitive, 1);
  if (start == 0) return std::string(Text);
  // An empty suffix reaches to the end of Text; otherwise the suffix is searched after the prefix.
  // For "a(b)c(d)" and "(*)": start 2, end 4, count 1 + 2 = 3, so "(b)" is replaced and "(d)" is
  // left.
  const int end = suffix.empty() ? static_cast<int>(Text.size()) + 1
                                 : PosTextCase(suffix, Text, CaseSensitive, start + static_cast<int>(prefix.size()));
  if (end == 0) return std::string(Text);

  const std::size_t from = static_cast<std::size_t>(start - 1);
  const std::size_t count = suffix.size() + static_cast<std::size_t>(end - start);
  std::string out(Text.substr(0, from));
  out.append(Replacement);
  out.append(Text.substr(std::min(Text.size(), from + count)));
  return out;
}

std::vector<std::string> StringsToArray(std::string_view Text)
{
  std::vector<std::string> lines;
  std::size_t begin = 0;
  while (begin < Text.size()) {
    std::size_t end = Text.find_first_of("\r\n", begin);
    if (end == std::string_view::npos) {
      lines.emplace_back(Text.substr(begin));
      break;
    }
    lines.emplace_back(Text.substr(begin, end - begin));
    // CR LF counts as one break, and a lone CR or LF ends a line too. So "a\r\n\nb" gives "a", "",
    // "b", and a final break adds no empty line.
    begin = end + (Text[end] == '\r' && end + 1 < Text.size() && Text[end + 1] == '\n' ? 2 : 1);
  }
  return lines;
}

std::string StringsToText(const std::vector<std::string>& Lines)
{
  std::string text;
  for (const std::string& line : Lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::vector<std::string> SplitDelimitedText(std::string_view Text, char Delimiter)
{
  std::vector<std::string> pieces;
  const size_t n = Text.size();
  // Every byte up to the space, control characters included, counts as blank and separates pieces
  // as well, so "a b" gives two pieces.
  auto blank = [&](size_t At) { return static_cast<unsigned char>(Text[At]) <= ' '; };
  size_t i = 0;
  bool notFirst = false;
  while (i < n) {
    // Only one delimiter is taken between pieces. A leading one yields an empty first piece, so
    // ",a" gives "" and "a".
    if (notFirst && Text[i] == Delimiter) ++i;
    while (i < n && blank(i)) ++i;
    if (i < n && Text[i] == '"') {
      std::string piece;
      size_t j = i + 1;
      // A doubled quote inside quotes stands for one, and a missing closing quote takes the rest
      // of the text. Example: a, "b ""c""", gives "a", then b "c", then "" for the trailing
      // delimiter.
      for (; j < n && (Text[j] != '"' || (j + 1 < n && Text[j + 1] == '"')); ++j) {
        piece += Text[j];
        if (Text[j] == '"') ++j; // a doubled quote
      }
      pieces.push_back(std::move(piece));
      i = j + 1;
    } else if (i < n) {
      size_t j = i;
      while (j < n && !blank(j) && Text[j] != Delimiter) ++j;
      pieces.emplace_back(Text.substr(i, j - i));
      i = j;
    } else if (notFirst) {
      pieces.emplace_back(); // a delimiter at the very end
    }
    while (i < n && blank(i)) ++i;
    notFirst = true;
  }
  return pieces;
}

// ---- Names ----

namespace {

// The whole texts without regard to ASCII case: the first differing byte decides, then the
// shorter text comes first.
int CompareNoCase(std::string_view A, std::string_view B)
{
  const std::size_t n = std::min(A.size(), B.size());
  for (std::size_t i = 0; i < n; ++i) {
    const int a = static_cast<unsigned char>(AsciiUpper(A[i]));
    const int b = static_cast<unsigned char>(AsciiUpper(B[i]));
    // Letters are compared upper-cased, so "_" (95) sorts after every letter: "ab" comes before
    // "a_".
    if (a != b) return a - b;
  }
  if (A.size() == B.size()) return 0;
  return A.size() < B.size() ? -1 : 1;
}

// Reads a run of fewer than 20 digits that fits a signed 64-bit number.
bool ReadDigitRun(std::string_view Run, int64_t& Value)
{
  // Twenty digits could exceed 64 bits, so such a run is refused and the caller compares text
  // instead.
  if (Run.size() >= 20) return false;
  uint64_t v = 0;
  for (char c : Run) v = v * 10 + static_cast<uint64_t>(c - '0'); // 19 digits never overflow 64 unsigned bits
  if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return false;
  Value = static_cast<int64_t>(v);
  return true;
}

std::size_t DigitRunEnd(std::string_view s, std::size_t from)
{
  while (from < s.size() && IsDigit(s[from])) ++from;
  return from;
}

} // namespace

int NaturalCompare(std::string_view A, std::string_view B)
{
  // Equal numbers go on with the rests, so this loops instead of recursing: a name made of
  // many short digit runs must not exhaust the stack.
  for (;;) {
    // Skip the common text before the first digit; it is equal byte for byte.
    std::size_t i = 0;
    // Example: "file9" against "file10" skips "file", reads 9 and 10 and returns -1. "a01" and
    // "a1" read equal numbers and go on with empty rests, so they compare equal.
    const std::size_t n = std::min(A.size(), B.size());
    while (i < n && A[i] == B[i] && !IsDigit(A[i])) ++i;
    // Numbers compare only when both texts have their first digit here.
    if (i >= n || !IsDigit(A[i]) || !IsDigit(B[i])) return CompareNoCase(A.substr(i), B.substr(i));
    const std::size_t endA = DigitRunEnd(A, i), endB = DigitRunEnd(B, i);
    int64_t numA = 0, numB = 0;
    if (!ReadDigitRun(A.substr(i, endA - i), numA) || !ReadDigitRun(B.substr(i, endB - i), numB))
      return CompareNoCase(A.substr(i), B.substr(i));
    if (numA != numB) return numA < numB ? -1 : 1;
    A = A.substr(endA);
    B = B.substr(endB);
  }
}

int NaturalCompareStrings(const std::vector<std::string>& List, std::size_t Index1, std::size_t Index2)
{
  return NaturalCompare(List.at(Index1), List.at(Index2));
}

std::string TrimTrailingDots(std::string_view Name)
{
  while (!Name.empty() && Name.back() == '.') Name.remove_suffix(1);
  std::string out;
  out.reserve(Name.size());
  for (char c : Name)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  return out;
}

namespace {

} // namespace

std::size_t ExtensionDot(std::string_view FileName)
{
  const std::size_t slash = FileName.rfind('/');
  const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
  // Leading dots make a name hidden; they never start an extension (".profile" has none).
  const std::size_t first = FileName.find_first_not_of('.', start);
  if (first == std::string_view::npos) return std::string_view::npos;
  // Searching the whole text is enough, because a dot before first, whether in a folder name or
  // the hidden-name prefix, is rejected. "a.tar.gz" gives the dot before "gz"; "dir.d/file" and
  // "..." give none.
  const std::size_t dot = FileName.rfind('.');
  return dot == std::string_view::npos || dot < first ? std::string_view::npos : dot;
}

std::string ChangeFileExtDot(std::string_view FileName, std::string_view Extension)
{
  const std::size_t dot = ExtensionDot(FileName);
  std::string out(FileName.substr(0, dot == std::string_view::npos ? FileName.size() : dot));
  // A dot is added unless Extension brings one: ("a.txt", "bak") and ("a.txt", ".bak") both give
  // "a.bak", and an empty Extension leaves "a.".
  if (Extension.empty() || Extension.front() != '.') out += '.';
  out.append(Extension);
  return out;
}

std::string ExtractFileExtNoDot(std::string_view FileName)
{
  const std::size_t dot = ExtensionDot(FileName);
  return dot == std::string_view::npos ? std::string() : std::string(FileName.substr(dot + 1));
}

bool IsShortcutFile(std::string_view FileName)
{
  return FileName.size() >= 4 && LowerAscii(FileName.substr(FileName.size() - 4)) == ".lnk";
}
