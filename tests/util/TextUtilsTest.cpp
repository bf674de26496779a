/*
 * Table-driven tests of the text utilities: digit counting, zero-filled integers, Roman and letter
 * numbering, version, size and duration formatting, position search, replacement, line splitting,
 * natural comparison, trimming and file extensions. Most tests fill an array of rows holding
 * inputs and the expected result, then loop over it and stream the row's name or value into the
 * failure message so a failing case can be identified. The natural-comparison rows are checked in
 * both orders, so the result must also flip sign when the arguments are swapped.
 */
#include "util/TextUtils.h"

#include "util/DateTime.h"
#include "util/FormatSettings.h"
#include "util/LocaleScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>

namespace {

// NaturalCompare returns a byte difference rather than -1, 0 or 1 (see the 'A' - 'C' check), so
// results are reduced to their sign before being compared.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(TextUtilsTest, CountDigitsAndIsNumeric)
{
  struct Row {
    const char* name;
    int32_t value, base;
    int digits;
  } rows[] = {
    {"zero has one digit", 0, 10, 1},   {"nine", 9, 10, 1},       {"ten", 10, 10, 2},
    {"255 in hex", 255, 16, 2},         {"256 in hex", 256, 16, 3}, {"-1 taken as unsigned, hex", -1, 16, 8},
    {"-1 taken as unsigned, decimal", -1, 10, 10}, {"INT_MAX", INT_MAX, 10, 10}, {"binary", 5, 2, 3},
  };
  // The -1 rows show the value is read as an unsigned 32-bit number: 0xFFFFFFFF has 8 hex digits
  // and 4294967295 has 10 decimal digits.
  for (const Row& r : rows) EXPECT_EQ(CountDigits(r.value, r.base), r.digits) << r.name;
  // Any base below 2 is rejected with std::invalid_argument rather than looping or dividing by
  // zero.
  EXPECT_THROW(CountDigits(5, 1), std::invalid_argument);
  EXPECT_THROW(CountDigits(5, 0), std::invalid_argument);

  struct NumRow {
    const char* name;
    const char* text;
    bool numeric;
  } nums[] = {
    {"digits", "0123", true}, {"empty", "", false},        {"sign", "-1", false},         {"blank", "1 2", false},
    {"letter", "12a", false}, {"arabic-indic digits", "\xD9\xA1\xD9\xA2", false}, {"invalid utf-8", "1\xFF", false},
  };
  // Only ASCII digits count: a sign, a blank, non-ASCII digits and invalid UTF-8 all make the text
  // non-numeric, and the empty text is not numeric either.
  for (const NumRow& r : nums) EXPECT_EQ(IsNumeric(r.text), r.numeric) << r.name;
}

TEST(TextUtilsTest, ZeroFilledIntegersAndTheirDigits)
{
  struct Row {
    const char* name;
    int64_t value;
    size_t width;
    unsigned base;
    const char* text;
    int digits;
  } rows[] = {
    {"zero", 0, 0, 10, "0", 1},
    {"padded", 42, 5, 10, "00042", 2},
    {"wider than the width", 12345, 3, 10, "12345", 5},
    {"minus before the zeros", -42, 5, 10, "-00042", 2},
    {"hex", 255, 4, 16, "00ff", 2},
    {"most negative", INT64_MIN, 0, 10, "-9223372036854775808", 19},
    {"negative counts its digits, not its bits", -1, 0, 10, "-1", 1},
  };
  // The width pads only the digits, so -42 at width 5 gives "-00042". MagnitudeDigits counts
  // digits of the absolute value, which for INT64_MIN cannot be held in an int64_t and still
  // yields 19.
  for (const Row& r : rows) {
    EXPECT_EQ(ZeroFilledInteger(r.value, r.width, r.base), r.text) << r.name;
    EXPECT_EQ(MagnitudeDigits(r.value, r.base), r.digits) << r.name;
  }
}

TEST(TextUtilsTest, RomanNumerals)
{
  struct Row {
    int32_t value;
    const char* roman;
  } rows[] = {{1, "I"},       {4, "IV"},        {9, "IX"},         {14, "XIV"},     {40, "XL"},
              {90, "XC"},     {400, "CD"},      {1994, "MCMXCIV"}, {3999, "MMMCMXCIX"}, {4000, "MMMM"},
              {0, ""},        {-5, ""},         {INT_MIN, ""}};
  // There is no upper limit (4000 becomes MMMM), while zero and every negative value, INT_MIN
  // included, give the empty string.
  for (const Row& r : rows) EXPECT_EQ(IntToRoman(r.value), r.roman) << r.value;
}

TEST(TextUtilsTest, LetterCounters)
{
  struct Row {
    int64_t value;
    bool lower;
    const char* letters;
  } rows[] = {{1, false, "A"},   {26, false, "Z"},   {27, false, "AA"}, {52, false, "AZ"},
              {53, false, "BA"}, {702, false, "ZZ"}, {703, false, "AAA"}, {28, true, "ab"},
              {INT64_MAX, false, "CRPXNLSKVLJFHG"}};
  // Letters form a base-26 count with no zero digit: 26 is Z, 27 is AA, 702 is ZZ and 703 is AAA.
  // Each row is also converted back to check the round trip, up to INT64_MAX.
  for (const Row& r : rows) {
    EXPECT_EQ(NumberToLetters(r.value, r.lower), r.letters) << r.value;
    EXPECT_EQ(LettersToNumber(r.letters, r.lower), r.value) << r.letters;
  }
  EXPECT_EQ(NumberToLetters(0, false), "");
  EXPECT_EQ(NumberToLetters(-3, true), "");

  struct BackRow {
    const char* name;
    const char* text;
    bool lower;
    int64_t value;
  } back[] = {
    {"non-letters skipped", "a-b", true, 28},
    {"empty", "", false, 0},
    {"no letters", "1\xC3\xA9", false, 0},
    // A letter of the other case counts by its place in the alphabet, not as a negative digit.
    {"upper case with LowerCase", "aB", true, 28},
    {"lower case without LowerCase", "Aa", false, 27},
    {"thirteen Z", "ZZZZZZZZZZZZZ", false, 2580398988131886038},
  };
  // A letter's value ignores its case, so with LowerCase "aB" is 1 * 26 + 2 = 28. Thirteen Z sum
  // 26 + 26^2 + ... + 26^13, which still fits in int64_t.
  for (const BackRow& r : back) EXPECT_EQ(LettersToNumber(r.text, r.lower), r.value) << r.name;
  // Fourteen Z exceed INT64_MAX, so the conversion throws EConvertError instead of wrapping.
  EXPECT_THROW(LettersToNumber("ZZZZZZZZZZZZZZ", false), EConvertError);
}

TEST(TextUtilsTest, VersionToStr)
{
  struct Row {
    int32_t version;
    const char* text;
  } rows[] = {{4030000, "4.03"}, {3880000, "3.88"}, {12345678, "12.34"}, {0, "0.00"}, {30000, "0.03"}};
  // The version packs the major part as value / 1000000 and the two-digit minor part next, so
  // 4030000 gives "4.03" and the last four digits of 12345678 are dropped.
  for (const Row& r : rows) EXPECT_EQ(VersionToStr(r.version), r.text) << r.version;
}

TEST(TextUtilsTest, FileSizes)
{
  // The locale scope lives for the whole test, so every FormatFileSize call below runs inside it.
  TLocaleScope locale;
  struct Row {
    int64_t size;
    const char* text;
  } rows[] = {
    {0, "0 b"},           {512, "512 b"},           {1023, "1023 b"},         {1024, "1.0 kb"},
    {1536, "1.5 kb"},     {1048575, "1024.0 kb"},   {1048576, "1.0 mb"},      {1073741824, "1.0 gb"},
    {1099511627775, "1024.0 gb"}, {1099511627776, "1.0 tb"}, {INT64_MAX, "8388608.0 tb"}, {-1, "-1 b"},
  };
  // Units step by 1024, and a size stays in the smaller unit until it reaches the next unit. Thus
  // 1048575 bytes is 1023.999 kb and prints as "1024.0 kb", tb is the largest unit, and a negative
  // size stays in bytes.
  for (const Row& r : rows) EXPECT_EQ(FormatFileSize(r.size), r.text) << r.size;

  // Settings passed explicitly replace the decimal separator used in the output.
  TFormatSettings comma;
  comma.DecimalSeparator = ",";
  EXPECT_EQ(FormatFileSize(1536, comma), "1,5 kb");
  EXPECT_EQ(FormatSizeInUnit(2621440, suMB, comma), "2,5");
  // An unknown unit number leaves the size in bytes, still printed with one decimal.
  EXPECT_EQ(FormatSizeInUnit(1500, 99, comma), "1500,0");
  EXPECT_EQ(SizeToUnit(3 * 1099511627776LL, suTB), 3.0);
  // Unit 0 applies no scaling.
  EXPECT_EQ(SizeToUnit(7, 0), 7.0);
}

TEST(TextUtilsTest, Durations)
{
  struct Row {
    int h, m, s;
    const char* text;
  } rows[] = {
    {0, 0, 5, "5secs"},           {0, 2, 5, "2mins, 5sec"},       {1, 0, 7, "1hr, 0min, 7sec"},
    {2, 30, 0, "2hrs, 30min, 0sec"}, {0, 0, 0, ""},                 {0, 0, 1, "1sec"},
    {0, 1, 0, "1min, 0sec"},      {1, 0, 0, "1hr, 0min, 0sec"},
  };
  // The leading unit is written in full and pluralised above one, as in "2mins" or "5secs". The
  // units after it stay singular, a zero minute is still shown once hours are present, and all
  // zeros give the empty string.
  for (const Row& r : rows) EXPECT_EQ(FormatDuration(r.h, r.m, r.s), r.text) << r.h << ":" << r.m << ":" << r.s;

  // Presetting -1 makes the checks fail if MsToHMS leaves any output untouched.
  int h = -1, m = -1, s = -1;
  // Milliseconds are truncated, not rounded: 3723999 ms is 3600 s + 120 s + 3.999 s, giving 1, 2,
  // 3.
  MsToHMS(3723999, h, m, s); // 1:02:03.999
  EXPECT_EQ(h, 1);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(s, 3);
  // 2147483647 ms truncates to 2147483 s, which is 596 h (2145600 s) with 1883 s left, or 31 min
  // and 23 s.
  MsToHMS(INT32_MAX, h, m, s);
  EXPECT_EQ(h, 596);
  EXPECT_EQ(m, 31);
  EXPECT_EQ(s, 23);
}

TEST(TextUtilsTest, Positions)
{
  struct Row {
    const char* name;
    int got, expected;
  } rows[] = {
    {"char", PosChar("a.b.c", '.'), 2},
    {"char from offset", PosChar("a.b.c", '.', 3), 4},
    {"char at offset", PosChar("a.b.c", '.', 4), 4},
    {"char after last", PosChar("a.b.c", '.', 5), 0},
    {"offset 0", PosChar("a.b.c", '.', 0), 0},
    {"offset past end", PosChar("a.b.c", '.', 6), 0},
    {"char no case, upper text", PosCharNoCase("abC", 'c'), 3},
    {"char no case, upper char", PosCharNoCase("abc", 'C'), 3},
    {"text", PosText("abcabc", "bc"), 2},
    {"text from offset", PosText("abcabc", "bc", 3), 5},
    {"text is case-sensitive", PosText("ABC", "b"), 0},
    {"empty sub", PosText("abc", ""), 0},
    {"text no case", PosTextNoCase("xABCabc", "bC"), 3},
    {"no case leaves non-ascii alone", PosTextNoCase("\xC3\x84rger", "\xC3\xA4"), 0},
    {"byte positions in utf-8", PosText("\xC3\xA9t\xC3\xA9", "t"), 3},
    {"case dispatcher, sensitive", PosTextCase("B", "abc", true), 0},
    {"case dispatcher, insensitive", PosTextCase("B", "abc", false), 2},
    {"occurrences of a symbol", CountOccurrences("a<b><c>", "<"), 2},
    {"occurrences in lower-cased text", CountOccurrences("AbAB", "ab"), 2},
    {"occurrences do not overlap", CountOccurrences("aaa", "aa"), 1},
    {"upper-case sub never matches", CountOccurrences("AB", "AB"), 0},
    {"empty sub counts nothing", CountOccurrences("abc", ""), 0},
  };
  // Positions and offsets are 1-based and 0 means not found. The character at the offset is itself
  // searched, and offset 0 or past the end finds nothing. Positions count bytes, so a two-byte
  // character before "t" puts it at 3. CountOccurrences lowercases the text but not the searched
  // part, and its matches do not overlap.
  for (const Row& r : rows) EXPECT_EQ(r.got, r.expected) << r.name;
}

TEST(TextUtilsTest, ReplaceText)
{
  struct Row {
    const char* name;
    const char *text, *old, *repl;
    bool caseSensitive;
    int occurrence;
    const char* expected;
  } rows[] = {
    {"second occurrence", "a-b-c", "-", "+", false, 2, "a-b+c"},
    {"too few occurrences", "a-b-c", "-", "+", false, 3, "a-b-c"},
    {"every occurrence", "a-b-c", "-", "+", false, 0, "a+b+c"},
    {"without case", "Photo PHOTO photo", "photo", "img", false, 0, "img img img"},
    {"with case", "Photo PHOTO photo", "photo", "img", true, 0, "Photo PHOTO img"},
    {"second without case", "Photo PHOTO photo", "PHOTO", "img", false, 2, "Photo img photo"},
    {"non-overlapping, all", "aaaa", "aa", "b", true, 0, "bb"},
    {"non-overlapping, second", "aaaa", "aa", "b", true, 2, "aab"},
    {"non-overlapping, third", "aaaa", "aa", "b", true, 3, "aaaa"},
    {"replacement holds the search", "ab", "a", "aa", false, 0, "aab"},
    {"empty old", "abc", "", "x", false, 0, "abc"},
    {"negative occurrence", "a-b", "-", "+", false, -1, "a-b"},
    {"replace with nothing", "a-b-c", "-", "", true, 0, "abc"},
    {"only ascii letters fold", "\xC3\x84rger \xC3\xA4rger", "\xC3\xA4rger", "x", false, 0, "\xC3\x84rger x"},
    {"invalid utf-8 kept", "\xFF-\xFE", "-", "+", false, 0, "\xFF+\xFE"},
  };
  // Occurrence 0 replaces every match and n > 0 only the n-th non-overlapping one. A negative n,
  // too few matches or an empty search term leave the text unchanged. Inserted text is not
  // searched again, and case folding covers ASCII letters only.
  for (const Row& r : rows)
    EXPECT_EQ(ReplaceText(r.text, r.old, r.repl, r.caseSensitive, r.occurrence), r.expected) << r.name;
}

TEST(TextUtilsTest, ReplaceWildcardSpan)
{
  struct Row {
    const char* name;
    const char *text, *pattern, *repl;
    bool caseSensitive;
    const char* expected;
  } rows[] = {
    {"parentheses", "a (b) c", "(*)", "[x]", false, "a [x] c"},
    {"no asterisk", "a (b) c", "()", "[x]", false, "a (b) c"},
    {"empty prefix from the start", "a (b) c", "*)", "[x]", false, "[x] c"},
    {"empty suffix to the end", "a (b) c", "(*", "[x]", false, "a [x]"},
    {"asterisk alone", "a (b) c", "*", "[x]", false, "[x]"},
    {"prefix missing", "a b c", "(*)", "[x]", false, "a b c"},
    {"suffix missing", "a (b c", "(*)", "[x]", false, "a (b c"},
    {"suffix after the prefix only", ")a(b)", "(*)", "[x]", false, ")a[x]"},
    {"prefix at the end", "ab(", "(*)", "[x]", false, "ab("},
    {"case-sensitive miss", "A (B) C", "(b*)", "[x]", true, "A (B) C"},
    {"case-insensitive hit", "A (B) C", "(b*)", "[x]", false, "A [x] C"},
    {"second asterisk is ordinary", "xa1b*cx", "a*b*c", "[x]", false, "x[x]x"},
    {"first span only", "(a)(b)", "(*)", "-", false, "-(b)"},
    {"empty replacement", "a (b) c", " (*)", "", false, "a c"},
  };
  // The pattern is split at its first asterisk; any later asterisk is matched literally. The first
  // prefix match and the first suffix match after it bound the span, both included, and only that
  // span is replaced. An empty prefix means the start of the text and an empty suffix its end.
  for (const Row& r : rows)
    EXPECT_EQ(ReplaceWildcardSpan(r.text, r.pattern, r.repl, r.caseSensitive), r.expected) << r.name;
}

TEST(TextUtilsTest, StringsToArray)
{
  struct Row {
    const char* name;
    const char* text;
    std::vector<std::string> lines;
  } rows[] = {
    {"empty", "", {}},
    {"one line", "a", {"a"}},
    {"final break", "a\n", {"a"}},
    {"mixed breaks", "a\r\nb\rc\nd", {"a", "b", "c", "d"}},
    {"empty lines kept", "a\n\nb", {"a", "", "b"}},
  };
  // CRLF, CR and LF all end a line. One final break adds no empty line, but empty lines between
  // breaks are kept.
  for (const Row& r : rows) EXPECT_EQ(StringsToArray(r.text), r.lines) << r.name;
}

TEST(TextUtilsTest, NaturalCompare)
{
  struct Row {
    const char* name;
    const char *a, *b;
    int sign;
  } rows[] = {
    {"numbers by value", "img2.jpg", "img10.jpg", -1},
    {"x9 before x10", "x9", "x10", -1},
    {"case ignored", "abc", "ABC", 0},
    {"goes on after equal numbers", "a1b2", "a1b10", -1},
    {"leading zeros equal", "a01", "a1", 0},
    {"text before numbers differs in case", "File10", "file9", -1},
    {"rest compared without case", "IMG_0001.JPG", "IMG_0001.jpg", 0},
    {"different prefixes", "DSC01234.jpg", "IMG_0001.JPG", -1},
    {"digits at different places", "ab1", "a2", 1},
    {"prefix of the other", "photo", "photo 2", -1},
    {"no digits at all", "b", "a", 1},
    {"number first", "10", "9", 1},
    {"number beyond 64 bits compared as text", "a9223372036854775808", "a95", -1},
    {"largest 64-bit number compared as number", "a9223372036854775807", "a95", 1},
    {"twenty digits compared as text", "a10000000000000000000", "a9", -1},
    {"empty texts", "", "", 0},
    {"empty first", "", "a", -1},
    {"utf-8 prefix before numbers", "\xC3\xA9t\xC3\xA9 2", "\xC3\xA9t\xC3\xA9 10", -1},
    {"bytes above 127 after letters", "\xC3\xA4", "z", 1},
    {"invalid utf-8", "\xFF", "\x80", 1},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(Sign(NaturalCompare(r.a, r.b)), r.sign) << r.name;
    // Digit runs compare by value only while they fit in int64_t, so 9223372036854775808 falls
    // back to text order against 95.
    EXPECT_EQ(Sign(NaturalCompare(r.b, r.a)), -r.sign) << r.name << " (swapped)";
  }
  // Differing text bytes are compared case-insensitively as upper case, so "a" against "c" returns
  // 'A' - 'C'.
  EXPECT_EQ(NaturalCompare("a", "c"), 'A' - 'C'); // the difference of the first differing bytes

  const std::vector<std::string> list = {"img10", "img2"};
  // Elements are picked by index, and an index past the end throws std::out_of_range.
  EXPECT_GT(NaturalCompareStrings(list, 0, 1), 0);
  EXPECT_THROW(NaturalCompareStrings(list, 0, 2), std::out_of_range);
}

TEST(TextUtilsTest, NaturalCompareOfManyDigitRunsKeepsTheStack)
{
  std::string a, b;
  // 300000 digit runs that differ only in the last one (2 against 10) require the comparison to
  // walk them all without exhausting the stack.
  for (int i = 0; i < 300000; ++i) a += "1a";
  b = a;
  a += "2";
  b += "10";
  EXPECT_LT(NaturalCompare(a, b), 0);
}

TEST(TextUtilsTest, NaturalSortOfCameraNames)
{
  std::vector<std::string> names = {"IMG_10.jpg", "img_9.JPG", "DSC01234.jpg", "IMG_2.jpg", "a", "IMG_1.jpg"};
  // The comparator is a strict ordering (result below zero), which std::stable_sort requires, and
  // stability keeps equal names in their input order.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& x, const std::string& y) { return NaturalCompare(x, y) < 0; });
  // IMG_ and img_ differ in case before the numbers, so those pairs compare as plain text.
  const std::vector<std::string> expected = {"a", "DSC01234.jpg", "IMG_1.jpg", "IMG_2.jpg", "IMG_10.jpg", "img_9.JPG"};
  EXPECT_EQ(names, expected);
}

TEST(TextUtilsTest, TrimTrailingDots)
{
  struct Row {
    const char* name;
    const char* text;
    const char* expected;
  } rows[] = {
    {"three trailing dots", "name...", "name"},
    {"tab in the middle", "a\tb", "ab"},
    {"dots only", "...", ""},
    {"inner dot kept", "a.b", "a.b"},
    {"empty", "", ""},
    {"every control character", "\x01" "a\x1F" "b\n", "ab"},
    {"delete and utf-8 kept", "\x7F\xC3\xBC.", "\x7F\xC3\xBC"},
    {"dot before a blank kept", "a. ", "a. "},
  };
  // Every control character below 0x20 is removed wherever it occurs, then trailing dots are
  // dropped. DEL and bytes above 127 are kept, and a dot followed by a blank is not trailing, so
  // it stays.
  for (const Row& r : rows) EXPECT_EQ(TrimTrailingDots(r.text), r.expected) << r.name;
}

TEST(TextUtilsTest, Extensions)
{
  struct Row {
    const char* name;
    const char *file, *ext;
    const char *changed, *extension;
  } rows[] = {
    {"replaced", "photo.jpeg", "jpg", "photo.jpg", "jpeg"},
    {"dot given", "photo.jpeg", ".png", "photo.png", "jpeg"},
    {"empty leaves a dot", "a.txt", "", "a.", "txt"},
    {"last dot counts", "a.tar.gz", "bz2", "a.tar.bz2", "gz"},
    {"none appended", "README", "md", "README.md", ""},
    {"dot in a folder name only", "/x.y/file", "txt", "/x.y/file.txt", ""},
    {"path kept", "/home/u/a.b", "c", "/home/u/a.c", "b"},
    {"trailing dot", "a.", "txt", "a.txt", ""},
    {"hidden name has none", "/h/.profile", "txt", "/h/.profile.txt", ""},
    {"hidden name with one", "/h/.config.json", "yaml", "/h/.config.yaml", "json"},
    {"only dots", "/h/..", "x", "/h/...x", ""},
  };
  // Only a dot in the last path component that is not its first character starts an extension.
  // That is why ".profile" and ".." have none, and "/h/.." becomes "/h/...x".
  for (const Row& r : rows) {
    EXPECT_EQ(ChangeFileExtDot(r.file, r.ext), r.changed) << r.name;
    EXPECT_EQ(ExtractFileExtNoDot(r.file), r.extension) << r.name;
  }
  // The ".lnk" ending matches in any case, but the text must end with the dot-prefixed form, so a
  // bare "lnk" or a further extension does not match.
  EXPECT_TRUE(IsShortcutFile("Link.LNK"));
  EXPECT_TRUE(IsShortcutFile(".lnk"));
  EXPECT_FALSE(IsShortcutFile("lnk"));
  EXPECT_FALSE(IsShortcutFile("a.lnk.txt"));
}

} // namespace
