#pragma once
#include "util/Regex.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

// Compiled expressions of one pass over the items, by their text and case option, so an
// expression that many items share is compiled once. A bad expression is not kept: each use
// raises its ERegexError again. Past Capacity entries the cache starts over, so expressions
// that differ for every item cannot pile up.
class TRegexCache {
public:
  explicit TRegexCache(size_t Capacity = 256) : FCapacity(Capacity) {}

  // The compiled expression; raises ERegexError when it does not compile.
  TRegex& Get(const std::string& Expression, bool ModifierI);

private:
  size_t FCapacity;
  std::unordered_map<std::string, std::unique_ptr<TRegex>> FEntries;
};
