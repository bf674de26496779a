#include "util/RegexCache.h"

TRegex& TRegexCache::Get(const std::string& Expression, bool ModifierI)
{
  // The same text with and without the case option are two expressions.
  std::string key = (ModifierI ? "i:" : "c:") + Expression;
  if (auto found = FEntries.find(key); found != FEntries.end()) return *found->second;
  auto regex = std::make_unique<TRegex>(Expression, ModifierI);
  regex->Compile();
  if (FEntries.size() >= FCapacity) FEntries.clear();
  return *FEntries.emplace(std::move(key), std::move(regex)).first->second;
}
