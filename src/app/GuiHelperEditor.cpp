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

} // namespace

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
