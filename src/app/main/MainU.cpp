#include "main/MainU.h"
#include "main/ItemDetailsU.h"
#include "ui_MainU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "main/FolderPanel.h"
#include "dialogs/ProgressAddU.h"
#include "batch/ProgressU.h"
#include "GuiHelper.h"
#include "main/ItemsListHelper.h"
#include "main/Updater.h"
#include "dialogs/AboutU.h"
#include "dialogs/SelectLanguageU.h"
#include "settings/VersionConvert.h"
#include "methods/MethodPanelU.h"
#include "desktop/SystemImages.h"
#include "Translator.h"
#include "engine/items/BatchList.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/methods/BatchMethod.h"
#include "engine/batch/BatchRunner.h"
#include "engine/methods/MethodOutputFolder.h"
#include "engine/batch/NameCollisionRule.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/Identity.h"

#include <QApplication>
#include <QCloseEvent>
#include <algorithm>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QStyle>
#include <QUtf8StringView>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

TTolvMain* TolvMain = nullptr;

static_assert(BuildNumber >= 4000000, "Wrong version format");

TTolvMain::TTolvMain(std::vector<std::string> Params, QWidget* Parent)
  : QMainWindow(Parent), ui(std::make_unique<Ui::TTolvMain>()), FParams(std::move(Params))
{
  // The window's texts are translated as it is built: the language comes first. A missing
  // language means the built-in English, so that status texts are never blank, also when the
  // language window of a first start is cancelled.
  ApplyLanguage(Config.Language.empty() ? std::string("en") : Config.Language);
  // The column captions were made with the settings, before the language was known.
  TranslateColumnCaptions();
  ui->setupUi(this);
  FLanguage = TLang::CurrentLanguage();
  TolvMain = this;
  FormCreate();
}

TTolvMain::~TTolvMain()
{
  StopUpdateCheck();
  SaveAll();
  // The grid lets go of the lists before they are freed.
  FItemsHelper->SetItems(nullptr);
  FItemsHelper->SetColumns(nullptr);
  // The last run's item sequence dies with its list; tags evaluated later must not read it.
  if (BatchItems == &FFileItems->Items() || BatchItems == &FFolderItems->Items()) ResetBatchGlobals();
  if (TolvMain == this) TolvMain = nullptr;
  // Windows of their own, not children.
  delete FProgressAdd;
  delete FProgressWindow;
}

