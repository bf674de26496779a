/*
 * Edits the saved pattern list in a modal window and hands a chosen pattern to one line edit. The
 * list is loaded from Config.Patterns when the window is created, changed through the selection
 * and one text field, and written back to the settings only on OK, which also replaces the
 * target's text with that field's text; Cancel discards every change. Selecting an entry copies it
 * into the field and turns the add button into an edit button; New clears both, so the button adds
 * again. While the field has focus the add button is the default, so Enter adds or edits instead
 * of closing.
 */
#include "tags/PatternsU.h"
#include "ui_PatternsU.h"

#include "GuiHelper.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <QKeyEvent>
#include <QShortcut>

TfrmPattern::TfrmPattern(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TfrmPattern>())
{
  ui->setupUi(this);
  FormCreate();
}

TfrmPattern::~TfrmPattern() = default;

bool TfrmPattern::ExecuteFor(QLineEdit* Target)
{
  TfrmPattern wnd(Target ? Target->window() : nullptr);
  wnd.TargetEdit = Target;
  return wnd.exec() == QDialog::Accepted;
}

void TfrmPattern::FormCreate()
{
  // Attached to the list; the plain Delete key reaches the same handler through the event filter.
  ui->lstPatterns->addAction(ui->Delete1);
  // The list is watched for the Delete key, the field for focus entering and leaving.
  ui->lstPatterns->installEventFilter(this);
  ui->edtSelectedPattern->installEventFilter(this);

  connect(ui->lstPatterns, &QListWidget::itemSelectionChanged, this, &TfrmPattern::lstPatternsClick);
  // Clicks are handled too, so clicking the already selected entry copies it into the field again
  // after the field was changed.
  connect(ui->lstPatterns, &QListWidget::itemClicked, this, &TfrmPattern::lstPatternsClick);
  connect(ui->lstPatterns, &QListWidget::itemDoubleClicked, this, &TfrmPattern::lstPatternsDblClick);
  connect(ui->btnNew, &QPushButton::clicked, this, &TfrmPattern::btnNewClick);
  connect(ui->btnAdd, &QPushButton::clicked, this, &TfrmPattern::btnAddClick);
  connect(ui->Delete1, &QAction::triggered, this, &TfrmPattern::Delete1Click);
  connect(ui->btnOK, &QPushButton::clicked, this, &TfrmPattern::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->imgHelp, &QToolButton::clicked, this, &TfrmPattern::imgHelpClick);
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, &TfrmPattern::imgHelpClick);

  TAppGuiHelper::RestoreFormBounds(this);
  // Entries keep the order they have in the settings.
  for (const std::string& pattern : Config.Patterns) ui->lstPatterns->addItem(QString::fromStdString(pattern));
  SetEditing(false);
}

void TfrmPattern::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TfrmPattern::FormShow()
{
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  // The field's current text is at hand to be saved, and OK without a choice keeps it.
  if (TargetEdit) ui->edtSelectedPattern->setText(TargetEdit->text());
}

void TfrmPattern::SetEditing(bool Editing)
{
  FEditing = Editing;
  // The caption tells whether the button replaces the selected entry or appends a new one.
  ui->btnAdd->setText(QString::fromStdString(LangText(Editing ? "lang.txtedit" : "lang.txtadd")));
}

void TfrmPattern::lstPatternsClick()
{
  const QList<QListWidgetItem*> selected = ui->lstPatterns->selectedItems();
  // An empty selection keeps the field's text but switches back to adding.
  if (!selected.isEmpty()) ui->edtSelectedPattern->setText(selected.first()->text());
  SetEditing(!selected.isEmpty());
}

void TfrmPattern::lstPatternsDblClick()
{
  // The double-clicked entry is copied into the field first, so OK writes that entry into the
  // target.
  lstPatternsClick();
  btnOKClick();
}

