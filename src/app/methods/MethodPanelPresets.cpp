/*
 * Reads and writes method list files and keeps the list of recent presets shown in the combo box.
 * LoadPresetFile and SaveMethodsToFile pass the stack together with the batch state gathered by
 * CurrentPresetState. Both can push the path to the front of Config.MethodsRecent through
 * AddRecentMethodFile, which refills the combo. Rows of the combo line up with
 * Config.MethodsRecent indices, which PresetsComboSelect and SaveMethodListClick rely on. The
 * dialog handlers start in the folder from PresetFolder and remember the chosen folder in
 * Config.MainMethodsFolder.
 */
#include "methods/MethodPanelU.h"

#include "AppMessages.h"
#include "engine/methods/BatchMethodPersist.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/FileReadError.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QSignalBlocker>
#include <algorithm>

// The method panel's presets: method list files, the recent presets and their combo box.

TPresetState TMethodPanel::CurrentPresetState() const
{
  // Without a callback from the window, only the pair-rename setting is taken from the
  // configuration; the other fields keep their defaults.
  if (GetPresetState) return GetPresetState();
  TPresetState state;
  state.PairRename = Config.RenamePairRename;
  return state;
}

void TMethodPanel::LoadPresetFile(const std::string& Path, bool AddToRecent)
{
  // The whole file is read into a stack of its own first: a preset that cannot be read leaves
  // the current stack and the window's batch settings as they were.
  TPresetState state = CurrentPresetState();
  std::vector<std::unique_ptr<TBatchMethod>> loaded;
  // A false result from the loader is reported as a read error while nothing has changed yet.
  if (!TBatchMethodPersist::LoadFromFile(Path, loaded, state.LoadedRule, state.BatchMode, state.OutputFolder,
                                         state.PairRename))
    throw EFileReadError(Path, FileReadReason("it is empty."));
  BeginUpdate();
  // The guard calls EndUpdate even if inserting throws, so the update count returns to zero and
  // the stack is laid out once.
  struct TUpdateGuard {
    TMethodPanel& Panel;
    ~TUpdateGuard() { Panel.EndUpdate(); }
  } guard{*this};
  ClearMethods();
  if (ApplyPresetState) ApplyPresetState(state);
  else Config.RenamePairRename = state.PairRename;
  // Only the last method is expanded. With none expanded before it, each insert appends, so the
  // file's order is kept and the last method ends up selected.
  for (size_t i = 0; i < loaded.size(); ++i) InsertMethodUI(std::move(loaded[i]), i + 1 == loaded.size());
  if (AddToRecent) AddRecentMethodFile(Path);
}

void TMethodPanel::SaveMethodsToFile(const std::string& Path, bool AddToRecent)
{
  const TPresetState state = CurrentPresetState();
  TBatchMethodPersist::SaveToFile(Path, FMethods.Methods(), state.Rule, state.BatchMode, state.OutputFolder,
                                  state.PairRename);
  if (AddToRecent) AddRecentMethodFile(Path);
}

void TMethodPanel::AddRecentMethodFile(const std::string& Path)
{
  // Two paths that differ only in case are two files here.
  auto& recent = Config.MethodsRecent;
  recent.erase(std::remove(recent.begin(), recent.end(), Path), recent.end());
  recent.insert(recent.begin(), Path);
  // Duplicates are erased, the path goes to the front, and the list is capped at 20. Reopening the
  // third entry moves it to the top without repeating it.
  if (recent.size() > 20) recent.resize(20);
  FillPresetsCombo(QFileInfo(QString::fromStdString(Path)).completeBaseName());
}

void TMethodPanel::FillPresetsCombo(QString Name)
{
  if (Name.isEmpty()) Name = PresetsCombo->currentText();
  // The combo emits no signals while it is cleared and refilled.
  const QSignalBlocker blocker(PresetsCombo);
  PresetsCombo->clear();
  PresetsCombo->setCurrentIndex(-1);
  if (Config.MethodsRecent.empty()) {
    // With no recent files a single placeholder row is shown and nothing is selected.
    PresetsCombo->addItem(QString::fromStdString(LangText("lang.txtnomethodpresets")));
    PresetsCombo->setCurrentIndex(-1);
  } else {
    for (const std::string& path : Config.MethodsRecent)
      PresetsCombo->addItem(QFileInfo(QString::fromStdString(path)).completeBaseName());
  }
  // findText returns -1 for a name not in the list, which leaves no row selected.
  if (!Name.isEmpty()) PresetsCombo->setCurrentIndex(PresetsCombo->findText(Name, Qt::MatchExactly));
}

