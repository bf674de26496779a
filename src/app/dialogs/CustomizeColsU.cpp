/*
 * Edits a column layout in two lists. lstUnselected holds the available columns and lstColumns the
 * chosen ones in display order. Each row carries its own TColumn, so a width edited here travels
 * with the row as it moves. FormShow builds both lists from the full column set, plus metadata
 * keys in file mode, and moves the rows that match Columns across. The buttons and double clicks
 * then move rows between the lists and within lstColumns. Only btnOKClick writes the result into
 * Columns.
 */
#include "dialogs/CustomizeColsU.h"
#include "ui_CustomizeColsU.h"

#include "GuiHelper.h"
#include "metadata/MetaKeyRegistry.h"

#include <QCloseEvent>
#include <QShortcut>
#include <algorithm>
#include <cctype>

namespace {

bool SameText(const std::string& A, const std::string& B)
{
  // Lengths must match first; the bytes are then compared after tolower.
  return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(), [](char X, char Y) {
           return std::tolower(static_cast<unsigned char>(X)) == std::tolower(static_cast<unsigned char>(Y));
         });
}

} // namespace

TCustomizeColListItem::TCustomizeColListItem(const TColumn& AColumn) : Column(AColumn)
{
  // The caption is set once; later width changes do not alter the row's text.
  setText(0, QString::fromStdString(Column.Caption()));
}

TCustomizeCols::TCustomizeCols(QWidget* Owner) : QDialog(Owner), ui(std::make_unique<Ui::TCustomizeCols>())
{
  ui->setupUi(this);
  FormCreate();
}

TCustomizeCols::~TCustomizeCols() = default;

void TCustomizeCols::FormCreate()
{
  ui->imgHelp->setIcon(QIcon::fromTheme("help-contents"));
  ui->btnTop->setIcon(QIcon::fromTheme("go-top"));
  ui->btnUp->setIcon(QIcon::fromTheme("go-up"));
  ui->btnDown->setIcon(QIcon::fromTheme("go-down"));
  ui->btnBottom->setIcon(QIcon::fromTheme("go-bottom"));
  connect(ui->btnAdd, &QAbstractButton::clicked, this, &TCustomizeCols::btnAddClick);
  connect(ui->btnRemove, &QAbstractButton::clicked, this, &TCustomizeCols::btnRemoveClick);
  connect(ui->btnRemoveAll, &QAbstractButton::clicked, this, &TCustomizeCols::btnRemoveAllClick);
  connect(ui->btnDefault, &QAbstractButton::clicked, this, &TCustomizeCols::btnDefaultClick);
  for (QPushButton* b : {ui->btnTop, ui->btnUp, ui->btnDown, ui->btnBottom})
    connect(b, &QAbstractButton::clicked, this, [this, b] { MoveButtonClick(b); });
  connect(ui->lstColumns, &QTreeWidget::currentItemChanged, this, &TCustomizeCols::lstColumnsSelectItem);
  connect(ui->lstUnselected, &QTreeWidget::itemDoubleClicked, this, &TCustomizeCols::btnAddClick);
  connect(ui->lstColumns, &QTreeWidget::itemDoubleClicked, this, &TCustomizeCols::btnRemoveClick);
  // Every edit of the field, typed or pasted, counts as the key release it stands for.
  connect(ui->edtColumnWidth, &QLineEdit::textEdited, this, &TCustomizeCols::edtColumnWidthKeyUp);
  connect(ui->btnOK, &QAbstractButton::clicked, this, &TCustomizeCols::btnOKClick);
  connect(ui->btnCancel, &QAbstractButton::clicked, this, &QDialog::reject);
  connect(ui->imgHelp, &QAbstractButton::clicked, this, &TCustomizeCols::imgHelpClick);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, &TCustomizeCols::imgHelpClick);
  TAppGuiHelper::RestoreFormBounds(this);
}

void TCustomizeCols::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TCustomizeCols::FormShow()
{
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  ui->lstUnselected->clear();
  ui->lstColumns->clear();
  // CreateFull gets the inverse of FileMode. FShown limits this rebuild to the first show.
  const TColumnList full = TColumnList::CreateFull(!FileMode);
  for (size_t i = 0; i < full.Count(); ++i) ui->lstUnselected->addTopLevelItem(new TCustomizeColListItem(full[i]));
  if (FileMode)
    for (const std::string& key : GetMetaKeyNames())
      ui->lstUnselected->addTopLevelItem(new TCustomizeColListItem(TColumn(ctMetadata, key)));
  // Without a Columns layout, the chosen list stays empty.
  if (!Columns) return;
  for (size_t c = 0; c < Columns->Count(); ++c) {
    const TColumn& column = (*Columns)[c];
    TCustomizeColListItem* match = nullptr;
    for (int i = 0; i < ui->lstUnselected->topLevelItemCount() && !match; ++i) {
      auto* row = static_cast<TCustomizeColListItem*>(ui->lstUnselected->topLevelItem(i));
      // A column with an empty Field takes the first available row of its type. A named field must
      // also match case-insensitively, so a stored "Title" matches a row "title". A matched row
      // leaves lstUnselected, so a duplicate stored column finds the next row of its type or falls
      // to the else branch.
      if (row->Column.Type() == column.Type() && (column.Field().empty() || SameText(row->Column.Field(), column.Field())))
        match = row;
    }
    if (match) {
      // The stored width replaces the row's default width before the row moves.
      match->Column.SetWidth(column.Width());
      MoveRow(match, ui->lstColumns);
    } else {
      // A metadata field no file of this run has shown yet keeps its column.
      ui->lstColumns->addTopLevelItem(new TCustomizeColListItem(column));
    }
  }
}

