/*
 * Checks that the regex cache compiles each expression once, counted through TRegex's process-wide
 * compile counter, and that a bad expression raises its error at every lookup.
 */
#include "engine/methods/RegexCache.h"

#include <gtest/gtest.h>

namespace {

TEST(RegexCacheTest, CompilesEachExpressionOnceAndRaisesForABadOneAtEveryUse)
{
  // The counter is global, so the test compares differences, not its absolute value.
  const uint64_t compiled = TRegex::CompileCount();
  // Built with true, the cache reports ModifierI, and "a+" matches the capital A in "xAx".
  TRegexCache cache(true);
  TRegex& first = cache.Get("a+");
  EXPECT_EQ(&cache.Get("a+"), &first);
  EXPECT_TRUE(first.Exec("xAx"));
  EXPECT_TRUE(cache.ModifierI());
  EXPECT_EQ(TRegex::CompileCount() - compiled, 1u);
  // Both lookups of the bad expression must raise, and neither adds to the compile count.
  for (int i = 0; i < 2; ++i) {
    try {
      cache.Get("(");
      ADD_FAILURE() << i;
    } catch (const ERegexError& e) {
      EXPECT_STREQ(e.what(), "missing closing parenthesis") << i;
    }
  }
  EXPECT_EQ(TRegex::CompileCount() - compiled, 1u);
}

} // namespace
