/*
 * Checks the shared tag parser piece by piece: its table of names, template preparation, bracket
 * checking, name and parameter splitting, padding and character cleaning, then ReplaceTags on one
 * item with a few bound lambdas. TagParser and Config are global, so the fixture replaces both
 * before and after each test; otherwise bindings and settings would leak between tests.
 */
#include "engine/tags/TagParser.h"

#include "engine/items/RenInfo.h"
#include "metadata/MetaData.h"
#include "settings/Config.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// The shared parser and the settings are process-wide: every test starts from fresh ones.
class TagParserTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset()
  {
    TagParser = TTagParser();
    Config = TConfig();
  }
};

TEST_F(TagParserTest, TableHoldsEveryNameAndTheBlanklessAliases)
{
  // 131 counts every registered name and every blankless alias, since both are keys of Tags.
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
  // Keys are exact lower-case strings. A capitalized name, a double blank or an empty name is not
  // found, and a blankless spelling exists only where an alias was registered, which is not so for
  // imgwidth or filesizekb.
  for (const Row& r : rows) EXPECT_EQ(TagParser.Tags.count(r.Name), r.Registered ? 1u : 0u) << r.Name;
}

TEST_F(TagParserTest, BindingAMethodReachesTheNameAndItsAlias)
{
  auto Method = [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) { Value = "x"; };
  TTagParser Parser;
  Parser.BindTag("inc nr", Method);
  // The unary plus turns the captureless lambda into the plain function pointer that Tags stores,
  // so the two can be compared.
  EXPECT_EQ(Parser.Tags["inc nr"].Method, +Method);
  EXPECT_EQ(Parser.Tags["incnr"].Method, +Method);
  EXPECT_NE(Parser.Tags["dec nr"].Method, +Method);
  // BindTag accepts only a name already in the table, spelled exactly; any other spelling throws.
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
  // Only ASCII letters between an opening bracket and the first colon are lowered. A second
  // opening bracket inside the parameters restarts lowering, and quotes are not recognized.
  // Control characters are dropped everywhere.
  for (const Row& r : rows) EXPECT_EQ(TagParser.PrepareTemplate(r.Template), r.Prepared) << r.Case;
}

TEST_F(TagParserTest, PrepareEmptiesTheValueCacheEvenForAnEmptyTemplate)
{
  TagParser.Cache = {"1", "2"};
  // The free PrepareTemplate empties TagParser.Cache, so even an empty template leaves no values
  // from an earlier pass.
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
  // Status 100 needs only equal counts of opening and closing brackets. Their order is not
  // checked, so >< passes, and any difference in the counts gives 116.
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
  // The name is everything after the first character up to the first colon or the closing bracket,
  // including blanks and inner brackets.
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
    // The stale entry shows that SplitParameters clears its output first.
    TTagParams Params = {"left over"};
    // Quoted text may hold colons and doubled quotes, and a closing quote ends the parameter even
    // without a colon. A lone empty parameter after the name gives none, but a trailing colon
    // after another parameter gives an empty one. Blanks are kept, and a quote inside an unquoted
    // parameter is literal.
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
  // The width is one digit from 1 to 9, or the count of a run of one to ten zeros; anything else
  // leaves the value alone. Width counts bytes, so the two-byte letter gets one zero.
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
  // Only the length of the first parameter counts, so abcd gives width 4. The sign stays in front
  // and only the digits are padded, so -7 becomes -007.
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
    // Each of the nine characters becomes the whole replacement text, which may be empty or
    // several bytes long.
    Config.RenameReplaceChar = r.ReplaceChar;
    EXPECT_EQ(TTagParser::ReplaceInvalidChars(r.Value), r.Result) << r.Case;
  }
}

TEST_F(TagParserTest, OlderParameterLinesBecomeNameValueLines)
{
  std::vector<std::string> List = {"left=over"};
  // The output list is cleared first. Each name:"value"; pair becomes name=value, and the $?$34$:$
  // escape becomes the double quote shown in the expected line.
  ParamStringToList(List, "methodname:\"add\"; text:\"a$?$34$:$b\";");
  EXPECT_EQ(List, (std::vector<std::string>{"methodname=add", "text=a\"b"}));
}

// Expansion for one item, with a few stand-in methods bound to registered names so the
// parser's own rules show apart from what any family computes.
class ReplaceTagsTest : public TagParserTest {
protected:
  void SetUp() override
  {
    TagParserTest::SetUp();
    // Returns Index + 1, so Expand's default Index of 4 gives 5.
    TagParser.BindTag("inc nr", [](TTagParser&, std::string& Value, const TTagParams&, int32_t Index, TRenInfo&) {
      Value = std::to_string(Index + 1);
    });
    TagParser.BindTag("name", [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) {
      Value = "ab";
    });
    TagParser.BindTag("time", [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) {
      Value = "12:30";
    });
    // Echoes each parameter in brackets, which shows how many parameters reach the method and in
    // what form.
    TagParser.BindTag("word", [](TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo&) {
      for (const std::string& P : Params) Value += "[" + P + "]";
    });
    // Throws on every call, so the failure path can be seen next to working tags.
    TagParser.BindTag("exiftool", [](TTagParser&, std::string&, const TTagParams& Params, int32_t, TRenInfo&) {
      throw std::invalid_argument("not a number: " + Params.at(0));
    });
    // Both exe version and version are keys, so a two-word tag can show that it finds its whole
    // key before its last word.
    Item.MetaData = std::make_unique<TMetaData>();
    Item.MetaData->AddValue("album", "Blue");
    Item.MetaData->AddValue("exe version", "1.0");
    Item.MetaData->AddValue("version", "2.0");
  }
  std::string Expand(const std::string& Template, int32_t Index = 4)
  {
    return ReplaceTags(PrepareTemplate(Template), Index, Item);
  }
  // No ReadFileInfo call is made for this path; values come from the bound lambdas and the
  // metadata added in SetUp.
  TRenInfo Item{"/nowhere/photo.jpg", true};
};

