#include "batch/UndoBatchU.h"
#include "ui_UndoBatchU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/DateFormat.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QStringList>
#include <QThreadPool>
#include <deque>
#include <mutex>

namespace {

// The last path element and the folder (without its trailing "/", but "/" for the root).
QString NamePart(const std::string& Path)
{
  const size_t slash = Path.rfind('/');
  return QString::fromStdString(slash == std::string::npos ? Path : Path.substr(slash + 1));
}

QString FolderPart(const std::string& Path)
{
  const size_t slash = Path.rfind('/');
  if (slash == std::string::npos) return {};
  return QString::fromStdString(slash == 0 ? std::string("/") : Path.substr(0, slash));
}

// Restores the normal cursor however the revert ends.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;
};

} // namespace

// The rows whose state only a compare of bytes tells, looked up away from the window: one worker
// at a time takes them in turn from Queue, on its own copy of the record, and posts each state to
// the window while the work is not Cancelled. The window cancels it before it changes or goes,
// so the worker never posts to a window that is gone; a compare under way runs to its end.
struct TUndoStateWork {
  std::shared_ptr<const TUndoList> List;
  std::string Settle; // the record to settle first (FSettleFirst); under Lock
  std::mutex Lock;
  std::deque<std::pair<int, int>> Queue; // (row, item), under Lock
  bool Running = false;                  // a worker takes from Queue; under Lock
  bool Cancelled = false;                // under Lock
};

// ---- TUndoFilesModel ----

TUndoFilesModel::TUndoFilesModel(QObject* Parent) : QAbstractTableModel(Parent) {}

void TUndoFilesModel::SetRows(std::vector<TRow> Rows)
{
  beginResetModel();
  FRows = std::move(Rows);
  endResetModel();
}

void TUndoFilesModel::SetHeader(int Column, const QString& Text)
{
  FHeaders[Column] = Text;
  emit headerDataChanged(Qt::Horizontal, Column, Column);
}

void TUndoFilesModel::RowsChanged()
{
  if (!FRows.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, ColCount - 1));
}

void TUndoFilesModel::RowChanged(int Index) { emit dataChanged(index(Index, 0), index(Index, ColCount - 1)); }

TUndoFilesModel::TRow& TUndoFilesModel::Row(int Index) const
{
  TRow& row = FRows[static_cast<size_t>(Index)];
  if (!row.StateKnown && ComputeState) {
    ComputeState(row, Index);
    row.StateKnown = true;
  }
  return row;
}

void TUndoFilesModel::ComputeAllStates()
{
  for (int i = 0; i < rowCount(); ++i) Row(i);
}

int TUndoFilesModel::rowCount(const QModelIndex& Parent) const
{
  return Parent.isValid() ? 0 : static_cast<int>(FRows.size());
}

int TUndoFilesModel::columnCount(const QModelIndex& Parent) const { return Parent.isValid() ? 0 : ColCount; }

QVariant TUndoFilesModel::data(const QModelIndex& Index, int Role) const
{
  if (!Index.isValid() || Index.row() >= rowCount()) return {};
  const TRow& row = Index.column() == ColStatus || Role == Qt::ForegroundRole ? Row(Index.row())
                                                                              : FRows[static_cast<size_t>(Index.row())];
  switch (Role) {
  case Qt::DisplayRole: return row.Cells[Index.column()];
  case Qt::CheckStateRole:
    if (Index.column() == ColOldName) return row.Checked ? Qt::Checked : Qt::Unchecked;
    return {};
  case Qt::ForegroundRole:
    if (!row.Ok) return TAppGuiHelper::ErrorColor;
    return {};
  default: return {};
  }
}

bool TUndoFilesModel::setData(const QModelIndex& Index, const QVariant& Value, int Role)
{
  if (!Index.isValid() || Role != Qt::CheckStateRole || Index.column() != ColOldName) return false;
  FRows[static_cast<size_t>(Index.row())].Checked = Value.toInt() == Qt::Checked;
  emit dataChanged(Index, Index, {Qt::CheckStateRole});
  return true;
}

Qt::ItemFlags TUndoFilesModel::flags(const QModelIndex& Index) const
{
  if (!Index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (Index.column() == ColOldName) f |= Qt::ItemIsUserCheckable;
  return f;
}

QVariant TUndoFilesModel::headerData(int Section, Qt::Orientation Orientation, int Role) const
{
  if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole && Section >= 0 && Section < ColCount)
    return FHeaders[Section];
  return {};
}

