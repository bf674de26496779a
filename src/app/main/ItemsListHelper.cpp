/*
 * Binds a QTableView to a TBatchList through TItemsModel and turns grid input into list
 * operations. SetGrid creates the model, sets up both headers and installs the event filter.
 * Columns or items set before it only take effect once it runs, because UpdateColumns and Refresh
 * skip the model while there is none. Grid column 0 is a fixed check column, so grid column i + 1
 * shows FColumns[i]. Reordering and removal go through ChangeList, which brackets the change with
 * the model's BeginChange and EndChange and emits ItemsChanged; flag edits use Refresh or
 * RowsChanged instead.
 */
#include "main/ItemsListHelper.h"

#include "GuiHelper.h"
#include "desktop/SystemImages.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "settings/ColumnList.h"
#include "util/FileUtils.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QHeaderView>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTableView>
#include <QUrl>
#include <algorithm>

TItemsListHelper::TItemsListHelper(QObject* Parent) : QObject(Parent) {}

TItemsListHelper::~TItemsListHelper() = default;

void TItemsListHelper::SetGrid(QTableView* Grid)
{
  FGrid = Grid;
  // The model is parented to the grid.
  FModel = new TItemsModel(*this, Grid);
  Grid->setModel(FModel);
  Grid->setIconSize(QSize(16, 16));
  QHeaderView* vertical = Grid->verticalHeader();
  vertical->hide();
  vertical->setSectionResizeMode(QHeaderView::Fixed);
  vertical->setDefaultSectionSize(RowHeight);
  vertical->setMinimumSectionSize(RowHeight);
  QHeaderView* header = Grid->horizontalHeader();
  header->setFixedHeight(TAppGuiHelper::ScaleToMonitor(HeaderHeight));
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setMinimumSectionSize(CheckColumnWidth);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  // A wide window leaves no empty band right of the columns: the last one takes the rest.
  header->setStretchLastSection(true);
  connect(header, &QHeaderView::sectionResized, this, &TItemsListHelper::OnSectionResized);
  connect(header, &QHeaderView::sectionClicked, this, &TItemsListHelper::OnSectionClicked);
  connect(header, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    if (FColumnPopup && Pos.y() < HeaderHeight) FColumnPopup->popup(FGrid->horizontalHeader()->mapToGlobal(Pos));
  });
  Grid->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Grid, &QWidget::customContextMenuRequested, this, &TItemsListHelper::OnContextMenu);
  Grid->setDragDropMode(QAbstractItemView::DragDrop);
  Grid->setDragDropOverwriteMode(false);
  Grid->setDefaultDropAction(Qt::MoveAction);
  Grid->installEventFilter(this);
  Grid->viewport()->installEventFilter(this);
  UpdateColumns();
}

void TItemsListHelper::SetColumns(TColumnList* Columns)
{
  FColumns = Columns;
  UpdateColumns();
}

void TItemsListHelper::SetItems(TBatchList* Items)
{
  FItems = Items;
  Refresh();
}

void TItemsListHelper::SetPopups(QMenu* ListPopup, QMenu* ColumnPopup)
{
  FListPopup = ListPopup;
  FColumnPopup = ColumnPopup;
}

void TItemsListHelper::UpdateColumns()
{
  if (!FModel) return;
  const int count = FColumns ? static_cast<int>(FColumns->Count()) : 0;
  // The flag makes OnSectionResized ignore the resizes made here, so applying the widths neither
  // writes them back to FColumns nor triggers its minimum-width handling.
  FUpdatingColumns = true;
  FModel->ColumnsChanged(count);
  QHeaderView* header = FGrid->horizontalHeader();
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->resizeSection(0, CheckColumnWidth);
  for (int i = 0; i < count; ++i)
    header->resizeSection(i + 1, TAppGuiHelper::ScaleToMonitor((*FColumns)[static_cast<size_t>(i)].Width()));
  FUpdatingColumns = false;
}

void TItemsListHelper::Refresh()
{
  if (FModel) FModel->Reset();
  emit ItemsChanged();
}

