/*
 * Compares SaxParsePlainJson with the library's own SAX parser over a table of texts. The plain
 * reader must accept exactly the rows marked taken. Its recorded events must equal the library's,
 * fully for accepted texts and up to where it stopped for declined ones. A second test cuts a
 * pretty-printed record at every length and expects each prefix to be declined.
 */
#include "util/PlainJsonSax.h"

#include "common/JsonEvents.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using TJson = nlohmann::ordered_json;
using TRecorder = testenv::TJsonEvents;

// An undo record as the program writes it.
std::string Record()
{
  // Parsing and then dumping with an indent of 2 gives the pretty-printed layout the first row
  // checks; ordered_json keeps the keys in the order they were written.
  return TJson::parse(R"({"type":"undo","datetime":"2026-12-14 10:00:00","undotype":"files","batchmode":"Copy",)"
                      R"("files":[{"oldfilename":"/a/b","newfilename":"/c/d","inode":12,"fsid":-5,"birth":1,)"
                      R"("size":3,"mtime":4,"ctime":5}]})")
      .dump(2);
}

// Whether the plain reader takes a text; one it takes must be told as the library tells it, and
// what it tells of one it declines must be where the library starts too.
TEST(PlainJsonSaxTest, TakesOnlyPlainJsonAndTellsItAsTheLibraryDoes)
{
  struct Row {
    const char* name;
    std::string text;
    bool taken;
  } rows[] = {
      {"pretty-printed record", Record(), true},
      {"nested empty containers", R"({"a":{},"b":[],"c":[[],{}],"d":[{}]})", true},
      {"literals and blanks", " \r\n\t[ true , false , null , { \"k\" : null } ]\n", true},
      {"whole numbers", "[0,-0,7,-1,9223372036854775807,9223372036854775808,-9223372036854775808]", true},
      {"below INT64_MIN", "-9223372036854775809", false},
      {"UINT64_MAX", "18446744073709551615", true},
      {"beyond UINT64_MAX", "18446744073709551616", false},
      {"twenty digits beyond UINT64_MAX", "99999999999999999999", false},
      {"leading zero", "[01]", false},
      {"negative leading zero", "-01", false},
      {"fraction", "[1.5]", false},
      {"exponent", "1e3", false},
      {"exponent in capitals", "[1E3]", false},
      {"minus alone", "[-]", false},
      {"escaped quote", R"(["a\"b"])", false},
      {"escaped code point", R"({"\u00e9":1})", false},
      {"2-, 3- and 4-byte UTF-8", "[\"\xC3\xA9\",\"\xE2\x82\xAC\",\"\xF0\x9F\x98\x80\",\"\x7F\"]", true},
      {"UTF-8 at the edges of its ranges",
       "[\"\xC2\x80\xDF\xBF\",\"\xE0\xA0\x80\xED\x9F\xBF\xEE\x80\x80\",\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\"]", true},
      {"overlong 2 bytes", "\"\xC0\x80\"", false},
      {"overlong 3 bytes", "\"\xE0\x9F\xBF\"", false},
      {"overlong 4 bytes", "\"\xF0\x8F\xBF\xBF\"", false},
      {"lone surrogate", "\"\xED\xA0\x80\"", false},
      {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", false},
      {"starter beyond U+10FFFF", "\"\xF5\x80\x80\x80\"", false},
      {"lone continuation byte", "\"\x80\"", false},
      {"sequence cut by the quote", "\"\xE2\x82\"", false},
      {"starter for a continuation", "\"\xF0\x9F\xC3\xA9\"", false},
      {"control character in a string", "[\"a\x1F\"]", false},
      {"byte-order mark", "\xEF\xBB\xBF{}", false},
      {"trailing garbage", "{} x", false},
      {"second root", "1 2", false},
      {"one bracket too many", "[1]]", false},
      {"NUL after the root", "[1]\0"s, false},
      {"literal run on", "[truex]", false},
      {"number run on", "[1x]", false},
      {"trailing comma", "[1,]", false},
      {"key not a string", "{1:2}", false},
      {"missing colon", R"({"a" 1})", false},
      {"brackets crossed", "[{]}", false},
      {"cut in a literal", "[nul", false},
      {"cut in a string", "[\"ab", false},
      {"cut in a UTF-8 sequence", "\"\xF0\x9F", false},
      {"cut after a key", R"({"a")", false},
      {"cut after a colon", R"({"a": )", false},
      {"cut after a comma", "[1, ", false},
      {"cut after an opening", "[", false},
      {"empty", "", false},
      {"blanks only", " \n\t\r", false},
      {"top-level number", "5", true},
      {"top-level string", " \"x\" ", true},
  };
  for (const auto& r : rows) {
    // Two separate recorders let the events of the plain reader be compared with those of the
    // library for the same text.
    TRecorder plain, library;
    const bool taken = SaxParsePlainJson(r.text, plain);
    EXPECT_EQ(taken, r.taken) << r.name;
    // The library parses every row, whether or not the plain reader took it, to give the reference
    // events.
    const bool parsed = TJson::sax_parse(r.text, &library);
    if (taken) {
      // A text the plain reader takes must also be one the library accepts.
      EXPECT_TRUE(parsed) << r.name;
    } else {
      // For a declined text the plain events must be a prefix of the library's. The library list
      // is cut to the plain length. If plain recorded more events than the library, the lists
      // still differ and the row fails.
      library.Events.resize(std::min(library.Events.size(), plain.Events.size()));
    }
    EXPECT_EQ(plain.Events, library.Events) << r.name;
  }
}

// A record cut short anywhere, as a crash while writing leaves it, goes to the library.
TEST(PlainJsonSaxTest, LeavesEveryCutRecordToTheLibrary)
{
  const std::string record = Record();
  // The size runs from 0 to one less than the full length, so the empty text and every proper
  // prefix are tried, but never the whole record.
  for (size_t size = 0; size < record.size(); ++size) {
    TRecorder plain;
    // No proper prefix of an object is a complete JSON text, so each one must be declined rather
    // than read as a shorter value.
    EXPECT_FALSE(SaxParsePlainJson(std::string_view(record).substr(0, size), plain)) << size;
  }
}

} // namespace