// ---- TUndoBatchForm ----

TUndoBatchForm::TUndoBatchForm(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::TUndoBatchForm>())
{
  ui->setupUi(this);
  FormCreate();
}

TUndoBatchForm::~TUndoBatchForm()
{
  StopStateWork();
  FormDestroy();
  // The base dialog hides a window still shown, which lays the list out again: by then the
  // record is gone, so no row may look up its state any more.
  FFiles->ComputeState = nullptr;
}

void TUndoBatchForm::FormCreate()
{
  FOkText = LangQ("lang.txtok");
  FRevertedText = LangQ("lang.txtitemrevertedok");
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  ui->imgHelp->setIcon(QIcon::fromTheme("help-contents"));
  ui->Splitter1->setStretchFactor(1, 1);
  ui->Splitter1->setSizes({190, 720});

  FFiles = new TUndoFilesModel(this);
  // A state that only bytes tell (a large copy on a file system that keeps nothing lasting) would
  // hold the window for as long as they take to read: it is looked up in the background.
  FFiles->ComputeState = [this](TUndoFilesModel::TRow& Row, int Index) {
    if (Row.Item < 0 || Row.Item >= FUndoList.Count()) return;
    TByteCompare quick{.Skip = true};
    const TUndoItemState state =
        FSettleFirst ? TUndoItemState::Comparing : GetUndoItemState(FUndoList, Row.Item, &quick);
    ShowState(Row, state);
    if (state == TUndoItemState::Comparing) LookUpInBackground(Index, Row.Item);
  };
  const QStringList headers = {tr("Original Item"), tr("Renamed Filename"), tr("Error"), tr("Original Folder"),
                               tr("Renamed Folder")};
  for (int i = 0; i < TUndoFilesModel::ColCount; ++i) FFiles->SetHeader(i, headers[i]);
  ui->listUndoFiles->setModel(FFiles);
  QHeaderView* header = ui->listUndoFiles->header();
  header->setStretchLastSection(false);
  const int widths[] = {180, 180, 200, 220, 220};
  for (int i = 0; i < TUndoFilesModel::ColCount; ++i) header->resizeSection(i, widths[i]);

  pmUndoJobs = new QMenu(this);
  pmUndoJobs->setObjectName("pmUndoJobs");
  mniDeleteUndoJob = pmUndoJobs->addAction(tr("Delete..."));
  mniDeleteUndoJob->setObjectName("mniDeleteUndoJob");
  mniDeleteUndoJob->setIcon(QIcon::fromTheme("edit-delete"));
  connect(mniDeleteUndoJob, &QAction::triggered, this, &TUndoBatchForm::mniDeleteUndoJobClick);
  connect(ui->listUndoJobs, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    pmUndoJobsPopup();
    pmUndoJobs->popup(ui->listUndoJobs->viewport()->mapToGlobal(Pos));
  });

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName("PopupMenu1");
  Checkall1 = PopupMenu1->addAction(tr("Check all"));
  Checkall1->setObjectName("Checkall1");
  Uncheckall1 = PopupMenu1->addAction(tr("Uncheck all"));
  Uncheckall1->setObjectName("Uncheckall1");
  mniUncheckerroneousitems = PopupMenu1->addAction(tr("Uncheck &erroneous items"));
  mniUncheckerroneousitems->setObjectName("mniUncheckerroneousitems");
  connect(Checkall1, &QAction::triggered, this, &TUndoBatchForm::Checkall1Click);
  connect(Uncheckall1, &QAction::triggered, this, &TUndoBatchForm::Uncheckall1Click);
  connect(mniUncheckerroneousitems, &QAction::triggered, this, &TUndoBatchForm::mniUncheckerroneousitemsClick);
  connect(ui->listUndoFiles, &QWidget::customContextMenuRequested, this, [this](const QPoint& Pos) {
    PopupMenu1Popup();
    PopupMenu1->popup(ui->listUndoFiles->viewport()->mapToGlobal(Pos));
  });

  connect(ui->listUndoJobs, &QListWidget::itemSelectionChanged, this, &TUndoBatchForm::listUndoJobsSelectItem);
  connect(ui->btnUndoList, &QAbstractButton::clicked, this, &TUndoBatchForm::btnUndoListClick);
  connect(ui->btnClose, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->imgHelp, &QAbstractButton::clicked, this, &TUndoBatchForm::imgHelpClick);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, &TUndoBatchForm::imgHelpClick);

  TAppGuiHelper::RestoreFormBounds(this);
  // Stored widths apply only when there is one for every column; each must fit the list.
  const QStringList stored = QString::fromStdString(Config.UndoListviewColumnsWidth).split(',');
  if (stored.size() == TUndoFilesModel::ColCount) {
    const int listWidth = width() - 200;
    for (int i = 0; i < TUndoFilesModel::ColCount; ++i) {
      bool ok = false;
      const int value = TAppGuiHelper::ScaleToMonitor(stored[i].trimmed().toInt(&ok));
      if (ok && value > 0 && value < listWidth) header->resizeSection(i, value);
    }
  }
  FillJobList();
}

