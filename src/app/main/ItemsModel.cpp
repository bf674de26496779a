/*
 * Serves the items grid from the helper's list and column layout, read on each request rather than
 * copied. The row and column counts the grid sees are cached in FRows and FColumns and change only
 * inside a model reset: between BeginChange and EndChange, or in ColumnsChanged. Check-box edits
 * go back to the helper through SetItemChecked, and drags carry an empty payload under the model's
 * own format.
 */
#include "main/ItemsModel.h"

#include "main/ItemsListHelper.h"
#include "desktop/SystemImages.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "settings/ColumnList.h"

#include <QMimeData>

TItemsModel::TItemsModel(TItemsListHelper& Helper, QObject* Parent) : QAbstractTableModel(Parent), FHelper(Helper) {}

int TItemsModel::rowCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : FRows; }

int TItemsModel::columnCount(const QModelIndex& Parent) const
{
  return Parent.isValid() ? 0 : 1 + FColumns;
}

QVariant TItemsModel::data(const QModelIndex& Index, int Role) const
{
  const TBatchList* items = FHelper.Items();
  // Rows past the list's current count answer nothing, since FRows can lag behind the list until
  // EndChange.
  if (!Index.isValid() || !items || Index.row() >= items->Count()) return {};
  const TRenInfo& item = items->GetItem(Index.row());
  if (Index.column() == 0) {
    if (Role == Qt::CheckStateRole) return item.Checked ? Qt::Checked : Qt::Unchecked;
    return {};
  }
  const TColumnList* columns = FHelper.Columns();
  // Grid column 1 maps to layout column 0, and so on.
  const auto c = static_cast<size_t>(Index.column() - 1);
  if (!columns || c >= columns->Count()) return {};
  const TColumn& column = (*columns)[c];
  switch (Role) {
  case Qt::DisplayRole:
  case Qt::ToolTipRole: {
    const std::string text = GetColumnText(column, item);
    // Empty text gives no value, so the cell shows nothing and no tooltip appears.
    if (text.empty()) return {};
    return QString::fromStdString(text);
  }
  case Qt::ForegroundRole: {
    const QColor color = GetItemColor(item, column.Type());
    if (color.isValid()) return color;
    return {};
  }
  case Qt::TextAlignmentRole:
    return QVariant::fromValue(Qt::AlignVCenter |
                               (column.Alignment == TColumnAlign::Right ? Qt::AlignRight : Qt::AlignLeft));
  case Qt::DecorationRole:
    if (column.Type() == ctFilename && item.IconIndex >= 0) return TSystemImages::Icon(item.IconIndex);
    return {};
  default:
    return {};
  }
}

bool TItemsModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
  if (!Index.isValid() || Index.column() != 0 || Role != Qt::CheckStateRole) return false;
  // Only Qt::Checked counts as checked; a partial state becomes unchecked.
  FHelper.SetItemChecked(Index.row(), Value.toInt() == Qt::Checked);
  return true;
}

QVariant TItemsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
  // Section 0, the check-box column, and vertical headers get no caption.
  if (Orientation != Qt::Horizontal || Section < 1) return {};
  const TColumnList* columns = FHelper.Columns();
  const auto c = static_cast<size_t>(Section - 1);
  if (!columns || c >= columns->Count()) return {};
  if (Role == Qt::DisplayRole) return QString::fromStdString((*columns)[c].Caption());
  if (Role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter |
                               ((*columns)[c].Alignment == TColumnAlign::Right ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

Qt::ItemFlags TItemsModel::flags(const QModelIndex& Index) const
{
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  if (Index.column() == 0) f |= Qt::ItemIsUserCheckable;
  return f;
}

Qt::DropActions TItemsModel::supportedDragActions() const { return Qt::CopyAction | Qt::MoveAction; }

const char* TItemsModel::DragFormat() { return "application/x-tolvane-grid-rows"; }

QStringList TItemsModel::mimeTypes() const { return {DragFormat()}; }

QMimeData* TItemsModel::mimeData(const QModelIndexList&) const
{
  auto* data = new QMimeData;
  // The payload stays empty; the helper's drop handling moves the grid's selection instead.
  data->setData(DragFormat(), QByteArray());
  return data;
}

void TItemsModel::Reset()
{
  BeginChange();
  EndChange();
}

void TItemsModel::BeginChange() { beginResetModel(); }

void TItemsModel::EndChange()
{
  const TBatchList* items = FHelper.Items();
  // The count is read after the change, so endResetModel hands the grid the new row count.
  FRows = items ? items->Count() : 0;
  endResetModel();
}

void TItemsModel::RowsChanged(int First, int Last)
{
  // With no rows, index() would give invalid indexes. With 10 rows and 4 layout columns,
  // RowsChanged(3, 5) signals cells (3,0) to (5,4).
  if (First > Last || FRows == 0) return;
  emit dataChanged(index(First, 0), index(Last, columnCount() - 1));
}

void TItemsModel::ColumnsChanged(int Count)
{
  // A change in column count needs a full reset, and the row count is refreshed with it.
  beginResetModel();
  FColumns = Count;
  const TBatchList* items = FHelper.Items();
  FRows = items ? items->Count() : 0;
  endResetModel();
}
