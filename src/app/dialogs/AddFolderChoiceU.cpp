/*
 * Lets the user choose, for folders handed to the program, between adding the files inside them
 * (with subfolder, mask and regular-expression options) and adding the folders themselves (as
 * roots, subfolders or both). The constructor loads every control from Config and wires the
 * toggles that enable one group or the other. The destructor writes every control back and saves
 * Config, so the choices carry over whether the dialog was accepted or cancelled. Callers read the
 * getters after exec returns.
 */
#include "dialogs/AddFolderChoiceU.h"
#include "ui_AddFolderChoiceU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "settings/Config.h"

TfrmAddFolderChoice::TfrmAddFolderChoice(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TfrmAddFolderChoice>())
{
  ui->setupUi(this);
  FormCreate();
}

TfrmAddFolderChoice::~TfrmAddFolderChoice() { FormDestroy(); }

void TfrmAddFolderChoice::FormCreate()
{
  TAppGuiHelper::RestoreFormBounds(this);
  connect(ui->rbAddFiles, &QAbstractButton::toggled, this, &TfrmAddFolderChoice::AddRadioOptionClick);
  connect(ui->rbAddFolders, &QAbstractButton::toggled, this, &TfrmAddFolderChoice::AddRadioOptionClick);
  connect(ui->edtRegEx, &QLineEdit::textChanged, this, &TfrmAddFolderChoice::edtRegExChange);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TfrmAddFolderChoice::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);

  // Only the exact word counts: any other spelling means the files.
  if (Config.AddFolderChoiceFiles == "folders")
    ui->rbAddFolders->setChecked(true);
  else
    ui->rbAddFiles->setChecked(true);
  // Called directly because setChecked emits toggled only when the state changes, so a radio
  // already checked in the form would otherwise leave the enabled states unset.
  AddRadioOptionClick();
  ui->chkIncludeSubfolders->setChecked(Config.AddFolderChoiceSubfolders);
  ui->edtMask->setText(QString::fromStdString(Config.AddFolderChoiceMask));
  ui->edtRegEx->setText(QString::fromStdString(Config.AddFolderChoiceRegex));
  ui->chkNotMatching->setChecked(Config.AddFolderChoiceNotMatching);
  ui->chkAddRootFolders->setChecked(Config.AddFolderChoiceAddRootFolders);
  ui->chkAddSubfolders->setChecked(Config.AddFolderChoiceAddSubfolders);
  // Folder mode needs at least one kind of folder, so when the saved settings have both off, roots
  // are switched on.
  if (!ui->chkAddRootFolders->isChecked() && !ui->chkAddSubfolders->isChecked())
    ui->chkAddRootFolders->setChecked(true);
  // Needed when the loaded regex text equals what the box already held (for example empty),
  // because then textChanged does not fire.
  edtRegExChange();
}

void TfrmAddFolderChoice::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // FormShow runs on the first show only; later shows of the same dialog skip it.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmAddFolderChoice::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
}

void TfrmAddFolderChoice::AddRadioOptionClick()
{
  // Files mode enables the file options and disables the folder options, and folder mode does the
  // reverse. A radio switch calls this twice, once for the button turning off and once for the one
  // turning on, with the same end result.
  const bool files = ui->rbAddFiles->isChecked();
  for (QWidget* w : {static_cast<QWidget*>(ui->chkIncludeSubfolders), static_cast<QWidget*>(ui->lblMask),
                     static_cast<QWidget*>(ui->edtMask), static_cast<QWidget*>(ui->lblRegEx),
                     static_cast<QWidget*>(ui->edtRegEx)})
    w->setEnabled(files);
  // Not matching depends on the regex box being enabled, so it is rechecked on every mode change.
  edtRegExChange();
  ui->chkAddRootFolders->setEnabled(!files);
  ui->chkAddSubfolders->setEnabled(!files);
}

void TfrmAddFolderChoice::edtRegExChange()
{
  // Not matching needs a pattern: it is enabled only when the regex box is enabled and holds text.
  ui->chkNotMatching->setEnabled(ui->edtRegEx->isEnabled() && !ui->edtRegEx->text().isEmpty());
}

void TfrmAddFolderChoice::btnOKClick()
{
  // Files mode always passes, while folder mode needs roots or subfolders checked.
  if (ui->rbAddFiles->isChecked() || ui->chkAddRootFolders->isChecked() || ui->chkAddSubfolders->isChecked()) {
    accept();
    return;
  }
  // Strips accelerator markers so the message shows plain captions; for example "Add &roots"
  // becomes "Add roots".
  auto caption = [](const QAbstractButton* Box) { return QString(Box->text()).remove('&'); };
  ShowErrorBox(this, LangFormat("lang.msg_error_mustenablebeforeaddfolders",
                                {caption(ui->chkAddRootFolders), caption(ui->chkAddSubfolders)}));
}

void TfrmAddFolderChoice::FormDestroy()
{
  TAppGuiHelper::SaveFormBounds(this);
  // Written as the exact word that FormCreate tests for.
  Config.AddFolderChoiceFiles = ui->rbAddFolders->isChecked() ? "folders" : "files";
  Config.AddFolderChoiceSubfolders = ui->chkIncludeSubfolders->isChecked();
  Config.AddFolderChoiceMask = ui->edtMask->text().toStdString();
  Config.AddFolderChoiceRegex = ui->edtRegEx->text().toStdString();
  Config.AddFolderChoiceNotMatching = ui->chkNotMatching->isChecked();
  Config.AddFolderChoiceAddRootFolders = ui->chkAddRootFolders->isChecked();
  Config.AddFolderChoiceAddSubfolders = ui->chkAddSubfolders->isChecked();
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what())); // a destructor must not let it through
  }
}

bool TfrmAddFolderChoice::AddFiles() const { return ui->rbAddFiles->isChecked(); }
bool TfrmAddFolderChoice::IncludeSubfolders() const { return ui->chkIncludeSubfolders->isChecked(); }
std::string TfrmAddFolderChoice::Mask() const { return ui->edtMask->text().toStdString(); }
std::string TfrmAddFolderChoice::RegEx() const { return ui->edtRegEx->text().toStdString(); }
bool TfrmAddFolderChoice::NotMatching() const { return ui->chkNotMatching->isChecked(); }
bool TfrmAddFolderChoice::AddRootFolders() const { return ui->chkAddRootFolders->isChecked(); }
bool TfrmAddFolderChoice::AddSubfolders() const { return ui->chkAddSubfolders->isChecked(); }