void TTolvMain::FormCreate()
{
  // The language window saves the settings, so whether they existed is known only now.
  const bool configExisted = PathExists(GetAppPath(apkConfigFile));
  FFileItems = std::make_unique<TBatchList>();
  FFolderItems = std::make_unique<TBatchList>();
  FItems = FFileItems.get();
  FFileMode = true;
  LimitWidthToDesktop();

  TSystemImages::InstallHooks();
  FItemsHelper = std::make_unique<TItemsListHelper>();
  FItemsHelper->SetColumns(&Config.ColumnsFiles);
  FItemsHelper->SetGrid(ui->lstItems);
  BuildPopupMenus();
  FItemsHelper->SetPopups(PopupList, PopupColumns);
  CreateBatchControls();
  CreateAddControls();
  connect(FItemsHelper.get(), &TItemsListHelper::CheckboxChanged, this, &TTolvMain::lstItemsCheckboxChanged);
  connect(FItemsHelper.get(), &TItemsListHelper::ItemsChanged, this, &TTolvMain::ItemsChanged);

  LeftPanels = {ui->pnlMethodsOuter, ui->FileInfoPanel, ui->pnlFolderPanel};
  // The panel's button above already names it.
  ui->lblRenamingMethods->hide();
  CreateItemDetails();
  FMethodPanel = new TMethodPanel(this);
  CreateLayoutControls();
  CreateUpdateNotice();
  FTexts.Add(this, [this] {
    setWindowTitle(QString::fromUtf8(ProductTitle.data(), static_cast<int>(ProductTitle.size())));
  });

  // Asked when no language is set, and at the first start, but only when there is a choice:
  // a list of English alone has nothing to ask.
  const std::vector<std::string>& languages = GetLanguageList();
  const bool choice = std::any_of(languages.begin(), languages.end(),
                                  [](const std::string& Line) { return !Line.starts_with("en="); });
  if (choice && (Config.Language.empty() || !configExisted)) {
    TSelectLanguage language(this);
    if (language.exec() == QDialog::Accepted && language.LanguageChosen()) {
      // What is built so far takes the chosen language before the start goes on.
      Retranslate();
      ApplySettings();
    }
  }
  OfferOldSettingsImport(configExisted);
  TAppGuiHelper::RestoreFormBounds(this);
  LimitWidthToDesktop();
  SetFileMode(!Config.MainFolderMode);

  ui->splMain->setStretchFactor(0, 0);
  ui->splMain->setStretchFactor(1, 1);
  FLeftWidth = TAppGuiHelper::ScaleToMonitor(Config.MainLeftPanelWidth);
  if (static_cast<int>(std::lround(width() * 0.8)) < FLeftWidth) FLeftWidth = 360;
  ui->splMain->setSizes({FLeftWidth, std::max(1, width() - FLeftWidth)});
  FItemsHelper->UpdateColumns();

  if (Config.MainMethodsFolder.empty() || !QFileInfo(QString::fromStdString(Config.MainMethodsFolder)).isDir())
    Config.MainMethodsFolder = GetAppPath(apkPresetFolder);
  FTexts.Add(ui->lblNoMethodsFound, [this] { ui->lblNoMethodsFound->setText(LangQ("lang.txtnomethods")); });
  ConnectMethodPanel();
  FTexts.Add(ui->btnStartBatch, [this] { ui->btnStartBatch->setText(tr("Start batch") + " (F9)"); });

  SetMoveButtonIcons();
  ConnectCommands();
  ConnectListCommands();
  // From the finished buttons and menus.
  BuildSmallMenuToolbar();
  CreateScriptCommands();
  ShowLeftPanel(0);
  UpdateSelectionState();

  TExifToolUtil::InstallItemHooks();
  // exiftool's answer does not change while the program runs: one question per process.
  if (ExifToolReadableExts.empty()) TExifToolUtil().LoadInfo();
}

void TTolvMain::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::LanguageChange) Retranslate();
  QMainWindow::changeEvent(Event);
}

void TTolvMain::Retranslate()
{
  // Every installed translator announces itself, in whatever language; and the window must
  // have been built far enough to have its menus and panels.
  if (TLang::CurrentLanguage() == FLanguage || !FMethodPanel) return;
  FLanguage = TLang::CurrentLanguage();
  ui->retranslateUi(this);
  FTexts.Apply();
  FMethodPanel->Retranslate();
  TranslateColumnCaptions();
  FItemsHelper->UpdateColumns();
  // The rule captions are the manager's, made in the language of its making.
  auto manager = std::make_unique<TNameCollisionRuleManager>();
  manager->Separator = CollisionRuleManager->Separator;
  manager->Pattern = CollisionRuleManager->Pattern;
  CollisionRuleManager = std::move(manager);
  SetRuleCaptions();
  TAppGuiHelper::FillBatchModeCombo(ui->cbBatchMode, FFileMode);
  UpdateBatchModeControls();
  UpdateStatusBar();
  // Built from the finished buttons: once they are, again in the new language.
  if (ui->pnlSmallMenu->findChild<QToolButton*>()) BuildSmallMenuToolbar();
  ApplyMenuLayout();
}

void TTolvMain::TranslateColumnCaptions()
{
  for (TColumnList* columns : {&Config.ColumnsFiles, &Config.ColumnsFolders})
    for (size_t i = 0; i < columns->Count(); ++i) (*columns)[i].SetType((*columns)[i].Type());
}

void TTolvMain::OfferOldSettingsImport(bool ConfigExisted)
{
  TVersionConvert convert(ConfigExisted);
  std::string version;
  if (convert.FindOldSettings(version) &&
      AskYesNo(this, LangFormat("lang.msg_confirm_importoldsettings",
                                {QString::fromStdString(version.empty() ? std::string("3.xx") : version)}))) {
    try {
      convert.ImportOldSettings();
    } catch (const std::exception& e) {
      ShowAppError(QString::fromUtf8(e.what()));
    }
  }
  ApplySettings();
}

