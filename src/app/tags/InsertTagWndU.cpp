/*
 * Runs the modal tag picker window for one target field. Execute records the field, the number
 * option and the caller's regular-expression box, and the first show copies the field's text into
 * either the number spinner or the pattern field, hiding the number choice when it is not allowed.
 * Each pattern edit, radio switch or regex toggle restarts a 250 ms single-shot timer whose
 * handler checks the pattern's tags and, with regular expressions on, compiles it, showing any
 * error in the status label. OK writes the chosen value back into the field and the regex state
 * into the caller's box; every close saves the window placement.
 */
#include "tags/InsertTagWndU.h"
#include "ui_InsertTagWndU.h"

#include "GuiHelper.h"
#include "tags/InsertTagU.h"
#include "engine/tags/TagParser.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/Regex.h"

#include <Qsci/qsciscintilla.h>
#include <QShortcut>
#include <QTimer>
#include <algorithm>

namespace {

// The metacharacters shown beside the tags while regular expressions are on.
const struct {
  // Shown as written in the first column of the help list.
  const char* Metacharacter;
  // A language key, looked up when the list is filled, so a language change can refill the list in
  // the new language.
  const char* Description;
} RegexHelpRows[] = {
  {"\\w", "lang.regex_wordchar"},
  {"\\W", "lang.regex_nonwordchar"},
  {"\\d", "lang.regex_digit"},
  {"\\D", "lang.regex_nondigit"},
  {".", "lang.regex_anychar"},
  {"[^...]", "lang.regex_noncharlist"},
  {"^", "lang.regex_startline"},
  {"$", "lang.regex_endline"},
  {"(...)", "lang.regex_subgroup"},
  {"(...|...)", "lang.regex_subalternative"},
  {"\\1", "lang.regex_submatch"},
  {"*", "lang.regex_match0ormore"},
  {"+", "lang.regex_match1ormore"},
  {"?", "lang.regex_match1or0"},
  {"{n}", "lang.regex_matchntimes"},
  {"{n,}", "lang.regex_matchleastntimes"},
  {"{n,m}", "lang.regex_matchleastntimenomorem"},
};

// Only the two field kinds the picker writes into are read; any other widget or a null one yields
// an empty text, which FormShow treats as no starting value.
QString FieldText(QWidget* Field)
{
  if (auto* edit = qobject_cast<QLineEdit*>(Field)) return edit->text();
  if (auto* editor = qobject_cast<QsciScintilla*>(Field)) return editor->text();
  return {};
}

// Replaces the whole text as an edit by the user would, so it can be undone.
void SetFieldText(QWidget* Field, const QString& Text)
{
  // Any other widget, or none, is left unchanged.
  if (auto* edit = qobject_cast<QLineEdit*>(Field)) {
    edit->selectAll();
    edit->insert(Text);
  } else if (auto* editor = qobject_cast<QsciScintilla*>(Field)) {
    editor->selectAll();
    editor->replaceSelectedText(Text);
  }
}

// Only ASCII digits count, so "42" qualifies while "", "-3", "1.5" or " 7" do not and go to the
// pattern field instead of the spinner.
bool IsNumber(const QString& Text)
{
  return !Text.isEmpty() && std::all_of(Text.begin(), Text.end(), [](QChar c) { return c >= '0' && c <= '9'; });
}

// The offset is appended after the message, e.g. an error at offset 4 ends in "(Error at 4)".
QString RegexErrorText(const ERegexError& Error)
{
  return QString("Regular expression error: %1 (Error at %2)")
    .arg(QString::fromStdString(Error.what()))
    .arg(Error.Offset);
}

} // namespace

