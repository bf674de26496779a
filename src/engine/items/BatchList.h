#pragma once
#include "engine/items/RenInfo.h"
#include "util/TextMap.h"

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

// A path that the list already holds.
class EAlreadyInListException : public std::runtime_error {
public:
  EAlreadyInListException() : std::runtime_error("File already in list") {}
};

class TRegex;

// Tells whether an item's file name (name and extension) fits a pattern, as the mark and
// remove-by-pattern commands read it: a regular expression matches anywhere in the name
// (case-sensitively unless the expression says otherwise); a wildcard mask compares without
// regard to case, a mask without "*" matches the text anywhere, and a name without a dot is
// matched with a dot appended. An expression that does not compile raises its error.
class TNameMatcher {
public:
  TNameMatcher(const std::string& Mask, bool IsRegex);
  ~TNameMatcher();
  bool Matches(const TRenInfo& Item);

private:
  std::unique_ptr<TRegex> FRegex;
  std::string FMask;
};

// The items of a list that share a path without extension (a photo and its raw file, a
// video and its sound track). The first is the leader; the batch runner renames the others
// after it.
struct TRenInfoGroup {
  std::vector<TRenInfo*> Entries;
};

// The ordered list of items of one mode. It owns its items. Paths are compared byte for byte:
// on Linux "a.txt" and "A.txt" are two files.
class TBatchList {
public:
  TBatchList() = default;
  ~TBatchList();
  TBatchList(const TBatchList&) = delete;
  TBatchList& operator=(const TBatchList&) = delete;

  // The list takes the item over. A path already in the list raises EAlreadyInListException;
  // Item then still holds it and the list is unchanged.
  TRenInfo& Add(std::unique_ptr<TRenInfo>&& Item);

  int32_t Count() const { return static_cast<int32_t>(FItems.size()); }
  TRenInfo& GetItem(int32_t Index) const; // std::out_of_range outside the list
  int32_t CheckedCount() const;

  // Takes the item out of the list and hands it back; std::out_of_range when it is not in it.
  std::unique_ptr<TRenInfo> Remove(TRenInfo* Item);
  void Delete(TRenInfo* Item);
  void Clear();
  void Move(int32_t FromIndex, int32_t ToIndex);
  // Puts the items in the order given by Order (a permutation of 0..Count-1: the old index of
  // each new position). Raises std::invalid_argument for anything that is no permutation.
  void Reorder(const std::vector<int32_t>& Order);
  bool AllSameExtension() const;

  // Sets the check boxes by a file mask or a regular expression (matched case-sensitively;
  // an invalid one raises its error).
  void CheckByMask(bool Unmark, bool Invert, const std::string& Mask, bool IsRegex);

  // The items in display order; items record this sequence as their OwnerItems.
  const TRenInfoList& Items() const { return FItems; }

  // Groups by path without extension; the order of the groups is not defined.
  const TTextMap<TRenInfoGroup>& NameIndex() const { return FGroups; }
  // The item a pair follower follows: for a file of the list that does not lead its group,
  // the group's leader; null for a leader, a folder or an item of another list. With pair
  // renaming on, followers stay out of a run's work list and take their leader's new name.
  TRenInfo* PairLeader(const TRenInfo& Item) const;
  // The items the methods of a run work on, in list order: every item, or with PairRename
  // every item but the pair followers.
  TRenInfoList WorkItems(bool PairRename) const;

private:
  TRenInfoList FItems;                                   // owned
  TTextMap<TRenInfoGroup> FGroups;                        // key: Filename without its extension
  std::unordered_map<std::string, TRenInfo*> FPaths;     // every Filename in the list

  void PlaceInGroup(TRenInfoGroup& Group, TRenInfo* Item);
};
