#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// The search texts of a plain-text List replace, indexed so that one name needs no pass over
// every line: rolling hashes of the name's pieces, one length at a time, are looked up among
// the hashes of the search texts of that length. Without CaseSensitive texts are compared
// with the ASCII letters folded, as ReplaceText compares them.
class TListReplaceIndex {
public:
  // Empty lines are left out: they never change a name.
  TListReplaceIndex(const std::vector<std::string>& SearchTexts, bool CaseSensitive);

  // The first line at or after From whose text occurs in Part; -1 when there is none.
  int FindNext(std::string_view Part, int From) const;

private:
  struct TEntry {
    std::string Text;       // folded unless case-sensitive
    std::vector<int> Lines; // ascending
  };
  static uint64_t Key(uint64_t Hash, size_t Length);
  bool MayHold(uint64_t Key) const;

  bool FCaseSensitive;
  std::vector<size_t> FLengths;  // ascending, distinct
  std::vector<uint64_t> FPowers; // Base^n for n up to the longest text
  std::vector<TEntry> FEntries;
  std::unordered_map<uint64_t, std::vector<uint32_t>> FByKey; // entries by hash and length
  std::vector<uint64_t> FFilter; // one bit per key's top bits: most pieces are rejected here
};
