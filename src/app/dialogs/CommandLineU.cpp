/*
 * Builds, from the dialog's controls, the one-line shell command of the console tool that sits
 * beside the program, and lets the user copy it or write it to an executable script. FormCreate
 * fills the choice boxes and connects each input's change signal to ControlChanged, so
 * ComposeCommand reruns on every edit. ComposeCommand enables the controls that fit the chosen
 * item source and batch mode. It then refills FEntries from scratch through SetEntry and joins the
 * pairs after the quoted tool path. The dialog only shows or saves the command.
 */
#include "dialogs/CommandLineU.h"
#include "ui_CommandLineU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "WindowOwner.h"
#include "dialogs/AddDirU.h"
#include "metadata/MetaKeyRegistry.h"
#include "settings/AppPath.h"
#include "settings/ColumnList.h"
#include "util/AtomicFile.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <sys/stat.h>

namespace {

// A caption or key name as an order word: lower case (A to Z only), without blanks.
std::string OrderWord(const std::string& Text)
{
  // Only ASCII capitals are folded; other bytes, including those of multibyte UTF-8 characters,
  // pass through unchanged. For example, "Date Modified" gives "datemodified".
  std::string out;
  for (char c : Text) {
    if (c == ' ') continue;
    out += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return out;
}

bool IsShellSafe(char C)
{
  // The characters QuoteIfBlank lets through unquoted; any other byte, such as a blank, a quote or
  // ";", makes it wrap the whole value.
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') ||
         std::strchr("_@%+=:,./-", C) != nullptr;
}

// Delphi's Trim: blanks and control characters off both ends.
std::string TrimControls(const std::string& Text)
{
  // Every byte up to 0x20 counts as trimmable. ComposeCommand uses this to drop the blank that its
  // option loop leaves at the end.
  size_t first = 0, last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ') --last;
  return Text.substr(first, last - first);
}

std::string Str(const QLineEdit* Edit) { return Edit->text().toStdString(); }

} // namespace

TfrmCommandLine::TfrmCommandLine(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TfrmCommandLine>())
{
  ui->setupUi(this);
  FormCreate();
}

TfrmCommandLine::~TfrmCommandLine() = default;

void TfrmCommandLine::FormCreate()
{
  ui->edtMethodListFile->setMinimumWidth(420);
  for (QToolButton* b : {ui->btnMethodListFile, ui->btnFileContainingItems})
    b->setIcon(QIcon::fromTheme("document-open"));
  for (QToolButton* b : {ui->btnPath, ui->btnDestinationFolder}) b->setIcon(QIcon::fromTheme("folder-open"));
  ui->btnOutputToLog->setIcon(QIcon::fromTheme("document-save-as"));
  ui->btnCopyCommand->setIcon(QIcon::fromTheme("edit-copy"));
  ui->btnSaveToBatFile->setIcon(QIcon::fromTheme("document-save-as"));
  // The command box takes the button colour as its background, which sets it apart from the fields
  // the user fills in.
  QPalette face = ui->edtCommand->palette();
  face.setColor(QPalette::Base, face.color(QPalette::Button));
  ui->edtCommand->setPalette(face);

  ui->cbItemTypes->addItems({LangQ("lang.txtfiles"), LangQ("lang.txtfolders")});
  ui->cbItemTypes->setCurrentIndex(0);
  ui->cbBatchMode->addItems(
    {LangQ("lang.txtbatchmoderename"), LangQ("lang.txtbatchmodemove"), LangQ("lang.txtbatchmodecopy")});
  ui->cbBatchMode->setCurrentIndex(0);
  // Only sortable columns become order choices, followed by every metadata key name, all passed
  // through OrderWord.
  const TColumnList columns = TColumnList::CreateFull(false);
  for (size_t i = 0; i < columns.Count(); ++i)
    if (columns[i].Sortable()) ui->cbItemOrder->addItem(QString::fromStdString(OrderWord(columns[i].Caption())));
  for (const std::string& key : GetMetaKeyNames()) ui->cbItemOrder->addItem(QString::fromStdString(OrderWord(key)));
  // Starting with no order chosen means no -o option is written until the user picks one.
  ui->cbItemOrder->setCurrentIndex(-1);

  // Each of these inputs reruns ComposeCommand when it changes, so the command box tracks the
  // controls.
  for (QLineEdit* e : {ui->edtMethodListFile, ui->edtPath, ui->edtItemKask, ui->edtRegexItemMask,
                       ui->edtFileContainingItems, ui->edtDestinationFolder, ui->edtOutputToLog})
    connect(e, &QLineEdit::textChanged, this, &TfrmCommandLine::ControlChanged);
  connect(ui->edtItems, &QPlainTextEdit::textChanged, this, &TfrmCommandLine::ControlChanged);
  for (QComboBox* c : {ui->cbItemTypes, ui->cbItemOrder, ui->cbBatchMode})
    connect(c, &QComboBox::currentIndexChanged, this, &TfrmCommandLine::ControlChanged);
  for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
         ui->rbItemsFromPath, ui->rbListOfItems, ui->rbFileContainingItems, ui->chkAlsoAddSubs,
         ui->chkItemOrderReverse})
    connect(b, &QAbstractButton::toggled, this, &TfrmCommandLine::ControlChanged);
  connect(ui->btnMethodListFile, &QAbstractButton::clicked, this, &TfrmCommandLine::btnMethodListFileClick);
  connect(ui->btnPath, &QAbstractButton::clicked, this, &TfrmCommandLine::btnPathClick);
  connect(ui->btnFileContainingItems, &QAbstractButton::clicked, this, &TfrmCommandLine::btnFileContainingItemsClick);
  connect(ui->btnOutputToLog, &QAbstractButton::clicked, this, &TfrmCommandLine::btnOutputToLogClick);
  connect(ui->btnDestinationFolder, &QAbstractButton::clicked, this, &TfrmCommandLine::btnDestinationFolderClick);
  connect(ui->btnCopyCommand, &QAbstractButton::clicked, this, &TfrmCommandLine::btnCopyCommandClick);
  connect(ui->btnSaveToBatFile, &QAbstractButton::clicked, this, &TfrmCommandLine::btnSaveToBatFileClick);
  connect(ui->btnClose, &QAbstractButton::clicked, this, &QDialog::reject);
  // Composes once here so the command box is already filled when the dialog first appears.
  ComposeCommand();
}

