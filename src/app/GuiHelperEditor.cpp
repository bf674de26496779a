// The code editors' set-up and colours (script method, script window and console, list frame).
#include "GuiHelper.h"
#include "settings/Config.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLineEdit>
#include <QRegularExpression>

#include <utility>

namespace {

bool IsRemovedCommand(QsciCommand::Command Command)
{
  switch (Command) {
  case QsciCommand::DeleteWordLeft:
  case QsciCommand::DeleteWordRight:
  case QsciCommand::DeleteWordRightEnd:
  case QsciCommand::DeleteLineRight:
  case QsciCommand::LineDelete:
  case QsciCommand::LineDownRectExtend:
  case QsciCommand::LineUpRectExtend:
  case QsciCommand::CharLeftRectExtend:
  case QsciCommand::CharRightRectExtend:
  case QsciCommand::HomeRectExtend:
  case QsciCommand::VCHomeRectExtend:
  case QsciCommand::LineEndRectExtend:
  case QsciCommand::PageUpRectExtend:
  case QsciCommand::PageDownRectExtend:
    return true;
  default:
    return false;
  }
}

// Digits are the bookmark keys; the Ctrl bindings of a few destructive commands go too.
bool IsRemovedBinding(QsciCommand::Command Command, int Key)
{
  if (Key == 0) return false;
  const int code = Key & ~Qt::KeyboardModifierMask;
  if (code >= Qt::Key_0 && code <= Qt::Key_9) return true;
  return (Key & Qt::CTRL) && IsRemovedCommand(Command);
}

QFont EditorFont()
{
  for (const char* name : {"Menlo", "Andale Mono", "Consolas"})
    if (QFontDatabase::hasFamily(name)) return QFont(name);
  // None of the preferred faces exists on Linux: a proportional font would be worse.
  return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

const char* const TrimsBlanksProperty = "tolvTrimsTrailingBlanks";

bool IsBlank(int Character) { return Character == ' ' || Character == '\t'; }

// Removes the blanks before the end of Line, if the editor has that line.
void TrimLineEnd(QsciScintilla* Editor, int Line)
{
  if (Line < 0 || Line >= Editor->lines()) return;
  const long end = Editor->SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(Line));
  const long start = Editor->SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(Line));
  long from = end;
  while (from > start && IsBlank(static_cast<int>(
                             Editor->SendScintilla(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(from - 1)))))
    --from;
  if (from < end)
    Editor->SendScintilla(QsciScintillaBase::SCI_DELETERANGE, static_cast<unsigned long>(from), end - from);
}

// Trailing blanks are not kept: the line the caret leaves loses them (its own line keeps
// them while the caret is there, so a blank between two words can be typed), and the text
// read back through EditorText never holds them. Installed once per editor.
void TrimTrailingBlanks(QsciScintilla* Editor)
{
  if (Editor->property(TrimsBlanksProperty).toBool()) return;
  Editor->setProperty(TrimsBlanksProperty, true);
  int line = 0, index = 0;
  Editor->getCursorPosition(&line, &index);
  // The editor reports caret moves while it paints; the text changes only after that.
  QObject::connect(
      Editor, &QsciScintilla::cursorPositionChanged, Editor,
      [Editor, caretLine = line](int Line, int) mutable {
        const int left = std::exchange(caretLine, Line);
        if (left != Line && !Editor->isReadOnly()) TrimLineEnd(Editor, left);
      },
      Qt::QueuedConnection);
}

} // namespace

QString TAppGuiHelper::EditorText(const QsciScintilla* Editor)
{
  static const QRegularExpression trailing(QStringLiteral("[ \t]+(?=[\r\n]|$)"));
  return Editor->text().remove(trailing);
}

void TAppGuiHelper::SetupCodeEditor(QsciScintilla* Editor)
{
  Editor->setMarginWidth(1, 0); // no bookmark glyphs
  QFont font = EditorFont();
  font.setPointSize(Config.ScriptEditorFontSize);
  Editor->setFont(font);
  if (QsciLexer* lexer = Editor->lexer()) lexer->setFont(font);
  Editor->setIndentationsUseTabs(true);
  Editor->setTabIndents(true);
  Editor->setBackspaceUnindents(true);
  TrimTrailingBlanks(Editor);
  Editor->setEdgeMode(QsciScintilla::EdgeNone);
  Editor->setTabWidth(Config.ScriptEditorTabSize);
  Editor->SendScintilla(QsciScintillaBase::SCI_SETVIRTUALSPACEOPTIONS,
                        Config.ScriptEditorScrollPastEol ? QsciScintillaBase::SCVS_USERACCESSIBLE
                                                         : QsciScintillaBase::SCVS_NONE);
  for (QsciCommand* cmd : Editor->standardCommands()->commands()) {
    if (IsRemovedBinding(cmd->command(), cmd->key())) cmd->setKey(0);
    if (IsRemovedBinding(cmd->command(), cmd->alternateKey())) cmd->setAlternateKey(0);
  }
  ApplyEditorColors(Editor);
}

void TAppGuiHelper::ApplyEditorColors(QsciScintilla* Editor)
{
  // An editor looks like an ordinary edit box of the current theme.
  const QPalette edit = QApplication::palette("QLineEdit");
  const QColor back = edit.color(QPalette::Base), text = edit.color(QPalette::Text);
  Editor->setPaper(back);
  Editor->setColor(text);
  Editor->setMarginsBackgroundColor(back);
  Editor->setMarginsForegroundColor(text);
  Editor->setCaretForegroundColor(text);
  if (auto* js = qobject_cast<QsciLexerJavaScript*>(Editor->lexer())) {
    js->setDefaultPaper(back);
    js->setPaper(back, -1);
    js->setDefaultColor(text);
    js->setColor(text, -1);
    ApplyHighlighterColors(js);
  }
}

void TAppGuiHelper::ApplyHighlighterColors(QsciLexerJavaScript* Highlighter)
{
  const QColor comment = IsDarkMode ? QColor(0xC6, 0xF0, 0xBF) : QColor(0x00, 0x80, 0x00);
  const QColor keyword = IsDarkMode ? QColor(0x96, 0xB7, 0xDB) : QColor(0x00, 0x00, 0xFF);
  const QColor string = IsDarkMode ? QColor(0xF0, 0xC2, 0xC1) : QColor(0x80, 0x00, 0x00);
  for (int style : {QsciLexerJavaScript::Comment, QsciLexerJavaScript::CommentLine, QsciLexerJavaScript::CommentDoc,
                    QsciLexerJavaScript::CommentLineDoc})
    Highlighter->setColor(comment, style);
  Highlighter->setColor(keyword, QsciLexerJavaScript::Keyword);
  for (int style : {QsciLexerJavaScript::DoubleQuotedString, QsciLexerJavaScript::SingleQuotedString,
                    QsciLexerJavaScript::UnclosedString})
    Highlighter->setColor(string, style);
  for (int style : {QsciLexerJavaScript::Keyword, QsciLexerJavaScript::Operator}) {
    QFont f = Highlighter->font(style);
    f.setBold(false);
    Highlighter->setFont(f, style);
  }
}
