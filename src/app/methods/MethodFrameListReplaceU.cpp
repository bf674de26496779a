/*
 * Shows a List replace method as a two-column grid of search and replacement texts, plus its
 * options. LoadControls fills the grid from the method's two lists, and SaveControls rebuilds both
 * lists from every row. Cell edits are not reported at once: each change restarts the single-shot
 * ValuesTimer, and only its timeout calls ControlChanged. Removing a row reports immediately. A
 * context menu and the Down key at the last row change the grid's shape, the key through the event
 * filter installed in the constructor.
 */
#include "methods/MethodFrameListReplaceU.h"
#include "ui_MethodFrameListReplaceU.h"

#include "AppMessages.h"
#include "GuiHelper.h"

#include <QAction>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>

namespace {

const TMethodFrameRegistration<TBatchMethodListReplace, TMethodFrameListReplace> Registration;

// Rows added by btnAddClick or the Down key have no items until they are typed in, so a missing
// cell reads as an empty string.
std::string CellText(const QTableWidget* Grid, int Row, int Column)
{
  const QTableWidgetItem* cell = Grid->item(Row, Column);
  return cell ? cell->text().toStdString() : std::string();
}

} // namespace

TMethodFrameListReplace::TMethodFrameListReplace(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameListReplace>())
{
  ui->setupUi(this);
  QTableWidget* grid = ui->edtReplaceValues;
  grid->horizontalHeader()->resizeSection(0, 140);
  grid->horizontalHeader()->resizeSection(1, 195);
  // Without this, eventFilter would never see the grid's key presses.
  grid->installEventFilter(this);

  ValuesTimer = new QTimer(this);
  ValuesTimer->setObjectName("ValuesTimer");
  ValuesTimer->setSingleShot(true);
  // Each itemChanged restarts this single-shot timer, so a burst of typing gives one
  // ControlChanged 300 ms after the last change.
  ValuesTimer->setInterval(300);
  connect(ValuesTimer, &QTimer::timeout, this, &TMethodFrameListReplace::ValuesTimerTimer);

  pmReplaceValues = new QMenu(this);
  pmReplaceValues->setObjectName("pmReplaceValues");
  mniRemoveRow = pmReplaceValues->addAction(QIcon::fromTheme("edit-table-delete-row"), tr("Remove row"));
  mniRemoveRow->setObjectName("mniRemoveRow");
  connect(mniRemoveRow, &QAction::triggered, this, &TMethodFrameListReplace::mniRemoveRowClick);
  connect(grid, &QWidget::customContextMenuRequested, this,
          [this, grid](const QPoint& At) { pmReplaceValues->popup(grid->viewport()->mapToGlobal(At)); });

  BindControls();
  connect(grid, &QTableWidget::itemChanged, this, &TMethodFrameListReplace::edtReplaceValuesStringsChange);
  ui->btnAdd->setIcon(QIcon::fromTheme("list-add"));
  connect(ui->btnAdd, &QToolButton::clicked, this, &TMethodFrameListReplace::btnAddClick);
}

TMethodFrameListReplace::~TMethodFrameListReplace() = default;

void TMethodFrameListReplace::SetTitles()
{
  ui->edtReplaceValues->setHorizontalHeaderLabels({LangQ("lang.txtreplace"), LangQ("lang.txtreplacewith")});
}

void TMethodFrameListReplace::LoadControls()
{
  // A restart pending from the previous contents must not fire ControlChanged after the grid is
  // refilled.
  ValuesTimer->stop();
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  const TBatchMethodListReplace& method = Method();
  ui->chkCaseSensitive->setChecked(method.CaseSensitive);
  ui->chkRegularExpressions->setChecked(method.RegularExpressions);
  ui->cbApplyTo->setCurrentIndex(method.ApplyTo);
  SetTitles();
  // Only whole pairs are shown: the longer list's extra entries are left out.
  const size_t rows = std::min(method.SearchList.size(), method.ReplaceList.size());
  QTableWidget* grid = ui->edtReplaceValues;
  grid->setRowCount(static_cast<int>(rows));
  for (size_t r = 0; r < rows; ++r) {
    grid->setItem(static_cast<int>(r), 0, new QTableWidgetItem(QString::fromStdString(method.SearchList[r])));
    grid->setItem(static_cast<int>(r), 1, new QTableWidgetItem(QString::fromStdString(method.ReplaceList[r])));
  }
}

void TMethodFrameListReplace::SaveControls()
{
  TBatchMethodListReplace& method = Method();
  const QTableWidget* grid = ui->edtReplaceValues;
  method.SearchList.clear();
  method.ReplaceList.clear();
  // Every row is kept, blank ones included: a row with no items saves as an empty search and an
  // empty replacement, so both lists end with the same length.
  for (int r = 0; r < grid->rowCount(); ++r) {
    method.SearchList.push_back(CellText(grid, r, 0));
    method.ReplaceList.push_back(CellText(grid, r, 1));
  }
  method.CaseSensitive = ui->chkCaseSensitive->isChecked();
  method.RegularExpressions = ui->chkRegularExpressions->isChecked();
  // currentIndex is -1 when the combo has no selection; that saves as 0.
  method.ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameListReplace::Retranslate()
{
  ui->retranslateUi(this);
  // Set after retranslateUi so the LangQ titles are the ones left on the header.
  SetTitles();
  // The menu is built in code, so retranslateUi does not reach its text.
  mniRemoveRow->setText(tr("Remove row"));
  RefillApplyToCombo(ui->cbApplyTo);
}

void TMethodFrameListReplace::edtReplaceValuesStringsChange()
{
  // Items set during loading raise itemChanged too; while IsLoading() holds they start no timer.
  if (IsLoading()) return;
  ValuesTimer->start();
}

void TMethodFrameListReplace::ValuesTimerTimer()
{
  ValuesTimer->stop();
  ControlChanged();
}

void TMethodFrameListReplace::btnAddClick()
{
  QTableWidget* grid = ui->edtReplaceValues;
  grid->setRowCount(grid->rowCount() + 1);
  // Scrolls near the end, never below 0: with 12 rows the value is 7, with 3 rows it is 0. Adding
  // a row calls neither the timer nor ControlChanged.
  grid->verticalScrollBar()->setValue(std::max(0, grid->rowCount() - 5));
}

void TMethodFrameListReplace::mniRemoveRowClick()
{
  QTableWidget* grid = ui->edtReplaceValues;
  // currentRow is -1 when no cell is current; the check below returns for that too.
  const int row = grid->currentRow();
  if (row < 1) return; // the first pair is never removed by the menu
  grid->removeRow(row);
  // The pair is gone from the grid, so it goes from the method at once: a run started now must
  // not still apply it.
  ControlChanged();
}

bool TMethodFrameListReplace::eventFilter(QObject* Watched, QEvent* Event)
{
  QTableWidget* grid = ui->edtReplaceValues;
  // The rowCount guard matters on an empty grid: there currentRow is -1 and rowCount - 1 is also
  // -1, which would otherwise add a row.
  if (Watched == grid && Event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(Event)->key() == Qt::Key_Down &&
      grid->rowCount() > 0 && grid->currentRow() == grid->rowCount() - 1)
    grid->setRowCount(grid->rowCount() + 1);
  // The key press is not consumed here; it goes on to TMethodFrame::eventFilter.
  return TMethodFrame::eventFilter(Watched, Event);
}
