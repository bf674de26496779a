/*
 * Checks the three position resolvers and ResolvePosition. Each resolver turns a setting (a
 * number, a plain or quoted text, or a regular expression) and a start into a position within a
 * name. ResolvePosition first expands tags in the setting against an item. CheckRows runs each
 * table row twice: with CountMode off the result is a position, with it on a count. Text searches
 * from the left ignore case, searches from the right keep it, and expressions count bytes where
 * texts count characters. StripQuotes removes only a matching pair, and numbers beyond 32 bits or
 * bad expressions throw.
 */
#include "engine/tags/PositionResolver.h"

#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "metadata/MetaData.h"
#include "settings/Config.h"
#include "util/DateTime.h"
#include "util/Regex.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

enum TMode { FromLeft, FromRight, ByRegex };

struct TRow {
  const char* Case;
  TMode Mode;
  std::string Setting;
  int32_t Start;
  // Position is expected with CountMode off and Count with it on.
  int32_t Position; // CountMode off
  int32_t Count;    // CountMode on
};

int32_t Resolve(TMode Mode, const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode)
{
  switch (Mode) {
  case FromLeft:
    return ResolvePositionFromLeft(Text, Setting, Start, CountMode);
  case FromRight:
    return ResolvePositionFromRight(Text, Setting, Start, CountMode);
  case ByRegex:
    return ResolvePositionByRegex(Text, Setting, Start, CountMode);
  }
  // Only reached for a value outside the three modes.
  return -1;
}

void CheckRows(const std::string& Text, std::initializer_list<TRow> Rows)
{
  for (const TRow& r : Rows) {
    EXPECT_EQ(Resolve(r.Mode, Text, r.Setting, r.Start, false), r.Position) << r.Case << " (position)";
    EXPECT_EQ(Resolve(r.Mode, Text, r.Setting, r.Start, true), r.Count) << r.Case << " (count)";
  }
}

TEST(PositionResolverTest, NumbersAndTextsInAnAsciiName)
{
  // From the left, a number n from start s gives s+n-1 and count n: 3 from 4 gives 6 and 3. A text
  // gives one past its end and the count of characters from the start to its beginning: ( from 1
  // gives 5 and 3. A number beyond the text is not clamped. An expression is matched from the
  // start on and counts from there: d.f from 3 matches at the third character of c(def)gh, giving
  // 6 and 2.
  CheckRows("abc(def)gh", {
    {"left number", FromLeft, "3", 1, 3, 3},
    {"left number from 4", FromLeft, "3", 4, 6, 3},
    {"left text", FromLeft, "(", 1, 5, 3},
    {"left text from 5", FromLeft, ")", 5, 9, 3},
    {"left not found", FromLeft, "x", 1, 0, 0},
    {"left start below 1", FromLeft, "3", -4, 3, 3},
    {"left number beyond the text", FromLeft, "20", 1, 20, 20},
    {"left ignores case", FromLeft, "DEF", 1, 8, 4},
    {"left found before start is missed", FromLeft, "(", 6, 0, 0},
    {"right number", FromRight, "1", 10, 10, 1},
    {"right number 3", FromRight, "3", 10, 8, 3},
    {"right text", FromRight, ")", 10, 8, 1},
    {"right text from 8", FromRight, "(", 8, 4, 3},
    {"right not found", FromRight, "x", 10, 0, 0},
    {"right keeps case", FromRight, "DEF", 10, 0, 0},
    {"right must end by start", FromRight, "gh", 9, 0, 0},
    {"right start beyond length", FromRight, "gh", 50, 9, 0},
    {"right start below 1", FromRight, "a", 0, 0, 0},
    {"right longer than text", FromRight, "abc(def)ghi", 10, 0, 0},
    {"regex", ByRegex, "d.f", 1, 8, 4},
    {"regex from 3", ByRegex, "d.f", 3, 6, 2},
    {"regex ignores case", ByRegex, "D.F", 1, 8, 4},
    {"regex number", ByRegex, "3", 4, 6, 3},
    {"regex no match", ByRegex, "z+", 1, 0, 0},
    {"regex start past the end", ByRegex, "a", 40, 0, 0},
  });
}

// A two-byte letter counts as one character for texts. The expression d.f instead matches bytes 6
// to 9, with é at bytes 7 and 8, giving 10 and count 5. Upper-case ÄBC still matches äbc from the
// left.
TEST(PositionResolverTest, MultiByteNamesCountCharactersButExpressionsCountBytes)
{
  // Ten characters, twelve bytes: a-umlaut and e-acute take two bytes each.
  CheckRows("\xC3\xA4" "bc(d\xC3\xA9" "f)gh", {
    {"left text after two-byte letter", FromLeft, "(", 1, 5, 3},
    {"left text with two-byte letter", FromLeft, "d\xC3\xA9" "f", 1, 8, 4},
    {"left upper-case umlaut", FromLeft, "\xC3\x84" "BC", 1, 4, 0},
    {"left from character 5", FromLeft, ")", 5, 9, 3},
    {"right text", FromRight, ")", 10, 8, 1},
    {"right text from 8", FromRight, "(", 8, 4, 3},
    {"right two-byte letter", FromRight, "\xC3\xA9", 10, 6, 3},
    {"regex in bytes, a dot takes the whole two-byte letter", ByRegex, "d.f", 1, 10, 5},
    {"regex from byte 3", ByRegex, "\\(", 3, 4, 2},
  });
}