void TUndoBatchForm::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TUndoBatchForm::FormShow()
{
  TAppGuiHelper::ArrangeDialogButtons(ui->btnUndoList, ui->btnClose);
  AskToDeleteUnreadable();
}

void TUndoBatchForm::AskToDeleteUnreadable()
{
  // Damaged records are skipped, not deleted behind the user's back: each is named with what
  // is wrong, and goes only when the user says so; the others can still be undone.
  const auto unreadable = FUndoJobs.Unreadable; // the questions wait in event loops
  for (const auto& [path, message] : unreadable) {
    // The message names the file and what is wrong with it, a parser's position at most.
    const QString text = QString::fromStdString(message) + "\n\n" +
                         tr("The file is damaged or is no undo record, and was skipped.") + "\n\n" +
                         tr("Do you want to delete it?");
    if (AskYesNo(this, text)) DeleteRecord(path);
  }
}

void TUndoBatchForm::FormDestroy()
{
  TAppGuiHelper::SaveFormBounds(this);
  QStringList widths;
  for (int i = 0; i < TUndoFilesModel::ColCount; ++i)
    widths << QString::number(ui->listUndoFiles->header()->sectionSize(i));
  Config.UndoListviewColumnsWidth = widths.join(',').toStdString();
  try {
    Config.Save();
  } catch (const std::exception&) {
    // A settings file that cannot be written loses only the column widths here; the main
    // window reports it when it saves.
  }
}

void TUndoBatchForm::ShowState(TUndoFilesModel::TRow& Row, TUndoItemState State) const
{
  Row.Cells[TUndoFilesModel::ColStatus] =
      QString::fromStdString(UndoItemStateText(State, FUndoList.UndoType, FUndoList.BatchMode));
  // A row still being compared is no error (yet): it keeps its check and its colour.
  Row.Pending = State == TUndoItemState::Comparing;
  Row.Ok = Row.Pending || IsOkText(Row.Cells[TUndoFilesModel::ColStatus]);
}

void TUndoBatchForm::LookUpInBackground(int Index, int Item)
{
  if (!FStateWork) {
    FStateWork = std::make_shared<TUndoStateWork>();
    FStateWork->List = std::make_shared<const TUndoList>(FUndoList);
    if (FSettleFirst) FStateWork->Settle = FUndoList.FileName;
  }
  const std::shared_ptr<TUndoStateWork> work = FStateWork;
  const std::lock_guard<std::mutex> lock(work->Lock);
  work->Queue.emplace_back(Index, Item);
  if (work->Running) return;
  work->Running = true;
  QThreadPool::globalInstance()->start([work, form = this] {
    std::string settle;
    {
      const std::lock_guard<std::mutex> lock(work->Lock);
      settle.swap(work->Settle);
    }
    // What the next undo settles first; one running meanwhile holds the record, and settles it.
    if (!settle.empty()) {
      try {
        TUndoSession session(settle);
        session.Settle(work->List.get());
      } catch (const std::exception&) {
      }
    }
    for (;;) {
      std::pair<int, int> next;
      {
        const std::lock_guard<std::mutex> lock(work->Lock);
        if (work->Cancelled || work->Queue.empty()) {
          work->Running = false;
          return;
        }
        next = work->Queue.front();
        work->Queue.pop_front();
      }
      const TUndoItemState state = GetUndoItemState(*work->List, next.second);
      const std::lock_guard<std::mutex> lock(work->Lock);
      if (work->Cancelled) continue;
      QMetaObject::invokeMethod(
          form, [work, form, next, state] { form->TakeState(work, next.first, next.second, state); },
          Qt::QueuedConnection);
    }
  });
}

