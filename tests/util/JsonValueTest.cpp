/*
 * Checks that ParseJson refuses input nested deeper than 64 levels with a parse_error naming that
 * limit. Arrays and objects both count towards the depth, brackets inside strings do not, and
 * siblings do not add up. It also checks that AppendJsonString appends a quoted, escaped string
 * and raises type_error on an invalid byte.
 */
#include "util/JsonValue.h"

#include <gtest/gtest.h>

namespace {

// Builds Levels opening brackets followed by as many closing ones, so Nested(2) gives "[[]]".
std::string Nested(int Levels) { return std::string(Levels, '[') + std::string(Levels, ']'); }

TEST(JsonValueTest, NestingDeeperThanTheLimitIsRefusedBeforeParsing)
{
  struct Row {
    const char* name;
    std::string text;
    bool parses;
  } rows[] = {
      {"64 levels", Nested(64), true},
      {"65 levels", Nested(65), false},
      {"objects count too", std::string(64, '[') + "{}" + std::string(64, ']'), false},
      {"brackets in a text", "[\"" + std::string(100, '[') + "\"]", true},
      {"an escaped quote does not end the text", "[\"\\\"" + std::string(100, '{') + "\"]", true},
      {"a backslash at the end of a text", "[\"\\\\\"," + Nested(63) + "]", true},
      {"deep after a text", "[\"\\\\\"," + Nested(64) + "]", false},
      {"siblings do not add up", "[" + Nested(63) + "," + Nested(63) + "]", true},
  };
  for (const auto& r : rows) {
    if (r.parses) {
      EXPECT_NO_THROW(ParseJson(r.text)) << r.name;
      continue;
    }
    try {
      ParseJson(r.text);
      ADD_FAILURE() << r.name << ": no error";
    } catch (const nlohmann::json::parse_error& e) {
      // The message text is what tells the depth refusal apart from other parse errors of the same
      // type.
      EXPECT_NE(std::string(e.what()).find("nesting deeper than 64 levels"), std::string::npos) << r.name << ": " << e.what();
    }
  }
}

TEST(JsonValueTest, StringsAreWrittenAsTheJsonWriterWritesThem)
{
  struct Row {
    const char* name;
    std::string text;
    const char* written;
  } rows[] = {
      {"plain", "/home/a b.txt", "\"/home/a b.txt\""},
      {"quote and backslash", "a\"b\\c", "\"a\\\"b\\\\c\""},
      {"line break", "a\nb", "\"a\\nb\""},
      {"not ASCII", "\xC3\xA4", "\"\xC3\xA4\""},
  };
  for (const auto& r : rows) {
    // Starting from a non-empty string shows that the text is appended to what is already there,
    // not written over it.
    std::string out = "x";
    AppendJsonString(out, r.text);
    EXPECT_EQ(out, std::string("x") + r.written) << r.name;
  }
  std::string out;
  EXPECT_THROW(AppendJsonString(out, "\xFF"), nlohmann::json::type_error);
}

} // namespace
