/*
 * Writes one chosen metadata field, with a value per item, to each item's file through exiftool.
 * On first show it reads the items' metadata, adds one TMetaDataBatchPanel row per item in list
 * order, and fills the field box with names that occur in the items' metadata and that exiftool
 * lists as writable. Choosing a field passes it to every row. btnStartClick then walks the rows,
 * writes only changed values, checks each by rereading the file and reports counts. While it runs,
 * FWriting and Cancelled turn Cancel, the close box and done into a stop between rows.
 */
#include "dialogs/MetaDataBatchFormU.h"
#include "ui_MetaDataBatchFormU.h"

#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "engine/items/ExifToolUtil.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/MetaData.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QShortcut>
#include <QTimer>
#include <set>

namespace {

// Names compared without regard to case, as exiftool does.
struct TLessNoCase {
  bool operator()(const std::string& A, const std::string& B) const
  {
    // Ordering by the lowered key makes names that differ only in case a single set entry.
    return MetaLowerKey(A) < MetaLowerKey(B);
  }
};

} // namespace

TMetaDataBatchForm::TMetaDataBatchForm(QWidget* Owner)
  : QDialog(Owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                     Qt::WindowCloseButtonHint),
    ui(std::make_unique<Ui::TMetaDataBatchForm>())
{
  ui->setupUi(this);
  FormCreate();
}

TMetaDataBatchForm::~TMetaDataBatchForm() { FormDestroy(); }

void TMetaDataBatchForm::FormCreate()
{
  TAppGuiHelper::SetHelpKeyword(this, "write_metadata");
  TAppGuiHelper::RestoreFormBounds(this);
  // White rows in a light theme; a dark theme keeps its window colour so the edits stand out.
  if (!TAppGuiHelper::IsDarkMode) {
    ui->ScrollBox1Contents->setBackgroundRole(QPalette::Base);
    ui->ScrollBox1Contents->setAutoFillBackground(true);
  }
  ui->btnStart->setIcon(QIcon::fromTheme("document-save"));
  ui->btnCancelBatch->setIcon(QIcon::fromTheme("process-stop"));
  ui->btnClose->setIcon(QIcon::fromTheme("window-close"));
  ui->cbMetaDataField->setCurrentIndex(-1);
  connect(ui->cbMetaDataField, &QComboBox::currentIndexChanged, this, &TMetaDataBatchForm::cbMetaDataFieldSelect);
  connect(ui->btnStart, &QAbstractButton::clicked, this, &TMetaDataBatchForm::btnStartClick);
  connect(ui->btnCancelBatch, &QAbstractButton::clicked, this, &TMetaDataBatchForm::btnCancelBatchClick);
  connect(ui->btnClose, &QAbstractButton::clicked, this, &TMetaDataBatchForm::btnCloseClick);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
}

void TMetaDataBatchForm::FormDestroy() { TAppGuiHelper::SaveFormBounds(this); }

void TMetaDataBatchForm::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TMetaDataBatchForm::FormShow()
{
  TAppGuiHelper::AdjustButtons(this);
  try {
    LoadItemsAndFields();
  } catch (const std::exception& e) {
    // exiftool missing or timed out: say so, and leave rather than offer an empty window.
    ShowAppError(QString::fromUtf8(e.what()));
    // Rejecting through a zero-delay timer lets the show event finish before the dialog ends.
    QTimer::singleShot(0, this, &QDialog::reject);
  }
}

void TMetaDataBatchForm::LoadItemsAndFields()
{
  TExifToolUtil().ReadItems(Items);
  std::set<std::string, TLessNoCase> writable;
  // Empty tag names are dropped.
  for (const std::string& tag : TExifToolUtil::LoadWritableTags())
    if (!tag.empty()) writable.insert(tag);

  for (size_t i = 0; i < Items.size(); ++i) {
    auto* row = new TMetaDataBatchPanel(ui->ScrollBox1Contents);
    row->setObjectName(QString("MetaDataBatchPanel%1").arg(i));
    // Each row gets its item and shared pointers to the form's Items and Panels.
    row->Item = Items[i];
    row->Items = &Items;
    row->Panels = &Panels;
    auto* rows = static_cast<QBoxLayout*>(ui->ScrollBox1Contents->layout());
    rows->insertWidget(rows->count() - 1, row); // above the closing spacer: list order
    Panels.push_back(row);
    row->Update();
  }

  std::set<std::string, TLessNoCase> fields;
  for (TRenInfo* item : Items)
    for (const std::string& line : GetMetaValueList(item->GetExifToolMeta())) {
      // Each line is name=value; the name is the text before the first "=", or the whole line when
      // there is none.
      const std::string name = line.substr(0, line.find('='));
      if (writable.count(name)) fields.insert(name);
    }
  // Blocking signals keeps the filling from running cbMetaDataFieldSelect, and the box ends with
  // no field chosen.
  const QSignalBlocker block(ui->cbMetaDataField);
  for (const std::string& name : fields) ui->cbMetaDataField->addItem(QString::fromStdString(name));
  ui->cbMetaDataField->setCurrentIndex(-1);
}