void TUndoBatchForm::TakeState(const std::shared_ptr<TUndoStateWork>& Work, int Index, int Item, TUndoItemState State)
{
  if (Work != FStateWork || Index >= FFiles->rowCount()) return;
  TUndoFilesModel::TRow& row = FFiles->Rows()[static_cast<size_t>(Index)];
  if (!row.Pending || row.Item != Item) return;
  ShowState(row, State);
  FFiles->RowChanged(Index);
}

void TUndoBatchForm::StopStateWork()
{
  if (!FStateWork) return;
  {
    const std::lock_guard<std::mutex> lock(FStateWork->Lock);
    FStateWork->Cancelled = true;
    FStateWork->Queue.clear();
  }
  FStateWork.reset();
}

void TUndoBatchForm::ResetView()
{
  StopStateWork();
  FUndoList.Clear();
  FSettleFirst = false;
  FFiles->SetRows({});
  static_cast<QStackedLayout*>(ui->pnlUndoFiles->layout())->setCurrentWidget(ui->lblSelectUndoJob);
  ui->btnUndoList->setEnabled(false);
}

void TUndoBatchForm::FillJobList()
{
  {
    const QSignalBlocker blocker(ui->listUndoJobs);
    ui->listUndoJobs->clear();
  }
  ResetView();
  FUndoJobs.LoadFromFolder();
  const QIcon icon = QIcon::fromTheme("edit-undo");
  for (size_t i = 0; i < FUndoJobs.Jobs.size(); ++i) {
    auto* item = new QListWidgetItem(icon, QString::fromStdString(FormatDateTime("ddddd tt", FUndoJobs.Jobs[i].DateTime)),
                                     ui->listUndoJobs);
    item->setData(Qt::UserRole, static_cast<int>(i));
  }
}

void TUndoBatchForm::listUndoJobsSelectItem()
{
  const QList<QListWidgetItem*> selected = ui->listUndoJobs->selectedItems();
  if (selected.isEmpty()) return;
  const TUndoJob& job = FUndoJobs.Jobs[static_cast<size_t>(selected.first()->data(Qt::UserRole).toInt())];
  StopStateWork();
  try {
    FUndoList.LoadFromFile(job.FileName);
    FSettleFirst = IsTraceToken(ReadUndoNotes(job.FileName).Token);
  } catch (const std::exception& e) {
    ResetView();
    ShowErrorBox(this, QString::fromStdString(job.FileName) + "\n\n" + QString::fromStdString(e.what()));
    return;
  }
  static_cast<QStackedLayout*>(ui->pnlUndoFiles->layout())->setCurrentWidget(ui->listUndoFiles);
  ui->btnUndoList->setEnabled(true);
  const char* names[][2] = {{"lang.txtrenameditem", "lang.txtrenameditempath"},
                            {"lang.txtmoveditem", "lang.txtmoveditempath"},
                            {"lang.txtcopieditem", "lang.txtcopieditempath"}};
  const int mode = FUndoList.BatchMode <= bmCopy ? FUndoList.BatchMode : 0;
  FFiles->SetHeader(TUndoFilesModel::ColNewName, LangQ(names[mode][0]));
  FFiles->SetHeader(TUndoFilesModel::ColNewFolder, LangQ(names[mode][1]));

  std::vector<TUndoFilesModel::TRow> rows(static_cast<size_t>(FUndoList.Count()));
  for (int i = 0; i < FUndoList.Count(); ++i) {
    const TUndoItem& item = FUndoList.Items[static_cast<size_t>(i)];
    TUndoFilesModel::TRow& row = rows[static_cast<size_t>(i)];
    row.Item = i;
    row.Cells[TUndoFilesModel::ColOldName] = NamePart(item.OldFilename);
    row.Cells[TUndoFilesModel::ColNewName] = NamePart(item.NewFilename);
    row.Cells[TUndoFilesModel::ColOldFolder] = FolderPart(item.OldFilename);
    row.Cells[TUndoFilesModel::ColNewFolder] = FolderPart(item.NewFilename);
  }
  FFiles->SetRows(std::move(rows));
}

