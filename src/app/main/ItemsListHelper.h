#pragma once
#include "main/ItemsModel.h"
#include "engine/items/ColumnText.h"

#include <QColor>
#include <QObject>
#include <functional>
#include <vector>

class QDropEvent;
class QKeyEvent;
class QMenu;
class QTableView;
class TBatchList;
class TColumn;
class TColumnList;
class TRenInfo;

// The colour of an item's text in a column: blue, orange, the error colour or grey, or an
// invalid colour for the default text colour.
QColor GetItemColor(const TRenInfo& Item, TColumnType Type);

// Binds the grid `lstItems` to the current item list and column layout, and offers the
// list operations that work on the grid's selection.
class TItemsListHelper : public QObject {
  Q_OBJECT
public:
  explicit TItemsListHelper(QObject* Parent = nullptr);
  ~TItemsListHelper() override;

  void SetGrid(QTableView* Grid);
  void SetColumns(TColumnList* Columns);
  void SetItems(TBatchList* Items);
  void SetPopups(QMenu* ListPopup, QMenu* ColumnPopup);

  QTableView* Grid() const { return FGrid; }
  TColumnList* Columns() const { return FColumns; }
  TBatchList* Items() const { return FItems; }
  TItemsModel* Model() const { return FModel; }

  // Grid columns follow the layout: captions, widths and alignment.
  void UpdateColumns();
  // Row count, repaint, then ItemsChanged.
  void Refresh();
  // Changes the list as a whole (removals, moves, sorting) with the grid told before and after.
  void ChangeList(const std::function<void()>& Change);
  void InvalidatePreviewColumns();
  // The item of the current row, or none.
  TRenInfo* GetFocusedItem() const;
  int FocusedIndex() const;
  // Selected item indexes, ascending.
  std::vector<int> SelectedIndexes() const;
  void OpenFocusedItem() const;
  void OpenFocusedItemFolder() const;
  // Ascending, or descending when the same column was sorted ascending last; repaints when sorted.
  void SortByColumn(const TColumn& Column);
  void ForgetSort() { FSorter.Forget(); }

  void MoveSelectedUp(int Count);
  void MoveSelectedDown(int Count);
  void MoveSelectedToTop();
  void MoveSelectedToBottom();
  // Moves the selection to a dragged-to item index.
  void MoveSelectedTo(int Target);

  void RemoveSelected();
  void Clear();
  void RemoveUncheckedItems();
  void RemoveUnchangedItems();
  // Removes, from the last item to the first, every item Remove answers true for.
  void RemoveWhere(const std::function<bool(int Index, const TRenInfo&)>& Remove);
  // Every selected item's name override becomes Pattern evaluated for it at its position in
  // the list, trimmed.
  void SetNameOverrideOfSelected(const std::string& Pattern);

  void SelectAll();
  void SelectNone();
  void SetChecked(bool Value, bool SelectedOnly);
  void InvertChecked();
  // An item's check box from the grid; raises CheckboxChanged when it changed.
  void SetItemChecked(int Index, bool Value);
  void FitColumnsToWidth();

  static constexpr int CheckColumnWidth = 22;
  static constexpr int RowHeight = 21;
  static constexpr int HeaderHeight = 26;

signals:
  void CheckboxChanged();
  void ItemsChanged();

protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void SelectRows(int First, int Last, int Current);
  void OnSectionResized(int Section, int OldSize, int NewSize);
  void OnSectionClicked(int Section);
  void OnContextMenu(const QPoint& Pos);
  bool HandleKey(QKeyEvent* Event);
  bool HandleDrag(QDropEvent* Event);

  QTableView* FGrid = nullptr;
  TColumnList* FColumns = nullptr;
  TBatchList* FItems = nullptr;
  TItemsModel* FModel = nullptr;
  QMenu* FListPopup = nullptr;
  QMenu* FColumnPopup = nullptr;
  TListSorter FSorter;
  bool FUpdatingColumns = false;
};
