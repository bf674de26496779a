/*
 * Loads a CSV file of rename pairs into a three-column preview. The columns hold the original
 * name, the new name without its folder part, and whether the original exists as a file or, in
 * FolderMode, as a folder. The typed column numbers are 1-based and are read from each line after
 * the optional header. Rows with an original name start checked and can be unchecked, and
 * GetOriginalNames and GetNewNames walk the same checked rows, so their results pair by position.
 * Two single-shot timers split rereading the file from reparsing it, and all settings go to Config
 * in the destructor.
 */
#include "dialogs/CSVImportU.h"
#include "ui_CSVImportU.h"

#include "AppError.h"
#include "GuiHelper.h"
#include "dialogs/AddDirU.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <QBrush>
#include <QFileDialog>
#include <QFileInfo>
#include <QShortcut>
#include <QSignalBlocker>
#include <algorithm>

namespace {

constexpr int LoadDelay = 250; // ms after the last change: a burst of typing loads once

const QColor GreyText(128, 128, 128);

// Turns a 1-based column number into a 0-based index after trimming spaces. "3" gives 2, while
// "0", an empty box or any non-number gives -1, which AddRow treats as no column.
int ColumnIndex(const QLineEdit* Edit)
{
  bool ok = false;
  const int n = Edit->text().trimmed().toInt(&ok);
  return (ok ? n : 0) - 1;
}

} // namespace

TfrmCSVImport::TfrmCSVImport(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                     Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TfrmCSVImport>()), LoadFileTimer(this), ParseFileTimer(this)
{
  ui->setupUi(this);
  FormCreate();
}

TfrmCSVImport::~TfrmCSVImport() { FormDestroy(); }

void TfrmCSVImport::FormCreate()
{
  TAppGuiHelper::SetHelpKeyword(this, "csvimport");
  TAppGuiHelper::RestoreFormBounds(this);
  LoadFileTimer.setObjectName("LoadFileTimer");
  ParseFileTimer.setObjectName("ParseFileTimer");
  for (QTimer* t : {&LoadFileTimer, &ParseFileTimer}) {
    t->setInterval(LoadDelay);
    t->setSingleShot(true);
  }
  ui->udOrginalFilenameColumn->SetBuddy(ui->edtOriginalFilenameColumn);
  // The original column starts at 1. The new column may be 0, which ColumnIndex turns into -1,
  // leaving every new name empty.
  ui->udOrginalFilenameColumn->SetRange(1, 9999);
  ui->udNewFilenameColumn->SetBuddy(ui->edtNewFilenameColumn);
  ui->udNewFilenameColumn->SetRange(0, 9999);
  ui->lstCSV->setColumnWidth(0, 375);
  ui->lstCSV->setColumnWidth(1, 313);
  ui->lstCSV->setColumnWidth(2, 125);
  ui->cbEncoding->addItems({"UTF-8", "UTF-16", "ANSI", "ASCII"});
  // These are the status texts that AddRow writes into column 2 and that lstCSVCustomDrawItem
  // compares against.
  FStatusOk = QString::fromStdString(MessageTable[0]);
  FStatusNotFound = QString::fromStdString(MessageTable[7]);
  ui->btnFilename->setIcon(QIcon::fromTheme("document-open"));
  ui->btnBaseFolder->setIcon(QIcon::fromTheme("folder-open"));

  ui->edtBaseFolder->setText(QString::fromStdString(Config.CsvImportBaseFolder));
  ui->edtColumnSeparator->setText(QString::fromStdString(Config.CsvImportSeparator));
  ui->chkFirstLineHeader->setChecked(Config.CsvImportHeader);
  // Clamped so that a stored 0 or negative value, which FormDestroy writes for a non-number,
  // reopens as column 1 for the original and column 0 for the new name.
  ui->edtOriginalFilenameColumn->setText(QString::number(std::max(1, Config.CsvImportColumnOriginal)));
  ui->edtNewFilenameColumn->setText(QString::number(std::max(0, Config.CsvImportColumnNew)));
  ui->cbEncoding->setCurrentIndex(CsvEncodingFromIndex(Config.CsvImportEncoding));

  connect(&LoadFileTimer, &QTimer::timeout, this, &TfrmCSVImport::LoadFileTimerTimer);
  connect(&ParseFileTimer, &QTimer::timeout, this, &TfrmCSVImport::ParseFileTimerTimer);
  connect(ui->edtFilename, &QLineEdit::textChanged, this, &TfrmCSVImport::edtFilenameChange);
  connect(ui->cbEncoding, &QComboBox::currentIndexChanged, this, &TfrmCSVImport::cbEncodingChange);
  // Column numbers, separator and base folder change only how the cached lines are read and
  // checked, so they trigger a reparse without rereading the file.
  for (QLineEdit* e : {ui->edtColumnSeparator, ui->edtOriginalFilenameColumn, ui->edtNewFilenameColumn,
                       ui->edtBaseFolder})
    connect(e, &QLineEdit::textChanged, this, &TfrmCSVImport::ControlChange);
  connect(ui->chkFirstLineHeader, &QAbstractButton::toggled, this, &TfrmCSVImport::ControlChange);
  connect(ui->btnFilename, &QAbstractButton::clicked, this, &TfrmCSVImport::btnFilenameClick);
  connect(ui->btnBaseFolder, &QAbstractButton::clicked, this, &TfrmCSVImport::btnBaseFolderClick);
  connect(ui->lstCSV, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* Row) {
    // Checking a box emits itemChanged, and the foreground changes made while redrawing would emit
    // it again; the blocker stops that recursion.
    const QSignalBlocker block(ui->lstCSV);
    lstCSVCustomDrawItem(Row);
  });
  connect(ui->btnOK, &QAbstractButton::clicked, this, &QDialog::accept);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
}

