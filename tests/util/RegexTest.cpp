/*
 * Tests TRegex replacing, template expansion, match positions, error reporting, the match limit
 * and JIT results, plus ConvertGroupReferences. ReplaceMatches is tested with its occurrence
 * number and substitution flag, and ReplaceNthMatch with a zero-based index. Errors must carry the
 * library's messages and offsets. Each table row builds a fresh TRegex, so no state carries over
 * between rows.
 */
#include "util/Regex.h"

#include <gtest/gtest.h>

namespace {

// One row type serves both replace tables. ReplaceMatches reads n as a one-based occurrence with 0
// meaning all, and ReplaceNthMatch reads it as a zero-based index.
struct ReplaceRow {
  const char* name;
  const char* expression;
  bool caseInsensitive;
  const char* input;
  const char* replacement;
  bool substitute;
  int n;
  const char* expected;
};

TEST(RegexTest, ReplaceMatchesByOccurrence)
{
  // Here n counts from 1: 2 replaces only the second number, and 4 finds none and leaves the input
  // unchanged. An escaped dollar drops the match, and with substitute false the replacement is
  // inserted literally.
  const ReplaceRow rows[] = {
      {"all numbers", "(\\d+)", false, "a1b22c333", "[$1]", true, 0, "a[1]b[22]c[333]"},
      {"second number", "(\\d+)", false, "a1b22c333", "[$1]", true, 2, "a1b[22]c333"},
      {"no fourth number", "(\\d+)", false, "a1b22c333", "[$1]", true, 4, "a1b22c333"},
      {"no match", "x", false, "abc", "y", true, 0, "abc"},
      {"empty input", "a*", false, "", "-", true, 0, "-"},
      {"empty matches between bytes", "x*", false, "abc", "-", true, 0, "-a-b-c-"},
      {"without substitution", "(b)", false, "abc", "[$1]", false, 0, "a[$1]c"},
      {"escaped dollar drops the match", "b", false, "abc", "\\$", true, 0, "ac"},
      {"lone dollar stays", "b", false, "abc", "$", true, 0, "a$c"},
      {"escaped dollar without substitution", "b", false, "abc", "\\$", false, 0, "a\\$c"},
      {"case-insensitive option", "B", true, "abcB", "x", true, 0, "axcx"},
      {"case-sensitive by default", "B", false, "abcB", "x", true, 0, "abcx"},
      {"inline option", "(?i)B", false, "abcB", "x", true, 0, "axcx"},
      {"comment group", "a(?#note)b", false, "xaby", "-", true, 0, "x-y"},
      {"dot matches a line break", "a.b", false, "a\nb", "X", true, 0, "X"},
      {"caret only at the start", "^b", false, "a\nb", "X", true, 0, "a\nb"},
      {"dollar only at the very end", "a$", false, "a\n", "X", true, 0, "a\n"},
      {"lazy quantifier", "<.+?>", false, "<a><b>", "T", true, 0, "TT"},
      {"dot is one character", "^.", false, "\xc3\xa9t\xc3\xa9", "e", true, 0, "et\xc3\xa9"},
      {"set of accented letters", "[\xc3\xa9\xc3\xa8]", false, "\xc3\x83", "e", true, 0, "\xc3\x83"},
      {"empty matches between characters", "x*", false, "\xc3\xa9", "-", true, 0, "-\xc3\xa9-"},
      {"invalid bytes match nothing", ".", false, "a\xff" "b", "-", true, 0, "-\xff-"},
      {"a code point, not a byte", "\\xff", false, "a\xff" "b\xc3\xbf", "-", true, 0, "a\xff" "b-"},
  };
  for (const auto& r : rows) {
    TRegex re(r.expression, r.caseInsensitive);
    EXPECT_EQ(re.ReplaceMatches(r.input, r.replacement, r.substitute, r.n), r.expected) << r.name;
  }
}

TEST(RegexTest, ReplaceNthMatchCountsFromZero)
{
  const ReplaceRow rows[] = {
      {"first", "(\\d+)", false, "a1b22c333", "<$1>", true, 0, "a<1>b22c333"},
      {"second", "(\\d+)", false, "a1b22c333", "<$1>", true, 1, "a1b<22>c333"},
      {"beyond the last", "(\\d+)", false, "a1b22c333", "<$1>", true, 3, "a1b22c333"},
      {"negative", "(\\d+)", false, "a1b22c333", "<$1>", true, -1, "a1b22c333"},
      {"escaped dollar is kept here", "b", false, "abc", "\\$", true, 0, "a$c"},
      {"renumber style", "(\\d+)", false, "x007y8", "009", true, 0, "x009y8"},
  };
  for (const auto& r : rows) {
    TRegex re(r.expression, r.caseInsensitive);
    // ReplaceNthMatch takes the index before the substitute flag, the reverse of ReplaceMatches. A
    // negative or too large index changes nothing, and here an escaped dollar becomes a plain
    // dollar.
    EXPECT_EQ(re.ReplaceNthMatch(r.input, r.replacement, r.n, r.substitute), r.expected) << r.name;
  }
}

TEST(RegexTest, TemplatesExpandGroupsEscapesAndCase)
{
  struct Row {
    const char* name;
    const char* expression;
    const char* input;
    const char* templ;
    const char* expected;
  } rows[] = {
      {"whole match", "b+", "abbc", "<$0>", "a<bb>c"},
      {"braced group", "(a)(b)", "ab", "${2}${1}", "ba"},
      {"braced group past nine", "(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", "abcdefghij", "${10}", "j"},
      {"single digit only", "(a)", "a", "$12", "a2"},
      {"unknown group gives nothing", "(a)", "a", "[$5]", "[]"},
      {"group that did not take part", "(a)|(b)", "b", "[$1]", "[]"},
      {"dollar before a letter stays", "a", "a", "$x", "$x"},
      {"unclosed brace stays literal", "a", "a", "${1", "${1"},
      {"trailing dollar", "a", "a", "x$", "x$"},
      {"line feed and tab", "a", "a", "1\\n2\\t3", "1\n2\t3"},
      {"escaped other character", "a", "a", "\\$1\\\\", "$1\\"},
      {"trailing backslash", "a", "a", "x\\", "x\\"},
      {"upper whole group", "([a-z]+)", "ab12cd", "\\U$1", "AB12CD"},
      {"lower whole group", "(.+)", "ABC", "\\L$1", "abc"},
      {"upper first of group", "(abc)", "abc", "\\u$1", "Abc"},
      {"lower first of group", "(ABC)", "ABC", "\\l$1", "aBC"},
      {"case change of one literal", "a", "a", "\\Uxyz", "Xyz"},
      {"case outside ASCII", "(.+)", "\xc3\xa9t\xc3\xa9", "\\U$1", "\xc3\x89T\xc3\x89"},
      {"first letter outside ASCII", "(.+)", "\xc3\xa9t\xc3\xa9", "\\u$1", "\xc3\x89t\xc3\xa9"},
      {"case change keeps invalid bytes", "(.+)", "a\xff", "\\U$1", "A\xff"},
  };
  for (const auto& r : rows) {
    TRegex re(r.expression);
    EXPECT_EQ(re.ReplaceMatches(r.input, r.templ, true, 0), r.expected) << r.name;
  }
}

TEST(RegexTest, MatchPositionsAreOneBasedBytes)
{
  // The optional (x) group takes no part, so its position is 0; two bytes and a dash come before
  // 42, so it starts at byte 4 counting from 1.
  TRegex re("(x)?(\\d+)");
  ASSERT_TRUE(re.Exec("\xc3\xa9-42 7"));
  EXPECT_EQ(re.MatchPos(0), 4u);
  EXPECT_EQ(re.MatchLen(0), 2u);
  EXPECT_EQ(re.MatchPos(1), 0u); // did not take part
  EXPECT_EQ(re.Match(2), "42");
  EXPECT_EQ(re.SubExprMatchCount(), 2);
  ASSERT_TRUE(re.ExecNext());
  // ExecNext continues after the previous match and finds 7 at byte 7.
  EXPECT_EQ(re.MatchPos(0), 7u);
  EXPECT_FALSE(re.ExecNext());
  EXPECT_FALSE(re.Exec(""));
}

TEST(RegexTest, ConvertGroupReferences)
{
  struct Row {
    const char* name;
    const char* input;
    const char* expected;
  } rows[] = {
      {"digits", "x\\1y\\2", "x$1y$2"},
      {"not a digit", "\\a", "\\a"},
      {"backslash at the end", "ab\\", "ab\\"},
      {"zero", "\\0", "$0"},
      {"empty", "", ""},
      {"escaped backslash before a digit", "\\\\1", "\\$1"},
  };
  // Only a backslash directly before a digit is converted, so with two backslashes before 1 the
  // first stays and the second becomes $ together with the digit.
  for (const auto& r : rows) EXPECT_EQ(ConvertGroupReferences(r.input), r.expected) << r.name;
}

TEST(RegexTest, BadExpressionsRaisePcreMessages)
{
  // Construction does not raise; the error comes once ReplaceMatches uses the pattern, with offset
  // 3, the end of the three-byte pattern where the parenthesis is missing.
  TRegex re("a(b");
  try {
    re.ReplaceMatches("ab", "x", true, 0);
    FAIL() << "no error";
  } catch (const ERegexError& e) {
    EXPECT_STREQ(e.what(), "missing closing parenthesis");
    EXPECT_EQ(e.Offset, 3u);
  }
  TRegex unmatched("[a-");
  EXPECT_THROW(unmatched.Exec("a"), ERegexError);
}

TEST(RegexTest, RunawayPatternFailsInsteadOfHanging)
{
  for (bool jit : {false, true}) {
    // Nested quantifiers with a subject that fails only at its last character make backtracking
    // grow very fast; a limit error is expected from both the interpreter and the JIT.
    TRegex re("^(\\w+\\s?)*$");
    re.SetUseJit(jit);
    std::string subject(40, 'a');
    subject += '!';
    try {
      re.Exec(subject);
      FAIL() << "no error, jit " << jit;
    } catch (const ERegexError& e) {
      EXPECT_NE(std::string(e.what()).find("limit"), std::string::npos) << e.what() << ", jit " << jit;
    }
  }
}

TEST(RegexTest, JitGivesTheSameResults)
{
  TRegex re("(\\d+)", false);
  re.SetUseJit(true);
  EXPECT_EQ(re.ReplaceMatches("a1b22", "<$1>", true, 0), "a<1>b<22>");
  EXPECT_EQ(re.ReplaceMatches("x9", "<$1>", true, 0), "x<9>");
}

} // namespace
