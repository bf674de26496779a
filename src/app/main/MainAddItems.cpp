// The main window's ways of adding items: paths, folders, the add buttons, drag and drop and
// the folder panel, all ending in AddFilesToList.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "dialogs/AddDirU.h"
#include "dialogs/AddFolderChoiceU.h"
#include "AppError.h"
#include "AppMessages.h"
#include "desktop/QuitRequest.h"
#include "main/FolderPanel.h"
#include "main/ItemsListHelper.h"
#include "dialogs/ProgressAddU.h"
#include "engine/items/BatchList.h"
#include "settings/Config.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QUtf8StringView>
#include <algorithm>

namespace {

// Progress is shown and events are processed at every 35th path.
constexpr size_t PumpInterval = 35;

std::vector<std::string> ToPaths(const QStringList& List)
{
  std::vector<std::string> paths;
  paths.reserve(static_cast<size_t>(List.size()));
  for (const QString& p : List) paths.push_back(p.toStdString());
  return paths;
}

// The full path of an item-to-be; folders lose a trailing delimiter.
std::string FullItemPath(const std::string& Path, bool IsFile)
{
  std::string path = Path;
  if (!IsFile && path.size() > 1 && path.back() == '/') path.pop_back();
  const QString q = QString::fromStdString(path);
  return QDir::cleanPath(QDir::isAbsolutePath(q) ? q : QDir::current().absoluteFilePath(q)).toStdString();
}

// The local files of a drop: the file manager hands them over as file:// URLs.
QStringList LocalFiles(const QMimeData* Data)
{
  QStringList names;
  if (!Data || !Data->hasUrls()) return names;
  for (const QUrl& url : Data->urls())
    if (url.isLocalFile()) names << url.toLocalFile();
  return names;
}

} // namespace

void TTolvMain::CreateAddControls()
{
  setAcceptDrops(true);
  FFolderPanel = new TFolderPanel(ui->pnlFolderPanel);
  // The panel takes the place of the spacer below its title.
  auto* box = static_cast<QBoxLayout*>(ui->pnlFolderPanel->layout());
  for (int i = box->count() - 1; i >= 0; --i)
    if (QLayoutItem* item = box->itemAt(i); item->spacerItem()) delete box->takeAt(i);
  box->addWidget(FFolderPanel, 1);
  connect(FFolderPanel, &TFolderPanel::AddPaths, this, &TTolvMain::AddPaths);
  connect(ui->btnShowFolderPanel, &QAbstractButton::clicked, this, [this] { ShowLeftPanel(2); });
  connect(ui->btnAddFiles, &QAbstractButton::clicked, this, &TTolvMain::btnAddFilesClick);
  connect(ui->btnAddFolders, &QAbstractButton::clicked, this, &TTolvMain::btnAddFoldersClick);
  if (QAction* add = PopupList->findChild<QAction*>("mniAdd"))
    connect(add, &QAction::triggered, this, &TTolvMain::btnAddFilesClick);
}

void TTolvMain::AddPaths(const QStringList& Files, const QStringList& Folders)
{
  // Drops and hand-overs can arrive in the event loop of a run's question, of an add or of any
  // open question: the list must not change under them, and a question about them must not
  // stack on another, so the paths wait.
  if (BatchRunning || FAdding || QApplication::activeModalWidget()) {
    QTimer::singleShot(100, this, [this, Files, Folders] { AddPaths(Files, Folders); });
    return;
  }
  if (!Files.isEmpty()) {
    SetFileMode(true);
    AddFilesToList(Files);
  }
  if (Folders.isEmpty()) return;
  TfrmAddFolderChoice choice(this);
  if (choice.exec() != QDialog::Accepted) return;
  if (choice.AddFiles()) {
    SetFileMode(true);
    AddFolderToList(Folders, choice.IncludeSubfolders(), choice.Mask(), choice.RegEx(), choice.NotMatching());
  } else {
    SetFileMode(false);
    // Copy mode keeps the window in file mode (with its message): folders must not become file items.
    if (FFileMode) return;
    AddFolderContents(Folders, choice.AddRootFolders(), choice.AddSubfolders());
  }
}

