/*
 * Tests of UTF-8 case mapping, which maps each code point on its own even when the encoded length
 * changes. Invalid bytes pass through unchanged.
 */
#include "util/Utf8Case.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8CaseTest, CaseMapsPerCodePoint)
{
  struct Row {
    const char* name;
    const char* text;
    TUtf8Case mapping;
    const char* expected;
  } rows[] = {
    {"upper", "straße", TUtf8Case::Upper, "STRAßE"},
    {"lower, no language rules", "İI", TUtf8Case::Lower, "ii"},
    {"invert ASCII", "AbC1", TUtf8Case::Invert, "aBc1"},
    {"invert where lengths differ", "Ⱥaẞ", TUtf8Case::Invert, "ⱥAß"},
    {"invert a title-case letter", "ǅ", TUtf8Case::Invert, "Ǆ"},
    {"invalid bytes pass", "a\xFF" "B", TUtf8Case::Invert, "A\xFF" "b"},
  };
  for (const Row& r : rows) EXPECT_EQ(ChangeUtf8Case(r.text, r.mapping), r.expected) << r.name;
}

TEST(Utf8CaseTest, CodePointsOfATextWithInvalidBytes)
{
  // An invalid byte decodes to InvalidUtf8Byte plus the byte's value, so it stays apart from real
  // code points.
  EXPECT_EQ(Utf8CodePoints("aé\xFF"), (std::vector<uint32_t>{'a', 0xE9, InvalidUtf8Byte + 0xFF}));
  EXPECT_TRUE(Utf8CodePoints("").empty());
}

} // namespace