void TItemsListHelper::ChangeList(const std::function<void()>& Change)
{
  // The model is told before and after Change runs. Without a model the change still runs and
  // ItemsChanged is still emitted.
  if (FModel) FModel->BeginChange();
  Change();
  if (FModel) FModel->EndChange();
  emit ItemsChanged();
}

void TItemsListHelper::InvalidatePreviewColumns()
{
  // Every row is marked changed, so the preview columns are redrawn. An empty list skips the call,
  // which would otherwise get the range 0 to -1.
  if (FModel && FItems && FItems->Count() > 0) FModel->RowsChanged(0, FItems->Count() - 1);
}

int TItemsListHelper::FocusedIndex() const
{
  if (!FGrid || !FItems) return -1;
  const QModelIndex current = FGrid->currentIndex();
  // A current index past the list's end counts as no focus.
  if (!current.isValid() || current.row() >= FItems->Count()) return -1;
  return current.row();
}

TRenInfo* TItemsListHelper::GetFocusedItem() const
{
  const int index = FocusedIndex();
  return index < 0 ? nullptr : &FItems->GetItem(index);
}

std::vector<int> TItemsListHelper::SelectedIndexes() const
{
  std::vector<int> rows;
  if (!FGrid || !FItems) return rows;
  for (const QModelIndex& index : FGrid->selectionModel()->selectedRows())
    if (index.row() < FItems->Count()) rows.push_back(index.row());
  // Kept ascending. The move functions read front() and back() as the outermost rows, and
  // RemoveSelected relies on binary_search.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TItemsListHelper::OpenFocusedItem() const
{
  if (const TRenInfo* item = GetFocusedItem())
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(item->Filename)));
}

void TItemsListHelper::OpenFocusedItemFolder() const
{
  const TRenInfo* item = GetFocusedItem();
  if (!item) return;
  // File managers that speak FileManager1 open the folder with the item selected.
  const QUrl file = QUrl::fromLocalFile(QString::fromStdString(item->Filename));
  QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                                     "org.freedesktop.FileManager1", "ShowItems");
  // ShowItems takes the item's URL and an empty startup id. The call blocks for at most 2000 ms.
  call << QStringList{file.toString()} << QString();
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 2000);
  // An error reply or a timeout falls back to opening the item's folder without selecting it.
  if (reply.type() != QDBusMessage::ReplyMessage)
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(item->Path)));
}

void TItemsListHelper::SortByColumn(const TColumn& Column)
{
  if (!FItems || !Column.Sortable()) return;
  // FSorter.NextDescending picks the direction for this column, and sorting runs inside
  // ChangeList.
  ChangeList([&] { FSorter.SortByColumn(*FItems, Column, FSorter.NextDescending(Column)); });
}

void TItemsListHelper::SelectRows(int First, int Last, int Current)
{
  if (!FGrid || !FItems || FItems->Count() == 0) return;
  const int last = FItems->Count() - 1;
  First = std::clamp(First, 0, last);
  Last = std::clamp(Last, 0, last);
  Current = std::clamp(Current, 0, last);
  QItemSelectionModel* sel = FGrid->selectionModel();
  // The current cell is set without touching the selection. It is in column 1, the first data
  // column, not the check column.
  sel->setCurrentIndex(FModel->index(Current, 1), QItemSelectionModel::NoUpdate);
  // Selects whole rows from First to Last across every column.
  sel->select(QItemSelection(FModel->index(First, 0), FModel->index(Last, FModel->columnCount() - 1)),
              QItemSelectionModel::ClearAndSelect);
}

