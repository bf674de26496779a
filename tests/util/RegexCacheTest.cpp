#include "util/RegexCache.h"

#include <gtest/gtest.h>

namespace {

TEST(RegexCacheTest, CompilesEachExpressionOnceAndBadOnesEveryTime)
{
  const uint64_t compiled = TRegex::CompileCount();
  TRegexCache cache(2);
  TRegex& first = cache.Get("a+", false);
  EXPECT_EQ(&cache.Get("a+", false), &first);
  EXPECT_EQ(TRegex::CompileCount() - compiled, 1u);
  // The case option makes another expression.
  EXPECT_TRUE(cache.Get("a+", true).Exec("A"));
  EXPECT_FALSE(first.Exec("A"));
  EXPECT_EQ(TRegex::CompileCount() - compiled, 2u);

  for (int i = 0; i < 2; ++i) EXPECT_THROW(cache.Get("(", false), ERegexError) << i;
  EXPECT_EQ(TRegex::CompileCount() - compiled, 2u);

  // Past its capacity the cache starts over instead of growing.
  cache.Get("b", false);
  cache.Get("a+", false);
  EXPECT_EQ(TRegex::CompileCount() - compiled, 4u);
}

} // namespace
