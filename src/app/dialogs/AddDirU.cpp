/*
 * A folder picker built on a shell tree, with optional fields for subfolders, a name mask and a
 * regular-expression filter, used to add folders. Creation restores the last settings from Config
 * and selects the remembered folder. Every close goes through done(), which writes the settings
 * back and saves Config once. OK and New Folder are enabled only while the tree's path is an
 * existing folder. The static SelectFolder variants build a dialog without filter fields,
 * preselect a start folder and return the chosen path, or an empty string on cancel.
 */
#include "dialogs/AddDirU.h"
#include "ui_AddDirU.h"

#include "AppMessages.h"
#include "AppError.h"
#include "GuiHelper.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"
#include "util/PlatformUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QShortcut>

TAddDir::TAddDir(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TAddDir>())
{
  ui->setupUi(this);
  FormCreate();
}

TAddDir::~TAddDir() = default;

void TAddDir::FormCreate()
{
  TAppGuiHelper::RestoreFormBounds(this);
  // The tree calls this for each folder it would show; paths the platform marks as ignored are
  // left out.
  ui->treeFolders->OnAddItem = [this](const QString& Path) { return treeFoldersAddItem(Path); };
  connect(ui->treeFolders, &TShellTree::PathChanged, this, &TAddDir::BShellTree1Click);
  connect(ui->edtRegExMatch, &QLineEdit::textChanged, this, &TAddDir::edtRegExMatchChange);
  connect(ui->btnNewFolder, &QAbstractButton::clicked, this, &TAddDir::btnNewFolderClick);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });

  ui->chkIncludeSubFolders->setChecked(Config.AddDirSubfolders);
  ui->edtMask->setText(QString::fromStdString(Config.AddDirMask));
  ui->edtRegExMatch->setText(QString::fromStdString(Config.AddDirRegex));
  ui->chkNotMatching->setChecked(Config.AddDirNotMatching);
  // setText emits nothing when the remembered regex is empty, so the checkbox state is set
  // explicitly here.
  edtRegExMatchChange();
  const QString remembered = QString::fromStdString(Config.AddDirPath);
  if (!remembered.isEmpty() && QFileInfo(remembered).isDir()) ui->treeFolders->SelectPath(remembered);
  // Run directly as well, since no folder may have been selected and PathChanged may not fire.
  BShellTree1Click();
}

void TAddDir::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TAddDir::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
}

// Accept, reject and the close button all end here, so the settings are stored on each.
void TAddDir::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TAddDir::FormClose()
{
  // FClosed keeps a second done() from saving twice.
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
  Config.AddDirSubfolders = ui->chkIncludeSubFolders->isChecked();
  // The current folder and filters are kept even when the dialog is cancelled.
  Config.AddDirPath = ui->treeFolders->Path().toStdString();
  Config.AddDirMask = ui->edtMask->text().toStdString();
  Config.AddDirRegex = ui->edtRegExMatch->text().toStdString();
  Config.AddDirNotMatching = ui->chkNotMatching->isChecked();
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what()));
  }
}

void TAddDir::BShellTree1Click()
{
  const QString path = ui->treeFolders->Path();
  const bool folder = !path.isEmpty() && QFileInfo(path).isDir();
  ui->btnOK->setEnabled(folder);
  ui->btnNewFolder->setEnabled(folder);
}

bool TAddDir::treeFoldersAddItem(const QString& Path) const
{
  return !TPlatformUtils::IsIgnoredPath(Path.toStdString());
}

void TAddDir::edtRegExMatchChange() { ui->chkNotMatching->setEnabled(!ui->edtRegExMatch->text().isEmpty()); }

