/*
 * Owns raw TRenInfo pointers in FItems and indexes them twice: by full filename in FPaths, which
 * rejects duplicates, and by filename without extension in FGroups, where the front entry of each
 * group leads it. Add and Remove keep all three structures in step, and either leaves them
 * unchanged when it throws. Move and Reorder change only the order of FItems. WorkItems drops
 * group followers for pair renaming. TNameMatcher tests names against a wildcard mask or a regex
 * for CheckByMask.
 */
#include "engine/items/BatchList.h"

#include "util/FileUtils.h"
#include "util/Regex.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <stdexcept>

TBatchList::~TBatchList()
{
  Clear();
}

// The leader of a group is the item the others follow: a video before an audio file before
// an image. Of two videos or two audio files the first added leads; of two images the last.
void TBatchList::PlaceInGroup(TRenInfoGroup& Group, TRenInfo* Item)
{
  auto& entries = Group.Entries;
  // The first entry of a group, and any item that is not a file, simply goes to the end.
  if (entries.empty() || !Item->isFile) {
    entries.push_back(Item);
    return;
  }
  const TRenInfo* first = entries.front();
  bool lead;
  if (first->IsVideo) lead = false;
  else if (Item->IsVideo) lead = true;
  else if (first->IsAudio) lead = false;
  else if (Item->IsAudio) lead = true;
  else lead = Item->IsImage;
  // For example, with an image first, an added audio file gets lead true and goes to the front. An
  // added second image also leads, because lead takes Item->IsImage.
  if (lead) entries.insert(entries.begin(), Item);
  else entries.push_back(Item);
}

TRenInfo& TBatchList::Add(std::unique_ptr<TRenInfo>&& Item)
{
  TRenInfo* item = Item.get();
  // Room first, so that the append after the index updates cannot fail.
  if (FItems.size() == FItems.capacity()) FItems.reserve(std::max<size_t>(64, FItems.capacity() * 2));
  // try_emplace leaves an existing key alone, so a duplicate filename throws before anything else
  // has changed.
  const auto [path, added] = FPaths.try_emplace(item->Filename, item);
  if (!added) throw EAlreadyInListException();
  auto group = FGroups.end();
  try {
    group = FGroups.try_emplace(std::string(RemoveItemExt(item->Filename))).first;
    PlaceInGroup(group->second, item);
  } catch (...) {
    // Out of memory: the list stays as it was and the caller keeps the item.
    if (group != FGroups.end() && group->second.Entries.empty()) FGroups.erase(group);
    FPaths.erase(path);
    throw;
  }
  // Ownership moves only after both indexes are updated, and the reserve above means this
  // push_back does not reallocate.
  FItems.push_back(Item.release());
  return *item;
}

TRenInfo* TBatchList::PairLeader(const TRenInfo& Item) const
{
  if (!Item.isFile) return nullptr;
  const auto group = FGroups.find(RemoveItemExt(Item.Filename));
  if (group == FGroups.end() || group->second.Entries.empty()) return nullptr;
  const auto& entries = group->second.Entries;
  // The search starts after the front entry, so the leader itself and ungrouped items get nullptr.
  // Only followers get a leader.
  const bool member = std::find(entries.begin() + 1, entries.end(), &Item) != entries.end();
  return member ? entries.front() : nullptr;
}

TRenInfoList TBatchList::WorkItems(bool PairRename) const
{
  if (!PairRename) return FItems;
  TRenInfoList work;
  work.reserve(FItems.size());
  for (TRenInfo* item : FItems)
    if (!PairLeader(*item)) work.push_back(item);
  return work;
}

TRenInfo& TBatchList::GetItem(int32_t Index) const
{
  // A negative Index becomes a huge size_t, so at() throws out_of_range just as it does for a
  // too-large index.
  return *FItems.at(static_cast<size_t>(Index));
}

int32_t TBatchList::CheckedCount() const
{
  return static_cast<int32_t>(std::count_if(FItems.begin(), FItems.end(), [](const TRenInfo* r) {
    return r->Checked;
  }));
}

