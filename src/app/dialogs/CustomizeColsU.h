#pragma once
#include "settings/ColumnList.h"

#include <QDialog>
#include <QTreeWidgetItem>
#include <memory>

class QTreeWidget;
namespace Ui {
class TCustomizeCols;
}

// A row of the column chooser's lists, carrying the working copy of its column.
class TCustomizeColListItem : public QTreeWidgetItem {
public:
  explicit TCustomizeColListItem(const TColumn& AColumn);
  TColumn Column;
};

// Chooses which columns the file grid shows, in which order and how wide.
class TCustomizeCols : public QDialog {
  Q_OBJECT
public:
  explicit TCustomizeCols(QWidget* Owner);
  ~TCustomizeCols() override;

  // The layout being edited; only OK rewrites it. Set by the opener, with FileMode.
  TColumnList* Columns = nullptr;
  bool FileMode = true;

  void btnAddClick();
  void btnRemoveClick();
  void btnRemoveAllClick();
  void btnDefaultClick();
  void MoveButtonClick(QWidget* Button);
  void lstColumnsSelectItem();
  void edtColumnWidthKeyUp();
  void btnOKClick();

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void done(int Result) override;

private:
  void FormCreate();
  void FormShow();
  void FormClose();
  void imgHelpClick();
  // Moves Row to the end of Target, keeping its working column.
  static void MoveRow(QTreeWidgetItem* Row, QTreeWidget* Target);
  TCustomizeColListItem* SelectedChosen() const;

  std::unique_ptr<Ui::TCustomizeCols> ui;
  bool FShown = false;
  bool FClosed = false;
};
