/*
 * Finds, for one name part, the lowest-numbered search line at or after a given line whose text
 * occurs in the part. The constructor folds and merges equal texts, hashes each whole text into a
 * key, and records that key both in a map of entries and as one bit of a filter. FindNext hashes
 * every piece of the part, one distinct text length at a time, from prefix hashes and FPowers.
 * Most pieces are rejected by the filter, and the rest are confirmed by comparing bytes, so keys
 * that collide never give a wrong line.
 */
#include "engine/methods/ListReplaceIndex.h"

#include "util/TextUtils.h"

#include <algorithm>
#include <climits>

namespace {

constexpr uint64_t Base = 0x100000001B3ULL; // odd, so powers never vanish modulo 2^64
constexpr unsigned FilterBits = 20;

// Hashes of every prefix of Text: Prefix[i] covers the first i bytes.
void PrefixHashes(std::string_view Text, std::vector<uint64_t>& Prefix)
{
  // The added 1 keeps a zero byte from leaving the hash as it was.
  Prefix.assign(Text.size() + 1, 0);
  for (size_t i = 0; i < Text.size(); ++i)
    Prefix[i + 1] = Prefix[i] * Base + static_cast<unsigned char>(Text[i]) + 1;
}

} // namespace

uint64_t TListReplaceIndex::Key(uint64_t Hash, size_t Length)
{
  // Mixing in the length and then scrambling the bits spreads the keys, so the top bits that the
  // filter uses vary from text to text.
  uint64_t k = Hash ^ (static_cast<uint64_t>(Length) * 0x9E3779B97F4A7C15ULL);
  k ^= k >> 31;
  return k * 0xBF58476D1CE4E5B9ULL;
}

bool TListReplaceIndex::MayHold(uint64_t K) const
{
  // The top FilterBits bits pick one of 2^20 bits, held in 16384 words; for example, bit 130 is
  // bit 2 of word 2.
  const uint64_t bit = K >> (64 - FilterBits);
  return (FFilter[bit / 64] >> (bit % 64)) & 1;
}

TListReplaceIndex::TListReplaceIndex(const std::vector<std::string>& SearchTexts, bool CaseSensitive)
  : FCaseSensitive(CaseSensitive), FFilter((size_t(1) << FilterBits) / 64, 0)
{
  // Equal texts, after folding, share one entry and gather all their line numbers there; lines are
  // added in increasing order, which keeps Lines ascending for lower_bound in FindNext.
  std::unordered_map<std::string, size_t> byText;
  size_t longest = 0;
  for (size_t line = 0; line < SearchTexts.size(); ++line) {
    if (SearchTexts[line].empty()) continue;
    std::string text = CaseSensitive ? SearchTexts[line] : LowerAscii(SearchTexts[line]);
    auto [it, added] = byText.try_emplace(text, FEntries.size());
    if (added) {
      longest = std::max(longest, text.size());
      FEntries.push_back({std::move(text), {}});
    }
    FEntries[it->second].Lines.push_back(static_cast<int>(line));
  }
  // Sized to the longest text, so FindNext can read FPowers[length] for every length in FLengths.
  FPowers.assign(longest + 1, 1);
  for (size_t n = 1; n <= longest; ++n) FPowers[n] = FPowers[n - 1] * Base;
  std::vector<uint64_t> prefix;
  for (uint32_t e = 0; e < FEntries.size(); ++e) {
    const std::string& text = FEntries[e].Text;
    PrefixHashes(text, prefix);
    // The last prefix hash covers the whole text.
    const uint64_t k = Key(prefix.back(), text.size());
    FByKey[k].push_back(e);
    const uint64_t bit = k >> (64 - FilterBits);
    FFilter[bit / 64] |= uint64_t(1) << (bit % 64);
    FLengths.push_back(text.size());
  }
  // Sorted and made distinct so FindNext tries each length once and stops at the first length
  // longer than the part.
  std::sort(FLengths.begin(), FLengths.end());
  FLengths.erase(std::unique(FLengths.begin(), FLengths.end()), FLengths.end());
}

int TListReplaceIndex::FindNext(std::string_view Part, int From) const
{
  // The folded copy is made only when case is ignored, and it must outlive the view text.
  const std::string folded = FCaseSensitive ? std::string() : LowerAscii(Part);
  const std::string_view text = FCaseSensitive ? Part : std::string_view(folded);
  std::vector<uint64_t> prefix;
  PrefixHashes(text, prefix);
  int best = INT_MAX;
  for (size_t length : FLengths) {
    if (length > text.size()) break;
    for (size_t at = 0; at + length <= text.size(); ++at) {
      // This is the hash of the piece text[at, at+length), with wrapping modulo 2^64. For "ab"
      // with at=1 and length=1, it is prefix[2] - prefix[1]*Base = 'b'+1, which is the hash of "b"
      // alone.
      const uint64_t k = Key(prefix[at + length] - prefix[at] * FPowers[length], length);
      if (!MayHold(k)) continue;
      const auto found = FByKey.find(k);
      if (found == FByKey.end()) continue;
      for (uint32_t e : found->second) {
        const TEntry& entry = FEntries[e];
        // The key matched, but keys can collide, so the bytes decide.
        if (text.substr(at, length) != entry.Text) continue;
        const auto line = std::lower_bound(entry.Lines.begin(), entry.Lines.end(), From);
        if (line != entry.Lines.end() && *line < best) best = *line;
      }
      // No line below From can qualify, so once best reaches From nothing better exists.
      if (best == From) return best;
    }
  }
  return best == INT_MAX ? -1 : best;
}