TEST(PositionResolverTest, QuotesAroundTextsAreStripped)
{
  // A lone quote is searched as itself by text searches, but an expression strips it to nothing. A
  // leading minus or blank turns a number into a text, so -1 is searched literally.
  CheckRows("a'b\"c d", {
    {"single quotes", FromLeft, "'c d'", 1, 8, 4},
    {"double quotes", FromLeft, "\"b\"", 1, 4, 2},
    {"lone single quote searched", FromLeft, "'", 1, 3, 1},
    {"lone double quote searched", FromRight, "\"", 7, 4, 2},
    {"unmatched quote kept", FromLeft, "\"c", 1, 6, 3},
    {"mixed quotes kept", FromLeft, "'b\"", 1, 5, 1},
    {"empty pair gives nothing", FromLeft, "''", 1, 0, 0},
    {"regex strips a lone quote to nothing", ByRegex, "'", 1, 0, 0},
    {"regex strips a pair", ByRegex, "'c.d'", 1, 8, 4},
    {"sign makes a text", FromLeft, "-1", 1, 0, 0},
    {"blank makes a text", FromLeft, " d", 1, 8, 5},
  });
}

TEST(PositionResolverTest, BadNumbersAndExpressionsRaise)
{
  // One past the 32-bit maximum throws, as do the 11-digit numbers.
  EXPECT_THROW(ResolvePositionFromLeft("abc", "2147483648", 1, false), EConvertError);
  EXPECT_THROW(ResolvePositionFromRight("abc", "99999999999", 3, true), EConvertError);
  EXPECT_THROW(ResolvePositionByRegex("abc", "a(", 1, false), ERegexError);
  // The maximum itself is accepted, and the start is not added when the number is that large.
  EXPECT_EQ(ResolvePositionFromLeft("abc", "2147483647", 5, false), 2147483647);
}

TEST(PositionResolverTest, StripQuotesNeedsAMatchingPair)
{
  struct Row {
    const char* S;
    const char* Stripped;
  } rows[] = {
    {"'ab'", "ab"}, {"\"ab\"", "ab"}, {"'ab\"", "'ab\""}, {"ab", "ab"}, {"'", ""}, {"\"\"", ""}, {"", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(StripQuotes(r.S), r.Stripped) << r.S;
}

// Settings with tags: the item's metadata values feed them.
class ResolvePositionTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Both globals are reset before and after each test so settings and bindings do not leak
    // between tests.
    TagParser = TTagParser();
    Config = TConfig();
    Item.MetaData = std::make_unique<TMetaData>();
    Item.MetaData->AddValue("open", "(");
    Item.MetaData->AddValue("digit", "3");
  }
  void TearDown() override
  {
    TagParser = TTagParser();
    Config = TConfig();
  }
  // The path never exists. The tags here read only the item's metadata values.
  TRenInfo Item{"/nowhere/abc(def)gh", true};
};

TEST_F(ResolvePositionTest, SettingsAreExpandedAndSearchedAsTexts)
{
  struct Row {
    const char* Case;
    std::string Text, Setting;
    int32_t Start;
    bool CountMode, Backwards, RegEx;
    int32_t Result;
  } rows[] = {
    {"number stays a number", "abc(def)gh", "3", 1, false, false, false, 3},
    {"tag expanded and found", "abc(def)gh", "<open>", 1, false, false, false, 5},
    {"digits from a tag are a text", "ab3c", "<digit>", 1, false, false, false, 4},
    {"empty setting gives nothing", "abc", "", 1, false, false, false, 0},
    {"single quotes stay after wrapping", "a'b'c", "'b'", 1, false, false, false, 5},
    {"leading double quote not wrapped", "a\"bc", "\"bc", 1, false, false, false, 5},
    {"backwards start 1 is the last character", "abc(def)gh", ")", 1, false, true, false, 8},
    {"backwards start 3 mirrored to 8", "abc(def)gh", "(", 3, true, true, false, 3},
    {"backwards number", "abc(def)gh", "3", 1, false, true, false, 8},
    {"expression not mirrored", "abc(def)gh", "d.f", 3, false, true, true, 6},
    {"expression from a tag", "ab3c", "<digit>", 1, false, false, true, 4},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(ResolvePosition(r.Text, PrepareTemplate(r.Setting), 0, r.Start, Item, r.CountMode, r.Backwards, r.RegEx),
              r.Result)
      << r.Case;
    EXPECT_EQ(Item.ErrorCode(), 100) << r.Case;
  }
}

TEST_F(ResolvePositionTest, AFailingTagMarksTheItemAndTheRestIsSearched)
{
  TagParser.BindTag("md5", [](TTagParser&, std::string&, const TTagParams&, int32_t, TRenInfo&) {
    throw std::runtime_error("unreadable");
  });
  // The throwing tag stays as the literal <md5>. It is found at characters 2 to 6 of x<md5>y, so
  // the result is 7, and the item goes to 116.
  EXPECT_EQ(ResolvePosition("x<md5>y", "<md5>", 0, 1, Item, false, false, false), 7);
  EXPECT_EQ(Item.ErrorCode(), 116);
}

} // namespace