TInsertTagWnd::TInsertTagWnd(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TInsertTagWnd>())
{
  ui->setupUi(this);
  // The spin box's own field is the number field; three digits at most.
  ui->udNumericValue->findChild<QLineEdit*>()->setObjectName("edtNumericValue");
  ui->udNumericValue->findChild<QLineEdit*>()->setMaxLength(3);
  // The embedded picker inserts clicked tags into this window's pattern field; the caller's field
  // changes only on OK.
  ui->InsertTag->TargetEdit = ui->edtPattern;
  FillRegexHelp();

  // Restarted by every change, so the check runs once, 250 ms after the last keystroke, not on
  // each one.
  ValidationTimer = new QTimer(this);
  ValidationTimer->setObjectName("ValidationTimer");
  ValidationTimer->setSingleShot(true);
  ValidationTimer->setInterval(250);
  connect(ValidationTimer, &QTimer::timeout, this, &TInsertTagWnd::ValidationTimerTimer);

  connect(ui->rbNumericValue, &QRadioButton::toggled, this, &TInsertTagWnd::RadioChange);
  connect(ui->rbPattern, &QRadioButton::toggled, this, &TInsertTagWnd::RadioChange);
  connect(ui->edtPattern, &QLineEdit::textChanged, this, &TInsertTagWnd::RestartValidation);
  // Toggling the box both shows or hides the metacharacter list and rechecks, since compiling as a
  // regex only happens while it is checked.
  connect(ui->chkUseRegularExpressions, &QCheckBox::toggled, this, [this] {
    UpdateRegexHelp();
    RestartValidation();
  });
  connect(ui->btnOK, &QPushButton::clicked, this, &TInsertTagWnd::btnOKClick);
  connect(ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(ui->btnRegexHelp, &QToolButton::clicked, this,
          [] { TAppGuiHelper::OpenUserGuide("regular_expresions"); });
  // F1 opens the user guide at the tag page currently shown in the picker.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this);
  help->setContext(Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, &TInsertTagWnd::HelpClick);

  // The status label only ever receives error texts, so it is drawn in the error colour once here.
  QPalette p = ui->lblStatus->palette();
  p.setColor(QPalette::WindowText, TAppGuiHelper::ErrorColor);
  ui->lblStatus->setPalette(p);
  // Sets the panels' enabled state from the radio buttons as designed and starts a first check;
  // FormShow picks the real mode later.
  RadioChange();
}

TInsertTagWnd::~TInsertTagWnd() = default;

QLineEdit* TInsertTagWnd::edtPattern() const { return ui->edtPattern; }

QCheckBox* TInsertTagWnd::chkUseRegularExpressions() const { return ui->chkUseRegularExpressions; }

TInsertTag* TInsertTagWnd::InsertTag() const { return ui->InsertTag; }

// These fields must be set before exec, because FormShow, run at the first show inside exec, reads
// them.
bool TInsertTagWnd::Execute(QWidget* Edit, bool AllowNumber, QCheckBox* RegexBox)
{
  TargetEdit = Edit;
  AllowNumeric = AllowNumber;
  RegexCheckBox = RegexBox;
  ShowRegexOption = RegexBox != nullptr;
  return exec() == QDialog::Accepted;
}

bool TInsertTagWnd::ExecuteFor(QWidget* Edit, bool AllowNumber, QCheckBox* RegexBox)
{
  // The window lives only for this one modal run; its parent is the field's top-level window so it
  // opens over it.
  TInsertTagWnd wnd(Edit ? Edit->window() : nullptr);
  return wnd.Execute(Edit, AllowNumber, RegexBox);
}

void TInsertTagWnd::FillRegexHelp()
{
  // Cleared first so refilling after a language change does not duplicate rows.
  ui->lvRegex->clear();
  for (const auto& row : RegexHelpRows)
    new QTreeWidgetItem(ui->lvRegex, {QString::fromUtf8(row.Metacharacter),
                                      QString::fromStdString(LangText(row.Description))});
  ui->lvRegex->resizeColumnToContents(0);
}

void TInsertTagWnd::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  // showEvent also fires on later re-shows; FormShow must run once, since it shrinks the window
  // and overwrites the pattern text.
  if (!FShown) {
    FShown = true;
    FormShow();
  }
}