void TMetaDataBatchForm::SelectField(const QString& Name)
{
  // MatchFixedString compares case-insensitively. A name not in the box gives -1, which clears the
  // choice and, through the index signal, the rows' field.
  ui->cbMetaDataField->setCurrentIndex(ui->cbMetaDataField->findText(Name, Qt::MatchFixedString));
}

void TMetaDataBatchForm::cbMetaDataFieldSelect()
{
  Field = ui->cbMetaDataField->currentText().toStdString();
  for (TMetaDataBatchPanel* row : Panels) {
    row->Field = Field;
    row->Update();
  }
  // Start is usable only while a field is chosen.
  ui->btnStart->setEnabled(!Field.empty());
}

void TMetaDataBatchForm::btnStartClick()
{
  // Stops a second loop from starting while processEvents runs inside the first.
  if (FWriting || Field.empty()) return;
  Cancelled = false;
  FWriting = true;
  for (QWidget* w : {static_cast<QWidget*>(ui->cbMetaDataField), static_cast<QWidget*>(ui->lblMetadataField),
                     static_cast<QWidget*>(ui->btnStart)})
    w->setEnabled(false);
  ui->btnCancelBatch->show();
  for (TMetaDataBatchPanel* row : Panels) row->SetControlsEnabled(false);

  // Also after a failure the window ends the loop with its Close button.
  struct TLoopEnd {
    TMetaDataBatchForm& Form;
    // Runs on a normal end and also when WriteTags or ReloadExifTool throws, so FWriting is
    // cleared and Close is shown either way.
    ~TLoopEnd()
    {
      Form.FWriting = false;
      Form.ui->btnCancelBatch->hide();
      Form.ui->btnClose->show();
    }
  } loopEnd{*this};

  int processed = 0, ok = 0, unchanged = 0, errors = 0;
  for (TMetaDataBatchPanel* row : Panels) {
    if (Cancelled) break;
    ++processed;
    ui->ScrollBox1->ensureWidgetVisible(row);
    const std::string value = row->NewValue();
    // A row whose new value equals its current one is not written and counts as unchanged.
    if (value == row->CurrentValue()) {
      row->SetStatusNeutral(LangQ("lang.txtnochange"));
      ++unchanged;
    } else {
      TExifToolUtil().WriteTags(row->Item->Filename, Field, value);
      row->Item->ReloadExifTool();
      // Success is judged by rereading the file, so a value that exiftool stores in a different
      // form counts as an error.
      if (row->Item->ExifToolValue(Field) != value) {
        row->SetStatusError(LangQ("lang.err_fieldwriteerror"));
        ++errors;
      } else {
        row->SetStatusSuccess(LangQ("lang.txtok"));
        ++ok;
      }
    }
    // Lets Cancel be clicked; the close box counts as Cancel meanwhile.
    QCoreApplication::processEvents();
  }
  // processed counts the rows reached before any cancel, so it always equals ok plus unchanged
  // plus errors.
  ShowInfoBox(this, LangFormat("lang.msg_info_batchwritemetadatacompleted",
                               {QString::number(processed), QString::number(ok), QString::number(unchanged),
                                QString::number(errors)}));
}

void TMetaDataBatchForm::btnCancelBatchClick() { Cancelled = true; }

void TMetaDataBatchForm::btnCloseClick() { accept(); }

void TMetaDataBatchForm::closeEvent(QCloseEvent* Event)
{
  // While writing, the close box only sets Cancelled and keeps the window open.
  if (FWriting) {
    Cancelled = true;
    Event->ignore();
    return;
  }
  QDialog::closeEvent(Event);
}

void TMetaDataBatchForm::done(int Result)
{
  // The window must outlive its own write loop: closing it then only cancels.
  if (FWriting) {
    Cancelled = true;
    return;
  }
  QDialog::done(Result);
}