void TfrmPattern::lstPatternsKeyDown(QKeyEvent* Event)
{
  // Only the bare Delete key deletes; with any modifier held nothing happens.
  if (Event->key() == Qt::Key_Delete && Event->modifiers() == Qt::NoModifier) Delete1Click();
}

void TfrmPattern::btnNewClick()
{
  ui->lstPatterns->clearSelection();
  SetEditing(false);
  ui->edtSelectedPattern->clear();
  ui->edtSelectedPattern->setFocus();
}

void TfrmPattern::btnAddClick()
{
  const QString text = ui->edtSelectedPattern->text();
  const QList<QListWidgetItem*> selected = ui->lstPatterns->selectedItems();
  // Replaces the selected entry only in edit mode; otherwise appends and selects the new last row,
  // e.g. row 3 of a list that had 3 entries.
  if (FEditing && !selected.isEmpty()) {
    selected.first()->setText(text);
  } else {
    ui->lstPatterns->addItem(text);
    ui->lstPatterns->setCurrentRow(ui->lstPatterns->count() - 1);
  }
  // Focus leaves the field, so OK becomes the default again, and the resync puts the button in
  // edit mode for the entry now selected.
  ui->lstPatterns->setFocus();
  lstPatternsClick();
}

void TfrmPattern::Delete1Click()
{
  const QList<QListWidgetItem*> selected = ui->lstPatterns->selectedItems();
  if (selected.isEmpty()) return;
  const int row = ui->lstPatterns->row(selected.first());
  delete ui->lstPatterns->takeItem(row);
  const int count = ui->lstPatterns->count();
  // The row below moves up into the deleted place: deleting row 0 of 3 selects the former row 1;
  // deleting row 2 of 3 leaves 2 entries and selects row 1.
  if (count > 0) ui->lstPatterns->setCurrentRow(row < count ? row : count - 1);
  // An emptied list leaves nothing selected and the button in add mode.
  lstPatternsClick();
}

void TfrmPattern::btnOKClick()
{
  std::vector<std::string> patterns;
  // The whole list, in its current order, replaces the stored patterns and is saved at once.
  for (int i = 0; i < ui->lstPatterns->count(); ++i) patterns.push_back(ui->lstPatterns->item(i)->text().toStdString());
  Config.Patterns = std::move(patterns);
  Config.Save();
  if (TargetEdit) {
    // As an edit by the user, so it can be undone.
    TargetEdit->selectAll();
    TargetEdit->insert(ui->edtSelectedPattern->text());
  }
  accept();
}

void TfrmPattern::edtSelectedPatternEnter()
{
  // Enter in the field triggers the add button instead of closing the window.
  ui->btnOK->setDefault(false);
  ui->btnAdd->setDefault(true);
}

void TfrmPattern::edtSelectedPatternExit()
{
  ui->btnAdd->setDefault(false);
  ui->btnOK->setDefault(true);
}

void TfrmPattern::imgHelpClick() { TAppGuiHelper::OpenUserGuide(TAppGuiHelper::HelpKeyword(this)); }

bool TfrmPattern::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == ui->edtSelectedPattern) {
    if (Event->type() == QEvent::FocusIn) edtSelectedPatternEnter();
    else if (Event->type() == QEvent::FocusOut) edtSelectedPatternExit();
  } else if (Watched == ui->lstPatterns && Event->type() == QEvent::KeyPress) {
    lstPatternsKeyDown(static_cast<QKeyEvent*>(Event));
  }
  // Events are passed on and never consumed, so the list and the field still handle them normally.
  return QDialog::eventFilter(Watched, Event);
}

void TfrmPattern::done(int Result)
{
  // Accept, reject and the close button all pass here, so the placement is saved on every close.
  FormClose();
  QDialog::done(Result);
}

void TfrmPattern::FormClose() { TAppGuiHelper::SaveFormBounds(this); }

void TfrmPattern::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    // retranslateUi resets the button to its designed caption, so the add or edit caption is
    // applied again.
    SetEditing(FEditing);
  }
  QDialog::changeEvent(Event);
}
