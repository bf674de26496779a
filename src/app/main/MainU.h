#pragma once
#include "Translator.h"
#include "batch/BatchResultFrameU.h"
#include "util/BatchMode.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QsciScintilla;
class TAbout;
class TUpdaterThread;
class QTimer;
class TBatchList;
class TRenInfo;
class TLinkLabel;
class TBatchMethod;
class TBatchRunner;
class TBatchMethodOutputFolder;
class TNameCollisionRule;
class TNameCollisionRuleManager;
class TPreRenaming;
class TProgress;
struct TPresetState;
class TFolderPanel;
class TfrmItemDetails;
class TItemsListHelper;
class TMethodPanel;
class TProgressAdd;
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
  // Paths handed over by another process: the window comes forward and takes them once no
  // modal window is open.
  void ReceivePaths(const QStringList& Files, const QStringList& Folders, const QByteArray& ActivationToken);

  // Re-reads the settings and applies them to the window.
  void ApplySettings();
  // Switches between the file list (true) and the folder list with their column layouts.
  void SetFileMode(bool AFileMode);
  // Mode button captions, the output folder's visibility and the New Path column.
  void UpdateBatchModeControls();

  // ---- Adding items (MainAddItems.cpp) ----
  // Files go to the file list (switching to file mode); for folders the add-folder choice
  // asks whether their files or the folders themselves become items. During a run or an add
  // the paths wait until it is over.
  void AddPaths(const QStringList& Files, const QStringList& Folders);
  // Adds the paths (file-system bytes) to the current list within the list limit, then reads
  // the new items' file information. Many paths show a progress window that can cancel.
  void AddFilesToList(const std::vector<std::string>& Paths);
  void AddFilesToList(const QStringList& Paths);
  // The files in the folders that fit one of the ";"-separated masks and the expression.
  void AddFolderToList(const QStringList& Folders, bool Recurse, const std::string& Mask, const std::string& RegEx,
                       bool NotMatching);
  // The folders themselves (AddRoot) and their subfolders at every depth (AddSubfolders).
  void AddFolderContents(const QStringList& Folders, bool AddRoot, bool AddSubfolders);
  // Reads the file information of the items First..Last again and shows it.
  void RefreshItemInfo(int First, int Last);
  // The adding progress window while it shows.
  TProgressAdd* ProgressAdd() const;
  TFolderPanel& FolderPanel() const { return *FFolderPanel; }

  // ---- Previews and batches (MainBatch.cpp) ----
  // One run over the current list; refused while another runs or items are being added.
  void RunBatch(bool Preview);
  // Restarts the 400 ms preview timer while Auto test is down.
  void RestartPreviewTimer();
  // Repaints the rows First..Last, then previews (at once, or via the timer) or, with
  // Auto test up and no preview asked for, only updates the status bar.
  void RefreshRows(bool RunPreview, bool ViaTimer, int First, int Last);
  void UpdateStatusBar();
  bool AutoTest() const;
  // "Start batch" and F9: the summary unless it is switched off, then a real run.
  void StartBatch();
  // Opens the collision-rule dialog on the rule controls; OK takes its choice over.
  void ChooseCollisionRule();
  // The progress window of the last real batch, while it exists.
  TProgress* ProgressWindow() const;
  // The pre-renaming summary while it is open.
  TPreRenaming* PreRenamingWindow() const;
  // Replaces the result panel with one for the lists of a batch run in the given list mode.
  void ShowBatchResult(const TProgress& Progress, bool BatchFileMode);
  void ShowLastResultPanel(bool Show);
  // The result panel of the last real batch, or none.
  TBatchResultFrame* ResultFrame() const { return FResultFrame; }

  // The output-folder step of move and copy batches, edited in edtOutputFolder.
  std::unique_ptr<TBatchMethodOutputFolder> OutputFolderMethod;
  // The current name-collision rule; the manager lists the kinds and keeps the separator
  // and pattern that every run copies into the rule.
  std::unique_ptr<TNameCollisionRule> CollisionRule;
  std::unique_ptr<TNameCollisionRuleManager> CollisionRuleManager;
  // The window's side of a loaded preset: its collision rule, batch mode, output folder and
  // pair-renaming switch go to the controls.
  void ApplyPresetState(TPresetState& State);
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

  // A run or an add is going on; the list must not change under it.
  bool Busy() const { return BatchRunning || FAdding; }
  // A run ends after the item in hand, an add after the path in hand.
  void StopBatch();
  // The edit menu of the script window's editor: undo, cut, copy, paste, select all and the
  // tag picker, for the editor it opens on (MainScript.cpp).
  QMenu* EditPopup = nullptr;
  void PopupEditMenu(QsciScintilla* Editor, const QPoint& GlobalPos);
  // "JS Console": the script console on the current list.
  void btnJSConsoleClick();

  // ---- List and menu commands (MainListCommands.cpp) ----
  // Writes the current list as text; a path holding a line break is left out and reported.
  void SaveListToFile(const QString& FileName);
  // Adds the full paths of a list text to the current list; other lines are reported.
  void LoadListFromFile(const QString& FileName);
  // Removes the items whose file name fits the pattern; a bad expression is shown, nothing removed.
  void RemoveByPattern(const std::string& Pattern, bool IsRegex);
  void SortByPattern(const std::string& Pattern);
  // Shuffles the current list fairly and previews.
  void RandomizeSorting();
  // Opens a page of the maker's site in the browser; false when no site is set.
  static bool OpenMakerPage(const std::string& Path);
  void ShowAbout();
  TAbout* AboutWindow() const;

  // ---- Layout (MainLayout.cpp) ----
  // The list menu's size and position from the settings.
  void ApplyMenuLayout();
  void ApplyColorMode();

  // ---- Update check (MainUpdate.cpp) ----
  // At the first showing: announces a known update or starts the background query when due.
  void CheckForUpdatesAtStart();
  // The Help menu's check, on the GUI thread.
  void CheckForUpdatesManually();
  void ShowUpdateNotice();
  // The background query while it runs.
  TUpdaterThread* UpdaterThread() const { return FUpdaterThread.get(); }

  bool BatchRunning = false;
  bool CancelAdding = false;
  // The item-details panel in the left panel; it follows the grid's focused item.
  TfrmItemDetails* ItemDetailsFrame = nullptr;
  double MenuScale = 1.111;