void TfrmCSVImport::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmCSVImport::FormShow()
{
  // The status texts are read again on first show, and rows are compared with whatever these hold
  // when they are drawn.
  FStatusOk = QString::fromStdString(MessageTable[0]);
  FStatusNotFound = QString::fromStdString(MessageTable[7]);
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
}

void TfrmCSVImport::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TfrmCSVImport::FormClose()
{
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
}

void TfrmCSVImport::FormDestroy()
{
  Config.CsvImportBaseFolder = ui->edtBaseFolder->text().toStdString();
  Config.CsvImportSeparator = ui->edtColumnSeparator->text().toStdString();
  Config.CsvImportHeader = ui->chkFirstLineHeader->isChecked();
  // Stored 1-based again, so "4" is saved as 4 and a non-number as 0.
  Config.CsvImportColumnOriginal = ColumnIndex(ui->edtOriginalFilenameColumn) + 1;
  Config.CsvImportColumnNew = ColumnIndex(ui->edtNewFilenameColumn) + 1;
  Config.CsvImportEncoding = ui->cbEncoding->currentIndex();
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what())); // a destructor must not let it through
  }
}

void TfrmCSVImport::edtFilenameChange() { LoadFileTimer.start(); }
void TfrmCSVImport::cbEncodingChange() { LoadFileTimer.start(); }
void TfrmCSVImport::ControlChange() { ParseFileTimer.start(); }

void TfrmCSVImport::LoadFileTimerTimer()
{
  LoadFileTimer.stop();
  LoadFile();
}

void TfrmCSVImport::ParseFileTimerTimer()
{
  ParseFileTimer.stop();
  ParseFile();
}

void TfrmCSVImport::btnFilenameClick()
{
  QFileDialog dialog(this, QString(), ui->edtFilename->text(), tr("CSV files (*.csv *.CSV);;All files (*)"));
  dialog.setObjectName("dlgFilename");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("csv");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ui->edtFilename->setText(dialog.selectedFiles().first());
}

void TfrmCSVImport::btnBaseFolderClick()
{
  const QString folder = TAddDir::SelectFolderPlain(this, ui->edtBaseFolder->text());
  if (!folder.isEmpty()) ui->edtBaseFolder->setText(folder);
}

TCsvEncoding TfrmCSVImport::GetEncoding() const { return CsvEncodingFromIndex(ui->cbEncoding->currentIndex()); }

void TfrmCSVImport::LoadFile()
{
  FLines.clear();
  const QFileInfo file(ui->edtFilename->text());
  if (!ui->edtFilename->text().isEmpty() && file.isFile())
    FLines = ReadCsvLines(ui->edtFilename->text().toStdString(), GetEncoding());
  ParseFile();
}

void TfrmCSVImport::ParseFile()
{
  {
    // Signals are blocked so that adding rows does not run the itemChanged handler for every text
    // set; AddRow draws each row itself.
    const QSignalBlocker block(ui->lstCSV);
    ui->lstCSV->setUpdatesEnabled(false);
    ui->lstCSV->clear();
    const int o = ColumnIndex(ui->edtOriginalFilenameColumn);
    const int n = ColumnIndex(ui->edtNewFilenameColumn);
    const std::string delimiter = ui->edtColumnSeparator->text().left(1).toStdString();
    for (size_t i = ui->chkFirstLineHeader->isChecked() ? 1 : 0; i < FLines.size(); ++i)
      AddRow(SplitCsvCells(FLines[i], delimiter), n, o);
    ui->lstCSV->setUpdatesEnabled(true);
  }
  UpdateOkButton();
}

