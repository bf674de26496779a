/*
 * Loads a CSV file into a preview list and, on OK, copies each previewed row's cells into the
 * matching item of ItemList. Editing the file name or encoding restarts LoadFileTimer, which
 * rereads the file into FLines and reparses. Editing the separator or header option restarts
 * ParseFileTimer, which only reparses the cached lines. Each row keeps all its cells under
 * CellsRole, so btnOKClick also hands over cells beyond the column count. Separator, header and
 * encoding are saved to Config when the dialog is destroyed.
 */
#include "dialogs/CSVImportDataU.h"
#include "ui_CSVImportDataU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "engine/items/BatchList.h"
#include "settings/Config.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QShortcut>
#include <stdexcept>

namespace {

constexpr int LoadDelay = 250; // ms after the last change: a burst of typing loads once
constexpr int CellsRole = Qt::UserRole; // every cell of a row, also those beyond the columns

// Paints a widget once at the end of a batch of changes, also when one of them raises.
class TUpdatesOff {
public:
  explicit TUpdatesOff(QWidget* W) : FWidget(W) { FWidget->setUpdatesEnabled(false); }
  ~TUpdatesOff() { FWidget->setUpdatesEnabled(true); }
  // Not copyable, so each guard turns updates back on exactly once.
  TUpdatesOff(const TUpdatesOff&) = delete;
  TUpdatesOff& operator=(const TUpdatesOff&) = delete;

private:
  QWidget* FWidget;
};

} // namespace

TfrmCSVImportData::TfrmCSVImportData(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                     Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TfrmCSVImportData>()), LoadFileTimer(this), ParseFileTimer(this)
{
  ui->setupUi(this);
  FormCreate();
}

TfrmCSVImportData::~TfrmCSVImportData() { FormDestroy(); }

void TfrmCSVImportData::FormCreate()
{
  TAppGuiHelper::SetHelpKeyword(this, "csvdataimport");
  TAppGuiHelper::SetHelpKeyword(ui->btnOK, "csvimportdata");
  TAppGuiHelper::RestoreFormBounds(this);
  LoadFileTimer.setObjectName("LoadFileTimer");
  ParseFileTimer.setObjectName("ParseFileTimer");
  // Both timers are single-shot and restarted on every change, so a load or parse runs 250 ms
  // after the last edit.
  for (QTimer* t : {&LoadFileTimer, &ParseFileTimer}) {
    t->setInterval(LoadDelay);
    t->setSingleShot(true);
  }
  // The order of these entries matters, because FormDestroy stores the current index in Config.
  ui->cbEncoding->addItems({"UTF-8", "UTF-16", "ANSI", "ASCII"});
  ui->btnFilename->setIcon(QIcon::fromTheme("document-open"));
  ui->lstCSV->setHeaderLabels({});

  ui->edtColumnSeparator->setText(QString::fromStdString(Config.CsvImportSeparator));
  ui->chkFirstLineHeader->setChecked(Config.CsvImportHeader);
  ui->cbEncoding->setCurrentIndex(CsvEncodingFromIndex(Config.CsvImportEncoding));

  connect(&LoadFileTimer, &QTimer::timeout, this, &TfrmCSVImportData::LoadFileTimerTimer);
  connect(&ParseFileTimer, &QTimer::timeout, this, &TfrmCSVImportData::ParseFileTimerTimer);
  connect(ui->edtFilename, &QLineEdit::textChanged, this, &TfrmCSVImportData::edtFilenameChange);
  // A new encoding means the file must be decoded again, so it goes through the load path rather
  // than a plain reparse.
  connect(ui->cbEncoding, &QComboBox::currentIndexChanged, this, &TfrmCSVImportData::edtFilenameChange);
  connect(ui->edtColumnSeparator, &QLineEdit::textChanged, this, &TfrmCSVImportData::ControlChange);
  connect(ui->chkFirstLineHeader, &QAbstractButton::toggled, this, &TfrmCSVImportData::ControlChange);
  connect(ui->btnFilename, &QAbstractButton::clicked, this, &TfrmCSVImportData::btnFilenameClick);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TfrmCSVImportData::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
}

void TfrmCSVImportData::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmCSVImportData::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
}

void TfrmCSVImportData::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TfrmCSVImportData::FormClose()
{
  // FClosed keeps the bounds from being saved twice if done runs again.
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
}