void TCustomizeCols::MoveRow(QTreeWidgetItem* Row, QTreeWidget* Target)
{
  QTreeWidget* source = Row->treeWidget();
  // takeTopLevelItem detaches the row without deleting it, so the same item, with its column and
  // width, lands in Target.
  source->takeTopLevelItem(source->indexOfTopLevelItem(Row));
  Target->addTopLevelItem(Row);
}

TCustomizeColListItem* TCustomizeCols::SelectedChosen() const
{
  return static_cast<TCustomizeColListItem*>(ui->lstColumns->currentItem());
}

void TCustomizeCols::btnAddClick()
{
  if (QTreeWidgetItem* row = ui->lstUnselected->currentItem()) MoveRow(row, ui->lstColumns);
}

void TCustomizeCols::btnRemoveClick()
{
  if (QTreeWidgetItem* row = ui->lstColumns->currentItem()) MoveRow(row, ui->lstUnselected);
}

void TCustomizeCols::btnRemoveAllClick()
{
  while (ui->lstColumns->topLevelItemCount() > 0) MoveRow(ui->lstColumns->topLevelItem(0), ui->lstUnselected);
}

void TCustomizeCols::btnDefaultClick()
{
  btnRemoveAllClick();
  const TColumnList defaults = TColumnList::CreateDefault();
  // Defaults are matched by type only, moving the first available row of each type. A default
  // whose type has no available row is skipped.
  for (size_t c = 0; c < defaults.Count(); ++c)
    for (int i = 0; i < ui->lstUnselected->topLevelItemCount(); ++i) {
      auto* row = static_cast<TCustomizeColListItem*>(ui->lstUnselected->topLevelItem(i));
      if (row->Column.Type() == defaults[c].Type()) {
        MoveRow(row, ui->lstColumns);
        break;
      }
    }
}

void TCustomizeCols::MoveButtonClick(QWidget* Button)
{
  QTreeWidgetItem* row = ui->lstColumns->currentItem();
  if (!row) return;
  const int from = ui->lstColumns->indexOfTopLevelItem(row);
  const int last = ui->lstColumns->topLevelItemCount() - 1;
  int to = from;
  if (Button == ui->btnTop)
    to = 0;
  else if (Button == ui->btnUp)
    to = from - 1;
  else if (Button == ui->btnDown)
    to = from + 1;
  else if (Button == ui->btnBottom)
    to = last;
  // With 5 rows and row 0 current, Up gives -1 and is ignored, while Bottom gives 4.
  if (to < 0 || to > last || to == from) return;
  // Removing the row first is safe because to is at most last, which is a valid insert position in
  // the shorter list. For example, from 1 to 4 inserts at the end.
  ui->lstColumns->takeTopLevelItem(from);
  ui->lstColumns->insertTopLevelItem(to, row);
  // Keeps the moved row current, so further moves and the width field follow it.
  ui->lstColumns->setCurrentItem(row);
}

void TCustomizeCols::lstColumnsSelectItem()
{
  if (TCustomizeColListItem* row = SelectedChosen())
    ui->edtColumnWidth->setText(QString::number(row->Column.Width()));
}

void TCustomizeCols::edtColumnWidthKeyUp()
{
  TCustomizeColListItem* row = SelectedChosen();
  if (!row) return;
  bool ok = false;
  // " 120 " gives 120, while "12px" fails to parse.
  const int width = ui->edtColumnWidth->text().trimmed().toInt(&ok);
  // A field emptied or holding no number leaves the width as it was.
  if (ok) row->Column.SetWidth(width);
}

void TCustomizeCols::btnOKClick()
{
  if (Columns) {
    Columns->Clear();
    // A first pass checks whether any chosen row is a file name column, before the rows are added
    // in order.
    bool filename = false;
    for (int i = 0; i < ui->lstColumns->topLevelItemCount(); ++i)
      filename |= static_cast<TCustomizeColListItem*>(ui->lstColumns->topLevelItem(i))->Column.Type() == ctFilename;
    // The file name is always shown.
    if (!filename) Columns->Add(TColumn(ctFilename, ""));
    for (int i = 0; i < ui->lstColumns->topLevelItemCount(); ++i)
      Columns->Add(static_cast<TCustomizeColListItem*>(ui->lstColumns->topLevelItem(i))->Column);
  }
  // Clearing deletes the rows; Columns has already been rebuilt from them.
  ui->lstColumns->clear();
  ui->lstUnselected->clear();
  accept();
}

void TCustomizeCols::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TCustomizeCols::closeEvent(QCloseEvent* Event)
{
  // Covers the title-bar close; FClosed keeps the bounds from being saved twice when done follows.
  FormClose();
  QDialog::closeEvent(Event);
}

void TCustomizeCols::FormClose()
{
  if (FClosed) return;
  FClosed = true;
  TAppGuiHelper::SaveFormBounds(this);
}

void TCustomizeCols::imgHelpClick() { TAppGuiHelper::OpenUserGuide(TAppGuiHelper::HelpKeyword(this)); }
