/*
 * Builds the Script method's settings frame around a QScintilla editor with a JavaScript lexer.
 * LoadControls puts the method's Script into the editor, but only "Apply script" (btnApplyClick)
 * copies the editor text back; the apply-to combo goes through the base ControlChanged path. The
 * two window buttons open a modal TfrmJSScript, for the pre-script or the main script, and write
 * the result back and apply it when the window is accepted. Completion starts in the event filter
 * on Ctrl+Space or a typed dot. WordAtCaret finds the identifier and FillScriptCompletion picks
 * the entries; a single entry is inserted at once, and a chosen list entry returns through
 * userListActivated to TakeCompletion.
 */
#include "methods/MethodFrameScriptU.h"
#include "ui_MethodFrameScriptU.h"

#include "methods/JSScriptU.h"
#include "ui_JSScriptU.h"
#include "GuiHelper.h"
#include "methods/FlowLayout.h"
#include "metadata/MetaKeyRegistry.h"

#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

namespace {

// A static object whose constructor registers this frame class for TBatchMethodScript at program
// start, so CreateMethodFrame can find it.
const TMethodFrameRegistration<TBatchMethodScript, TMethodFrameScript> Registration;

// The id passed to showUserList; userListActivated reports it back, and only selections carrying
// this id reach TakeCompletion.
constexpr int CompletionListId = 1;

// ASCII only: an accented letter gives false.
bool IsAsciiLetter(QChar C)
{
  return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z');
}

bool IsAsciiDigit(QChar C)
{
  return C >= '0' && C <= '9';
}

// True when the key can follow "item." as a plain property: an ASCII letter, then only letters or
// digits. "Width2" passes, while "2nd" or any key with '_' or ':' fails and is offered as
// metadata('...') instead.
bool IsIdentifierKey(const QString& Key)
{
  if (Key.isEmpty() || !IsAsciiLetter(Key[0])) return false;
  for (QChar c : Key)
    if (!IsAsciiLetter(c) && !IsAsciiDigit(c)) return false;
  return true;
}

} // namespace

TMethodFrameScript::TMethodFrameScript(QWidget* Parent)
  : TMethodFrameOf(Parent), ui(std::make_unique<Ui::TMethodFrameScript>())
{
  // The widgets must exist before the editor setup below, and BindControls runs last so that it
  // finds every child.
  ui->setupUi(this);
  // In a narrow panel the buttons wrap rather than push the frame wider than the panel.
  TFlowLayout::WrapRow(ui->pnlButtons);
  QsciScintilla* editor = ui->Editor;
  JSHighlighter = new QsciLexerJavaScript(editor);
  JSHighlighter->setObjectName("JSHighlighter");
  editor->setLexer(JSHighlighter);
  editor->setUtf8(true);
  // The horizontal scroll bar follows the longest line instead of a fixed width.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  // With tracking on, the scroll width grows as longer lines are drawn, starting from the width of
  // 1 set above.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  editor->setEolMode(QsciScintilla::EolUnix);
  // Margins 0 to 2 get zero width, so no margin column is shown.
  editor->setMarginWidth(0, 0);
  editor->setMarginWidth(1, 0);
  editor->setMarginWidth(2, 0);
  editor->setWhitespaceVisibility(QsciScintilla::WsVisible);
  editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
  editor->setAutoIndent(true);
  // eventFilter sees the editor's key presses first, which is how Ctrl+Space and '.' start
  // completion.
  editor->installEventFilter(this);
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  // The menu is deleted by the unique_ptr after exec returns; a null menu shows nothing.
  connect(editor, &QWidget::customContextMenuRequested, this, [editor](const QPoint& At) {
    std::unique_ptr<QMenu> menu(editor->createStandardContextMenu());
    if (!menu) return;
    menu->setObjectName("EditorPopup");
    menu->exec(editor->mapToGlobal(At));
  });
  // Typing only enables "Apply script"; the method keeps its old Script until that button is
  // pressed.
  connect(editor, &QsciScintilla::textChanged, this, &TMethodFrameScript::EditorChange);
  // Other user lists the editor might show use other ids and are ignored here.
  connect(editor, &QsciScintilla::userListActivated, this, [this](int Id, const QString& Entry) {
    if (Id == CompletionListId) TakeCompletion(Entry);
  });
  connect(ui->btnApply, &QPushButton::clicked, this, &TMethodFrameScript::btnApplyClick);
  connect(ui->btnPreScript, &QToolButton::clicked, this, &TMethodFrameScript::btnPreScriptClick);
  connect(ui->btnWindow, &QToolButton::clicked, this, &TMethodFrameScript::btnWindowClick);
  ui->btnPreScript->setIcon(QIcon::fromTheme("document-edit"));
  ui->btnWindow->setIcon(QIcon::fromTheme("window-new"));
  ui->btnApply->setIcon(QIcon::fromTheme("dialog-ok-apply"));
  // Only the apply-to box reports through ControlChanged; the editor waits for "Apply script".
  BindControls();
}