void TUndoBatchForm::btnUndoListClick()
{
  // A record without items (earlier versions wrote one for a batch that did nothing) is
  // selected all the same: its undo has nothing to revert, and removes it.
  if (FUndoList.FileName.empty()) {
    ShowErrorBox(this, LangQ("lang.msg_error_noundolist"), LangQ("lang.msgtitle_error"));
    return;
  }
  std::vector<TUndoFilesModel::TRow>& rows = FFiles->Rows();
  std::vector<bool> chosen(static_cast<size_t>(FUndoList.Count()), false);
  for (const auto& row : rows)
    if (row.Checked && row.Item >= 0) chosen[static_cast<size_t>(row.Item)] = true;

  // The revert changes the record and proves each copy itself.
  StopStateWork();
  TUndoRevertResult result;
  {
    TWaitCursor wait;
    try {
      result = RevertUndoList(FUndoList, chosen);
    } catch (const std::exception& e) {
      // The record could not be written back; what went back is read from the disk again.
      ShowErrorBox(this, QString::fromStdString(e.what()));
      FillJobList();
      return;
    }
  }

  // The items left in the record keep their order: renumber the rows that still have one.
  std::vector<int> newIndex(chosen.size(), -1);
  int next = 0;
  for (size_t i = 0; i < result.Items.size(); ++i)
    if (!result.Items[i].Reverted) newIndex[i] = next++;
  for (auto& row : rows) {
    if (row.Item < 0) continue;
    const TUndoRevertOutcome& outcome = result.Items[static_cast<size_t>(row.Item)];
    // A state whose lookup was dropped is looked up again.
    if (row.Pending) {
      row.Pending = false;
      row.StateKnown = false;
    }
    if (outcome.Reverted) {
      row.Cells[TUndoFilesModel::ColStatus] = FRevertedText;
      row.Checked = false;
      row.StateKnown = true;
    } else if (outcome.Chosen) {
      row.Cells[TUndoFilesModel::ColStatus] = QString::fromStdString(outcome.Reason);
      row.StateKnown = true;
    }
    if (row.StateKnown) row.Ok = IsOkText(row.Cells[TUndoFilesModel::ColStatus]);
    row.Item = newIndex[static_cast<size_t>(row.Item)];
  }
  FFiles->RowsChanged();

  if (result.ErrorCount > 0) {
    ShowInfoBox(this, LangFormat("lang.msg_info_undohasended", {QString::number(result.ErrorCount)}));
    return;
  }
  ShowInfoBox(this, LangQ("lang.msg_info_undosuccess"));
  FillJobList();
}

void TUndoBatchForm::SetAllChecked(bool Checked, bool OnlyErroneous)
{
  if (OnlyErroneous) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FFiles->ComputeAllStates();
    QApplication::restoreOverrideCursor();
  }
  for (auto& row : FFiles->Rows())
    if (!OnlyErroneous || !row.Ok) row.Checked = Checked;
  FFiles->RowsChanged();
}

void TUndoBatchForm::Checkall1Click() { SetAllChecked(true, false); }
void TUndoBatchForm::Uncheckall1Click() { SetAllChecked(false, false); }
void TUndoBatchForm::mniUncheckerroneousitemsClick() { SetAllChecked(false, true); }

void TUndoBatchForm::PopupMenu1Popup()
{
  const bool rows = FFiles->rowCount() > 0;
  Checkall1->setEnabled(rows);
  Uncheckall1->setEnabled(rows);
}

void TUndoBatchForm::pmUndoJobsPopup() { mniDeleteUndoJob->setEnabled(!ui->listUndoJobs->selectedItems().isEmpty()); }

void TUndoBatchForm::mniDeleteUndoJobClick()
{
  const QList<QListWidgetItem*> selected = ui->listUndoJobs->selectedItems();
  if (selected.isEmpty()) return;
  const TUndoJob& job = FUndoJobs.Jobs[static_cast<size_t>(selected.first()->data(Qt::UserRole).toInt())];
  if (DeleteRecord(job.FileName)) FillJobList();
}

bool TUndoBatchForm::DeleteRecord(const std::string& Path)
{
  try {
    DeleteUndoRecord(Path);
    return true;
  } catch (const std::exception& e) {
    ShowErrorBox(this, QString::fromStdString(e.what()));
    return false;
  }
}

void TUndoBatchForm::imgHelpClick() { TAppGuiHelper::OpenUserGuide(TAppGuiHelper::HelpKeyword(this)); }