void TTolvMain::ConnectMethodPanel()
{
  FMethodPanel->GetPresetState = [this] {
    TPresetState state;
    CollisionRule->Separator = CollisionRuleManager->Separator;
    CollisionRule->Pattern = CollisionRuleManager->Pattern;
    state.Rule = CollisionRule.get();
    state.BatchMode = FBatchMode;
    state.OutputFolder = ui->edtOutputFolder->text().toStdString();
    state.PairRename = Config.RenamePairRename;
    return state;
  };
  FMethodPanel->ApplyPresetState = [this](TPresetState& State) { ApplyPresetState(State); };
  connect(FMethodPanel, &TMethodPanel::MethodsChanged, this, &TTolvMain::RestartPreviewTimer);
  FMethodPanel->BuildAddMethodMenus();
  // The stack kept from the last run. A damaged file must not keep the window from opening.
  const std::string kept = GetAppPath(apkMethodList);
  if (PathExists(kept)) {
    try {
      FMethodPanel->LoadPresetFile(kept, false);
    } catch (const std::exception& e) {
      ShowAppError(QString::fromUtf8(e.what()));
    }
  }
}

void TTolvMain::SetMoveButtonIcons()
{
  // The images of the window's buttons, from the desktop's icon theme (breeze when it has
  // none). The move buttons show their image only.
  const struct {
    QAbstractButton* Button;
    const char* Theme;
  } buttons[] = {{ui->btnMoveTop, "go-top"},
                 {ui->btnMoveUp, "go-up"},
                 {ui->btnMoveDown, "go-down"},
                 {ui->btnMoveBottom, "go-bottom"},
                 {ui->btnShowMethods, "edit-rename"},
                 {ui->btnShowItemDetails, "documentinfo"},
                 {ui->btnShowFolderPanel, "folder"},
                 {ui->btnAddFiles, "document-multiple"},
                 {ui->btnAddFolders, "folder-add"},
                 {ui->btnImport, "document-import"},
                 {ui->btnLoadList, "document-open"},
                 {ui->btnSaveList, "document-save"},
                 {ui->btnClearList, "edit-clear"},
                 {ui->btnPairRename, "insert-link"},
                 {ui->btnSettings, "configure"},
                 {ui->AutoRefresh, "media-playlist-repeat"},
                 {ui->mniTestNames, "view-refresh"},
                 {ui->btnColumns, "view-split-left-right"},
                 {ui->btnUndoBatch, "edit-undo"},
                 {ui->btnJSConsole, "dialog-scripts"},
                 {ui->btnMetadata, "document-properties"},
                 {ui->btnCommandLine, "utilities-terminal"},
                 {ui->btnGPSValues, "mark-location"},
                 {ui->btnHelp, "help-contents"},
                 {ui->btnOutputFolderTag, "tag"},
                 {ui->btnOutputFolderSelect, "folder-open"},
                 {ui->btnStartBatch, "media-playback-start"},
                 {ui->btnRenameFiles, "document-multiple"},
                 {ui->btnRenameFolders, "folder"}};
  for (const auto& b : buttons) b.Button->setIcon(QIcon::fromTheme(b.Theme));
}

int TTolvMain::DesktopWidthLimit()
{
  return static_cast<int>(std::lround(QGuiApplication::primaryScreen()->virtualGeometry().width() * 0.8));
}

void TTolvMain::LimitWidthToDesktop()
{
  if (width() > DesktopWidthLimit()) resize(DesktopWidthLimit(), height());
}

void TTolvMain::ApplySettings()
{
  Config.SafeLoad();
  ApplyColorMode();
  ui->lstItems->setShowGrid(Config.MainListGrid);
  ui->pnlMethodsAdd->setVisible(Config.MainMethodQuickAdd);
  UpdateHelpControls();
  ArrangeStartButton();
  ApplyMenuLayout();
  UpdateBatchModeControls();
  FMethodPanel->FillPresetsCombo({});
  FMethodPanel->LayoutMethodList();
}