void TTolvMain::AddFolderToList(const QStringList& Folders, bool Recurse, const std::string& Mask,
                                const std::string& RegEx, bool NotMatching)
{
  std::string text = Mask.empty() ? std::string("*.*") : Mask;
  if (text.back() != ';') text += ';';
  std::vector<std::string> masks;
  for (size_t start = 0, end; (end = text.find(';', start)) != std::string::npos; start = end + 1)
    masks.push_back(text.substr(start, end - start));
  std::vector<std::string> files;
  try {
    for (const QString& folder : Folders) FindFilesEx(folder.toStdString(), Recurse, files, masks, RegEx, NotMatching);
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what())); // an expression that does not compile: nothing is added
    return;
  }
  if (!files.empty()) AddFilesToList(files);
}

void TTolvMain::AddFolderContents(const QStringList& Folders, bool AddRoot, bool AddSubfolders)
{
  std::vector<std::string> paths;
  for (const QString& folder : Folders) {
    if (AddSubfolders) GetSubFolders(folder.toStdString(), paths, true);
    if (AddRoot) paths.push_back(folder.toStdString());
  }
  AddFilesToList(paths);
}

void TTolvMain::AddFilesToList(const QStringList& Paths) { AddFilesToList(ToPaths(Paths)); }

void TTolvMain::AddFilesToList(const std::vector<std::string>& Paths)
{
  ui->pnlLastResult->hide();
  ui->pnlHelpGettingStarted->hide();
  CancelAdding = false;
  int alreadyInList = 0;
  TNotAdded notAdded;
  const bool isFile = FItems == FFileItems.get();
  if (static_cast<int64_t>(FItems->Count()) + static_cast<int64_t>(Paths.size()) > Config.MainListLimit) {
    ShowErrorBox(this, LangFormat("lang.msg_error_cannotaddsomanyfiles", {QString::number(Config.MainListLimit)}));
    return;
  }
  if (Paths.size() > 10) ShowProgressAdd(static_cast<int>(Paths.size()), "lang.txtaddingfiles");
  const int32_t firstNew = FItems->Count();
  FAdding = true;
  for (size_t i = 0; i < Paths.size(); ++i) {
    const std::string& path = Paths[i];
    if (path.empty()) {
      // skipped silently
    } else if (!QUtf8StringView(path).isValidUtf8()) {
      notAdded.emplace_back(path, NotUtf8Reason()); // such a name could be neither shown nor edited faithfully
    } else {
      auto item = std::make_unique<TRenInfo>(FullItemPath(path, isFile), isFile);
      item->OwnerItems = &FItems->Items();
      try {
        FItems->Add(std::move(item));
      } catch (const EAlreadyInListException&) {
        ++alreadyInList;
      }
    }
    if (CancelAdding) break;
    if (FProgressAdd && i % PumpInterval == 0) PumpProgressAdd(static_cast<int>(i));
  }
  if (CancelAdding) {
    // Everything this call added goes again, before the grid is told, so the list is as before.
    for (int32_t i = FItems->Count() - 1; i >= firstNew; --i) FItems->Delete(&FItems->GetItem(i));
  }
  // Still adding while the grid is told: the preview waits for the file information below.
  FItemsHelper->Refresh();
  FAdding = false;
  CloseProgressAdd();
  if (!CancelAdding && FItems->Count() > firstNew) RefreshItemInfo(firstNew, FItems->Count() - 1);
  if (alreadyInList > 0) ShowInfoBox(this, LangFormat("lang.msg_info_itemsalreadyinlist", {QString::number(alreadyInList)}));
  ReportNotAdded(notAdded);
}

QString TTolvMain::NotUtf8Reason() { return tr("the name is not valid UTF-8"); }

void TTolvMain::ReportNotAdded(const TNotAdded& Paths)
{
  if (Paths.empty()) return;
  // A few names are enough to find the rest; a box of thousands of lines helps nobody.
  constexpr size_t MaxNamesShown = 10;
  QString text = LangFormat("lang.msg_info_couldnotbeadded", {QString::number(Paths.size())}) + "\n";
  for (size_t i = 0; i < Paths.size() && i < MaxNamesShown; ++i)
    text += "\n" + QString::fromUtf8(Paths[i].first) + ": " + Paths[i].second;
  if (Paths.size() > MaxNamesShown) text += "\n\u2026";
  ShowInfoBox(this, text);
}

