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

// Reorders a list's items ascending by the natural order of a tag expression expanded for
// each item, every item at position 0 (so counters give every item the same key). A private
// parser does the work, leaving the shared one alone. An expression that is not well formed
// raises std::runtime_error with the status text of its check ("Invalid tag") and sorts nothing.
void SortByTag(TBatchList& Items, const std::string& Expression);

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
