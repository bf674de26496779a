#pragma once
#include <QAbstractTableModel>

class TItemsListHelper;

// The grid's model: column 0 is the check box, column c >= 1 shows layout column c - 1;
// row r is item r. It answers from the list on demand and never copies it.
class TItemsModel : public QAbstractTableModel {
  Q_OBJECT
public:
  explicit TItemsModel(TItemsListHelper& Helper, QObject* Parent = nullptr);

  int rowCount(const QModelIndex& Parent = {}) const override;
  int columnCount(const QModelIndex& Parent = {}) const override;
  QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role = Qt::EditRole) override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  Qt::DropActions supportedDragActions() const override;
  QStringList mimeTypes() const override;
  // Rows dragged within the grid carry nothing: the drop moves the grid's selection.
  QMimeData* mimeData(const QModelIndexList& Indexes) const override;
  static const char* DragFormat();

  // The list or the layout changed as a whole.
  void Reset();
  void BeginChange();
  void EndChange();
  void RowsChanged(int First, int Last);
  // The layout now has Count columns.
  void ColumnsChanged(int Count);

private:
  TItemsListHelper& FHelper;
  int FRows = 0; // the row count the grid was last told
  int FColumns = 0; // layout columns the grid was last told
};

