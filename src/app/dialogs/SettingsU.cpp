/*
 * Edits Config through a tabbed dialog. LoadFromConfig copies a TConfig into the widgets;
 * btnOKClick copies them back, saves, and only after a successful save changes the settings folder
 * and the desktop entries. The combo boxes are filled in a fixed order, and the indices used in
 * LoadFromConfig and btnOKClick depend on that order. The defaults button reloads the widgets from
 * a fresh TConfig and leaves Config alone until OK. StartDetached and OpenFolder are assignable
 * static functions through which process starts and folder opening go.
 */
#include "dialogs/SettingsU.h"
#include "ui_SettingsU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "main/MainU.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "settings/DesktopFiles.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"

#include <QApplication>
#include <QDesktopServices>
#include <QProcess>
#include <QShortcut>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {

// A whole decimal number in the box, or nothing.
bool ReadInt(const QString& Text, int32_t& Value)
{
  // " 42 " gives 42; "4x" or an empty box returns false and leaves Value as it was.
  bool ok = false;
  const int v = Text.trimmed().toInt(&ok, 10);
  if (ok) Value = v;
  return ok;
}

std::string RealFolder(const std::string& Path)
{
  // realpath resolves links and ".." segments; when it fails, for example for a missing folder,
  // the path is used as given.
  char real[PATH_MAX];
  std::string p = ::realpath(Path.c_str(), real) ? std::string(real) : Path;
  // The trailing slash keeps "/a/b" from counting as inside "/a/bc", since "/a/b/" is not a prefix
  // of "/a/bc/".
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// One folder lies inside the other (or both are one): copying would copy into itself.
bool FoldersNest(const std::string& A, const std::string& B)
{
  const std::string a = RealFolder(A), b = RealFolder(B);
  // A prefix match either way counts: "/home/u/" and "/home/u/cfg/" nest, as does a folder with
  // itself.
  return a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0;
}

} // namespace

// Assignable, so the way a process is started can be swapped without changing the callers below.
std::function<bool(const QString&, const QStringList&)> TSettings::StartDetached =
    [](const QString& Program, const QStringList& Arguments) { return QProcess::startDetached(Program, Arguments); };
std::function<void(const QString&)> TSettings::OpenFolder = [](const QString& Folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(Folder));
};

TSettings::TSettings(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TSettings>())
{
  ui->setupUi(this);
  FormCreate();
}

TSettings::~TSettings() = default;