void TInsertTagWnd::FormShow()
{
  // Restored before shrinking, because the stored height includes the numeric part.
  TAppGuiHelper::RestoreFormBounds(this);
  TAppGuiHelper::ArrangeDialogButtons(ui->btnOK, ui->btnCancel);
  const QString text = FieldText(TargetEdit);
  if (!AllowNumeric) {
    const int spacing = ui->lytMain->spacing();
    // E.g. a radio button 20 px high, a panel 30 px and spacing 6 remove 20 + 30 + 12 = 62 px.
    FShrunkBy = ui->rbNumericValue->sizeHint().height() + ui->pnlNumeric->sizeHint().height() + 2 * spacing;
    ui->rbNumericValue->hide();
    ui->pnlNumeric->hide();
    resize(width(), height() - FShrunkBy);
  }
  // The number mode is chosen only when allowed and the text is all digits: "42" puts 42 in the
  // spinner, "x42" goes to the pattern field.
  if (AllowNumeric && IsNumber(text)) {
    ui->rbNumericValue->setChecked(true);
    ui->udNumericValue->setValue(text.toInt());
    ui->udNumericValue->setFocus();
  } else {
    ui->rbPattern->setChecked(true);
    // An empty field text leaves whatever the pattern field already holds.
    if (!text.isEmpty()) ui->edtPattern->setText(text);
    ui->edtPattern->setFocus();
  }
  ui->chkUseRegularExpressions->setVisible(ShowRegexOption);
  // Without a caller box the window's box keeps its own state.
  if (RegexCheckBox) ui->chkUseRegularExpressions->setChecked(RegexCheckBox->isChecked());
  UpdateRegexHelp();
}

void TInsertTagWnd::RadioChange()
{
  // Only the panel of the chosen mode can be edited.
  ui->pnlNumeric->setEnabled(ui->rbNumericValue->isChecked());
  ui->pnlPattern->setEnabled(ui->rbPattern->isChecked());
  RestartValidation();
}

void TInsertTagWnd::UpdateRegexHelp()
{
  ui->pnlRegex->setVisible(ShowRegexOption && ui->chkUseRegularExpressions->isChecked());
}

void TInsertTagWnd::RestartValidation() { ValidationTimer->start(); }

void TInsertTagWnd::ValidationTimerTimer()
{
  ValidationTimer->stop();
  ui->lblStatus->clear();
  const std::string pattern = ui->edtPattern->text().toStdString();
  // The status is cleared before the early returns, so a fixed pattern loses its old error;
  // nothing is checked in number mode or for an empty pattern.
  if (!ui->rbPattern->isChecked() || pattern.empty()) return;
  const int code = CheckTemplate(pattern);
  // Any code other than 100 is shown through StatusText and skips the regex check.
  if (code != 100) {
    ui->lblStatus->setText("* " + QString::fromStdString(StatusText(code, "")));
    return;
  }
  if (!ui->chkUseRegularExpressions->isChecked()) return;
  try {
    // Compiled only to detect errors; the object is discarded.
    TRegex regex(pattern, true);
    regex.Compile();
  } catch (const ERegexError& e) {
    ui->lblStatus->setText(" * " + RegexErrorText(e));
  }
}

void TInsertTagWnd::btnOKClick()
{
  // In number mode the text shown in the spinner's own field is written, not its numeric value.
  const QString value =
    ui->rbNumericValue->isChecked() ? ui->udNumericValue->findChild<QLineEdit*>()->text() : ui->edtPattern->text();
  // The caller's box changes only on OK; Cancel leaves it as it was.
  if (RegexCheckBox) RegexCheckBox->setChecked(ui->chkUseRegularExpressions->isChecked());
  // A field that no longer exists, or none, receives nothing.
  SetFieldText(TargetEdit, value);
  accept();
}

void TInsertTagWnd::HelpClick() { TAppGuiHelper::OpenUserGuide(ui->InsertTag->ActivePageHelpKeyword()); }

// Accept, reject and the window's close button all end here, so the placement is saved on every
// close.
void TInsertTagWnd::done(int Result)
{
  FormClose();
  QDialog::done(Result);
}

void TInsertTagWnd::FormClose()
{
  TAppGuiHelper::SaveFormBounds(this);
  // The placement keeps the height of the whole window, numeric choice included, so a
  // window without it does not shrink anew each time it opens.
  TWindowSize& saved = Config.GetWindowSize(objectName().toStdString());
  // E.g. a saved height of 400 with FShrunkBy 62 is stored as 462; a maximized window keeps the
  // stored value.
  if (FShrunkBy > 0 && saved.Height > 0 && !isMaximized()) saved.Height += FShrunkBy;
}

void TInsertTagWnd::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::LanguageChange) {
    // retranslateUi resets the designed texts, and FillRegexHelp rebuilds the descriptions in the
    // new language.
    ui->retranslateUi(this);
    FillRegexHelp();
  }
  QDialog::changeEvent(Event);
}
