/*
 * Tests the process-wide tag parser and its helpers: the table of registered tag names, binding
 * handlers to them, template preparation, bracket checking, splitting tag text into a name and
 * parameters, zero padding, integer formatting, and replacing characters not allowed in file
 * names. The fixture rebuilds the global TagParser and Config before and after each test, because
 * the table, the value cache and the replacement text live in those shared objects.
 */
#include "engine/TagParser.h"

#include "settings/Config.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace {

// The shared parser and the settings are process-wide: every test starts from fresh ones.
class TagParserTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset()
  {
    // Assigning default-constructed objects restores the full table and default settings, so a
    // test that binds tags or changes RenameReplaceChar leaves nothing behind.
    TagParser = TTagParser();
    Config = TConfig();
  }
};

TEST_F(TagParserTest, TableHoldsEveryNameAndTheBlanklessAliases)
{
  // The count includes the blank-less aliases such as "incnr" beside "inc nr". Keys are lower-case
  // with single blanks, so "Inc Nr", "inc  nr" and the empty string are not found.
  EXPECT_EQ(TagParser.Tags.size(), 131u);
  struct Row {
    const char* Name;
    bool Registered;
  } rows[] = {
    {"ext", true},           {"inc nr", true},          {"incnr", true},       {"numfiles", true},
    {"dirname", true},       {"foldername", true},      {"numitems", true},    {"decnr", true},
    {"incalpha", true},      {"inchex", true},          {"incroman", true},    {"filecontent", true},
    {"fileline", true},      {"randstr", true},         {"incnrdir", true},    {"gps country short", true},
    {"unixtimestamp modified", true}, {"sha1", true},   {"imgwidth", false},   {"filesizekb", false},
    {"inc  nr", false},      {"Inc Nr", false},         {"videodate", false},  {"", false},
  };
  for (const Row& r : rows) EXPECT_EQ(TagParser.Tags.count(r.Name), r.Registered ? 1u : 0u) << r.Name;
}

TEST_F(TagParserTest, BindingAMethodReachesTheNameAndItsAlias)
{
  // The unary + turns the captureless lambda into a plain function pointer, so it can be compared
  // with the stored Method.
  auto Method = [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) { Value = "x"; };
  TTagParser Parser;
  Parser.BindTag("inc nr", Method);
  EXPECT_EQ(Parser.Tags["inc nr"].Method, +Method);
  EXPECT_EQ(Parser.Tags["incnr"].Method, +Method);
  EXPECT_NE(Parser.Tags["dec nr"].Method, +Method);
  // Binding needs the exact table key. A double blank or capitals throw logic_error and add no
  // entry.
  EXPECT_THROW(Parser.BindTag("inc  nr", Method), std::logic_error);
  EXPECT_THROW(Parser.BindTag("Inc Nr", Method), std::logic_error);
}

TEST_F(TagParserTest, PrepareLowerCasesTagNamesAndDropsControlCharacters)
{
  struct Row {
    const char* Case;
    std::string Template;
    std::string Prepared;
  } rows[] = {
    {"name lower-cased", "<Inc Nr:1>", "<inc nr:1>"},
    {"every spelling alike", "<INC NR>", "<inc nr>"},
    {"parameters keep their case", "<Word:Abc:DEF>", "<word:Abc:DEF>"},
    {"text outside tags kept", "IMG_<Img Year>_X", "IMG_<img year>_X"},
    {"non-ASCII bytes unchanged", "<\xC3\x84" "Bc>", "<\xC3\x84" "bc>"},
    {"line breaks and tabs dropped", "a\r\n<In\tc Nr>\x01z", "a<inc nr>z"},
    {"quotes unknown: < in a parameter", "<Word:\"<AB:C\">", "<word:\"<ab:C\">"},
    {"stray > ends lower-casing", "A>B<C", "A>B<c"},
    {"empty stays empty", "", ""},
  };
  // Only text after a < is lower-cased, up to the first colon, and only ASCII letters change. In
  // "<Word:\"<AB:C\">" the inner < starts a new tag name, because quotes are not understood here.
  // Bytes below 0x20 are removed everywhere, even inside a tag name.
  for (const Row& r : rows) EXPECT_EQ(TagParser.PrepareTemplate(r.Template), r.Prepared) << r.Case;
}

TEST_F(TagParserTest, PrepareEmptiesTheValueCacheEvenForAnEmptyTemplate)
{
  // Called through the free PrepareTemplate, the cache is cleared even when the template is empty.
  TagParser.Cache = {"1", "2"};
  PrepareTemplate("");
  EXPECT_TRUE(TagParser.Cache.empty());
  TagParser.Cache = {"3"};
  PrepareTemplate("<rand>");
  EXPECT_TRUE(TagParser.Cache.empty());
}

TEST_F(TagParserTest, CheckCountsAngleBracketsOnly)
{
  struct Row {
    const char* Case;
    std::string Template;
    int32_t Status;
  } rows[] = {
    {"empty", "", 100},           {"plain text", "abc", 100},   {"one tag", "<a>", 100},
    {"reversed pair", "><", 100}, {"nested pair", "<<>>", 100}, {"open only", "<a", 116},
    {"close only", "a>", 116},    {"extra open", "<<a>", 116},  {"extra close", "<a>>", 116},
  };
  // Only the counts of < and > are compared: 100 when they are equal and 116 when they differ,
  // whatever their order ("><" passes).
  for (const Row& r : rows) EXPECT_EQ(CheckTemplate(r.Template), r.Status) << r.Case;
}