void TSettings::FormCreate()
{
  // Bounds are restored here and saved once in FormClose.
  TAppGuiHelper::RestoreFormBounds(this);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TSettings::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(ui->btnSetDefault, &QAbstractButton::clicked, this, &TSettings::btnSetDefaultClick);
  connect(ui->btnOpenSettingsFolder, &QAbstractButton::clicked, this, &TSettings::btnOpenSettingsFolderClick);
  connect(ui->btnClearSettings, &QAbstractButton::clicked, this, &TSettings::btnClearSettingsClick);
  connect(ui->cbMenuSizing, &QComboBox::currentIndexChanged, this, &TSettings::cbMenuSizingChange);
  // F1 anywhere in the window shows help for whichever control has focus.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
  // These ranges match the clamps LoadFromConfig applies to the stored values.
  ui->udTabIndentSize->SetRange(1, 9);
  ui->udTabIndentSize->SetBuddy(ui->edtTabIndentSize);
  ui->udEditorFontSize->SetRange(6, 24);
  ui->udEditorFontSize->SetBuddy(ui->edtEditorFontSize);
  // Location 0 is the personal folder and 1 the program folder, the same numbers used by
  // ChangeLocation and btnOpenSettingsFolderClick.
  ui->rbPersonalFolder->setToolTip(QString::fromStdString(BuildDataFolderPath(0)));
  ui->rbProgramFolder->setToolTip(QString::fromStdString(BuildDataFolderPath(1)));

  ui->PageControl1->setCurrentWidget(ui->tsProgram);
  // The entries' order is what the indices in LoadFromConfig and btnOKClick refer to; reordering
  // them changes what gets stored.
  for (const char* t : {"lang.txtauto", "lang.txttopoflist", "lang.txttopofwindow"}) ui->cbMenuPosition->addItem(LangQ(t));
  for (const char* t : {"lang.txtsupercompact", "lang.txtcompact", "lang.txtnormal"}) ui->cbMenuSizing->addItem(LangQ(t));
  for (const char* t : {"lang.txtauto", "lang.txtdark", "lang.txtlight"}) ui->cbColorMode->addItem(LangQ(t));
  for (const char* t : {"lang.txtnone", "lang.txtallitems", "lang.txtwitherrors", "lang.txtwithouterrors",
                        "lang.txtunchangeditems", "lang.txtask"})
    ui->cbAddFilesAtEnd->addItem(LangQ(t));
  for (const char* t : {"lang.exifdate_datetaken", "lang.exifdate_datedigitized", "lang.exifdate_dateoriginal",
                        "lang.exifdate_gpsdatetime", "lang.exifdate_modifydate", "lang.exifdate_datecreated",
                        "lang.exifdate_createdate"})
    ui->cbEXIFFieldForImageDate->addItem(LangQ(t));
  // Starting indices in case LoadFromConfig leaves a box unchanged.
  for (QComboBox* c : {ui->cbMenuPosition, ui->cbColorMode, ui->cbAddFilesAtEnd, ui->cbEXIFFieldForImageDate})
    c->setCurrentIndex(0);
  ui->cbMenuSizing->setCurrentIndex(2);
  LoadFromConfig(Config);
}

void TSettings::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // Buttons are arranged only on the first show.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TSettings::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
}

void TSettings::done(int Result)
{
  // FClosed makes sure the bounds are saved only once even if done runs more than once.
  FormClose();
  QDialog::done(Result);
}

void TSettings::FormClose()
{
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
}