void TItemsListHelper::MoveSelectedUp(int Count)
{
  std::vector<int> rows = SelectedIndexes();
  // With row 0 removed, a selection that includes it moves only its other rows.
  rows.erase(std::remove(rows.begin(), rows.end(), 0), rows.end()); // the first item cannot move up
  if (rows.empty() || Count <= 0) return;
  const int first = rows.front();
  int lowest = -1, highest = -1;
  ChangeList([&] {
    for (size_t k = 0; k < rows.size(); ++k) {
      // The selected rows are packed into consecutive places starting Count rows above the first:
      // rows {3,5} with Count 2 go to 1 and 2, so gaps between them close. Destinations below 0
      // are skipped.
      const int dest = first - Count + static_cast<int>(k);
      if (dest < 0) continue;
      FItems->Move(rows[k], dest);
      if (lowest < 0) lowest = dest;
      highest = dest;
    }
  });
  // The current row is the first one's destination. SelectRows clamps it when a skipped move made
  // it negative.
  if (lowest >= 0) SelectRows(lowest, highest, first - Count);
}

void TItemsListHelper::MoveSelectedDown(int Count)
{
  std::vector<int> rows = SelectedIndexes();
  const int lastRow = FItems ? FItems->Count() - 1 : -1;
  rows.erase(std::remove(rows.begin(), rows.end(), lastRow), rows.end()); // the last item cannot move down
  if (rows.empty() || Count <= 0) return;
  const int last = rows.back();
  int lowest = -1, highest = -1;
  ChangeList([&] {
    for (size_t k = 0; k < rows.size(); ++k) {
      const int from = rows[rows.size() - 1 - k];
      // Works from the bottom up. Rows {2,4} in a list of 10 with Count 3 go 4→7, then 2→6.
      // Destinations past the last row are skipped.
      const int dest = last + Count - static_cast<int>(k);
      if (dest > lastRow) continue;
      FItems->Move(from, dest);
      if (highest < 0) highest = dest;
      lowest = dest;
    }
  });
  if (lowest >= 0) SelectRows(lowest, highest, last + Count);
}

void TItemsListHelper::MoveSelectedToTop()
{
  const std::vector<int> rows = SelectedIndexes();
  // The distance to the top is the first selected index itself.
  if (!rows.empty()) MoveSelectedUp(rows.front());
}

void TItemsListHelper::MoveSelectedToBottom()
{
  const std::vector<int> rows = SelectedIndexes();
  // The distance to the bottom is the gap below the last selected row.
  if (!rows.empty()) MoveSelectedDown(FItems->Count() - 1 - rows.back());
}

void TItemsListHelper::MoveSelectedTo(int Target)
{
  const std::vector<int> rows = SelectedIndexes();
  if (rows.empty()) return;
  // A target above the selection moves it up until the first row lands on Target. Otherwise it
  // moves down until the last row lands on Target. A target inside the selection's span gives a
  // count of 0 or less, and nothing moves.
  if (Target < rows.front())
    MoveSelectedUp(rows.front() - Target);
  else
    MoveSelectedDown(Target - rows.back());
}

void TItemsListHelper::SetNameOverrideOfSelected(const std::string& Pattern)
{
  if (!FItems) return;
  // The pattern is prepared once, then ReplaceTags expands it for each selected row with that
  // row's index.
  const std::string prepared = PrepareTemplate(Pattern);
  for (int row : SelectedIndexes()) {
    TRenInfo& item = FItems->GetItem(row);
    std::string name = ReplaceTags(prepared, row, item);
    // Blanks and control characters at either end, as a typed name would lose them.
    const auto first = std::find_if(name.begin(), name.end(), [](unsigned char c) { return c > ' '; });
    name.erase(name.begin(), first);
    while (!name.empty() && static_cast<unsigned char>(name.back()) <= ' ') name.pop_back();
    item.NewNameOverride = std::move(name);
  }
  // Only names change, not order or count, so a plain Refresh is enough.
  Refresh();
}

void TItemsListHelper::RemoveWhere(const std::function<bool(int, const TRenInfo&)>& Remove)
{
  if (!FItems) return;
  ChangeList([&] {
    // Iterates from the end, so deleting an item does not shift the rows still to be visited, and
    // Remove sees each item's original index.
    for (int i = FItems->Count() - 1; i >= 0; --i) {
      TRenInfo& item = FItems->GetItem(i);
      if (Remove(i, item)) FItems->Delete(&item);
    }
    ClearNameCounts();
  });
}

