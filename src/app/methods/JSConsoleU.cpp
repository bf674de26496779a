/*
 * Shows the scripts' logs from the last batch run, filtered four ways: everything, one item by its
 * number, or the items whose file name contains a text or matches a regular expression. A change
 * of filter redraws at once. Typing in either match box restarts a 500 ms timer whose timeout
 * calls cbFilterChange, and cbFilterChange stops the timer again. The filter settings are read
 * from Config in the constructor and saved by FormClose through done. Items must be set before the
 * first show, because FormShow draws straight away.
 */
#include "methods/JSConsoleU.h"
#include "ui_JSConsoleU.h"

#include "AppError.h"
#include "GuiHelper.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodScriptQuickJS.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/Regex.h"

#include <QEvent>
#include <QTimer>
#include <Qsci/qsciscintilla.h>

namespace {

// Logs keep the engine's CRLF; the editor shows plain line feeds.
QString ForEditor(const std::string& Text)
{
  // Only CRLF pairs are replaced. A lone carriage return stays.
  return QString::fromStdString(Text).replace("\r\n", "\n");
}

// Only A to Z are lowered, and bytes of multi-byte UTF-8 are left alone, so the name filter
// ignores case for ASCII letters only.
std::string LowerAsciiText(std::string Text)
{
  for (char& c : Text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return Text;
}

} // namespace

TfrmJSConsole::TfrmJSConsole(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TfrmJSConsole>())
{
  ui->setupUi(this);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  timerChange = new QTimer(this);
  timerChange->setObjectName("timerChange");
  // The timer repeats, but cbFilterChange stops it at its start, so each pause in typing gives one
  // redraw.
  timerChange->setSingleShot(false);
  timerChange->setInterval(500);
  QsciScintilla* editor = ui->Editor;
  editor->setUtf8(true);
  // The horizontal scroll bar follows the longest line instead of a fixed width.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  editor->setReadOnly(true);
  editor->setCaretWidth(0);
  editor->setMarginWidth(0, 0);
  editor->setMarginWidth(1, 0);
  editor->setMarginWidth(2, 0);
  TAppGuiHelper::RestoreFormBounds(this);
  TAppGuiHelper::SetupCodeEditor(editor);
  // Set to zero again after the shared setup, so the console shows no symbol margin.
  editor->setMarginWidth(1, 0);
  // The number box sits where the match box stands, its arrows just right of it.
  ui->udMatchNumber->SetBuddy(ui->edtMatchNumber);
  ui->udMatchNumber->SetRange(1, 1000000000);
  FillFilterCombo();
  const int index = Config.JsConsoleFilterIndex;
  // A stored index out of range falls back to the first filter.
  ui->cbFilter->setCurrentIndex(index >= 0 && index < ui->cbFilter->count() ? index : 0);
  ui->edtMatch->setText(QString::fromStdString(Config.JsConsoleFilterMatch));
  ui->edtMatchNumber->setText(QString::number(Config.JsConsoleFilterMatchIndex));
  // The signals are connected only after the stored values are in place, so loading them neither
  // redraws nor starts the timer.
  connect(ui->cbFilter, &QComboBox::currentIndexChanged, this, &TfrmJSConsole::cbFilterChange);
  connect(timerChange, &QTimer::timeout, this, &TfrmJSConsole::cbFilterChange);
  connect(ui->edtMatch, &QLineEdit::textChanged, this, &TfrmJSConsole::activateTimer);
  connect(ui->edtMatchNumber, &QLineEdit::textChanged, this, &TfrmJSConsole::activateTimer);
}

TfrmJSConsole::~TfrmJSConsole() = default;

void TfrmJSConsole::FillFilterCombo()
{
  const int selected = ui->cbFilter->currentIndex();
  // The blocker keeps clear and addItem from calling cbFilterChange. The earlier selection comes
  // back once the combo is refilled.
  const QSignalBlocker block(ui->cbFilter);
  ui->cbFilter->clear();
  for (const char* name : {"lang.jsconsolefiltereverything", "lang.jsconsolefilteritemnumber",
                           "lang.jsconsolefilterfilenamematch", "lang.jsconsolefilterfilenameregexmatch"})
    ui->cbFilter->addItem(QString::fromStdString(LangText(name)));
  if (selected >= 0) ui->cbFilter->setCurrentIndex(selected);
}

void TfrmJSConsole::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmJSConsole::FormShow()
{
  TAppGuiHelper::ApplyEditorColors(ui->Editor);
  cbFilterChange();
}

void TfrmJSConsole::changeEvent(QEvent* Event)
{
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::ApplicationPaletteChange)
    TAppGuiHelper::ApplyEditorColors(ui->Editor);
  else if (Event->type() == QEvent::LanguageChange) {
    ui->retranslateUi(this);
    FillFilterCombo();
  }
  QDialog::changeEvent(Event);
}