TMethodFrameScript::~TMethodFrameScript() = default;

// Runs under the base loading flag, so setting the combo index saves nothing. The combo is filled
// before its index is set, and the labels take the editor's font so that the text before and after
// the script lines up with the code.
void TMethodFrameScript::LoadControls()
{
  TAppGuiHelper::FillApplyToCombo(ui->cbApplyTo);
  TAppGuiHelper::SetupCodeEditor(ui->Editor);
  for (QLabel* label : {ui->lblScriptTop, ui->lblScriptBottom}) label->setFont(ui->Editor->font());
  ui->Editor->setText(QString::fromStdString(Method().Script));
  ui->cbApplyTo->setCurrentIndex(Method().ApplyTo);
}

void TMethodFrameScript::SaveControls()
{
  // Only ApplyTo is saved here, so a ControlChanged from the combo never overwrites the method's
  // Script with unapplied editor text; index -1 (nothing selected) becomes the first entry.
  Method().ApplyTo = static_cast<TApplyTo>(std::max(0, ui->cbApplyTo->currentIndex()));
}

void TMethodFrameScript::Retranslate()
{
  ui->retranslateUi(this);
  // Runs inside changeEvent's loading scope, so refilling the combo does not write to the method.
  RefillApplyToCombo(ui->cbApplyTo);
}

void TMethodFrameScript::ApplyColorMode()
{
  // Applied settings reach the editor here as well: font, tabs and colours.
  TAppGuiHelper::SetupCodeEditor(ui->Editor);
}

void TMethodFrameScript::EditorChange()
{
  ui->btnApply->setEnabled(true);
}

// Copies the editor text into the method and disables the button until the next edit.
// ControlChanged then saves ApplyTo, runs UpdateControls and emits OnChange.
void TMethodFrameScript::btnApplyClick()
{
  if (!GetMethod()) return;
  Method().Script = TAppGuiHelper::EditorText(ui->Editor).toStdString();
  ui->btnApply->setEnabled(false);
  ControlChanged();
}

void TMethodFrameScript::btnPreScriptClick()
{
  if (!GetMethod()) return;
  // The unique_ptr deletes the dialog when the function returns, although this frame is its
  // parent.
  auto* window = new TfrmJSScript(this);
  std::unique_ptr<TfrmJSScript> owner(window);
  window->ui->lblDescriptionPreScript->show();
  window->ui->pnlTop->setFixedHeight(TAppGuiHelper::ScaleToMonitor(40));
  window->ui->Editor->setText(QString::fromStdString(Method().PreScript));
  // The method is checked again because it can be unbound while the modal window is open.
  if (window->exec() == QDialog::Accepted && GetMethod()) {
    Method().PreScript = TAppGuiHelper::EditorText(window->ui->Editor).toStdString();
    // This also applies any unapplied edits in the main editor together with the pre-script.
    btnApplyClick();
  }
}

void TMethodFrameScript::btnWindowClick()
{
  if (!GetMethod()) return;
  auto* window = new TfrmJSScript(this);
  std::unique_ptr<TfrmJSScript> owner(window);
  window->ui->lblDescriptionScript->show();
  window->ui->pnlTop->setFixedHeight(TAppGuiHelper::ScaleToMonitor(40));
  window->ui->lblScriptBegin->setText(ui->lblScriptTop->text());
  window->ui->lblScriptEnd->setText(ui->lblScriptBottom->text());
  // The window starts from the editor's current text, including unapplied edits.
  window->ui->Editor->setText(ui->Editor->text());
  if (window->exec() == QDialog::Accepted && GetMethod()) {
    // Setting the text fires textChanged, which enables Apply; btnApplyClick then saves it and
    // disables the button again.
    ui->Editor->setText(TAppGuiHelper::EditorText(window->ui->Editor));
    btnApplyClick();
  }
}

// Walks back from the caret one Scintilla byte position at a time over ASCII letters, digits, '_'
// and '$'. With "item.na" and the caret at the end, Start stops after the dot and the word is
// "na". Any non-ASCII UTF-8 byte ends the walk.
QString TMethodFrameScript::WordAtCaret(int& Start) const
{
  QsciScintilla* editor = ui->Editor;
  const int caret = int(editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS));
  Start = caret;
  while (Start > 0) {
    const char c = char(editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, Start - 1));
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$')) break;
    --Start;
  }
  QString word;
  for (int p = Start; p < caret; ++p) word += QChar(char(editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, p)));
  return word;
}