std::unique_ptr<TRenInfo> TBatchList::Remove(TRenInfo* Item)
{
  const auto path = FPaths.find(Item->Filename);
  const auto group = FGroups.find(std::string(RemoveItemExt(Item->Filename)));
  // Index is right after every run; otherwise search from the end, where the window's
  // delete commands start.
  auto pos = FItems.end();
  if (Item->Index >= 0 && Item->Index < Count() && FItems[static_cast<size_t>(Item->Index)] == Item)
    pos = FItems.begin() + Item->Index;
  else if (auto r = std::find(FItems.rbegin(), FItems.rend(), Item); r != FItems.rend())
    pos = std::prev(r.base());
  // All three structures must agree before any of them is touched.
  if (path == FPaths.end() || path->second != Item || group == FGroups.end() || pos == FItems.end())
    throw std::out_of_range("Item not in list");
  auto& entries = group->second.Entries;
  entries.erase(std::find(entries.begin(), entries.end(), Item));
  if (entries.empty()) FGroups.erase(group);
  FPaths.erase(path);
  FItems.erase(pos);
  return std::unique_ptr<TRenInfo>(Item);
}

void TBatchList::Delete(TRenInfo* Item)
{
  // The returned unique_ptr is dropped, which deletes the item.
  Remove(Item);
}

void TBatchList::Clear()
{
  FGroups.clear();
  FPaths.clear();
  for (TRenInfo* item : FItems) delete item;
  FItems.clear();
}

void TBatchList::Move(int32_t FromIndex, int32_t ToIndex)
{
  const int32_t count = Count();
  if (FromIndex < 0 || FromIndex >= count || ToIndex < 0 || ToIndex >= count || FromIndex == ToIndex)
    return;
  const auto from = FItems.begin() + FromIndex;
  const auto to = FItems.begin() + ToIndex;
  // For example, on A B C D, moving 1 to 3 rotates [1,4) to give A C D B. Moving 3 to 1 rotates
  // [1,4) with D as the new first element, giving A D B C.
  if (FromIndex < ToIndex) std::rotate(from, from + 1, to + 1);
  else std::rotate(to, from, from + 1);
}

void TBatchList::Reorder(const std::vector<int32_t>& Order)
{
  if (Order.size() != FItems.size()) throw std::invalid_argument("Reorder: not a permutation of the list");
  std::vector<bool> seen(FItems.size(), false);
  TRenInfoList sorted;
  sorted.reserve(FItems.size());
  // Order[k] names the old position of the item that goes to position k. The whole order is
  // checked before the swap, so a bad order leaves the list unchanged.
  for (int32_t i : Order) {
    if (i < 0 || static_cast<size_t>(i) >= FItems.size() || seen[static_cast<size_t>(i)])
      throw std::invalid_argument("Reorder: not a permutation of the list");
    seen[static_cast<size_t>(i)] = true;
    sorted.push_back(FItems[static_cast<size_t>(i)]);
  }
  // The name index keys its groups by path, not by position, so it stays valid.
  FItems.swap(sorted);
}

bool TBatchList::AllSameExtension() const
{
  // This compares neighbours only, which is enough for equality across the list. An empty or
  // one-item list gives true.
  return std::adjacent_find(FItems.begin(), FItems.end(), [](const TRenInfo* a, const TRenInfo* b) {
           return a->Extension != b->Extension;
         }) == FItems.end();
}

TNameMatcher::TNameMatcher(const std::string& Mask, bool IsRegex) : FMask(Mask)
{
  if (IsRegex) {
    FRegex = std::make_unique<TRegex>(Mask);
    FRegex->SetUseJit(true);
    FRegex->Compile();
  } else if (FMask.find('*') == std::string::npos) {
    // A plain mask such as abc becomes *abc* and matches anywhere in the name.
    FMask = "*" + FMask + "*";
  }
}

TNameMatcher::~TNameMatcher() = default;

bool TNameMatcher::Matches(const TRenInfo& Item)
{
  std::string name(ExtractItemName(Item.Filename));
  if (FRegex) return FRegex->Exec(name);
  // Only the mask test sees the added dot. The regex gets the name unchanged.
  if (name.find('.') == std::string::npos) name += '.';
  return MatchesMask(name, FMask);
}

void TBatchList::CheckByMask(bool Unmark, bool Invert, const std::string& Mask, bool IsRegex)
{
  TNameMatcher matcher(Mask, IsRegex);
  for (TRenInfo* item : FItems) {
    // When marking, checked items stay checked. When unmarking, every item is set again, so an
    // item that does not match becomes checked.
    if (!Unmark && item->Checked) continue;
    bool matched = matcher.Matches(*item);
    if (Invert) matched = !matched;
    item->Checked = Unmark ? !matched : matched;
  }
}