void TfrmJSConsole::activateTimer()
{
  // Stopping and starting again restarts the 500 ms wait on every keystroke.
  timerChange->stop();
  timerChange->start();
}

void TfrmJSConsole::cbFilterChange()
{
  timerChange->stop();
  const int filter = std::max(0, ui->cbFilter->currentIndex());
  ui->lblMatch->setVisible(filter >= 1);
  ui->edtMatch->setVisible(filter >= 2);
  ui->edtMatchNumber->setVisible(filter == 1);
  ui->udMatchNumber->setVisible(filter == 1);
  ui->lblDesc->clear();
  ui->lblDesc->setVisible(filter >= 1);
  // The status stands 12 pixels right of the box in use.
  ui->layoutPanel1->setSpacing(6);
  // A spacing of 6 plus a margin of the scaled 12 minus 6 gives a gap of exactly the scaled 12.
  ui->lblDesc->setContentsMargins(TAppGuiHelper::ScaleToMonitor(12) - ui->layoutPanel1->spacing(), 0, 0, 0);

  if (filter == 0) {
    // Without created log lines the editor keeps the text it already had.
    if (!ScriptLogLinesCreated) return;
    QString text;
    if (!ScriptError.empty()) text += ForEditor(ScriptError) + "\n";
    for (size_t i = 0; i < ScriptLogLines.size(); ++i) {
      if (i > 0) text += "\n";
      text += ForEditor(ScriptLogLines[i]);
    }
    ui->Editor->setText(text);
    return;
  }

  bool isNumber = false;
  const int number = ui->edtMatchNumber->text().trimmed().toInt(&isNumber);
  // The box counts from 1, so "3" selects index 2. Text that is not a number gives -1, which
  // matches no item and leaves the view empty.
  const int wanted = isNumber ? number - 1 : -1;
  // The lowered text serves the contains filter and the emptiness test. The expression is built
  // from the box's text as typed.
  const std::string match = LowerAsciiText(ui->edtMatch->text().toStdString());
  try {
    std::unique_ptr<TRegex> expression;
    if (filter == 3) {
      if (match.empty()) {
        // An empty expression counts as an error only when there are items to test.
        if (Items && Items->Count() > 0) throw ERegexError("The regular expression is empty", 0);
      } else {
        expression = std::make_unique<TRegex>(ui->edtMatch->text().toStdString(), true);
        expression->Compile();
      }
    }
    QString text;
    int count = 0;
    const int total = Items ? Items->Count() : 0;
    for (int i = 0; i < total; ++i) {
      TRenInfo& item = Items->GetItem(i);
      if (filter == 1) {
        // The item-number filter stops at its item and shows that item's error text in the status.
        if (i != wanted) continue;
        text += ForEditor(item.ScriptLog) + "\n";
        ui->lblDesc->setText(QString::fromStdString(item.GetErrorText()));
        break;
      }
      // An empty text in the contains filter matches nothing.
      const bool found = filter == 2 ? !match.empty() && LowerAsciiText(item.Filename).find(match) != std::string::npos
                                     : expression && expression->Exec(item.Filename);
      if (!found) continue;
      text += ForEditor(item.ScriptLog) + "\n";
      ++count;
    }
    if (filter >= 2)
      ui->lblDesc->setText(QString::number(count) + " " +
                           QString::fromStdString(LangText("lang.txtmatches")).toLower());
    ui->Editor->setText(text);
  } catch (const std::exception& e) {
    // An error, such as an expression that does not compile, is reported and the editor keeps its
    // earlier text.
    ShowAppError(QString::fromUtf8(e.what()));
  }
}

void TfrmJSConsole::FormClose()
{
  TAppGuiHelper::SaveFormBounds(this);
  Config.JsConsoleFilterIndex = ui->cbFilter->currentIndex();
  Config.JsConsoleFilterMatch = ui->edtMatch->text().toStdString();
  bool isNumber = false;
  const int number = ui->edtMatchNumber->text().trimmed().toInt(&isNumber);
  // A number box that does not hold a number is saved as 1.
  Config.JsConsoleFilterMatchIndex = isNumber ? number : 1;
  try {
    Config.Save();
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what()));
  }
}

void TfrmJSConsole::done(int Result)
{
  // The timer is stopped so that a pending redraw cannot fire while the dialog closes.
  timerChange->stop();
  FormClose();
  QDialog::done(Result);
}
