#pragma once
#include "batch/BatchResultFrameU.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TRenInfo;
namespace Ui {
class TProgress;
}

// The progress window of a real batch. It counts the items as they are done, keeps their
// paths in four lists and, at the end, shows a summary that can add one of the lists back to
// the main window's list. Its owner stays disabled while it shows.
class TProgress : public QDialog {
  Q_OBJECT
public:
  explicit TProgress(QWidget* Owner);
  ~TProgress() override;

  // The number of items of the run: the bar's maximum and the total shown.
  void SetItemCount(int Count);
  // Records one item of the final pass and moves the bar on by one.
  void ItemDone(const TRenInfo& Item);
  void SetFinished();
  // The end of the batch: counts, the list choice, and the window closes by itself when
  // nothing failed and the settings do not ask to keep it.
  void ShowSummary();
  void btnSeeErrorsClick();

  // Full paths: all items (new paths of the successful ones, old paths of the failed ones),
  // items with errors (old paths), without errors (new paths), unchanged items.
  std::vector<std::string> AllItems, WithErrors, WithoutErrors, Unchanged;
  // The rows of the error view, also kept by the result panel.
  std::vector<TBatchErrorRow> ErrorRows;
  // Set from SetItemCount to ShowSummary: the window cannot be closed meanwhile. The runner
  // clears it when a run ends early.
  bool Running = false;
  // Receives the chosen list when the window closes.
  std::function<void(const std::vector<std::string>& Paths)> OnAddPaths;

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void reject() override;

private:
  void FormCreate();
  void FormCloseQuery();
  void FormClose();
  void btnOKClick();
  void FillAddFiles(bool WithCounts);

  std::unique_ptr<Ui::TProgress> ui;
  QWidget* FOwner;
};
