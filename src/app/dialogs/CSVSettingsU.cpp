/*
 * Edits the CSV export format stored in Config. The constructor fills the controls from Config. OK
 * checks that the quote and the delimiter differ. The destructor writes every control back to
 * Config. The getters read the live controls, so they return values only while the dialog exists.
 * Window bounds are restored on creation and saved once on the first done, guarded by FClosed.
 * Button layout runs once on the first show, guarded by FShown.
 */
#include "dialogs/CSVSettingsU.h"
#include "ui_CSVSettingsU.h"

#include "AppMessages.h"
#include "GuiHelper.h"
#include "settings/Config.h"

TfrmCSVSettings::TfrmCSVSettings(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TfrmCSVSettings>())
{
  ui->setupUi(this);
  FormCreate();
}

TfrmCSVSettings::~TfrmCSVSettings() { FormDestroy(); }

void TfrmCSVSettings::FormCreate()
{
  TAppGuiHelper::RestoreFormBounds(this);
  ui->cbEncoding->addItems({"UTF-8", "UTF-16", "ANSI", "ASCII"});
  const int index = Config.CsvSettingsEncoding;
  // A stored index outside 0 to 3, such as 7, leaves no entry selected instead of failing;
  // GetEncoding later turns that -1 into 0.
  ui->cbEncoding->setCurrentIndex(index >= 0 && index < ui->cbEncoding->count() ? index : -1);
  ui->edtDelimiter->setText(QString::fromStdString(Config.CsvSettingsSeparator));
  ui->chkHeaderRow->setChecked(Config.CsvSettingsHeader);
  ui->edtQuote->setText(QString::fromStdString(Config.CsvSettingsQuote));
  ui->chkQuoteAll->setChecked(Config.CsvSettingsQuoteAll);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TfrmCSVSettings::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
}

void TfrmCSVSettings::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmCSVSettings::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
}

void TfrmCSVSettings::btnOKClick()
{
  // A quote equal to the delimiter would give a file that no reader can split again.
  const std::string quote = GetQuoteChar();
  // The comparison uses the effective delimiter, so an empty delimiter box with ";" as the quote
  // is rejected too; an empty quote always passes.
  if (!quote.empty() && quote == GetDelimiter()) {
    ShowErrorBox(this, tr("The quotation character must differ from the delimiter."));
    ui->edtQuote->setFocus();
    return;
  }
  accept();
}

void TfrmCSVSettings::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TfrmCSVSettings::FormClose()
{
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
}

void TfrmCSVSettings::FormDestroy()
{
  // Kept as entered (an empty delimiter too); the settings file gets them at its next save.
  Config.CsvSettingsEncoding = ui->cbEncoding->currentIndex();
  Config.CsvSettingsSeparator = ui->edtDelimiter->text().toStdString();
  Config.CsvSettingsHeader = ui->chkHeaderRow->isChecked();
  Config.CsvSettingsQuote = ui->edtQuote->text().toStdString();
  Config.CsvSettingsQuoteAll = ui->chkQuoteAll->isChecked();
}

TCsvEncoding TfrmCSVSettings::GetEncoding()
{
  // With nothing selected, the box is set to its first entry, UTF-8, and FormDestroy later stores
  // that index.
  if (ui->cbEncoding->currentIndex() < 0) ui->cbEncoding->setCurrentIndex(0);
  return CsvEncodingFromIndex(ui->cbEncoding->currentIndex());
}

std::string TfrmCSVSettings::GetDelimiter() const
{
  const QString text = ui->edtDelimiter->text();
  // left(1) keeps one UTF-16 unit; a box holding "\t," gives a tab.
  return text.isEmpty() ? std::string(";") : text.left(1).toStdString();
}

std::string TfrmCSVSettings::GetQuoteChar() const { return ui->edtQuote->text().left(1).toStdString(); }
bool TfrmCSVSettings::GetHeaderRow() const { return ui->chkHeaderRow->isChecked(); }
bool TfrmCSVSettings::GetQuoteAll() const { return ui->chkQuoteAll->isChecked(); }