void TSettings::LoadFromConfig(TConfig& S)
{
  // Decides whether the location radios show and whether OK may move the settings.
  FCanChangeLocation = S.CanChangeLocation();

  ui->cbLanguage->clear();
  FLanguageCodes.clear();
  for (const std::string& line : GetLanguageList()) {
    const size_t eq = line.find('=');
    FLanguageCodes.push_back(line.substr(0, eq));
    ui->cbLanguage->addItem(QString::fromStdString(eq == std::string::npos ? line : line.substr(eq + 1)));
  }
  // Starts at -1 so an unknown language leaves no selection; the codes are compared exactly, case
  // included.
  ui->cbLanguage->setCurrentIndex(-1);
  for (size_t i = 0; i < FLanguageCodes.size(); ++i)
    if (FLanguageCodes[i] == S.Language) ui->cbLanguage->setCurrentIndex(static_cast<int>(i));

  ui->chkShowGrid->setChecked(S.MainListGrid);
  ui->chkShowHelpGettingStarted->setChecked(S.MainHelpGettingStarted);
  ui->mniCheckForUpdatesAtStart->setChecked(S.MainCheckForUpdates);
  ui->chkShowMethodButtonBar->setChecked(S.MainMethodQuickAdd);
  ui->chkStartButtonLeft->setChecked(S.MainStartButtonLeft);
  ui->chkDragDropSort->setChecked(S.MainDragDropSort);
  ui->chkSkipPreRenaming->setChecked(S.MainSkipPreRenaming);
  ui->chkMenuGroupNames->setChecked(S.MainMenuGroupNames);
  ui->chkExtensionChangeWarning->setChecked(S.MainExtensionChangeWarning);
  ui->edtItemLimit->setText(QString::number(S.MainListLimit));
  ui->edtGpsPopulationMinimum->setText(QString::number(S.ImageGpsPopulationMin));

  // "list" maps to 1, "top" to 2, and anything else, including an empty value, to 0.
  ui->cbMenuPosition->setCurrentIndex(S.MainMenuPosition == "list" ? 1 : S.MainMenuPosition == "top" ? 2 : 0);
  ui->cbMenuSizing->setCurrentIndex(S.MainMenuSizing == "supercompact" ? 0 : S.MainMenuSizing == "compact" ? 1 : 2);
  // Called directly because setCurrentIndex emits no signal when the index stays the same.
  cbMenuSizingChange();
  ui->cbColorMode->setCurrentIndex(S.ColorMode == "dark" ? 1 : S.ColorMode == "light" ? 2 : 0);

  ui->edtReplaceWith->setText(QString::fromStdString(S.RenameReplaceChar));
  ui->edtWordSeparator->setText(QString::fromStdString(S.RenameWordSeparator));
  const int last = ui->cbAddFilesAtEnd->count() - 1;
  const int add = S.MainAddFilesAfterBatch;
  // With 6 entries the last index is 5: a stored 100 selects 5, 3 selects 3, and 7 selects nothing
  // (-1).
  ui->cbAddFilesAtEnd->setCurrentIndex(add == 100 ? last : add >= 0 && add <= last ? add : -1);
  ui->chkCheckedAffectsIncNr->setChecked(S.RenameIncNrSkipUnchecked);
  ui->chkUseZeroPadding->setChecked(S.RenameIncNrZeroPadding);

  const int field = static_cast<int>(S.ImageDateField);
  // The seven entries take indices 0 to 6; any other stored value falls back to 0.
  ui->cbEXIFFieldForImageDate->setCurrentIndex(field >= 0 && field <= 6 ? field : 0);
  ui->chkDontAnalyzeImage->setChecked(S.ImageDontAnalyze);
  ui->chkDontAnalyzeMusic->setChecked(S.MusicDontAnalyze);
  ui->chkDontAnalyzeVideo->setChecked(S.VideoDontAnalyze);
  ui->chkDontAnalyzeDocument->setChecked(S.DocumentDontAnalyze);

  // Out-of-range stored values are shown clamped, so a tab size of 30 shows as 9.
  ui->edtTabIndentSize->setText(QString::number(std::clamp(S.ScriptEditorTabSize, 1, 9)));
  ui->edtEditorFontSize->setText(QString::number(std::clamp(S.ScriptEditorFontSize, 6, 24)));
  ui->chkScrollPastEndOfLine->setChecked(S.ScriptEditorScrollPastEol);

  // The program folder is chosen only when the location may change and is currently 1.
  const bool portable = FCanChangeLocation && S.GetSettingsLocation() == 1;
  ui->rbProgramFolder->setChecked(portable);
  ui->rbPersonalFolder->setChecked(!portable);
  // Hidden radios leave their rows: the two buttons move up in the group's layout.
  ui->rbPersonalFolder->setVisible(FCanChangeLocation);
  ui->rbProgramFolder->setVisible(FCanChangeLocation);

  // The current states are kept so that OK touches only the entries the user changed.
  FContextMenuRegistered = S.IsContextMenuRegistered();
  FFileAssociated = S.IsFileAssociated();
  ui->chkExplorerContextMenu->setChecked(FContextMenuRegistered);
  ui->chkTolvFileAssociation->setChecked(FFileAssociated);
}

// Group names can only be switched when the sizing is not supercompact (index 0).
void TSettings::cbMenuSizingChange() { ui->chkMenuGroupNames->setEnabled(ui->cbMenuSizing->currentIndex() != 0); }

