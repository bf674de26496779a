// The main window's previews and batches: when a preview runs, the status bar, the batch
// controls and the start of a real batch.
#include "MainU.h"
#include "ui_MainU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "ItemsListHelper.h"
#include "engine/BatchList.h"
#include "settings/Config.h"
#include "util/FileUtils.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QTimer>
#include <algorithm>

namespace {

// Adds a plain-text label to the status bar's normal area. The bar becomes the label's parent.
QLabel* AddStatusLabel(QStatusBar* Bar, const char* Name)
{
  auto* label = new QLabel(Bar);
  label->setObjectName(Name);
  label->setTextFormat(Qt::PlainText);
  Bar->addWidget(label);
  return label;
}

// An invalid colour restores the default text colour, read from a new label's palette. This is how
// UpdateStatusBar clears the error colour.
void SetTextColor(QLabel* Label, const QColor& Color)
{
  QPalette palette = Label->palette();
  palette.setColor(QPalette::WindowText, Color.isValid() ? Color : QLabel().palette().color(QPalette::WindowText));
  Label->setPalette(palette);
}

} // namespace

// Builds the status-bar labels and the preview timer. It must run before UpdateStatusBar,
// RestartPreviewTimer or RefreshRows, which use these objects without checks.
void TTolvMain::CreateBatchControls()
{
  lblStatusItemCount = AddStatusLabel(ui->StatusBar, "lblStatusItemCount");
  lblStatusErrors = AddStatusLabel(ui->StatusBar, "lblStatusErrors");
  lblStatusStatus = AddStatusLabel(ui->StatusBar, "lblStatusStatus");
  lblStatusLastResult = AddStatusLabel(ui->StatusBar, "lblStatusLastResult");
  // Only the last-result label takes rich text, and it starts hidden.
  lblStatusLastResult->setTextFormat(Qt::RichText);
  lblStatusLastResult->hide();

  StartBatchTimer = new QTimer(this);
  StartBatchTimer->setObjectName("StartBatchTimer");
  StartBatchTimer->setSingleShot(true);
  // Each restart of this single-shot timer pushes the preview back, so a burst of edits runs one
  // preview 400 ms after the last edit.
  StartBatchTimer->setInterval(400);
  connect(StartBatchTimer, &QTimer::timeout, this, &TTolvMain::StartBatchTimerTimer);

  // Auto test is down at every start; it is not a setting.
  ui->AutoRefresh->setChecked(true);
  // The test button shows only while Auto test is up, and AutoRefreshClick keeps that in step.
  ui->mniTestNames->setVisible(false);
  connect(ui->AutoRefresh, &QAbstractButton::clicked, this, &TTolvMain::AutoRefreshClick);
  connect(ui->mniTestNames, &QAbstractButton::clicked, this, [this] { RunBatch(true); });
  // The refresh entry is found by its object name; if the list menu has none, nothing is
  // connected.
  if (QAction* refresh = PopupList->findChild<QAction*>("mniRefresh"))
    connect(refresh, &QAction::triggered, this, &TTolvMain::mniRefreshClick);
}

bool TTolvMain::AutoTest() const { return ui->AutoRefresh->isChecked(); }

void TTolvMain::AutoRefreshClick(bool Down)
{
  ui->mniTestNames->setVisible(!Down);
  // Pressing Auto test down runs a preview at once, so the list is current without waiting for the
  // next edit.
  if (Down) RunBatch(true);
}

void TTolvMain::mniRefreshClick()
{
  if (FItems->Count() == 0) return;
  // Reading the information previews when Auto test is down; otherwise the preview follows here.
  RefreshItemInfo(0, FItems->Count() - 1);
  if (!AutoTest()) RunBatch(true);
}

// Stopping and then starting the timer restarts the full 400 ms countdown.
void TTolvMain::RestartPreviewTimer()
{
  if (!AutoTest()) return;
  StartBatchTimer->stop();
  StartBatchTimer->start();
}

void TTolvMain::StartBatchTimerTimer()
{
  StartBatchTimer->stop();
  // A hidden window runs no preview, and the timer stays stopped until the next restart.
  if (isVisible()) RunBatch(true);
}

// With 5 items, First 7 and Last -2 clamp to 4 and 0, so rows 0 to 4 are repainted. The order of
// the bounds does not matter.
void TTolvMain::RefreshRows(bool RunPreview, bool ViaTimer, int First, int Last)
{
  if (FItems->Count() == 0) return;
  const int last = FItems->Count() - 1;
  First = std::clamp(First, 0, last);
  Last = std::clamp(Last, 0, last);
  FItemsHelper->Model()->RowsChanged(std::min(First, Last), std::max(First, Last));
  // When no preview is asked for and Auto test is up, only the counts are refreshed. Otherwise the
  // preview runs now, or 400 ms later through the timer.
  if (!RunPreview && !AutoTest())
    UpdateStatusBar();
  else if (ViaTimer) {
    StartBatchTimer->stop();
    StartBatchTimer->start();
  } else
    RunBatch(true);
}

void TTolvMain::UpdateStatusBar()
{
  // Only checked items are counted, and errors are the checked items whose code is not renamable.
  const int32_t total = FItems->Count();
  int32_t marked = 0, errors = 0;
  for (int32_t i = 0; i < total; ++i) {
    const TRenInfo& item = FItems->GetItem(i);
    if (!item.Checked) continue;
    ++marked;
    if (!IsRenamableStatus(item.ErrorCode())) ++errors;
  }
  const QString items = LangQ("lang.txtitems");
  // With 3 of 5 items checked, this shows "   3 (5) items"; with all 5 checked, it shows "   5
  // items".
  lblStatusItemCount->setText(marked == total ? QString("   %1 %2").arg(marked).arg(items)
                                              : QString("   %1 (%2) %3").arg(marked).arg(total).arg(items));
  lblStatusErrors->setText(QString("%1 %2").arg(errors).arg(LangQ("lang.txterrors")));
  lblStatusStatus->setText(LangQ("lang.txtstatus") + ": " + LangQ(errors > 0 ? "lang.txtgoterrors" : "lang.txtok"));
  const QColor colour = errors > 0 ? TAppGuiHelper::ErrorColor : QColor();
  SetTextColor(lblStatusErrors, colour);
  SetTextColor(lblStatusStatus, colour);
}

void TTolvMain::RunBatch(bool Preview)
{
  // The runner of the engine is not there yet: only the status bar follows the list.
  (void)Preview;
  // While a batch runs or items are being added, the status bar keeps its old counts until the
  // next call.
  if (BatchRunning || FAdding) return;
  UpdateStatusBar();
}