void TTolvMain::RefreshItemInfo(int First, int Last)
{
  CancelAdding = false;
  if (FItems->Count() == 0 || First < 0 || First > Last || Last >= FItems->Count()) return;
  if (Last - First > 10) ShowProgressAdd(Last - First + 1, "lang.txtanalyzingfiles");
  FAdding = true;
  for (int i = First; i <= Last; ++i) {
    FItems->GetItem(i).ReadFileInfo();
    if (CancelAdding) break;
    if (FProgressAdd && FProgressAdd->isVisible() && i % static_cast<int>(PumpInterval) == 0)
      PumpProgressAdd(i - First + 1);
  }
  FAdding = false;
  CloseProgressAdd();
  RefreshRows(false, false, First, Last);
}

TProgressAdd* TTolvMain::ProgressAdd() const { return FProgressAdd; }

void TTolvMain::ShowProgressAdd(int Maximum, const char* TextName)
{
  CloseProgressAdd();
  FProgressAdd = new TProgressAdd(this, CancelAdding);
  FProgressAdd->Start(Maximum, LangQ(TextName));
  FProgressAdd->show();
}

void TTolvMain::PumpProgressAdd(int Position)
{
  FProgressAdd->SetPosition(Position);
  // Hand-overs wait until the list is complete; the disabled window takes no input.
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  TQuitRequest::Poll();
}

void TTolvMain::CloseProgressAdd()
{
  // It frees itself later; the reference goes now, so the next pass makes a new one.
  if (FProgressAdd) FProgressAdd->close();
  FProgressAdd = nullptr;
}

void TTolvMain::btnAddFilesClick()
{
  if (FFileMode) {
    QFileDialog dialog(this, LangQ("lang.txtaddfiles"), QString(), LangQ("lang.txtallfiles") + " (*)");
    dialog.setObjectName("OpenDialog1");
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted) return;
    std::vector<std::string> files = ToPaths(dialog.selectedFiles());
    std::sort(files.begin(), files.end(), [](const std::string& A, const std::string& B) { return NaturalCompare(A, B) < 0; });
    AddFilesToList(files);
    return;
  }
  TAddDir dialog(this);
  dialog.HideFilterOptions();
  dialog.SetMultiSelect(true);
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList folders;
  dialog.GetSelectedFolders(folders);
  folders.erase(std::remove_if(folders.begin(), folders.end(), [](const QString& F) { return !QFileInfo(F).isDir(); }),
                folders.end());
  if (folders.isEmpty()) {
    ShowErrorBox(this, LangQ("lang.msg_error_invalidfolder"));
    return;
  }
  AddFilesToList(folders);
}

void TTolvMain::btnAddFoldersClick()
{
  TAddDir dialog(this);
  dialog.SetMultiSelect(true);
  if (dialog.exec() != QDialog::Accepted) return;
  QStringList folders;
  dialog.GetSelectedFolders(folders);
  if (folders.isEmpty()) return;
  if (FFileMode)
    AddFolderToList(folders, dialog.IncludeSubFolders(), dialog.Mask(), dialog.RegExMatch(), dialog.NotMatching());
  else
    AddFolderContents(folders, !dialog.IncludeSubFolders(), dialog.IncludeSubFolders());
}

void TTolvMain::dragEnterEvent(QDragEnterEvent* Event)
{
  if (!LocalFiles(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TTolvMain::dragMoveEvent(QDragMoveEvent* Event)
{
  if (!LocalFiles(Event->mimeData()).isEmpty()) Event->acceptProposedAction();
}

void TTolvMain::dropEvent(QDropEvent* Event)
{
  const QStringList names = LocalFiles(Event->mimeData());
  if (names.isEmpty()) return;
  Event->acceptProposedAction();
  // The file manager waits for the drop to end: the questions of adding come after it.
  QMetaObject::invokeMethod(this, [this, names] { FormDropFiles(names); }, Qt::QueuedConnection);
}

void TTolvMain::FormDropFiles(const QStringList& Names)
{
  QStringList files, folders;
  for (const QString& name : Names) {
    const QFileInfo info(name);
    if (info.isFile())
      files << name;
    else if (info.isDir())
      folders << name;
  }
  if (Config.MainDragDropSort) {
    files.sort();
    folders.sort();
  }
  AddPaths(files, folders);
}