TEST_F(TagParserTest, TagNameRunsToTheFirstColon)
{
  struct Row {
    const char* TagText;
    const char* Name;
  } rows[] = {
    {"<inc nr:1>", "inc nr"}, {"<ext>", "ext"}, {"<>", ""},      {"<a<b>", "a<b"},
    {"<:x>", ""},             {"<a:b:c>", "a"}, {"< x>", " x"},
  };
  // The name is the text after the leading < up to the first colon or the closing >. An inner <
  // and a leading blank are kept.
  for (const Row& r : rows) EXPECT_EQ(TTagParser::GetTagName(r.TagText), r.Name) << r.TagText;
}

TEST_F(TagParserTest, ParametersSplitAtColonsWithDoubleQuotes)
{
  struct Row {
    const char* TagText;
    TTagParams Params;
  } rows[] = {
    {"<inc nr>", {}},
    {"<inc nr:>", {}},
    {"<x:1>", {"1"}},
    {"<x:a::b>", {"a", "", "b"}},
    {"<x:a:>", {"a", ""}},
    {"<x::a>", {"", "a"}},
    {"<x:::>", {"", "", ""}},
    {"<x:\"x:y\">", {"x:y"}},
    {"<x:\"a\"\"b\">", {"a\"b"}},
    {"<x:\"ab\"cd>", {"ab", "cd"}},
    {"<x:\"ab\":cd>", {"ab", "cd"}},
    {"<x:\"open:end>", {"open:end"}},
    {"<x:\"\">", {""}},
    {"<x: a : b >", {" a ", " b "}},
    {"<x:a\"b\":c>", {"a\"b\"", "c"}},
  };
  for (const Row& r : rows) {
    // The "left over" entry checks that SplitParameters clears the list first.
    TTagParams Params = {"left over"};
    TTagParser::SplitParameters(r.TagText, Params);
    EXPECT_EQ(Params, r.Params) << r.TagText;
  }
}

TEST_F(TagParserTest, ZeroPadTakesOneDigitOrARunOfZeros)
{
  struct Row {
    const char* Case;
    std::string Value, Param, Padded;
  } rows[] = {
    {"digit width", "ab", "3", "0ab"},
    {"digit below length", "abcd", "3", "abcd"},
    {"nine", "7", "9", "000000007"},
    {"zero digit", "7", "0", "7"},
    {"run of zeros", "7", "000", "007"},
    {"ten zeros", "7", "0000000000", "0000000007"},
    {"eleven zeros ignored", "7", "00000000000", "7"},
    {"mixed not a width", "7", "001", "7"},
    {"two digits not a width", "7", "12", "7"},
    {"empty parameter", "7", "", "7"},
    {"width counts bytes", "\xC3\xA4", "3", "0\xC3\xA4"},
    {"empty value padded", "", "3", "000"},
  };
  // A single digit 1–9 is the target width, and a run of one to ten zeros means a width of that
  // many characters. Anything else leaves the value unchanged. Width counts bytes, so the two-byte
  // "ä" gets one zero to reach 3.
  for (const Row& r : rows) EXPECT_EQ(TagZeroPad(r.Value, r.Param), r.Padded) << r.Case;
}

TEST_F(TagParserTest, FormatIntegerPadsToTheFirstParametersLength)
{
  struct Row {
    const char* Case;
    int64_t Number;
    TTagParams Params;
    std::string Text;
  } rows[] = {
    {"no parameters", 7, {}, "7"},
    {"three characters", 7, {"000"}, "007"},
    {"content not read", 7, {"abcd"}, "0007"},
    {"shorter than number", 12345, {"00"}, "12345"},
    {"empty parameter", 0, {""}, "0"},
    {"negative", -7, {"000"}, "-007"},
    {"only the first counts", 7, {"0", "00000"}, "7"},
  };
  // Only the length of the first parameter counts, not its content. For -7 with "000" the zeros go
  // after the sign, giving "-007".
  for (const Row& r : rows) EXPECT_EQ(TagFormatInteger(r.Number, r.Params), r.Text) << r.Case;
}

TEST_F(TagParserTest, InvalidCharactersBecomeTheReplacementText)
{
  struct Row {
    const char* Case;
    std::string ReplaceChar, Value, Result;
  } rows[] = {
    {"default hyphen", "-", "12:30", "12-30"},
    {"all nine", "-", "<>:\"/\\|*?", "---------"},
    {"clean value untouched", "-", "a b.c", "a b.c"},
    {"empty replacement", "", "a/b\\c", "abc"},
    {"longer replacement", "__", "a?b*", "a__b__"},
    {"multi-byte replacement", "\xE2\x80\x94", "a:b", "a\xE2\x80\x94" "b"},
  };
  for (const Row& r : rows) {
    Config.RenameReplaceChar = r.ReplaceChar;
    EXPECT_EQ(TTagParser::ReplaceInvalidChars(r.Value), r.Result) << r.Case;
  }
}

} // namespace