void TfrmCommandLine::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmCommandLine::FormShow()
{
  CenterOverOwner(this);
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButton(ui->btnClose);
}

void TfrmCommandLine::ControlChanged() { ComposeCommand(); }

std::string TfrmCommandLine::QuoteIfBlank(const std::string& Text)
{
  // An empty value stays empty: its option is left out.
  bool safe = true;
  // An empty Text leaves safe true and comes back empty, and SetEntry then drops it. For example,
  // it's a becomes 'it'\''s a'.
  for (char c : Text) safe = safe && IsShellSafe(c);
  if (safe) return Text;
  std::string out = "'";
  for (char c : Text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The folder path is joined to the tool name without adding a separator.
std::string TfrmCommandLine::ToolPath() { return GetAppPath(apkProgramFolder) + "tolvc"; }

void TfrmCommandLine::SetEntry(const std::string& Name, const std::string& Value)
{
  // Flags pass their own name as the value so they get past this check; the join in ComposeCommand
  // then writes the name only once.
  if (!Value.empty()) FEntries.emplace_back(Name, Value);
}

void TfrmCommandLine::ComposeCommand()
{
  const bool fromPath = ui->rbItemsFromPath->isChecked();
  const bool fromList = ui->rbListOfItems->isChecked();
  const bool fromFile = ui->rbFileContainingItems->isChecked();
  // Path, masks and the subfolder option are usable only with the items-from-path source, and the
  // destination only for move or copy (mode 1 or 2).
  for (QWidget* w : std::initializer_list<QWidget*>{ui->lblPath, ui->edtPath, ui->btnPath, ui->chkAlsoAddSubs,
                                                    ui->lblItemKask, ui->edtItemKask, ui->lblRegexItemMask,
                                                    ui->edtRegexItemMask})
    w->setEnabled(fromPath);
  ui->lblItems->setEnabled(fromList);
  ui->edtItems->setEnabled(fromList);
  for (QWidget* w : std::initializer_list<QWidget*>{ui->lblFileContainingItems, ui->edtFileContainingItems,
                                                    ui->btnFileContainingItems})
    w->setEnabled(fromFile);
  const int mode = ui->cbBatchMode->currentIndex();
  for (QWidget* w : std::initializer_list<QWidget*>{ui->lblDestinationFolder, ui->edtDestinationFolder,
                                                    ui->btnDestinationFolder})
    w->setEnabled(mode > 0);

  // Every value is one shell word, the order key too: it may come from a user's own files.
  FEntries.clear();
  SetEntry("-e", QuoteIfBlank(Str(ui->edtMethodListFile)));
  // The third branch gives an empty value, so SetEntry drops -t when the box has no selection.
  SetEntry("-t", ui->cbItemTypes->currentIndex() == 0   ? "files"
                 : ui->cbItemTypes->currentIndex() == 1 ? "folders"
                                                        : "");
  if (fromPath) {
    SetEntry("-p", QuoteIfBlank(Str(ui->edtPath)));
    if (ui->chkAlsoAddSubs->isChecked()) SetEntry("-s", "-s");
    SetEntry("-msk", QuoteIfBlank(Str(ui->edtItemKask)));
    SetEntry("-r", QuoteIfBlank(Str(ui->edtRegexItemMask)));
  }
  if (fromList) {
    QString paths = ui->edtItems->toPlainText();
    // Each line becomes one ";"-separated path. Because ";" is not shell-safe, two lines /x and /y
    // are written as '/x;/y'.
    paths.replace("\r\n", ";").replace('\n', ';');
    SetEntry("-f", QuoteIfBlank(paths.toStdString()));
  }
  if (fromFile) SetEntry("-i", QuoteIfBlank(Str(ui->edtFileContainingItems)));
  // -o, and its reverse flag -od, are written only when an order word is chosen; ticking the
  // reverse box alone adds nothing.
  if (!ui->cbItemOrder->currentText().isEmpty()) {
    SetEntry("-o", QuoteIfBlank(ui->cbItemOrder->currentText().toStdString()));
    if (ui->chkItemOrderReverse->isChecked()) SetEntry("-od", "-od");
  }
  // -m is always written, and any index other than 1 or 2 gives rename. This also means options is
  // never empty.
  SetEntry("-m", mode == 1 ? "move" : mode == 2 ? "copy" : "rename");
  // -d is written only for move or copy, and only when a folder is filled in.
  if (mode >= 1) SetEntry("-d", QuoteIfBlank(Str(ui->edtDestinationFolder)));
  SetEntry("-l", QuoteIfBlank(Str(ui->edtOutputToLog)));

  std::string options;
  // Entries (-t files), (-s -s) and (-m rename) give "-t files -s -m rename " before the final
  // trim.
  for (const auto& [name, value] : FEntries) {
    options += name + " ";
    if (value != name) options += value + " ";
  }
  const std::string command = QuoteIfBlank(ToolPath()) + " " + TrimControls(options);
  ui->edtCommand->setPlainText(QString::fromStdString(command));
}

void TfrmCommandLine::btnMethodListFileClick()
{
  // The dialog opens at the current entry. A chosen file replaces the field, whose textChanged
  // signal then recomposes the command.
  QFileDialog dialog(this, tr("Open batch method"), ui->edtMethodListFile->text(),
                     tr("Tolvane files (*.tolv *.TOLV);;All files (*)"));
  dialog.setObjectName("dlgOpenBatchMethodList");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("tolv");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ui->edtMethodListFile->setText(dialog.selectedFiles().first());
}

void TfrmCommandLine::btnFileContainingItemsClick()
{
  QFileDialog dialog(this, tr("Open file"), ui->edtFileContainingItems->text(), tr("All files (*)"));
  dialog.setObjectName("dlgOpenFile");
  dialog.setFileMode(QFileDialog::ExistingFile);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ui->edtFileContainingItems->setText(dialog.selectedFiles().first());
}

void TfrmCommandLine::btnOutputToLogClick()
{
  QFileDialog dialog(this, tr("Save file"), ui->edtOutputToLog->text(), tr("Log files (*.log);;All files (*)"));
  dialog.setObjectName("dlgLogSaveFile");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("log");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ui->edtOutputToLog->setText(dialog.selectedFiles().first());
}

void TfrmCommandLine::btnPathClick()
{
  // An empty result leaves the field and the command unchanged.
  const QString folder = TAddDir::SelectFolder(this, ui->edtPath->text());
  if (!folder.isEmpty()) ui->edtPath->setText(folder);
}

void TfrmCommandLine::btnDestinationFolderClick()
{
  const QString folder = TAddDir::SelectFolder(this, ui->edtDestinationFolder->text());
  if (!folder.isEmpty()) ui->edtDestinationFolder->setText(folder);
}

void TfrmCommandLine::btnCopyCommandClick()
{
  // selectAll only highlights the text; the clipboard gets the whole plain text either way.
  ui->edtCommand->selectAll();
  QGuiApplication::clipboard()->setText(ui->edtCommand->toPlainText());
}

void TfrmCommandLine::WriteShellScript(const std::string& FileName, const std::string& Command)
{
  // The file is written first and then given mode 0755, so the owner can write it and everyone can
  // read and run it. A chmod failure throws with the system error text and leaves the written file
  // in place.
  WriteFileAtomic(FileName, "#!/bin/sh\n" + Command + "\n");
  if (::chmod(FileName.c_str(), 0755) != 0)
    throw std::runtime_error("Cannot make \"" + FileName + "\" executable: " + std::strerror(errno));
}

void TfrmCommandLine::btnSaveToBatFileClick()
{
  QFileDialog dialog(this, tr("Save shell script"), QString(), tr("Shell script (*.sh);;All files (*)"));
  dialog.setObjectName("dlgBatSave");
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix("sh");
  // The script gets the command box's current text, not a freshly composed command.
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    WriteShellScript(dialog.selectedFiles().first().toStdString(), ui->edtCommand->toPlainText().toStdString());
}