void TAddDir::btnNewFolderClick()
{
  QString base = ui->treeFolders->Path();
  // The trailing slash lets the label show the base cleanly; base "/home/a" with name "x" gives
  // "/home/a/x".
  if (!base.endsWith('/')) base += '/';
  QInputDialog ask(this);
  ask.setObjectName("InputBox");
  ask.setWindowTitle(LangQ("lang.txtnewfolder"));
  ask.setLabelText(LangQ("lang.txtfolderlocation") + ": " + base);
  if (ask.exec() != QDialog::Accepted) return;
  const QString name = ask.textValue();
  if (name.isEmpty()) return;
  // A name such as "sub/deeper" becomes "/home/a/sub/deeper".
  const QString folder = QDir::cleanPath(base + name);
  if (!ForceDirectories(folder.toStdString())) {
    ShowErrorBox(this, LangQ("lang.msg_error_coultnotcreatefolder"));
    return;
  }
  // The tree is refreshed first so the new folder exists as a child before it is selected.
  ui->treeFolders->RefreshSelected();
  ui->treeFolders->SelectPath(folder);
}

void TAddDir::SetRegExOptionsVisible(bool Visible)
{
  // isVisibleTo judges the label's own flag even before the dialog is shown; the label stands for
  // all three widgets.
  if (ui->lblRegExMatch->isVisibleTo(this) == Visible) return;
  ui->lblRegExMatch->setVisible(Visible);
  ui->edtRegExMatch->setVisible(Visible);
  ui->chkNotMatching->setVisible(Visible);
}

void TAddDir::HideFilterOptions()
{
  ui->chkIncludeSubFolders->hide();
  ui->lblMask->hide();
  ui->edtMask->hide();
  SetRegExOptionsVisible(false);
}

void TAddDir::SetMultiSelect(bool Value) { ui->treeFolders->SetMultiSelect(Value); }

void TAddDir::GetSelectedFolders(QStringList& List) const
{
  // Appends to List and skips paths it already holds, so results from several runs gather without
  // duplicates.
  for (const QString& path : ui->treeFolders->SelectedPaths())
    if (!List.contains(path)) List << path;
}

QString TAddDir::Path() const { return ui->treeFolders->Path(); }

bool TAddDir::SelectPath(const QString& Path) { return ui->treeFolders->SelectPath(Path); }

bool TAddDir::IncludeSubFolders() const { return ui->chkIncludeSubFolders->isChecked(); }
std::string TAddDir::Mask() const { return ui->edtMask->text().toStdString(); }
std::string TAddDir::RegExMatch() const { return ui->edtRegExMatch->text().toStdString(); }
bool TAddDir::NotMatching() const { return ui->chkNotMatching->isChecked(); }

// The caller owns the returned dialog; it hides the filter fields but shows New Folder.
std::unique_ptr<TAddDir> TAddDir::CreateDialog(QWidget* Owner)
{
  auto dialog = std::make_unique<TAddDir>(Owner);
  dialog->setWindowTitle(LangQ("lang.txtselectfolder"));
  dialog->HideFilterOptions();
  dialog->ui->btnNewFolder->show();
  return dialog;
}

QString TAddDir::RunForFolder(TAddDir& Dialog, const QString& StartFolder)
{
  // A missing or empty start folder leaves the folder remembered in FormCreate selected.
  if (!StartFolder.isEmpty() && QFileInfo(StartFolder).isDir()) Dialog.SelectPath(StartFolder);
  return Dialog.exec() == QDialog::Accepted ? Dialog.Path() : QString();
}

QString TAddDir::SelectFolder(QWidget* Owner, const QString& StartFolder)
{
  std::unique_ptr<TAddDir> dialog = CreateDialog(Owner);
  return RunForFolder(*dialog, StartFolder);
}

QString TAddDir::SelectFolderPlain(QWidget* Owner, const QString& StartFolder)
{
  std::unique_ptr<TAddDir> dialog = CreateDialog(Owner);
  // The plain variant also hides New Folder, while the compact one keeps it.
  dialog->ui->btnNewFolder->hide();
  dialog->SetRegExOptionsVisible(false);
  return RunForFolder(*dialog, StartFolder);
}

QString TAddDir::SelectFolderCompact(QWidget* Owner, const QString& StartFolder)
{
  std::unique_ptr<TAddDir> dialog = CreateDialog(Owner);
  dialog->SetRegExOptionsVisible(false);
  return RunForFolder(*dialog, StartFolder);
}