void TTolvMain::ArrangeStartButton()
{
  auto* box = qobject_cast<QBoxLayout*>(ui->pnlBatchMode->layout());
  box->removeWidget(ui->btnStartBatch);
  box->insertWidget(Config.MainStartButtonLeft ? 0 : box->count(), ui->btnStartBatch);
  box->setContentsMargins(Config.MainStartButtonLeft ? 8 : 1, 2, 4, 2);
}

void TTolvMain::UpdateHelpControls()
{
  // Without a configured guide there is nothing to open, so its entries stay hidden.
  const bool guide = !TAppGuiHelper::UserGuideAddress("gettingstarted").isEmpty();
  ui->pnlHelpGettingStarted->setVisible(guide && Config.MainHelpGettingStarted && FFileItems->Count() == 0 &&
                                        FFolderItems->Count() == 0);
  // The Help button shows while its menu has an entry: About always, the rest by the site.
  const bool site = !TUpdater::SiteAddress("").empty();
  PopupHelp->findChild<QAction*>("mniUserGuide")->setVisible(guide);
  for (const char* name : {"mniForum", "mniCheckForUpdates"}) PopupHelp->findChild<QAction*>(name)->setVisible(site);
  ui->pnlMenuHelp->setVisible(true);
}

void TTolvMain::UpdateBatchModeControls()
{
  // Whole captions rather than the mode and the noun put together: other languages order
  // the words differently ("Dateien umbenennen").
  switch (FBatchMode) {
  case bmMove:
    ui->btnRenameFiles->setText(tr("Move Files"));
    ui->btnRenameFolders->setText(tr("Move Folders"));
    break;
  case bmCopy:
    ui->btnRenameFiles->setText(tr("Copy Files"));
    ui->btnRenameFolders->setText(tr("Copy Folders"));
    break;
  default:
    ui->btnRenameFiles->setText(tr("Rename Files"));
    ui->btnRenameFolders->setText(tr("Rename Folders"));
  }
  for (QWidget* w : {static_cast<QWidget*>(ui->lblOutputFolder), static_cast<QWidget*>(ui->edtOutputFolder),
                     static_cast<QWidget*>(ui->btnOutputFolderSelect), static_cast<QWidget*>(ui->btnOutputFolderTag),
                     static_cast<QWidget*>(ui->btnOutputFolderPattern)})
    w->setVisible(FBatchMode != bmRename);
  if (!isVisible()) return;
  TColumnList* columns = FItemsHelper->Columns();
  if (!columns) return;
  if (FBatchMode == bmRename)
    columns->RemoveNewPathColumn();
  else
    columns->AddNewPathColumn();
  FItemsHelper->UpdateColumns();
  for (QAbstractButton* b : {static_cast<QAbstractButton*>(ui->btnRenameFiles), static_cast<QAbstractButton*>(ui->btnRenameFolders)}) {
    // At most wide enough for the caption in bold (the current mode's) beside its image. No
    // minimum of our own: the button's own, its whole caption, is what makes the list panel,
    // and through the splitter the window, wide enough for both tabs, whatever the menu
    // leaves them.
    QFont bold = b->font();
    bold.setBold(true);
    b->setMaximumWidth(QFontMetrics(bold).horizontalAdvance(b->text()) + b->iconSize().width() + 24);
  }
}

void TTolvMain::SetFileMode(bool AFileMode)
{
  if (FModeSet && AFileMode == FFileMode && ui->cbBatchMode->count() > 0) return;
  if (!AFileMode && FFileMode && FBatchMode == bmCopy && isVisible()) {
    ShowInfoBox(this, LangQ("lang.msg_info_batchmodenotsupportedforfolders"));
    return;
  }
  FModeSet = true;
  if (ItemDetailsFrame) ItemDetailsFrame->SetItem(nullptr);
  FFileMode = AFileMode;
  FItems = AFileMode ? FFileItems.get() : FFolderItems.get();
  ui->btnRenameFiles->setChecked(AFileMode);
  ui->btnRenameFolders->setChecked(!AFileMode);
  QFont bold = ui->btnRenameFiles->font();
  bold.setBold(true);
  QFont plain = bold;
  plain.setBold(false);
  ui->btnRenameFiles->setFont(AFileMode ? bold : plain);
  ui->btnRenameFolders->setFont(AFileMode ? plain : bold);
  TAppGuiHelper::FillBatchModeCombo(ui->cbBatchMode, AFileMode);
  FItemsHelper->SetColumns(AFileMode ? &Config.ColumnsFiles : &Config.ColumnsFolders);
  FItemsHelper->SetItems(FItems);
  if (AutoTest())
    RestartPreviewTimer();
  else
    UpdateStatusBar();
}

