#include "engine/ColumnText.h"

#include "engine/BatchList.h"
#include "engine/RenInfo.h"
#include "util/TextUtils.h"

#include <algorithm>

namespace {

// The last path element: a file's name with its extension, a folder's own name.
std::string LastPathElement(const std::string& Path)
{
  const size_t slash = Path.rfind('/');
  return slash == std::string::npos ? Path : Path.substr(slash + 1);
}

// Puts the items in the order of Keyed. Only the sequence changes: the list's name index
// keys its groups by path, not by position, so it stays valid. The list offers no reordering
// of its own, and moving items one by one would take quadratic time.
template <typename TKeyedVector>
void ReorderItems(TBatchList& Items, const TKeyedVector& Keyed)
{
  auto& sequence = const_cast<TRenInfoList&>(Items.Items());
  TRenInfoList sorted;
  sorted.reserve(sequence.size());
  for (const auto& k : Keyed) sorted.push_back(sequence[k.Index]);
  sequence.swap(sorted);
}

} // namespace

std::string GetColumnText(const TColumn& Column, const TRenInfo& Item)
{
  switch (Column.Type()) {
  case ctMetadata: return Item.GetMetaValue(Column.Field());
  case ctError: return Item.GetErrorText();
  case ctFilename: return LastPathElement(Item.Filename);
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
  if (Column.Type() == ctSize) return std::to_string(Item.Size);
  return GetColumnText(Column, Item);
}

bool TListSorter::NextDescending(const TColumn& Column) const
{
  return FSorted && FLastType == Column.Type() && FLastField == Column.Field() && !FLastDescending;
}

void TListSorter::Forget() { FSorted = false; }

bool TListSorter::SortByColumn(TBatchList& Items, const TColumn& Column, bool Descending)
{
  if (!Column.Sortable()) return false;
  // Each key is computed once: a metadata or status text per comparison would dominate.
  struct TKeyed {
    std::string Key;
    size_t Index;
  };
  std::vector<TKeyed> keyed;
  keyed.reserve(static_cast<size_t>(Items.Count()));
  for (int32_t i = 0; i < Items.Count(); ++i)
    keyed.push_back({GetColumnSortText(Column, Items.GetItem(i)), static_cast<size_t>(i)});
  // The natural order is not a strict weak ordering in every case; a stable sort stays safe.
  std::stable_sort(keyed.begin(), keyed.end(), [Descending](const TKeyed& A, const TKeyed& B) {
    const int c = NaturalCompare(A.Key, B.Key);
    return Descending ? c > 0 : c < 0;
  });
  ReorderItems(Items, keyed);
  FSorted = true;
  FLastType = Column.Type();
  FLastField = Column.Field();
  FLastDescending = Descending;
  return true;
}
