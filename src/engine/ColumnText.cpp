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
  case ctSize: return Item.SizeText;
  case ctCreatedDate: return Item.CreatedDateText;
  case ctNewCreatedDate: return Item.Checked ? Item.NewCreatedDateText : std::string();
  case ctModifiedDate: return Item.ModifiedDateText;
  case ctNewModifiedDate: return Item.Checked ? Item.NewModifiedDateText : std::string();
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
  keyed.reserve(Items.Count());
  for (size_t i = 0; i < Items.Count(); ++i) keyed.push_back({GetColumnSortText(Column, Items.GetItem(i)), i});
  // The natural order is not a strict weak ordering in every case; a stable sort stays safe.
  std::stable_sort(keyed.begin(), keyed.end(), [Descending](const TKeyed& A, const TKeyed& B) {
    const int c = NaturalCompare(A.Key, B.Key);
    return Descending ? c > 0 : c < 0;
  });
  std::vector<size_t> order;
  order.reserve(keyed.size());
  for (const TKeyed& k : keyed) order.push_back(k.Index);
  Items.Reorder(order);
  FSorted = true;
  FLastType = Column.Type();
  FLastField = Column.Field();
  FLastDescending = Descending;
  return true;
}
