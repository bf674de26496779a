#include "batch/UndoBatchU.h"
#include "ui_UndoBatchU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "desktop/QuitRequest.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/DateFormat.h"
#include "util/FileReadError.h"
#include "util/JsonValue.h"

#include <QHeaderView>
#include <QMenu>
#include <QShortcut>
#include <QStringList>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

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

std::atomic<int> g_Workers{0};

using TStates = std::vector<std::pair<int, TUndoItemState>>;

} // namespace

// The window's own thread, which takes the window's jobs one after the other. It is detached and
// shares this with the window: the program's exit never waits for a job held up by a stalled disk,
// and once the window is gone (Leave) nothing is posted to it. The thread ends with the last job.
class TUndoWorker : public std::enable_shared_from_this<TUndoWorker> {
public:
  explicit TUndoWorker(QObject* Window) : FWindow(Window) {}

  void Run(std::function<void()> Job)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FJobs.push_back(std::move(Job));
    if (FRunning) return;
    FRunning = true;
    ++g_Workers;
    std::thread([self = shared_from_this()] { self->Loop(); }).detach();
  }
  // Runs Show on the window's thread, unless the window is gone.
  void Post(std::function<void()> Show)
  {
    const std::lock_guard<std::mutex> lock(FLock);
    if (FWindow) QMetaObject::invokeMethod(FWindow, std::move(Show), Qt::QueuedConnection);
  }
  void Leave()
  {
    const std::lock_guard<std::mutex> lock(FLock);
    FWindow = nullptr;
  }
  // The worker whose job runs on this thread.
  static TUndoWorker* Current() { return FCurrent; }

private:
  void Loop()
  {
    for (;;) {
      std::function<void()> job;
      {
        const std::lock_guard<std::mutex> lock(FLock);
        if (FJobs.empty()) {
          FRunning = false;
          --g_Workers;
          return;
        }
        job = std::move(FJobs.front());
        FJobs.pop_front();
      }
      FCurrent = this;
      job();
    }
  }

  static thread_local TUndoWorker* FCurrent;
  std::mutex FLock;
  QObject* FWindow;
  std::deque<std::function<void()>> FJobs;
  bool FRunning = false;
};

thread_local TUndoWorker* TUndoWorker::FCurrent = nullptr;