void TSettings::btnOKClick()
{
  const int lang = ui->cbLanguage->currentIndex();
  // Skips a missing selection (-1) or an empty code, so the stored language stays as it was.
  if (lang >= 0 && lang < static_cast<int>(FLanguageCodes.size()) && !FLanguageCodes[lang].empty()) {
    if (FLanguageCodes[lang] != Config.Language) ShowInfoBox(this, LangQ("lang.msg_info_languagechange"));
    Config.Language = FLanguageCodes[lang];
  }

  Config.MainListGrid = ui->chkShowGrid->isChecked();
  Config.MainHelpGettingStarted = ui->chkShowHelpGettingStarted->isChecked();
  Config.MainCheckForUpdates = ui->mniCheckForUpdatesAtStart->isChecked();
  Config.MainStartButtonLeft = ui->chkStartButtonLeft->isChecked();
  Config.MainDragDropSort = ui->chkDragDropSort->isChecked();
  Config.MainSkipPreRenaming = ui->chkSkipPreRenaming->isChecked();
  Config.MainExtensionChangeWarning = ui->chkExtensionChangeWarning->isChecked();
  // Unreadable text resets the limit to 25000 instead of keeping the old value.
  if (!ReadInt(ui->edtItemLimit->text(), Config.MainListLimit)) Config.MainListLimit = 25000;

  static const char* const positions[] = {"auto", "list", "top"};
  // std::max maps index -1 to the first entry, so the array is never read out of range.
  Config.MainMenuPosition = positions[std::max(0, ui->cbMenuPosition->currentIndex())];
  static const char* const sizings[] = {"supercompact", "compact", "normal"};
  Config.SetMenuSizing(sizings[std::max(0, ui->cbMenuSizing->currentIndex())]);
  // MainMenuSizing2 follows only normal or compact; supercompact leaves it as it was.
  if (Config.MainMenuSizing == "normal" || Config.MainMenuSizing == "compact") Config.MainMenuSizing2 = Config.MainMenuSizing;
  Config.MainMenuGroupNames = ui->chkMenuGroupNames->isChecked();
  Config.MainMethodQuickAdd = ui->chkShowMethodButtonBar->isChecked();

  const int mode = ui->cbColorMode->currentIndex();
  const std::string colorMode = mode == 1 ? "dark" : mode == 2 ? "light" : "auto";
  // An empty stored mode counts as auto, so choosing auto then shows no message.
  if (Config.ColorMode.empty()) Config.ColorMode = "auto";
  if (colorMode != Config.ColorMode) {
    Config.ColorMode = colorMode;
    ShowInfoBox(this, LangQ("lang.msg_info_colormodechange"));
  }

  Config.RenameReplaceChar = ui->edtReplaceWith->text().toStdString();
  Config.RenameWordSeparator = ui->edtWordSeparator->text().toStdString();
  const int add = ui->cbAddFilesAtEnd->currentIndex();
  // The last entry is stored as 100, matching LoadFromConfig, and no selection is stored as 0.
  Config.MainAddFilesAfterBatch = add == ui->cbAddFilesAtEnd->count() - 1 ? 100 : std::max(0, add);
  Config.RenameIncNrZeroPadding = ui->chkUseZeroPadding->isChecked();
  Config.RenameIncNrSkipUnchecked = ui->chkCheckedAffectsIncNr->isChecked();

  Config.ImageDateField = static_cast<TImageDateField>(std::max(0, ui->cbEXIFFieldForImageDate->currentIndex()));
  Config.ImageDontAnalyze = ui->chkDontAnalyzeImage->isChecked();
  Config.MusicDontAnalyze = ui->chkDontAnalyzeMusic->isChecked();
  Config.VideoDontAnalyze = ui->chkDontAnalyzeVideo->isChecked();
  Config.DocumentDontAnalyze = ui->chkDontAnalyzeDocument->isChecked();

  // These keep the old value when the text is not a number, and they are not clamped here;
  // clamping only happens on load.
  ReadInt(ui->edtGpsPopulationMinimum->text(), Config.ImageGpsPopulationMin);
  ReadInt(ui->edtTabIndentSize->text(), Config.ScriptEditorTabSize);
  ReadInt(ui->edtEditorFontSize->text(), Config.ScriptEditorFontSize);
  Config.ScriptEditorScrollPastEol = ui->chkScrollPastEndOfLine->isChecked();

  try {
    // The location change and desktop entries wait for this save; on failure the dialog stays
    // open.
    Config.Save();
  } catch (const std::exception& e) {
    // The later steps wait until the settings are safe.
    ShowAppError(QString::fromUtf8(e.what()));
    return;
  }

  if (FCanChangeLocation) {
    const int chosen = ui->rbProgramFolder->isChecked() ? 1 : 0;
    // ChangeLocation runs only when the chosen folder differs from the current one.
    if (chosen != Config.GetSettingsLocation()) ChangeLocation(chosen);
  }
  ApplyDesktopEntries();
  // Errors from the desktop entries are only reported, so the dialog closes anyway.
  accept();
}

