#pragma once
#include "engine/batch/UndoStore.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QAction;
struct TUndoStateWork;
namespace Ui {
class TUndoBatchForm;
}

// The rows of the undo window's item list: one per item of the shown record, with its check
// box and status. A model, so a record of a hundred thousand items lists at once.
class TUndoFilesModel : public QAbstractTableModel {
  Q_OBJECT
public:
  enum { ColOldName, ColNewName, ColStatus, ColOldFolder, ColNewFolder, ColCount };
  struct TRow {
    QString Cells[ColCount];
    bool Checked = true;
    bool Ok = true;         // the status is one of the two success texts, or is still being compared
    bool StateKnown = false; // the status is looked up on the disk when first needed
    bool Pending = false;    // only a compare of bytes tells its state: it is looked up in the background
    int Item = -1;          // the row's item in the record; -1 once reverted
  };

  explicit TUndoFilesModel(QObject* Parent = nullptr);

  void SetRows(std::vector<TRow> Rows);
  void SetHeader(int Column, const QString& Text);
  std::vector<TRow>& Rows() { return FRows; }
  // Fills in the status of the row at Index; the rows a view shows ask for theirs, so a long
  // record lists at once and its states come as they are looked at.
  std::function<void(TRow& Row, int Index)> ComputeState;
  TRow& Row(int Index) const;
  // Looks up every status not known yet.
  void ComputeAllStates();
  // Repaints every row after the rows were changed in place.
  void RowsChanged();
  // Repaints the row at Index after it was changed in place.
  void RowChanged(int Index);

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  bool setData(const QModelIndex& Index, const QVariant& Value, int Role) override;
  Qt::ItemFlags flags(const QModelIndex& Index) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

private:
  mutable std::vector<TRow> FRows;
  QString FHeaders[ColCount];
};

// Lists the stored undo records of the last 30 days, shows the items of one with their
// states, and reverts the checked ones. Always modal.
class TUndoBatchForm : public QDialog {
  Q_OBJECT
public:
  explicit TUndoBatchForm(QWidget* Owner);
  ~TUndoBatchForm() override;

  TUndoFilesModel& FilesModel() { return *FFiles; }
  // The record being shown.
  const TUndoList& UndoList() const { return FUndoList; }

  void listUndoJobsSelectItem();
  void btnUndoListClick();
  void Checkall1Click();
  void Uncheckall1Click();
  void mniUncheckerroneousitemsClick();
  void mniDeleteUndoJobClick();

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  // Offers to delete each record that the listing could not read.
  void AskToDeleteUnreadable();
  void FormDestroy();
  // Deletes a record the one way (DeleteUndoRecord); false, after saying why, when it stays.
  bool DeleteRecord(const std::string& Path);
  void FillJobList();
  void ResetView();
  void SetAllChecked(bool Checked, bool OnlyErroneous);
  void PopupMenu1Popup();
  void pmUndoJobsPopup();
  void imgHelpClick();
  bool IsOkText(const QString& Text) const { return Text == FOkText || Text == FRevertedText; }
  void ShowState(TUndoFilesModel::TRow& Row, TUndoItemState State) const;
  // The full state of the row at Index, whose quick look left a compare of bytes, is looked up
  // by a worker on a copy of the record; it comes back to TakeState while that work is current.
  void LookUpInBackground(int Index, int Item);
  void TakeState(const std::shared_ptr<TUndoStateWork>& Work, int Index, int Item, TUndoItemState State);
  // Drops the states still being looked up: the record shown changes, or the window goes.
  void StopStateWork();

  std::unique_ptr<Ui::TUndoBatchForm> ui;
  TUndoFilesModel* FFiles = nullptr;
  TUndoList FUndoList;
  TUndoJobList FUndoJobs;
  QString FOkText, FRevertedText;
  QMenu* pmUndoJobs = nullptr;
  QAction* mniDeleteUndoJob = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Checkall1 = nullptr;
  QAction* Uncheckall1 = nullptr;
  QAction* mniUncheckerroneousitems = nullptr;
  bool FShown = false;
  std::shared_ptr<TUndoStateWork> FStateWork;
  // The shown record's last undo was cut short (its notes hold a token): what it left under
  // private names is settled in the background before any state is looked up, so that each is
  // judged as the next undo will judge it.
  bool FSettleFirst = false;
};