TEST_F(ReplaceTagsTest, NamesAliasesPrefixesAndMetadataKeys)
{
  struct Row {
    const char* Case;
    std::string Template, Result;
  } rows[] = {
    {"registered name", "n<Inc Nr>", "n5"},
    {"every case alike", "<inc nr><INC NR>", "55"},
    {"blankless alias", "<IncNr>", "5"},
    {"leading blank dropped by the prefix rule", "< Inc Nr>", "5"},
    {"group prefix before a name", "<Exif Inc Nr>", "5"},
    {"two blanks fall through to metadata", "<Inc  Nr>", ""},
    {"metadata key", "<Album>", "Blue"},
    {"prefixed metadata key falls back to its rest", "<ID3 Album>", "Blue"},
    {"whole key before its rest", "<Exe Version>", "1.0"},
    {"neither tag nor key", "a<Nothing>b", "ab"},
    {"empty tag", "a<>b", "ab"},
    {"registered name with an empty value", "x<Md5>y", "xy"},
    {"open without close", "a<b", "a<b"},
    {"close without open", "a>b<Name>", "a>bab"},
    {"second open belongs to the name", "<a<Name>", ""},
    {"text around tags kept", "IMG_<Name>_<Inc Nr>.x", "IMG_ab_5.x"},
  };
  for (const Row& r : rows) {
    Item.SetErrorCode(100);
    // When the whole name is not registered, a first word is dropped: Exif Inc Nr becomes inc nr,
    // and ID3 Album becomes the metadata key album. A leading blank leaves an empty first word to
    // drop. Unknown names and empty tags give empty text.
    EXPECT_EQ(Expand(r.Template), r.Result) << r.Case;
    // None of these rows is a failure, so the status set just above stays at 100.
    EXPECT_EQ(Item.ErrorCode(), 100) << r.Case;
  }
}

TEST_F(ReplaceTagsTest, ValuesArePaddedByAFirstParameterAndCleaned)
{
  struct Row {
    const char* Case;
    std::string Template, Result;
  } rows[] = {
    {"single digit pads any tag", "<Name:3>", "0ab"},
    {"run of zeros pads", "<Inc Nr:0000>", "0005"},
    {"001 is not a width", "<Inc Nr:001>", "5"},
    {"empty value not padded", "<Nothing:4>", ""},
    {"metadata value padded too", "<Album:6>", "00Blue"},
    {"invalid characters replaced", "<Time>", "12-30"},
    {"parameters reach the method", "<Word:a::\"x:Y\">", "[a][][x-Y]"},
  };
  // The first parameter pads any non-empty value, metadata values included. Cleaning comes after
  // the method, so the colon inside the quoted parameter turns into a hyphen.
  for (const Row& r : rows) EXPECT_EQ(Expand(r.Template), r.Result) << r.Case;
  Config.RenameReplaceChar = "";
  // With an empty replacement text the colon is simply removed.
  EXPECT_EQ(Expand("<Time>"), "1230");
}

TEST_F(ReplaceTagsTest, AFailingTagStaysAndMarksTheItemWhileTheOthersExpand)
{
  // A failing tag is kept in its prepared, lower-cased form, and the tags after it still expand.
  EXPECT_EQ(Expand("<ExifTool:x>_<Inc Nr>_<ExifTool:y>", 0), "<exiftool:x>_1_<exiftool:y>");
  EXPECT_EQ(Item.ErrorCode(), 116);

  // The status is set whatever it was before; a tag that works leaves it alone.
  Item.SetErrorCode(122);
  EXPECT_EQ(Expand("<Inc Nr>"), "5");
  EXPECT_EQ(Item.ErrorCode(), 122);
  EXPECT_EQ(Expand("<ExifTool>"), "<exiftool>");
  EXPECT_EQ(Item.ErrorCode(), 116);
}

TEST_F(ReplaceTagsTest, AnItemWithoutMetadataGivesEmptyValues)
{
  TRenInfo Bare("/nowhere/readme", true);
  Bare.MetaData.reset();
  // Without a metadata object, every metadata lookup, prefixed or not, gives empty text and no
  // error.
  EXPECT_EQ(ReplaceTags(PrepareTemplate("a<Album>b<ID3 Album>c"), 0, Bare), "abc");
  EXPECT_EQ(Bare.ErrorCode(), 100);
}

} // namespace