void TSettings::ChangeLocation(int Location)
{
  // The new folder must exist before anything points at it: a file in its place stops here.
  const std::string target = BuildDataFolderPath(Location);
  // 0700 limits the new folder to its owner.
  if (!ForceDirectories(target, 0700)) {
    ShowErrorBox(this, LangQ("lang.msg_error_coultnotcreatefolder") + "\n\n" + QString::fromStdString(target));
    return;
  }
  // The location is switched before the question, so answering No still switches it, just without
  // copying.
  Config.SetSettingsLocation(Location);
  if (!AskYesNo(this, LangQ("lang.msg_confirm_settingspathchanged"))) return;
  // The source is taken before ForgetDataFolder, and the destination is asked for again after it.
  const std::string source = GetAppPath(apkDataFolder);
  if (FoldersNest(source, target)) {
    ShowErrorBox(this, tr("The settings were not copied: one folder lies inside the other.") + "\n\n" +
                           QString::fromStdString(source) + "\n" + QString::fromStdString(target));
    return;
  }
  ForgetDataFolder();
  CopyFolderContents(source, GetAppPath(apkDataFolder), false);
}

void TSettings::ApplyDesktopEntries()
{
  const bool menu = ui->chkExplorerContextMenu->isChecked();
  // Each entry is changed only if its checkbox differs, and a failure in one does not stop the
  // other.
  if (menu != FContextMenuRegistered) {
    try {
      Config.RegisterContextMenu(menu);
    } catch (const std::exception& e) {
      ShowErrorBox(this, "Error\n\n" + QString::fromUtf8(e.what()));
    }
  }
  const bool associate = ui->chkTolvFileAssociation->isChecked();
  if (associate != FFileAssociated) {
    try {
      Config.SetFileAssociation(associate);
    } catch (const std::exception& e) {
      ShowErrorBox(this, LangQ(associate ? "lang.msg_error_addfileassociation" : "lang.msg_error_removefileassociation") +
                             "\n\n" + QString::fromUtf8(e.what()));
    }
  }
}

void TSettings::btnSetDefaultClick()
{
  if (!AskYesNo(this, LangQ("lang.msg_info_revertchanges"))) return;
  // A default-constructed TConfig only refills the widgets; Config itself changes only if OK is
  // pressed later.
  TConfig defaults;
  LoadFromConfig(defaults);
}

void TSettings::btnOpenSettingsFolderClick()
{
  int location = -1;
  if (ui->rbPersonalFolder->isChecked()) location = 0;
  if (ui->rbProgramFolder->isChecked()) location = 1;
  // With neither radio checked there is no folder to open.
  if (location < 0) return;
  OpenFolder(QString::fromStdString(BuildDataFolderPath(location)));
}

void TSettings::btnClearSettingsClick()
{
  if (!AskYesNo(this, LangQ("lang.msg_info_clearsettings"))) return;
  // The copy waits until this window has saved and ended, then clears and starts afresh.
  StartDetached(QString::fromStdString(RunningProgramPath()), {"clearsettings"});
  // Rejecting closes this dialog without storing its edits.
  reject();
  // The main window closes after this event and saves its settings as it always does.
  QTimer::singleShot(0, [] {
    if (TolvMain) TolvMain->close();
  });
}