void TTolvMain::cbBatchModeChange()
{
  if (ui->cbBatchMode->currentIndex() < 0) return;
  const auto mode = static_cast<TBatchMode>(ui->cbBatchMode->currentData().toInt());
  if (mode == FBatchMode) {
    UpdateBatchModeControls();
    return;
  }
  FBatchMode = mode;
  UpdateBatchModeControls();
  ItemsChanged();
}

void TTolvMain::ItemsChanged()
{
  // The shown item may be gone (removed, cleared, renamed by a batch): the panel lets go of
  // it before anything can reach it, and the selection hands it the focused one again.
  if (ItemDetailsFrame) ItemDetailsFrame->SetItem(nullptr);
  ui->lstItems->viewport()->update();
  UpdateHelpControls();
  UpdateSelectionState();
  // An empty list runs nothing, but its counts must still show.
  if (FItems->Count() == 0)
    UpdateStatusBar();
  else
    RefreshRows(false, false, 0, FItems->Count() - 1);
}

void TTolvMain::lstItemsCheckboxChanged()
{
  ui->lstItems->viewport()->update();
  if (Config.RenameIncNrSkipUnchecked) RestartPreviewTimer();
  UpdateStatusBar();
}

void TTolvMain::CreateItemDetails()
{
  ItemDetailsFrame = new TfrmItemDetails(ui->FileInfoPanel);
  ItemDetailsFrame->setObjectName("ItemDetailsFrame");
  auto* layout = static_cast<QBoxLayout*>(ui->FileInfoPanel->layout());
  // The frame takes the room the spacer kept.
  if (QLayoutItem* spacer = layout->itemAt(layout->count() - 1); spacer && spacer->spacerItem()) {
    layout->removeItem(spacer);
    delete spacer;
  }
  layout->addWidget(ItemDetailsFrame, 1);
  FileInfoTimer = new QTimer(this);
  FileInfoTimer->setObjectName("FileInfoTimer");
  FileInfoTimer->setInterval(200);
  connect(FileInfoTimer, &QTimer::timeout, this, [this] {
    FileInfoTimer->stop();
    ItemDetailsFrame->SetItem(FItemsHelper->GetFocusedItem());
  });
  connect(ui->btnShowItemDetails, &QAbstractButton::clicked, this, [this] { ShowLeftPanel(1); });
}

void TTolvMain::UpdateSelectionState()
{
  if (ui->FileInfoPanel->isVisible()) {
    FileInfoTimer->stop();
    FileInfoTimer->start();
  }
  const bool focused = FItemsHelper->GetFocusedItem() != nullptr;
  for (QWidget* w : {ui->btnMoveTop, ui->btnMoveUp, ui->btnMoveDown, ui->btnMoveBottom}) w->setEnabled(focused);
}

void TTolvMain::ShowLeftPanel(int Index)
{
  for (size_t i = 0; i < LeftPanels.size(); ++i) LeftPanels[i]->setVisible(static_cast<int>(i) == Index);
  ui->btnShowMethods->setChecked(Index == 0);
  ui->btnShowItemDetails->setChecked(Index == 1);
  ui->btnShowFolderPanel->setChecked(Index == 2);
  if (Index == 1) ItemDetailsFrame->SetItem(FItemsHelper->GetFocusedItem());
}

