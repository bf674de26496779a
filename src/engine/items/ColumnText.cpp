/*
 * Maps each grid column to the text an item shows in it, and sorts a list by one key per item.
 * Both sorts compute their keys once, stable-sort them by natural order and hand the resulting
 * index sequence to TBatchList::Reorder. TListSorter remembers the last column sorted so the next
 * sort by it can reverse.
 */
#include "engine/items/ColumnText.h"

#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <stdexcept>

namespace {

// A sort key paired with the item's position before the sort.
struct TKeyed {
  std::string Key;
  size_t Index;
};

// The natural order is not a strict weak ordering in every case; a stable sort stays safe.
void SortKeys(std::vector<TKeyed>& Keyed, bool Descending)
{
  std::stable_sort(Keyed.begin(), Keyed.end(), [Descending](const TKeyed& A, const TKeyed& B) {
    const int c = NaturalCompare(A.Key, B.Key);
    return Descending ? c > 0 : c < 0;
  });
}

// After sorting, each Index is an old position in its new place, which is exactly the permutation
// Reorder takes: keys "b","a" at 0,1 give {1,0}.
void ReorderItems(TBatchList& Items, const std::vector<TKeyed>& Keyed)
{
  std::vector<int32_t> order;
  order.reserve(Keyed.size());
  for (const TKeyed& k : Keyed) order.push_back(static_cast<int32_t>(k.Index));
  Items.Reorder(order);
}

} // namespace

std::string GetColumnText(const TColumn& Column, const TRenInfo& Item)
{
  switch (Column.Type()) {
  case ctMetadata: return Item.GetMetaValue(Column.Field());
  case ctError: return Item.GetErrorText();
  case ctFilename: return std::string(ExtractItemName(Item.Filename));
  // Planned values show only for checked items; unchecked ones show empty.
  case ctNewFilename: return Item.Checked ? Item.NewName : std::string();
  case ctPath: return Item.Path;
  case ctNewPath: return Item.Checked ? Item.NewPath : std::string();
  case ctSize: return Item.SizeText();
  case ctCreatedDate: return Item.CreatedDateText();
  case ctNewCreatedDate: return Item.Checked ? Item.NewCreatedDateText() : std::string();
  case ctModifiedDate: return Item.ModifiedDateText();
  case ctNewModifiedDate: return Item.Checked ? Item.NewModifiedDateText() : std::string();
  case ctExtension: return Item.Extension;
  default: return {};
  }
}

std::string GetColumnSortText(const TColumn& Column, const TRenInfo& Item)
{
  // The byte count rather than SizeText, so natural order compares numbers instead of formatted
  // text.
  if (Column.Type() == ctSize) return std::to_string(Item.Size);
  return GetColumnText(Column, Item);
}

bool TListSorter::NextDescending(const TColumn& Column) const
{
  // Alternates: after an ascending sort of this column the next is descending, after a descending
  // one ascending again.
  return FSorted && FLastType == Column.Type() && FLastField == Column.Field() && !FLastDescending;
}

void TListSorter::Forget() { FSorted = false; }

bool TListSorter::SortByColumn(TBatchList& Items, const TColumn& Column, bool Descending)
{
  // An unsortable column leaves both the list and the remembered sort unchanged.
  if (!Column.Sortable()) return false;
  // Each key is computed once: a metadata or status text per comparison would dominate.
  std::vector<TKeyed> keyed;
  keyed.reserve(static_cast<size_t>(Items.Count()));
  for (int32_t i = 0; i < Items.Count(); ++i)
    keyed.push_back({GetColumnSortText(Column, Items.GetItem(i)), static_cast<size_t>(i)});
  SortKeys(keyed, Descending);
  ReorderItems(Items, keyed);
  FSorted = true;
  FLastType = Column.Type();
  FLastField = Column.Field();
  FLastDescending = Descending;
  return true;
}

void SortByTag(TBatchList& Items, const std::string& Expression)
{
  TTagParser parser;
  const std::string prepared = parser.PrepareTemplate(Expression);
  const int32_t code = parser.CheckTemplate(prepared);
  // Any code but 100 fails; a code above 100 indexes MessageTable at code-100, anything else gives
  // an empty message.
  if (code != 100) {
    const size_t index = static_cast<size_t>(code - 100);
    throw std::runtime_error(code > 100 && index < MessageTable.size() ? MessageTable[index] : std::string());
  }
  std::vector<TKeyed> keyed;
  keyed.reserve(static_cast<size_t>(Items.Count()));
  for (int32_t i = 0; i < Items.Count(); ++i)
    keyed.push_back({parser.ReplaceTags(prepared, 0, Items.GetItem(i)), static_cast<size_t>(i)});
  SortKeys(keyed, false);
  ReorderItems(Items, keyed);
}