bool TMethodFrameScript::eventFilter(QObject* Watched, QEvent* Event)
{
  if (Watched == ui->Editor && Event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(Event);
    // The event is consumed, so no space is typed. The word before the caret is replaced by the
    // chosen entry; with an empty word (after a space or a dot), the list holds app and item.
    if (key->key() == Qt::Key_Space && (key->modifiers() & Qt::ControlModifier)) {
      int start = 0;
      const QString word = WordAtCaret(start);
      SynCompletion1Execute(word, start);
      return true;
    }
    // The dot key is not consumed. The editor inserts the dot, and the zero-delay timer then runs
    // with the caret after it, so the entry goes in after "item." rather than replacing "item".
    if (key->text() == ".") {
      // The identifier before the dot chooses the list; the dot goes in first.
      int start = 0;
      const QString word = WordAtCaret(start);
      QTimer::singleShot(0, this, [this, word] {
        SynCompletion1Execute(word, int(ui->Editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS)));
      });
    }
  }
  return TMethodFrame::eventFilter(Watched, Event);
}

// Words are matched exactly. "app", "document" and "window" share one list, "item" gets its fields
// plus one entry per registered metadata key, and the empty word gets the two top-level objects.
// Any other word, such as "it", gives an empty list, and no completion opens.
QStringList TMethodFrameScript::FillScriptCompletion(const QString& Word)
{
  QStringList list;
  if (Word == "app" || Word == "document" || Word == "window") {
    list << "currentIndex: integer [readonly]" << "currentItem: object [readonly]" << "itemCount: integer [readonly]"
         << "prevItem: object [readonly]" << "parseTags(tags): string" << "exifToolValue(tag): string" << "log(str)"
         << "getItem(index): object";
  } else if (Word == "item") {
    list << "errorcode: integer" << "errorMessage: string" << "ext: string" << "filename: string" << "name: string"
         << "newBasename: string" << "newExt: string" << "newName: string" << "newPath: string" << "path: string"
         << "size: integer";
    for (const std::string& name : GetMetaKeyNames()) {
      const QString key = QString::fromStdString(name);
      list << (IsIdentifierKey(key) ? key + ": string" : "metadata('" + key + "'): string");
    }
  } else if (Word.isEmpty()) {
    list << "app: object" << "item: object";
  }
  return list;
}

QString TMethodFrameScript::SynCompletion1CodeCompletion(const QString& Entry)
{
  // A metadata entry keeps everything before its last ':'. "metadata('a:b'): string" gives
  // "metadata('a:b')", because the colon inside the key comes before the last one.
  if (Entry.contains('(') && Entry.startsWith("metadata(")) return Entry.left(Entry.lastIndexOf(':'));
  int end = 0;
  while (end < Entry.size() && (IsAsciiLetter(Entry[end]) || IsAsciiDigit(Entry[end]) || Entry[end] == '_')) ++end;
  // Takes the leading run of letters, digits and '_'. "parseTags(tags): string" gives
  // "parseTags()", and "currentIndex: integer [readonly]" gives "currentIndex".
  return Entry.left(end) + (Entry.contains('(') ? "()" : "");
}

void TMethodFrameScript::SynCompletion1Execute(const QString& Word, int From)
{
  const QStringList entries = FillScriptCompletion(Word);
  if (entries.isEmpty()) return;
  // Stored before either branch, because TakeCompletion reads it now or when the list later
  // reports a choice.
  FCompletionFrom = From;
  if (entries.size() == 1) {
    TakeCompletion(entries.front());
    return;
  }
  QsciScintilla* editor = ui->Editor;
  // Typed letters filter the list without regard to case, at most 12 rows show, and typing any of
  // "()[]." closes the list.
  editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETIGNORECASE, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETMAXHEIGHT, 12);
  editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSTOPS, 0UL, "()[].");
  editor->SendScintilla(QsciScintillaBase::SCI_AUTOCSETORDER, 2); // keep the table's order
  editor->showUserList(CompletionListId, entries);
}

// Replaces the text from FCompletionFrom to the caret. After "item." with "na" typed to filter the
// list, choosing "name: string" replaces "na" with "name".
void TMethodFrameScript::TakeCompletion(const QString& Entry)
{
  QsciScintilla* editor = ui->Editor;
  const long caret = editor->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(FCompletionFrom), caret);
  editor->replaceSelectedText(SynCompletion1CodeCompletion(Entry));
}