void TTolvMain::showEvent(QShowEvent* Event)
{
  QMainWindow::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TTolvMain::FormShow()
{
  TakeCommandLine();
  ui->pnlLastResult->hide();
  FFolderPanel->SetShowFiles(Config.MainFolderPanelShowFiles);
  FFolderPanel->OpenPath(QString::fromStdString(Config.MainFolderPanelPath));
  // The splitter shares out its width only once shown, so the left panel's width is set again.
  const int left = std::max(200, FLeftWidth);
  ui->splMain->setSizes({left, std::max(1, ui->splMain->width() - left)});
  CheckForUpdatesAtStart();
  UpdateBatchModeControls();
  // The menu's height counts panels whose sizes settle only once the window shows.
  ApplyMenuLayout();
}

void TTolvMain::TakeCommandLine()
{
  if (FParams.empty()) return;
  std::vector<std::string> params = FParams;
  TNotAdded notAdded;
  // A path that names nothing, or whose name is not UTF-8, is reported as a folder's would be.
  auto usable = [&](const std::string& Param, QString& Path, struct stat& St) {
    if (!QUtf8StringView(Param).isValidUtf8()) {
      // Its bytes are kept as they are, so the report names the very file.
      notAdded.emplace_back(Param.starts_with('/') ? Param : QDir::currentPath().toStdString() + "/" + Param,
                            NotUtf8Reason());
      return false;
    }
    Path = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromStdString(Param)));
    if (::stat(Path.toStdString().c_str(), &St) == 0) return true;
    notAdded.emplace_back(Path.toStdString(), QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  };
  struct stat st{};
  if (QFileInfo(QString::fromStdString(params[0])).suffix().compare("tolv", Qt::CaseInsensitive) == 0) {
    QString preset;
    const bool found = usable(params[0], preset, st);
    params.erase(params.begin());
    // A damaged preset keeps none of the other parameters from being added.
    if (found) {
      try {
        FMethodPanel->LoadPresetFile(preset.toStdString(), true);
      } catch (const std::exception& e) {
        ShowAppError(QString::fromUtf8(e.what()));
      }
    }
  }
  QStringList files, folders;
  for (const std::string& p : params) {
    QString path;
    if (!usable(p, path, st)) continue;
    if (S_ISDIR(st.st_mode))
      folders << path;
    else
      files << path;
  }
  if (!files.isEmpty() || !folders.isEmpty()) AddPaths(files, folders);
  ReportNotAdded(notAdded);
}

void TTolvMain::ReceivePaths(const QStringList& Files, const QStringList& Folders, const QByteArray& ActivationToken)
{
  if (!ActivationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", ActivationToken);
  show();
  raise();
  activateWindow();
  // An open question stays in front: the paths wait for its answer.
  if (QWidget* modal = QApplication::activeModalWidget()) {
    modal->raise();
    modal->activateWindow();
  }
  AddPaths(Files, Folders);
}

void TTolvMain::closeEvent(QCloseEvent* Event)
{
  StopUpdateCheck();
  SaveAll();
  Event->accept();
}

void TTolvMain::SaveAll()
{
  if (FSaved) return;
  FSaved = true;
  FormDestroy();
}

void TTolvMain::FormDestroy()
{
  TAppGuiHelper::SaveFormBounds(this);
  Config.MainLeftPanelWidth = ui->pnlLeft->width();
  Config.MainFolderMode = !FFileMode;
  FMethodPanel->StoreDefaults();
  Config.MainFolderPanelShowFiles = FFolderPanel->ShowFiles();
  Config.MainFolderPanelPath = FFolderPanel->Path().toStdString();
  Config.SetMethodDefaults(OutputFolderMethod->GetMethodName(), OutputFolderMethod->SaveToJSON());
  try {
    Config.Save();
    FMethodPanel->SaveMethodsToFile(GetAppPath(apkMethodList), false);
  } catch (const std::exception& e) {
    if (!FSaveErrorShown) {
      FSaveErrorShown = true;
      ShowAppError(QString::fromUtf8(e.what()));
    }
  }
  // The previous major version's undo file beside the program is no longer used.
  const std::string oldUndo = GetAppPath(apkProgramFolder) + "data/undo.dat";
  if (PathExists(oldUndo)) ::unlink(oldUndo.c_str());
}
