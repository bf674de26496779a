#pragma once
#include "util/Regex.h"

#include <memory>
#include <string>
#include <unordered_map>

// The expressions of one method pass, each compiled once (with JIT) for every distinct
// expanded text, so a search text without tags costs one compile per run, not one per item.
// An expression that does not compile raises its ERegexError again at every use.
class TRegexCache {
public:
  explicit TRegexCache(bool ModifierI) : FModifierI(ModifierI) {}

  TRegex& Get(const std::string& Expression);

private:
  struct TEntry {
    std::unique_ptr<TRegex> Regex;
    bool Failed = false; // did not compile: Error and Offset tell why
    std::string Error;
    size_t Offset = 0;
  };
  // Tags that give every item its own expression would otherwise keep them all.
  static constexpr size_t MaxEntries = 256;

  bool FModifierI;
  std::unordered_map<std::string, TEntry> FEntries;
};
