#pragma once
#include "settings/ColumnList.h"

#include <string>

class TBatchList;
class TRenInfo;

// The text an item shows in a grid column (also what the CSV export writes).
std::string GetColumnText(const TColumn& Column, const TRenInfo& Item);
// The key a column sorts by: the size in bytes for a Size column (-1 for folders and unread
// items), the column text for every other type.
std::string GetColumnSortText(const TColumn& Column, const TRenInfo& Item);

// Reorders a list's items (not its name index) by a column, remembering the last sort so
// that a second sort by the same column goes the other way.
class TListSorter {
public:
  // Sorts when the column is sortable, by the natural order of its keys (each computed once),
  // reversed when Descending. Returns whether it sorted.
  bool SortByColumn(TBatchList& Items, const TColumn& Column, bool Descending);
  // Descending exactly when Column is the one sorted last and that sort was ascending.
  bool NextDescending(const TColumn& Column) const;
  // Forgets the last sort (the list was reordered some other way).
  void Forget();

private:
  bool FSorted = false;
  TColumnType FLastType = ctNone;
  std::string FLastField;
  bool FLastDescending = false;
};