void TItemsListHelper::RemoveSelected()
{
  const std::vector<int> rows = SelectedIndexes();
  // binary_search needs the ascending order that SelectedIndexes returns.
  RemoveWhere([&](int Index, const TRenInfo&) { return std::binary_search(rows.begin(), rows.end(), Index); });
}

void TItemsListHelper::Clear()
{
  if (!FItems) return;
  ChangeList([this] {
    FItems->Clear();
    ClearNameCounts();
  });
}

void TItemsListHelper::RemoveUncheckedItems()
{
  RemoveWhere([](int, const TRenInfo& Item) { return !Item.Checked; });
}

void TItemsListHelper::RemoveUnchangedItems()
{
  RemoveWhere([](int, const TRenInfo& Item) { return !Item.IsChanged(); });
}

void TItemsListHelper::SelectAll()
{
  if (FGrid) FGrid->selectAll();
}

void TItemsListHelper::SelectNone()
{
  if (FGrid) FGrid->clearSelection();
}

void TItemsListHelper::SetChecked(bool Value, bool SelectedOnly)
{
  if (!FItems) return;
  if (SelectedOnly) {
    for (int row : SelectedIndexes()) FItems->GetItem(row).Checked = Value;
  } else {
    for (int32_t i = 0; i < FItems->Count(); ++i) FItems->GetItem(i).Checked = Value;
  }
  Refresh();
}

void TItemsListHelper::InvertChecked()
{
  if (!FItems) return;
  // Flipping the flags leaves the order unchanged, so Refresh is used rather than ChangeList.
  for (int32_t i = 0; i < FItems->Count(); ++i) FItems->GetItem(i).Checked = !FItems->GetItem(i).Checked;
  Refresh();
}

void TItemsListHelper::SetItemChecked(int Index, bool Value)
{
  if (!FItems || Index < 0 || Index >= FItems->Count()) return;
  TRenInfo& item = FItems->GetItem(Index);
  // An unchanged flag emits nothing; otherwise only that one row is repainted.
  if (item.Checked == Value) return;
  item.Checked = Value;
  FModel->RowsChanged(Index, Index);
  emit CheckboxChanged();
}

void TItemsListHelper::FitColumnsToWidth()
{
  if (!FGrid || !FColumns || FColumns->Count() == 0) return;
  // The viewport width left after the check column is shared equally and rounded: 800 pixels for 3
  // columns gives 267 each.
  const int each = static_cast<int>(std::lround(static_cast<double>(FGrid->viewport()->width() - CheckColumnWidth) /
                                                static_cast<double>(FColumns->Count())));
  for (size_t i = 0; i < FColumns->Count(); ++i) (*FColumns)[i].SetWidth(each);
  UpdateColumns();
}

void TItemsListHelper::OnSectionResized(int Section, int, int NewSize)
{
  if (FUpdatingColumns) return;
  QHeaderView* header = FGrid->horizontalHeader();
  if (Section == 0) {
    // The check column is pinned. Resizing it back re-enters here with the right size, which then
    // returns.
    if (NewSize != CheckColumnWidth) header->resizeSection(0, CheckColumnWidth);
    return;
  }
  // The last column's width follows the window; its stored width stays the user's own.
  if (header->stretchLastSection() && Section == header->count() - 1) return;
  // Data columns have a 50-pixel minimum.
  if (NewSize < 50) {
    header->resizeSection(Section, 50); // comes back here with the new size
    return;
  }
  // Section s maps to FColumns[s - 1].
  if (FColumns && Section - 1 < static_cast<int>(FColumns->Count())) (*FColumns)[static_cast<size_t>(Section - 1)].SetWidth(NewSize);
}

void TItemsListHelper::OnSectionClicked(int Section)
{
  if (Section >= 1 && FColumns && Section - 1 < static_cast<int>(FColumns->Count()))
    SortByColumn((*FColumns)[static_cast<size_t>(Section - 1)]);
}

