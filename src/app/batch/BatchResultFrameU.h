#pragma once
#include <QFrame>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Ui {
class TBatchResultFrame;
}

// One item of a batch that failed, as the progress window listed it.
struct TBatchErrorRow {
  std::string Path;
  int Code = 0;
  std::string Text;
};

// The result of the last real batch below the grid: the counts, links that add the batch's
// items back by outcome, its errors and the undo window.
class TBatchResultFrame : public QFrame {
  Q_OBJECT
public:
  // The four lists are copied: successful items (new paths), items with errors (old paths),
  // all items, unchanged items. FileMode is the batch's own list mode, so its paths come back
  // as what they were even after a switch; ErrorRows are kept for "Show errors...", which must
  // not depend on a progress window that a later run discards.
  TBatchResultFrame(QWidget* Owner, const std::vector<std::string>& Successful, const std::vector<std::string>& Errors,
                    const std::vector<std::string>& All, const std::vector<std::string>& Unchanged, bool FileMode,
                    std::vector<TBatchErrorRow> ErrorRows);
  ~TBatchResultFrame() override;

  // Adds the paths to the main window's list, as files (true) or folders.
  std::function<void(const std::vector<std::string>& Paths, bool FileMode)> OnAddPaths;
  // Asks the main window to hide the result panel.
  std::function<void()> OnClose;

  bool FileMode() const { return FFileMode; }

  void linkAddSuccessfulItemsClick();
  void linkAddErrorsClick();
  void linkAddAllClick();
  void linkAddUnchangedItemsClick();
  void btnShowErrorsClick();
  void btnUndoBatchClick();
  void btnCloseClick();

private:
  void AddPaths(const std::vector<std::string>& Paths);

  std::unique_ptr<Ui::TBatchResultFrame> ui;
  std::vector<std::string> FSuccessful, FErrors, FAll, FUnchanged;
  bool FFileMode;
  std::vector<TBatchErrorRow> FErrorRows;
};