std::string TfrmCSVImport::StripFolderPart(const std::string& Name)
{
  // Only '/' counts as a folder separator: "a/b/c.txt" gives "c.txt", "c.txt" stays as it is, and
  // "dir/" gives "".
  const size_t slash = Name.rfind('/');
  return slash == std::string::npos ? Name : Name.substr(slash + 1);
}

std::string TfrmCSVImport::ResolveOriginalName(const std::string& Name, const std::string& BaseFolder)
{
  // An empty name stays empty, and a name starting with "/" is returned unchanged.
  if (Name.empty() || Name.front() == '/') return Name;
  // A relative name never resolves against the program's own working folder.
  if (BaseFolder.empty() || BaseFolder.front() != '/') return {};
  // Joins with exactly one slash, so "a.txt" under "/home/u" or under "/home/u/" both give
  // "/home/u/a.txt".
  return BaseFolder.back() == '/' ? BaseFolder + Name : BaseFolder + "/" + Name;
}

void TfrmCSVImport::AddRow(const std::vector<std::string>& Cells, int N, int O)
{
  auto* row = new QTreeWidgetItem(ui->lstCSV);
  // Rows can be checked but not edited in place. They start unchecked, and only a row with a
  // non-empty original-name cell gets checked.
  row->setFlags((row->flags() | Qt::ItemIsUserCheckable) & ~Qt::ItemIsEditable);
  row->setCheckState(0, Qt::Unchecked);
  const int count = static_cast<int>(Cells.size());
  // A column index beyond the end of a short line leaves that text empty; a row with no original
  // name stays unchecked and gets no status.
  if (O >= 0 && O < count) row->setText(0, QString::fromStdString(Cells[static_cast<size_t>(O)]));
  if (N >= 0 && N < count) row->setText(1, QString::fromStdString(StripFolderPart(Cells[static_cast<size_t>(N)])));
  if (!row->text(0).isEmpty()) {
    row->setCheckState(0, Qt::Checked);
    const std::string path =
      ResolveOriginalName(row->text(0).toStdString(), ui->edtBaseFolder->text().toStdString());
    const QFileInfo info(QString::fromStdString(path));
    // A relative name with no usable base folder resolves to an empty path and counts as not
    // found.
    const bool found = !path.empty() && (FolderMode ? info.isDir() : info.isFile());
    row->setText(2, found ? FStatusOk : FStatusNotFound);
  }
  lstCSVCustomDrawItem(row);
}

void TfrmCSVImport::lstCSVCustomDrawItem(QTreeWidgetItem* Row)
{
  // A row is drawn normally only when it is checked and has an original name; otherwise all three
  // columns are greyed.
  const bool active = Row->checkState(0) == Qt::Checked && !Row->text(0).isEmpty();
  for (int c = 0; c < 3; ++c) Row->setData(c, Qt::ForegroundRole, active ? QVariant() : QVariant(QBrush(GreyText)));
  if (!active) return;
  // For an active row, the new name takes the error colour when the original was not found and the
  // default colour when it was.
  if (Row->text(2) == FStatusOk)
    Row->setData(1, Qt::ForegroundRole, QVariant());
  else if (Row->text(2) == FStatusNotFound)
    Row->setForeground(1, QBrush(TAppGuiHelper::ErrorColor));
}

// OK needs at least one checked row, even if that row's new name is empty.
void TfrmCSVImport::UpdateOkButton() { ui->btnOK->setEnabled(!GetNewNames().empty()); }

const std::vector<std::string>& TfrmCSVImport::GetOriginalNames()
{
  // Rebuilt on each call into a member, so a reference kept from an earlier call sees the new
  // contents.
  FOriginalNames.clear();
  const std::string base = ui->edtBaseFolder->text().toStdString();
  for (int i = 0; i < ui->lstCSV->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = ui->lstCSV->topLevelItem(i);
    if (row->checkState(0) == Qt::Checked)
      FOriginalNames.push_back(ResolveOriginalName(row->text(0).toStdString(), base));
  }
  return FOriginalNames;
}

const std::vector<std::string>& TfrmCSVImport::GetNewNames()
{
  FNewNames.clear();
  for (int i = 0; i < ui->lstCSV->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* row = ui->lstCSV->topLevelItem(i);
    if (row->checkState(0) == Qt::Checked) FNewNames.push_back(row->text(1).toStdString());
  }
  return FNewNames;
}