// The state lookups of the record shown, shared by the window and its worker: the items of the
// rows the view shows first (Asked), then every other not known yet in order, and last the
// compares of copies, one by one. Cancel stops them, the compare in hand within a block.
struct TUndoLook {
  std::shared_ptr<const TUndoList> List;
  std::atomic<bool> Cancel{false};
  std::mutex Lock; // guards what follows
  std::deque<int> Asked, Compares;
  std::vector<bool> Known; // per item: its quick state is looked up, or known to the window
  size_t Next = 0;         // the items before it are looked up
  bool Running = false;    // a job of the worker takes from it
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

TUndoFilesModel::TRow& TUndoFilesModel::Row(int Index) const
{
  TRow& row = FRows[static_cast<size_t>(Index)];
  if (!row.Asked && (!row.StateKnown || row.Pending) && AskState) AskState(row);
  return row;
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

TUndoBatchForm::TUndoBatchForm(QWidget* Owner)
    : QDialog(Owner), ui(std::make_unique<Ui::TUndoBatchForm>()), FWorker(std::make_shared<TUndoWorker>(this))
{
  ui->setupUi(this);
  FormCreate();
}

TUndoBatchForm::~TUndoBatchForm()
{
  StopLook();
  FWorker->Leave();
  FormDestroy();
  // The base dialog hides a window still shown, which lays the list out again: by then the
  // record is gone, so no row may ask for its state any more.
  FFiles->AskState = nullptr;
}

int TUndoBatchForm::WorkersRunning() { return g_Workers; }

void TUndoBatchForm::FormCreate()
{
  FOkText = LangQ("lang.txtok");
  FRevertedText = LangQ("lang.txtitemrevertedok");
  FLookingText = LangQ("lang.undoitemlooking");
  setWindowFlag(Qt::WindowMaximizeButtonHint);
  ui->imgHelp->setIcon(QIcon::fromTheme("help-contents"));
  ui->Splitter1->setStretchFactor(1, 1);
  ui->Splitter1->setSizes({190, 720});
  ui->ProgressBar1->hide();

  FFiles = new TUndoFilesModel(this);
  FFiles->AskState = [this](TUndoFilesModel::TRow& Row) { AskState(Row); };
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

void TUndoBatchForm::FormShow() { TAppGuiHelper::ArrangeDialogButtons(ui->btnUndoList, ui->btnClose); }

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

void TUndoBatchForm::done(int Result)
{
  if (FBusy) {
    // A quit request closes the window again and again: once the undo has stopped, it goes.
    if (FUndoStop && TQuitRequest::Pending()) *FUndoStop = true;
    return;
  }
  StopLook();
  QDialog::done(Result);
}

void TUndoBatchForm::Run(std::function<void()> Job)
{
  ++FJobs;
  FWorker->Run([this, Job = std::move(Job)] {
    // Every job tells the window what went wrong itself: what escapes would end the program.
    try {
      Job();
    } catch (const std::exception&) {
    }
    Post([this] { --FJobs; });
  });
}

// On the worker's thread, where the window may be gone: nothing of it is touched here.
void TUndoBatchForm::Post(std::function<void()> Show) { TUndoWorker::Current()->Post(std::move(Show)); }

void TUndoBatchForm::ShowState(TUndoFilesModel::TRow& Row, TUndoItemState State) const
{
  Row.Cells[TUndoFilesModel::ColStatus] =
      QString::fromStdString(UndoItemStateText(State, FUndoList->UndoType, FUndoList->BatchMode));
  Row.StateKnown = true;
  // A row still being compared is no error (yet): it keeps its check and its colour.
  Row.Pending = State == TUndoItemState::Comparing;
  Row.Ok = Row.Pending || IsOkText(Row.Cells[TUndoFilesModel::ColStatus]);
}

void TUndoBatchForm::AskState(TUndoFilesModel::TRow& Row)
{
  if (!FLook || Row.Item < 0) return;
  Row.Asked = true;
  {
    const std::lock_guard<std::mutex> lock(FLook->Lock);
    (Row.Pending ? FLook->Compares : FLook->Asked).push_back(Row.Item);
    if (FLook->Running) return;
    FLook->Running = true;
  }
  Run([this, look = FLook] { LookUp(this, look); });
}

void TUndoBatchForm::LookUp(TUndoBatchForm* Form, const std::shared_ptr<TUndoLook>& Look)
{
  TUndoLook& look = *Look;
  TStates states;
  auto since = std::chrono::steady_clock::now();
  auto send = [&] {
    if (!states.empty() && !look.Cancel)
      Post([Form, Look, states = std::move(states)] { Form->TakeStates(Look, states); });
    states.clear();
    since = std::chrono::steady_clock::now();
  };
  bool shown = false;
  for (;;) {
    int item = -1;
    bool compare = false, flush = false;
    {
      const std::lock_guard<std::mutex> lock(look.Lock);
      flush = shown && look.Asked.empty();
      for (shown = false; item < 0 && !look.Asked.empty(); look.Asked.pop_front())
        if (!look.Known[static_cast<size_t>(look.Asked.front())]) item = look.Asked.front();
      shown = item >= 0;
      for (; item < 0 && look.Next < look.Known.size(); ++look.Next)
        if (!look.Known[look.Next]) item = static_cast<int>(look.Next);
      if (item < 0 && !look.Compares.empty()) {
        item = look.Compares.front();
        look.Compares.pop_front();
        compare = true;
      }
      if (item < 0 || look.Cancel) {
        look.Running = false;
        break;
      }
      if (!compare) look.Known[static_cast<size_t>(item)] = true;
    }
    if (flush || states.size() >= 1000 || std::chrono::steady_clock::now() - since > std::chrono::milliseconds(100))
      send();
    TByteCompare how{.Skip = !compare, .Cancel = &look.Cancel};
    states.emplace_back(item, GetUndoItemState(*look.List, item, &how));
    if (compare) send();
  }
  send();
}

void TUndoBatchForm::StartLook(std::shared_ptr<const TUndoList> List)
{
  auto look = FLook = std::make_shared<TUndoLook>();
  look->List = std::move(List);
  look->Known.assign(static_cast<size_t>(look->List->Count()), true);
  for (const auto& row : FFiles->Rows())
    if (row.Item >= 0 && !row.StateKnown) look->Known[static_cast<size_t>(row.Item)] = false;
  look->Running = true;
  Run([this, look] { LookUp(this, look); });
}

void TUndoBatchForm::StopLook()
{
  if (!FLook) return;
  FLook->Cancel = true;
  FLook.reset();
}

void TUndoBatchForm::TakeStates(const std::shared_ptr<TUndoLook>& Look, const TStates& States)
{
  if (Look != FLook) return;
  std::vector<TUndoFilesModel::TRow>& rows = FFiles->Rows();
  for (const auto& [item, state] : States) {
    TUndoFilesModel::TRow& row = rows[static_cast<size_t>(FItemRows[static_cast<size_t>(item)])];
    ShowState(row, state);
    // A copy to compare is asked for once its row is shown, or at once for "Uncheck erroneous items".
    row.Asked = false;
    if (FUncheckErroneous && !row.Ok) row.Checked = false;
    if (FUncheckErroneous && row.Pending) AskState(row);
  }
  FFiles->RowsChanged();
}

void TUndoBatchForm::SetBusy(bool Busy)
{
  FBusy = Busy;
  ui->btnUndoList->setEnabled(!Busy && FUndoList);
  ui->btnClose->setEnabled(!Busy);
  ui->listUndoJobs->setEnabled(!Busy);
  ui->ProgressBar1->setVisible(Busy && FUndoStop);
  if (!Busy) FUndoStop.reset();
}

void TUndoBatchForm::ResetView()
{
  StopLook();
  FUndoList.reset();
  FItemRows.clear();
  FUncheckErroneous = false;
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
  FUndoJobs.clear();
  // The listing deletes the expired records, which settles what they left on their disks.
  Run([this] {
    TUndoJobList jobs;
    jobs.LoadFromFolder();
    Post([this, jobs = std::move(jobs.Jobs)] {
      FUndoJobs = jobs;
      const QSignalBlocker blocker(ui->listUndoJobs);
      ui->listUndoJobs->clear();
      const QIcon icon = QIcon::fromTheme("edit-undo");
      for (size_t i = 0; i < FUndoJobs.size(); ++i) {
        const QString date = QString::fromStdString(FormatDateTime("ddddd tt", FUndoJobs[i].DateTime));
        auto* item = new QListWidgetItem(icon, date, ui->listUndoJobs);
        item->setData(Qt::UserRole, static_cast<int>(i));
      }
    });
  });
}

void TUndoBatchForm::listUndoJobsSelectItem()
{
  const QList<QListWidgetItem*> selected = ui->listUndoJobs->selectedItems();
  if (selected.isEmpty() || FBusy) return;
  const std::string path = FUndoJobs[static_cast<size_t>(selected.first()->data(Qt::UserRole).toInt())].FileName;
  ResetView();
  static_cast<QStackedLayout*>(ui->pnlUndoFiles->layout())->setCurrentWidget(ui->listUndoFiles);
  auto look = FLook = std::make_shared<TUndoLook>();
  Run([this, look, path] {
    auto list = std::make_shared<TUndoList>();
    bool settle = false;
    try {
      list->LoadFromFile(path);
      settle = IsTraceToken(ReadUndoNotes(path).Token);
    } catch (const std::exception& e) {
      // What is wrong with a file that is no JSON object is told in words.
      std::string message = path + "\n\n" + e.what();
      try {
        ReadJsonObjectFile(path);
      } catch (const EFileReadError& damaged) {
        message = damaged.what();
      }
      Post([this, look, path, message] {
        if (look != FLook) return;
        ResetView();
        const QString text = QString::fromStdString(message) + "\n\n" +
                             tr("The file is damaged or is no undo record.") + "\n\n" + tr("Do you want to delete it?");
        if (AskYesNo(this, text)) DeleteRecord(path);
      });
      return;
    }
    {
      const std::lock_guard<std::mutex> lock(look->Lock);
      look->List = list;
      look->Known.assign(list->Items.size(), false);
      look->Running = true;
    }
    Post([this, look, list] {
      if (look != FLook) return;
      FUndoList = list;
      ui->btnUndoList->setEnabled(!FBusy);
      const char* names[][2] = {{"lang.txtrenameditem", "lang.txtrenameditempath"},
                                {"lang.txtmoveditem", "lang.txtmoveditempath"},
                                {"lang.txtcopieditem", "lang.txtcopieditempath"}};
      const int mode = list->BatchMode <= bmCopy ? list->BatchMode : 0;
      FFiles->SetHeader(TUndoFilesModel::ColNewName, LangQ(names[mode][0]));
      FFiles->SetHeader(TUndoFilesModel::ColNewFolder, LangQ(names[mode][1]));
      std::vector<TUndoFilesModel::TRow> rows(list->Items.size());
      FItemRows.resize(rows.size());
      for (size_t i = 0; i < rows.size(); ++i) {
        const TUndoItem& item = list->Items[i];
        TUndoFilesModel::TRow& row = rows[i];
        row.Item = FItemRows[i] = static_cast<int>(i);
        row.Cells[TUndoFilesModel::ColOldName] = NamePart(item.OldFilename);
        row.Cells[TUndoFilesModel::ColNewName] = NamePart(item.NewFilename);
        row.Cells[TUndoFilesModel::ColStatus] = FLookingText;
        row.Cells[TUndoFilesModel::ColOldFolder] = FolderPart(item.OldFilename);
        row.Cells[TUndoFilesModel::ColNewFolder] = FolderPart(item.NewFilename);
      }
      FFiles->SetRows(std::move(rows));
    });
    // What a cut undo left under private names is settled first, as the next undo settles it,
    // so that each state is shown as that undo will judge it. An undo running meanwhile holds
    // the record, and settles it itself.
    if (settle && !look->Cancel) {
      try {
        TUndoSession session(path);
        TByteCompare compare{.Cancel = &look->Cancel};
        session.Settle(list.get(), &compare);
      } catch (const std::exception&) {
      }
    }
    LookUp(this, look);
  });
}

void TUndoBatchForm::btnUndoListClick()
{
  if (FBusy) return;
  // A record without items (earlier versions wrote one for a batch that did nothing) is
  // selected all the same: its undo has nothing to revert, and removes it.
  if (!FUndoList) {
    ShowErrorBox(this, LangQ("lang.msg_error_noundolist"), LangQ("lang.msgtitle_error"));
    return;
  }
  std::vector<bool> chosen(FUndoList->Items.size(), false);
  int count = 0;
  for (const auto& row : FFiles->Rows())
    if (row.Checked && row.Item >= 0) {
      chosen[static_cast<size_t>(row.Item)] = true;
      ++count;
    }

  // The undo settles the record itself and proves each copy: the window's lookups give way.
  StopLook();
  FUndoStop = std::make_shared<std::atomic<bool>>(false);
  ui->ProgressBar1->setRange(0, count);
  ui->ProgressBar1->setValue(0);
  SetBusy(true);
  // One call at a time shows how far it is, however many items go back meanwhile.
  struct TProgress {
    std::atomic<int> Tried{0};
    std::atomic<bool> Posted{false};
  };
  Run([this, list = FUndoList, chosen = std::move(chosen), stop = FUndoStop] {
    auto undone = std::make_shared<TUndoList>(*list);
    auto progress = std::make_shared<TProgress>();
    TUndoRun run;
    run.Stop = stop.get();
    run.Progress = [&](int Tried, int) {
      progress->Tried = Tried;
      if (!progress->Posted.exchange(true))
        Post([this, progress] {
          progress->Posted = false;
          ui->ProgressBar1->setValue(progress->Tried);
        });
    };
    try {
      const TUndoRevertResult result = RevertUndoList(*undone, chosen, run);
      Post([this, result, undone] { TakeUndo(result, undone); });
    } catch (const std::exception& e) {
      // The record could not be written back; what went back is read from the disk again.
      Post([this, message = QString::fromStdString(e.what())] {
        SetBusy(false);
        ShowErrorBox(this, message);
        FillJobList();
      });
    }
  });
}

void TUndoBatchForm::TakeUndo(const TUndoRevertResult& Result, std::shared_ptr<const TUndoList> List)
{
  SetBusy(false);
  FUndoList = std::move(List);
  // The items left in the record keep their order: renumber the rows that still have one.
  std::vector<int> newIndex(Result.Items.size(), -1);
  int next = 0;
  for (size_t i = 0; i < Result.Items.size(); ++i)
    if (!Result.Items[i].Reverted) newIndex[i] = next++;
  FItemRows.assign(static_cast<size_t>(next), -1);
  std::vector<TUndoFilesModel::TRow>& rows = FFiles->Rows();
  for (size_t r = 0; r < rows.size(); ++r) {
    TUndoFilesModel::TRow& row = rows[r];
    if (row.Item < 0) continue;
    const TUndoRevertOutcome& outcome = Result.Items[static_cast<size_t>(row.Item)];
    // A state whose lookup was dropped is looked up again.
    if (row.Pending || !row.StateKnown) {
      row.Pending = row.StateKnown = row.Asked = false;
      row.Cells[TUndoFilesModel::ColStatus] = FLookingText;
      row.Ok = true;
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
    if (row.Item >= 0) FItemRows[static_cast<size_t>(row.Item)] = static_cast<int>(r);
  }
  FFiles->RowsChanged();
  // Stopped by a quit request: the window closes next.
  if (Result.Stopped) return;
  if (Result.ErrorCount > 0) {
    StartLook(FUndoList);
    ShowInfoBox(this, LangFormat("lang.msg_info_undohasended", {QString::number(Result.ErrorCount)}));
    return;
  }
  ShowInfoBox(this, LangQ("lang.msg_info_undosuccess"));
  FillJobList();
}

void TUndoBatchForm::SetAllChecked(bool Checked, bool OnlyErroneous)
{
  FUncheckErroneous = OnlyErroneous;
  for (auto& row : FFiles->Rows()) {
    if (!OnlyErroneous || !row.Ok) row.Checked = Checked;
    if (OnlyErroneous && row.Pending && !row.Asked) AskState(row);
  }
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

void TUndoBatchForm::pmUndoJobsPopup()
{
  mniDeleteUndoJob->setEnabled(!FBusy && !ui->listUndoJobs->selectedItems().isEmpty());
}

void TUndoBatchForm::mniDeleteUndoJobClick()
{
  const QList<QListWidgetItem*> selected = ui->listUndoJobs->selectedItems();
  if (selected.isEmpty() || FBusy) return;
  DeleteRecord(FUndoJobs[static_cast<size_t>(selected.first()->data(Qt::UserRole).toInt())].FileName);
}

void TUndoBatchForm::DeleteRecord(const std::string& Path)
{
  // The deletion settles the record itself: the window's settling gives way.
  StopLook();
  SetBusy(true);
  Run([this, Path] {
    QString error;
    try {
      DeleteUndoRecord(Path);
    } catch (const std::exception& e) {
      error = QString::fromStdString(e.what());
    }
    Post([this, error] {
      SetBusy(false);
      if (!error.isEmpty()) ShowErrorBox(this, error);
      FillJobList();
    });
  });
}

void TUndoBatchForm::imgHelpClick() { TAppGuiHelper::OpenUserGuide(TAppGuiHelper::HelpKeyword(this)); }
