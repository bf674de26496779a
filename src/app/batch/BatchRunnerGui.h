#pragma once
#include "engine/batch/BatchRunner.h"

#include <cstdint>

class TTolvMain;

// The batch runner of the main window: its hooks show the progress of a real batch, ask
// the confirmations, report every item and tell the window when a run ends. A preview shows
// no window; it only changes the status text and, at its end, the grid's preview columns.
class TBatchRunnerGUI : public TBatchRunner {
public:
  explicit TBatchRunnerGUI(TTolvMain& Main) : FMain(Main) {}

  void DoBatchStart() override;
  void DoBatchEnd() override;
  void DoItemDone(TRenInfo& Item) override;
  bool ConfirmExtensionChange() override;
  bool ConfirmErrors() override;
  void DoAnalyzeStart(int32_t Count) override;
  void DoAnalyzeEnd() override;
  void DoAnalyzeProgress(int32_t Position, bool& Cancel) override;

private:
  // Keeps the windows painting. A preview takes no user input meanwhile, so the list and the
  // methods cannot change under it; a real batch keeps the main window disabled instead.
  void ProcessMessages() const;
  // The grid and the status bar show the statuses that validation gave, behind a question
  // and after a run that the answer ended.
  void ShowValidation() const;

  TTolvMain& FMain;
  // The position of the last item the run got to; it reports them in list order, so a run
  // stopped before the end leaves the checked items after it in the list.
  int32_t FReachedUpTo = -1;
};