void TMethodPanel::PresetsComboSelect(int Index)
{
  auto& recent = Config.MethodsRecent;
  // The placeholder row, and any row without a recent entry, only clears the selection.
  if (recent.empty() || Index < 0 || Index >= static_cast<int>(recent.size())) {
    PresetsCombo->setCurrentIndex(-1);
  } else {
    // The path is copied because loading it reorders Config.MethodsRecent through
    // AddRecentMethodFile.
    const std::string path = recent[Index];
    if (QFileInfo(QString::fromStdString(path)).isFile()) {
      LoadPresetFile(path, true);
    } else {
      ShowErrorBox(FWindow, LangQ("lang.msg_error_filenotfound") + ": " + QString::fromStdString(path),
                   FWindow->windowTitle());
      // A missing file is dropped from the recent list and the combo is rebuilt without it.
      recent.erase(recent.begin() + Index);
      FillPresetsCombo({});
      PresetsCombo->setCurrentIndex(-1);
    }
  }
  emit MethodsChanged();
}

std::string TMethodPanel::PresetFolder()
{
  // The shipped presets lie in a folder the user cannot write to once installed: at first
  // need they are copied into the data folder, which then serves the dialogs.
  const std::string shipped = GetAppPath(apkPresetFolder);
  const QString current = QString::fromStdString(Config.MainMethodsFolder);
  // A configured folder is used only when it is set, differs from the shipped one and exists.
  if (!Config.MainMethodsFolder.empty() && Config.MainMethodsFolder != shipped && QFileInfo(current).isDir())
    return Config.MainMethodsFolder;
  const QString own = QString::fromStdString(GetAppPath(apkDataFolder) + "BatchMethods/");
  QDir().mkpath(own);
  const QDir from(QString::fromStdString(shipped));
  // Files already in the data folder are not overwritten, so presets edited there survive.
  for (const QString& name : from.entryList(QDir::Files))
    if (!QFileInfo::exists(own + name)) QFile::copy(from.filePath(name), own + name);
  Config.MainMethodsFolder = own.toStdString();
  return Config.MainMethodsFolder;
}

namespace {

// The open and save dialogs of method list files.
std::unique_ptr<QFileDialog> MethodListDialog(QWidget* Owner, bool Save, const QString& Folder)
{
  auto dialog = std::make_unique<QFileDialog>(Owner, Save ? QObject::tr("Save batch method") : QObject::tr("Open batch method"),
                                              Folder);
  dialog->setObjectName(Save ? "dlgSaveBatchMethodList" : "dlgOpenBatchMethodList");
  dialog->setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setDefaultSuffix("tolv");
  dialog->setNameFilters({QObject::tr("Tolvane files (*.tolv *.TOLV)"), QObject::tr("All files (*)")});
  return dialog;
}

} // namespace

void TMethodPanel::LoadMethodListClick()
{
  auto dialog = MethodListDialog(FWindow, false, QString::fromStdString(PresetFolder()));
  if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
    const QFileInfo file(dialog->selectedFiles().first());
    if (file.isFile()) {
      // The folder is stored with a trailing slash for the next dialog.
      Config.MainMethodsFolder = file.absolutePath().toStdString() + "/";
      LoadPresetFile(file.absoluteFilePath().toStdString(), true);
    }
  }
  emit MethodsChanged();
}

void TMethodPanel::SaveMethodListClick()
{
  if (FMethods.IsEmpty()) return;
  const int chosen = PresetsCombo->currentIndex();
  QString folder = QString::fromStdString(PresetFolder());
  QString name;
  // When the combo shows a recent preset, the dialog opens on that file's folder and name.
  if (chosen >= 0 && chosen < static_cast<int>(Config.MethodsRecent.size())) {
    const QFileInfo recent(QString::fromStdString(Config.MethodsRecent[chosen]));
    folder = recent.absolutePath();
    name = recent.fileName();
  }
  auto dialog = MethodListDialog(FWindow, true, folder);
  if (!name.isEmpty()) dialog->selectFile(QDir(folder).filePath(name));
  if (dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
    const QFileInfo file(dialog->selectedFiles().first());
    Config.MainMethodsFolder = file.absolutePath().toStdString() + "/";
    SaveMethodsToFile(file.absoluteFilePath().toStdString(), true);
  }
  emit MethodsChanged();
}