protected:
  void changeEvent(QEvent* Event) override;
  void showEvent(QShowEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  void dragEnterEvent(QDragEnterEvent* Event) override;
  void dragMoveEvent(QDragMoveEvent* Event) override;
  void dropEvent(QDropEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
  void FormCreate();
  // The window in the current language: at a first start it is chosen while the window exists.
  void Retranslate();
  // The captions of the column layouts in the current language.
  static void TranslateColumnCaptions();
  void OfferOldSettingsImport(bool ConfigExisted);
  void FormShow();
  void FormDestroy();
  void ConnectCommands();
  void BuildPopupMenus();
  void CreateScriptCommands();
  void TakeCommandLine();
  void ShowLeftPanel(int Index);
  void CreateItemDetails();
  void UpdateHelpControls();
  void ArrangeStartButton();
  static int DesktopWidthLimit();
  void LimitWidthToDesktop();
  void SetMoveButtonIcons();
  void ConnectMethodPanel();
  void cbBatchModeChange();
  void PopupListOpen();
  void PopupColumnsOpen();
  // The column chooser on the current layout; the settings are saved either way.
  void ShowColumnChooser();
  void RemoveByResult();
  void ExportListToCSV();
  // List and menu commands (MainListCommands.cpp).
  void ConnectListCommands();
  bool AskPattern(const QString& Caption, bool RegexOption, QString& Pattern, bool& IsRegex);
  void btnSaveListClick();
  void btnLoadListClick();
  void mniRemoveByPatternClick();
  void MarkByPatternClick(bool Unmark, bool Invert);
  void mniSortByPatternClick();
  void mniOverrideNewFilenameClick();
  // Layout (MainLayout.cpp).
  void CreateLayoutControls();
  void BuildSmallMenuToolbar();
  void ApplyMenuPosition();
  int MenuWidthNeeded() const;
  void FitListMenuBox();
  void FitRuleComboToEntry();
  // Update check (MainUpdate.cpp).
  void CreateUpdateNotice();
  void UpdateCheckDone();
  void StopUpdateCheck();
  // The Import menu and the Tools windows (MainDataCommands.cpp).
  void ConnectDataCommands();
  void ImportFilesFromCSV();
  void ImportDataFromCSV();
  void ShowCommandLine();
  void ShowGPSValues();
  void ShowMetadataBatch();
  // Adding items (MainAddItems.cpp).
  void CreateAddControls();
  void btnAddFilesClick();
  void btnAddFoldersClick();
  void FormDropFiles(const QStringList& Names);
  // Paths that were not added (as given, whatever their bytes), each with its reason.
  using TNotAdded = std::vector<std::pair<std::string, QString>>;
  void ReportNotAdded(const TNotAdded& Paths);
  static QString NotUtf8Reason();
  void ShowProgressAdd(int Maximum, const char* TextName);
  void PumpProgressAdd(int Position);
  void CloseProgressAdd();
  // Previews and batches (MainBatch.cpp).
  friend class TBatchRunnerGUI;
  void CreateBatchControls();
  void CreateCollisionRuleControls();
  void SetRuleCaptions();
  void mnNameCollisionRuleChange();
  void ApplyCollisionRuleVisibility();
  void edtOutputFolderChange();
  void btnOutputFolderSelectClick();
  // The methods a run gets, in stack order.
  std::vector<TBatchMethod*> RunMethods() const;
  void SetStatusText(const QString& Text);
  TProgress& NewProgressWindow();
  void DiscardProgressWindow();
  // After a preview: the grid's preview columns.
  void PreviewDone();
  // After a real batch: the checked items the run got to leave the list (those a stopped run
  // never reached stay), and the status bar shows the run.
  void BatchDone(const TProgress& Progress, int32_t ReachedUpTo);
  // After a real batch that ended by an error: its progress window goes and the window is
  // usable again.
  void EndFailedBatch();
  void StartBatchTimerTimer();
  void AutoRefreshClick(bool Down);
  void mniRefreshClick();
  void btnSettingsClick();

  std::unique_ptr<Ui::TTolvMain> ui;
  // The texts the window sets itself, and the language they are in.
  TTranslatedTexts FTexts;
  std::string FLanguage;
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
  QMenu* PopupImport = nullptr;
  QMenu* mniSortByColumn = nullptr;
  int FLeftWidth = 360;
  bool FShown = false;
  bool FSaved = false;
  bool FSaveErrorShown = false;
  QPointer<TProgressAdd> FProgressAdd;
  TFolderPanel* FFolderPanel = nullptr;
  bool FAdding = false;
  QTimer* StartBatchTimer = nullptr;
  QTimer* FileInfoTimer = nullptr;
  QLabel* lblStatusItemCount = nullptr;
  QLabel* lblStatusErrors = nullptr;
  QLabel* lblStatusStatus = nullptr;
  TLinkLabel* lblStatusLastResult = nullptr;
  QPointer<TBatchResultFrame> FResultFrame;
  QPointer<TProgress> FProgressWindow;
  QPointer<TPreRenaming> FPreRenaming;
  QPointer<TAbout> FAbout;
  std::unique_ptr<TUpdaterThread> FUpdaterThread;
  QWidget* pnlUpgrade = nullptr;
  QWidget* pnlTopMenu = nullptr;
  std::vector<std::pair<QPointer<QWidget>, int>> FDesignedHeights;
  QLabel* lblUpgradeNow = nullptr;
  TBatchRunner* FRunner = nullptr; // while a run goes on
};

// The process-wide main window, read by the path hand-over receiver.
extern TTolvMain* TolvMain;
