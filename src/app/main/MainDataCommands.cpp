// The main window's Import menu and the Tools windows that take data in and out.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "AppMessages.h"
#include "dialogs/CSVImportDataU.h"
#include "dialogs/CSVImportU.h"
#include "dialogs/CommandLineU.h"
#include "dialogs/GPSValuesU.h"
#include "dialogs/MetaDataBatchFormU.h"
#include "engine/items/BatchList.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/methods/MethodList.h"
#include "main/ItemsListHelper.h"
#include "methods/MethodPanelU.h"
#include "settings/Config.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>
#include <map>

void TTolvMain::ConnectDataCommands()
{
  PopupImport = new QMenu(this);
  PopupImport->setObjectName("PopupImport");
  QAction* files = FTexts.AddAction(PopupImport, "mniImportFilesFromCSV", [] { return tr("Files from CSV"); });
  connect(files, &QAction::triggered, this, &TTolvMain::ImportFilesFromCSV);
  QAction* data = FTexts.AddAction(PopupImport, "mniImportDataFromCSV", [] { return tr("Data from CSV"); });
  connect(data, &QAction::triggered, this, &TTolvMain::ImportDataFromCSV);
  connect(ui->btnImport, &QAbstractButton::clicked, this,
          [this] { PopupImport->popup(ui->btnImport->mapToGlobal(QPoint(0, ui->btnImport->height()))); });
  connect(ui->btnCommandLine, &QAbstractButton::clicked, this, &TTolvMain::ShowCommandLine);
  connect(ui->btnGPSValues, &QAbstractButton::clicked, this, &TTolvMain::ShowGPSValues);
  connect(ui->btnMetadata, &QAbstractButton::clicked, this, &TTolvMain::ShowMetadataBatch);
}

void TTolvMain::ImportFilesFromCSV()
{
  TfrmCSVImport dialog(this);
  dialog.FolderMode = !FFileMode;
  if (dialog.exec() != QDialog::Accepted) return;
  std::vector<std::string> paths = dialog.GetOriginalNames();
  std::vector<std::string> names = dialog.GetNewNames();
  // Pairs whose original is gone by now are dropped, last to first.
  for (size_t i = std::min(paths.size(), names.size()); i-- > 0;) {
    const QFileInfo info(QString::fromStdString(paths[i]));
    if (paths[i].empty() || (FFileMode ? !info.isFile() : !info.isDir())) {
      paths.erase(paths.begin() + static_cast<std::ptrdiff_t>(i));
      names.erase(names.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  if (paths.empty()) return;
  // The List method gives its n-th line to the n-th item of a run, so items already listed
  // would take the imported names: the list starts empty or nothing is imported.
  if (FItems->Count() > 0) {
    if (!AskYesNo(this, tr("The list already holds items, which would take the imported names.\n\n"
                           "Clear the list before the import? No imports nothing.")))
      return;
    FItemsHelper->Clear();
  }
  auto key = [](const std::string& Path) {
    return QDir::cleanPath(QFileInfo(QString::fromStdString(Path)).absoluteFilePath());
  };
  std::map<QString, std::string> newNames;
  for (size_t i = 0; i < paths.size(); ++i) newNames.emplace(key(paths[i]), names[i]);
  if (FFileMode) {
    AddFilesToList(paths);
  } else {
    QStringList folders;
    for (const std::string& p : paths) folders << QString::fromStdString(p);
    AddFolderContents(folders, true, false);
  }
  // One line per item the run works on, in its order: the items actually added, without the
  // pair followers, which take their leader's name.
  std::vector<std::string> lines;
  for (const TRenInfo* item : FItems->WorkItems(Config.RenamePairRename)) {
    const auto it = newNames.find(key(item->Filename));
    if (it != newNames.end()) lines.push_back(it->second);
  }
  if (lines.empty()) return;
  auto method = TBatchMethodList::Create();
  auto& list = static_cast<TBatchMethodList&>(*method);
  list.NewNames = lines;
  list.ApplyTo = atNameAndExtension;
  list.Active = true;
  FMethodPanel->InsertMethodUI(std::move(method), true);
  RestartPreviewTimer();
}

void TTolvMain::ImportDataFromCSV()
{
  TfrmCSVImportData dialog(this);
  dialog.ItemList = FItems;
  if (dialog.exec() == QDialog::Accepted) mniRefreshClick();
}

void TTolvMain::ShowCommandLine()
{
  TfrmCommandLine dialog(this);
  dialog.exec();
}

void TTolvMain::ShowGPSValues()
{
  TGPSValuesForm dialog(this);
  dialog.Items = FItems->Items();
  if (dialog.exec() == QDialog::Accepted) mniRefreshClick();
}

void TTolvMain::ShowMetadataBatch()
{
  if (FItems->Count() == 0) {
    ShowErrorBox(this, LangQ("lang.msg_error_listisempty"), LangQ("lang.msgtitle_error"));
    return;
  }
  if (!FItems->AllSameExtension()) {
    ShowErrorBox(this, LangQ("lang.msg_error_musthavesingleextension"), LangQ("lang.msgtitle_error"));
    return;
  }
  const std::string extension = FItems->GetItem(0).Extension;
  if (!TExifToolUtil::IsWritableExt(extension)) {
    ShowErrorBox(this, LangFormat("lang.msg_error_metadatawriteunsupportedformat", {QString::fromStdString(extension)}),
                 LangQ("lang.msgtitle_error"));
    return;
  }
  // Hand-overs and drops wait while files are written, as during a batch.
  BatchRunning = true;
  struct TRunGuard {
    TTolvMain& Main;
    ~TRunGuard() { Main.BatchRunning = false; }
  } guard{*this};
  TMetaDataBatchForm dialog(this);
  dialog.Items = FItems->Items();
  dialog.exec();
}
