/*
 * Looks up the expanded text and, on a miss, compiles it with JIT and stores either the expression
 * or the error's message and offset.
 */
#include "engine/methods/RegexCache.h"

TRegex& TRegexCache::Get(const std::string& Expression)
{
  auto found = FEntries.find(Expression);
  if (found == FEntries.end()) {
    // Reaching MaxEntries empties the whole map rather than evicting one entry.
    if (FEntries.size() >= MaxEntries) FEntries.clear();
    TEntry entry;
    entry.Regex = std::make_unique<TRegex>(Expression, FModifierI);
    entry.Regex->SetUseJit(true);
    try {
      entry.Regex->Compile();
    } catch (const ERegexError& e) {
      entry.Failed = true;
      entry.Error = e.what();
      entry.Offset = e.Offset;
    }
    found = FEntries.emplace(Expression, std::move(entry)).first;
  }
  if (found->second.Failed) throw ERegexError(found->second.Error, found->second.Offset);
  return *found->second.Regex;
}
