#pragma once
#include "engine/batch/UndoStore.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QAction;
class TUndoWorker;
struct TUndoLook;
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
    bool Ok = true;          // the status is one of the two success texts, or is still being looked up
    bool StateKnown = false; // a state came from the worker, or from the last undo
    bool Pending = false;    // only a compare of bytes tells its state
    bool Asked = false;      // the worker was asked for its state, or for its compare while Pending
    int Item = -1;           // the row's item in the record; -1 once reverted
  };

  explicit TUndoFilesModel(QObject* Parent = nullptr);

  void SetRows(std::vector<TRow> Rows);
  void SetHeader(int Column, const QString& Text);
  std::vector<TRow>& Rows() { return FRows; }
  // Asks for the state of Row (its compare where it is Pending): the rows a view shows ask
  // first, so a long record lists at once and its visible states come first.
  std::function<void(TRow& Row)> AskState;
  TRow& Row(int Index) const;
  // Repaints every row after the rows were changed in place.
  void RowsChanged();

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
// states, and reverts the checked ones. Always modal. Every file-system call on a record and its
// disks is made by the window's worker (the listing, a record's load and settling, the states, the
// undo, the deletion), one job after the other: the window answers while a disk is slow or stalls.
class TUndoBatchForm : public QDialog {
  Q_OBJECT
public:
  explicit TUndoBatchForm(QWidget* Owner);
  ~TUndoBatchForm() override;

  TUndoFilesModel& FilesModel() { return *FFiles; }
  // The window waits for its worker: a job given to it has not ended, or its answer is not shown.
  bool Working() const { return FJobs > 0; }
  // The workers of all windows that have a job in hand or to come, those of windows gone too.
  static int WorkersRunning();

  void listUndoJobsSelectItem();
  void btnUndoListClick();
  void Checkall1Click();
  void Uncheckall1Click();
  void mniUncheckerroneousitemsClick();
  void mniDeleteUndoJobClick();

  // Refused while an undo or a deletion runs; a quit request stops the undo after the item in
  // hand, and the window closes once it has.
  void done(int Result) override;

protected:
  void showEvent(QShowEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  // Gives Job to the worker: the window is Working until it has ended and what it posted is shown.
  void Run(std::function<void()> Job);
  // From a job: runs Show on the window's thread, unless the window is gone by then.
  static void Post(std::function<void()> Show);
  // Deletes a record the one way (DeleteUndoRecord) and lists the records again.
  void DeleteRecord(const std::string& Path);
  void FillJobList();
  void ResetView();
  // An undo or a deletion runs: nothing may start another or change the record shown.
  void SetBusy(bool Busy);
  void SetAllChecked(bool Checked, bool OnlyErroneous);
  void PopupMenu1Popup();
  void pmUndoJobsPopup();
  void imgHelpClick();
  bool IsOkText(const QString& Text) const { return Text == FOkText || Text == FRevertedText; }
  void ShowState(TUndoFilesModel::TRow& Row, TUndoItemState State) const;
  // Hands the row's question to the worker's lookups of the shown record.
  void AskState(TUndoFilesModel::TRow& Row);
  // A job: looks up the states Look is asked for and posts them to TakeStates in batches:
  // the rows shown as soon as they are all looked at, a compare as soon as it is done, the others
  // a few calls for a long record.
  static void LookUp(TUndoBatchForm* Form, const std::shared_ptr<TUndoLook>& Look);
  // Looks up the states of List's rows that are not known, after an undo that left it.
  void StartLook(std::shared_ptr<const TUndoList> List);
  // Cancels the lookups and the settling of the shown record: it changes, or the window goes.
  void StopLook();
  void TakeStates(const std::shared_ptr<TUndoLook>& Look, const std::vector<std::pair<int, TUndoItemState>>& States);
  void TakeUndo(const TUndoRevertResult& Result, std::shared_ptr<const TUndoList> List);

  std::unique_ptr<Ui::TUndoBatchForm> ui;
  TUndoFilesModel* FFiles = nullptr;
  std::shared_ptr<TUndoWorker> FWorker;
  std::shared_ptr<TUndoLook> FLook; // the record shown, while its states are looked up
  std::shared_ptr<const TUndoList> FUndoList; // the record shown; none while it loads
  std::vector<int> FItemRows;                 // the row of each item of the record shown
  std::vector<TUndoJob> FUndoJobs;
  int FJobs = 0;
  bool FBusy = false;
  std::shared_ptr<std::atomic<bool>> FUndoStop; // an undo runs; set, it stops after the item in hand
  // "Uncheck erroneous items" was chosen for the record shown: rows found erroneous later are
  // unchecked too, and every copy is compared.
  bool FUncheckErroneous = false;
  QString FOkText, FRevertedText, FLookingText;
  QMenu* pmUndoJobs = nullptr;
  QAction* mniDeleteUndoJob = nullptr;
  QMenu* PopupMenu1 = nullptr;
  QAction* Checkall1 = nullptr;
  QAction* Uncheckall1 = nullptr;
  QAction* mniUncheckerroneousitems = nullptr;
  bool FShown = false;
};