void TfrmCSVImportData::FormDestroy()
{
  // Saved in the destructor, so the settings persist after Cancel as well as after OK.
  Config.CsvImportSeparator = ui->edtColumnSeparator->text().toStdString();
  Config.CsvImportHeader = ui->chkFirstLineHeader->isChecked();
  Config.CsvImportEncoding = ui->cbEncoding->currentIndex();
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what())); // a destructor must not let it through
  }
}

void TfrmCSVImportData::edtFilenameChange() { LoadFileTimer.start(); }
void TfrmCSVImportData::ControlChange() { ParseFileTimer.start(); }

void TfrmCSVImportData::LoadFileTimerTimer()
{
  LoadFileTimer.stop();
  LoadFile();
}

void TfrmCSVImportData::ParseFileTimerTimer()
{
  ParseFileTimer.stop();
  ParseFile();
}

void TfrmCSVImportData::btnFilenameClick()
{
  QFileDialog dialog(this, QString(), ui->edtFilename->text(), tr("CSV files (*.csv *.CSV);;All files (*)"));
  dialog.setObjectName("dlgFilename");
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setDefaultSuffix("csv");
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    ui->edtFilename->setText(dialog.selectedFiles().first());
}

TCsvEncoding TfrmCSVImportData::GetEncoding() const
{
  return CsvEncodingFromIndex(ui->cbEncoding->currentIndex());
}

void TfrmCSVImportData::LoadFile()
{
  FLines.clear();
  const QFileInfo file(ui->edtFilename->text());
  // An empty name, or a path that is not a regular file, leaves FLines empty; ParseFile then
  // clears the list and disables OK.
  if (!ui->edtFilename->text().isEmpty() && file.isFile())
    FLines = ReadCsvLines(ui->edtFilename->text().toStdString(), GetEncoding());
  ParseFile();
}

void TfrmCSVImportData::ParseFile()
{
  {
    const TUpdatesOff updates(ui->lstCSV);
    ui->lstCSV->clear();
    ui->lstCSV->setColumnCount(0);
    // Only the first character of the separator text is used, so ";;" splits on ";".
    const std::string delimiter = ui->edtColumnSeparator->text().left(1).toStdString();
    const bool header = ui->chkFirstLineHeader->isChecked();
    for (size_t line = 0; line < FLines.size(); ++line) {
      const std::vector<std::string> cells = SplitCsvCells(FLines[line], delimiter);
      if (cells.size() > CsvMaxCells)
        throw std::runtime_error(
          LangFormat("lang.msg_error_toomanycolumns", {QString::number(cells.size()), QString::number(CsvMaxCells)})
            .toStdString());
      QStringList texts;
      for (const std::string& c : cells) texts << QString::fromStdString(c);
      // Columns come from the first line only. With header on, a first line "name;size" gives the
      // titles "1: name" and "2: size" and is not listed as a row. With header off, the titles are
      // "1" and "2" and the line also becomes row 1.
      if (line == 0) {
        QStringList titles;
        for (int c = 0; c < texts.size(); ++c)
          titles << (header ? QString::number(c + 1) + ": " + texts[c] : QString::number(c + 1));
        ui->lstCSV->setColumnCount(static_cast<int>(titles.size()));
        ui->lstCSV->setHeaderLabels(titles);
        for (int c = 0; c < titles.size(); ++c) ui->lstCSV->setColumnWidth(c, 170);
        if (header) continue;
      }
      auto* row = new QTreeWidgetItem(ui->lstCSV, texts);
      // All cells are stored because a later line with more cells than the first shows only as
      // many columns as the first line set.
      row->setData(0, CellsRole, texts);
    }
  }
  // Reached only when no line raised; OK needs at least one row and one column.
  ui->btnOK->setEnabled(ui->lstCSV->topLevelItemCount() > 0 && ui->lstCSV->columnCount() > 0);
}

void TfrmCSVImportData::btnOKClick()
{
  // Rows and items pair by position up to the shorter count. With 5 rows and 3 items, rows 4 and 5
  // are dropped. With 3 rows and 5 items, items 4 and 5 keep whatever CsvValues they had.
  const int items = ItemList ? ItemList->Count() : 0;
  for (int r = 0; r < ui->lstCSV->topLevelItemCount() && r < items; ++r) {
    TRenInfo& item = ItemList->GetItem(r);
    // The vector is created on the first import, and every later import replaces its contents
    // rather than appending to them.
    if (!item.CsvValues) item.CsvValues = std::make_unique<std::vector<std::string>>();
    item.CsvValues->clear();
    for (const QString& cell : ui->lstCSV->topLevelItem(r)->data(0, CellsRole).toStringList())
      item.CsvValues->push_back(cell.toStdString());
  }
  accept();
}
