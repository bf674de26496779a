/*
 * Connects the batch engine's hooks to the main window, so that a real batch shows a progress
 * window and a preview only updates the status bar and grid. DoBatchStart opens the progress
 * window and disables the main window, DoItemDone feeds it one item at a time, and DoBatchEnd
 * passes the last reached position to the main window before the summary. The confirm hooks first
 * show the validated statuses and then ask the user. The analyze hooks drive a separate
 * add-progress window whose Cancel is read back through FMain.CancelAdding.
 */
#include "batch/BatchRunnerGui.h"

#include "AppMessages.h"
#include "desktop/QuitRequest.h"
#include "main/MainU.h"
#include "dialogs/ProgressAddU.h"
#include "batch/ProgressErrorU.h"
#include "batch/ProgressU.h"
#include "engine/items/BatchList.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/FileUtils.h"

#include <QCoreApplication>

void TBatchRunnerGUI::ProcessMessages() const
{
  // Hand-overs wait in both cases: they would add items to the list being run over.
  QEventLoop::ProcessEventsFlags flags = QEventLoop::ExcludeSocketNotifiers;
  // A preview also drops keyboard and mouse input, because the main window stays enabled during
  // it.
  if (TestMode) flags |= QEventLoop::ExcludeUserInputEvents;
  QCoreApplication::processEvents(flags);
  // A quit request is taken here too: the run stops after the item in hand.
  TQuitRequest::Poll();
}

void TBatchRunnerGUI::DoBatchStart()
{
  TBatchRunner::DoBatchStart();
  FMain.UpdateStatusBar();
  if (TestMode) {
    FMain.SetStatusText(LangQ("lang.status_testingnames"));
  } else {
    // A real batch disables the main window; the progress window stays usable because it is given
    // an owner rather than a parent.
    TProgress& progress = FMain.NewProgressWindow();
    progress.SetItemCount(Items->Count());
    progress.show();
    FMain.setEnabled(false);
  }
  ProcessMessages();
}

void TBatchRunnerGUI::DoItemDone(TRenInfo& Item)
{
  TBatchRunner::DoItemDone(Item);
  // A preview keeps no position and shows no window, so FReachedUpTo stays -1 for it.
  if (TestMode) return;
  FReachedUpTo = Item.Index;
  if (TProgress* progress = FMain.ProgressWindow()) progress->ItemDone(Item);
  ProcessMessages();
}

void TBatchRunnerGUI::ShowValidation() const
{
  FMain.PreviewDone();
  FMain.UpdateStatusBar();
}

bool TBatchRunnerGUI::ConfirmExtensionChange()
{
  if (!TBatchRunner::ConfirmExtensionChange()) return false;
  // With the warning turned off in the settings, the change goes ahead without a question once the
  // base runner agrees.
  if (!Config.MainExtensionChangeWarning) return true;
  ShowValidation();
  return AskYesNo(&FMain, LangQ("lang.msg_confirm_extchanged"));
}

bool TBatchRunnerGUI::ConfirmErrors()
{
  if (!TBatchRunner::ConfirmErrors()) return false;
  ShowValidation();
  TProgressError dialog(&FMain);
  // Only items whose status is not renamable are listed, each as its path with "(code) text", for
  // example "(5) " followed by the status text of code 5.
  for (int32_t i = 0; i < Items->Count(); ++i) {
    const TRenInfo& item = Items->GetItem(i);
    if (IsRenamableStatus(item.ErrorCode())) continue;
    const std::string text = StatusText(item.ErrorCode(), "");
    dialog.AddRow(QString::fromStdString(item.Filename),
                  QString("(%1) %2").arg(item.ErrorCode()).arg(QString::fromStdString(text)));
  }
  dialog.SetCounts(Items->Count(), ErrorCount);
  dialog.exec();
  // After Skip the runner continues without those items. Stop or closing the window undoes what
  // DoBatchStart did: the progress window is discarded and the main window is enabled again.
  if (dialog.Skip()) return true;
  FMain.DiscardProgressWindow();
  FMain.setEnabled(true);
  return false;
}

void TBatchRunnerGUI::DoBatchEnd()
{
  TBatchRunner::DoBatchEnd();
  if (TestMode) {
    FMain.PreviewDone();
  } else if (TProgress* progress = FMain.ProgressWindow()) {
    // BatchDone comes before ShowSummary, because ShowSummary may close the window at once when
    // nothing failed.
    FMain.BatchDone(*progress, FReachedUpTo);
    progress->SetFinished();
    progress->ShowSummary();
  }
  FMain.UpdateStatusBar();
}

void TBatchRunnerGUI::DoAnalyzeStart(int32_t Count)
{
  TBatchRunner::DoAnalyzeStart(Count);
  FMain.CancelAdding = false;
  // Short analyses show no window: 10 items give none, while 11 items give a window with 11 steps.
  if (Count >= 11) FMain.ShowProgressAdd(Count, "lang.txtanalyzingfiles");
}

void TBatchRunnerGUI::DoAnalyzeEnd()
{
  TBatchRunner::DoAnalyzeEnd();
  FMain.CloseProgressAdd();
}

void TBatchRunnerGUI::DoAnalyzeProgress(int32_t Position, bool& Cancel)
{
  TBatchRunner::DoAnalyzeProgress(Position, Cancel);
  TProgressAdd* progress = FMain.ProgressAdd();
  // Without a visible window there is nothing to update and no Cancel to read, so Cancel keeps
  // whatever value the base runner set.
  if (!progress || !progress->isVisible()) return;
  progress->SetPosition(Position);
  // Only its Cancel can act: the main window is disabled while it shows.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  TQuitRequest::Poll();
  // Cancel is set by the window's button through the events processed just above.
  Cancel = FMain.CancelAdding;
}