void TItemsListHelper::OnContextMenu(const QPoint& Pos)
{
  const QModelIndex index = FGrid->indexAt(Pos);
  // The popup is not shown over empty space or over the check column.
  if (!FListPopup || !index.isValid() || index.column() == 0) return;
  FListPopup->popup(FGrid->viewport()->mapToGlobal(Pos));
}

bool TItemsListHelper::HandleKey(QKeyEvent* Event)
{
  // The keypad modifier is masked, so the keypad Enter acts like Return.
  const Qt::KeyboardModifiers mods = Event->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::NoModifier) {
    switch (Event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OpenFocusedItem();
      return true;
    case Qt::Key_Space: {
      const int index = FocusedIndex();
      // Space toggles the focused item's check and is consumed even when no item is focused.
      if (index >= 0) SetItemChecked(index, !FItems->GetItem(index).Checked);
      return true;
    }
    case Qt::Key_Delete:
      RemoveSelected();
      return true;
    default:
      return false;
    }
  }
  if (mods == Qt::ControlModifier && Event->key() == Qt::Key_A) {
    SelectAll();
    return true;
  }
  return false;
}

bool TItemsListHelper::HandleDrag(QDropEvent* Event)
{
  // Only rows of this grid are taken; a drop moves the selection to the row under the mouse.
  if (Event->source() != FGrid || !Event->mimeData()->hasFormat(TItemsModel::DragFormat())) {
    Event->ignore();
    return true;
  }
  Event->setDropAction(Qt::CopyAction); // the grid must not remove the dragged rows itself
  Event->accept();
  if (Event->type() == QEvent::Drop) {
    const QModelIndex target = FGrid->indexAt(Event->position().toPoint());
    // A drop below the last row targets the last row.
    MoveSelectedTo(target.isValid() ? target.row() : FItems->Count() - 1);
  }
  return true;
}

bool TItemsListHelper::eventFilter(QObject* Watched, QEvent* Event)
{
  // Keys that HandleKey does not take go on to the grid.
  if (Watched == FGrid && Event->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(Event))) return true;
  // Drag and drop events arrive at the viewport, not at the grid widget.
  if (FGrid && Watched == FGrid->viewport() &&
      (Event->type() == QEvent::DragEnter || Event->type() == QEvent::DragMove || Event->type() == QEvent::Drop))
    return HandleDrag(static_cast<QDropEvent*>(Event));
  return QObject::eventFilter(Watched, Event);
}

namespace {

bool SamePath(const std::string& A, const std::string& B)
{
  // One trailing slash is dropped, so "/a/b/" and "/a/b" count as the same path.
  auto trimmed = [](const std::string& P) { return !P.empty() && P.back() == '/' ? P.substr(0, P.size() - 1) : P; };
  return trimmed(A) == trimmed(B);
}

} // namespace

QColor GetItemColor(const TRenInfo& Item, TColumnType Type)
{
  const int code = Item.ErrorCode();
  // Error codes are checked first: the listed codes choose the OK-variant or warning colour, and
  // any code other than 100 or 0 gives the error colour. Only codes 0 and 100 reach the unchanged
  // test.
  if (code == 128 || code == 129 || code == 130) return TAppGuiHelper::OkVariantColor;
  if (code == 115 || code == 122 || code == 125 || code == 127) return TAppGuiHelper::WarningColor;
  if (code != 100 && code != 0) return TAppGuiHelper::ErrorColor;
  const bool unchanged = (Type == ctNewFilename && Item.GetNewFullName() == Item.Filename) ||
                         (Type == ctNewPath && SamePath(Item.NewPath, Item.Path)) ||
                         (Type == ctNewModifiedDate && Item.NewModifiedDate == Item.ModifiedDate);
  // An item unchanged in this column gets the unchanged colour; anything else gets an invalid
  // QColor.
  return unchanged ? TAppGuiHelper::UnchangedColor : QColor();
}
