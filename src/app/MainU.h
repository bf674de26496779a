#pragma once
#include "util/BatchMode.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QMenu;
class TBatchList;
class TItemsListHelper;
class TMethodPanel;
namespace Ui {
class TTolvMain;
}

// The main window: the file and folder lists, the grid bound to the current one, the
// list menu, the left panels and the batch-mode panel.
class TTolvMain : public QMainWindow {
  Q_OBJECT
public:
  // Params are the command-line parameters, taken when the window is first shown.
  explicit TTolvMain(std::vector<std::string> Params = {}, QWidget* Parent = nullptr);
  ~TTolvMain() override;

  // Saves everything that lasts from one run to the next, once. A failed save is reported once.
  void SaveAll();
  // Paths handed over by another process: the window comes forward and takes them.
  void ReceivePaths(const QStringList& Files, const QStringList& Folders, const QByteArray& ActivationToken);

  // Re-reads the settings and applies them to the window.
  void ApplySettings();
  // Switches between the file list (true) and the folder list with their column layouts.
  void SetFileMode(bool AFileMode);
  // Mode button captions, the output folder's visibility and the New Path column.
  void UpdateBatchModeControls();
  // Files go to the file list (switching to file mode); folders are not taken yet.
  void AddPaths(const QStringList& Files, const QStringList& Folders);
  // Adds the paths to the current list and reads their file information.
  void AddFilesToList(const QStringList& Paths);
  // The list changed (added, removed, moved, cleared) or an item's check box did.
  void ItemsChanged();
  void lstItemsCheckboxChanged();
  // Enables the move commands when a focused item exists.
  void UpdateSelectionState();

  bool FileMode() const { return FFileMode; }
  TBatchList& FileItems() { return *FFileItems; }
  TBatchList& FolderItems() { return *FFolderItems; }
  TBatchList& Items() { return *FItems; }
  TItemsListHelper& ItemsHelper() { return *FItemsHelper; }
  TBatchMode BatchMode() const { return FBatchMode; }
  TMethodPanel& MethodPanel() { return *FMethodPanel; }

  bool BatchRunning = false;
  bool CancelAdding = false;
  double MenuScale = 1.111;

signals:
  void PathsReceived(const QStringList& Files, const QStringList& Folders);

protected:
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;

private:
  void FormCreate();
  void FormShow();
  void FormDestroy();
  void ConnectCommands();
  void BuildPopupMenus();
  void HideUnbuiltCommands();
  void TakeCommandLine();
  void ShowLeftPanel(int Index);
  void UpdateHelpControls();
  void ArrangeStartButton();
  void LimitWidthToDesktop();
  void SetMoveButtonIcons();
  void ConnectMethodPanel();
  void cbBatchModeChange();
  void PopupListOpen();
  void PopupColumnsOpen();
  void RemoveByResult();
  void ExportListToCSV();

  std::unique_ptr<Ui::TTolvMain> ui;
  std::vector<std::string> FParams;
  std::unique_ptr<TBatchList> FFileItems;
  std::unique_ptr<TBatchList> FFolderItems;
  TBatchList* FItems = nullptr;
  std::unique_ptr<TItemsListHelper> FItemsHelper;
  TMethodPanel* FMethodPanel = nullptr; // the method stack, a child of the window
  bool FFileMode = true;
  bool FModeSet = false;
  TBatchMode FBatchMode = bmRename;
  std::array<QWidget*, 3> LeftPanels{};
  QMenu* PopupList = nullptr;
  QMenu* PopupColumns = nullptr;
  QMenu* PopupHelp = nullptr;
  QMenu* mniSortByColumn = nullptr;
  int FLeftWidth = 360;
  bool FShown = false;
  bool FSaved = false;
  bool FSaveErrorShown = false;
};

// The process-wide main window, read by the path hand-over receiver.
extern TTolvMain* TolvMain;
