/*
 * Hosts the large JavaScript editor of a script, with highlighting, automatic indent and brace
 * matching. The constructor sets up the editor, takes the main window's edit menu as its context
 * menu and restores the saved bounds. The first show sets the bottom margins and the colours and
 * focuses the editor. done saves the bounds however the dialog ends.
 */
#include "methods/JSScriptU.h"
#include "ui_JSScriptU.h"

#include "main/MainU.h"
#include "GuiHelper.h"

#include <QEvent>
#include <QShortcut>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qsciscintilla.h>

TfrmJSScript::TfrmJSScript(QWidget* Parent) : QDialog(Parent), ui(std::make_unique<Ui::TfrmJSScript>())
{
  ui->setupUi(this);
  setMinimumSize(625, 625);
  setWindowFlag(Qt::WindowContextHelpButtonHint, false);
  setWindowFlag(Qt::WindowMaximizeButtonHint, true);
  TAppGuiHelper::SetHelpKeyword(this, "scriptwindow");
  ui->lblDescriptionScript->hide();
  ui->lblDescriptionPreScript->hide();
  QsciScintilla* editor = ui->Editor;
  // Made a child of the editor, so the lexer is deleted along with the editor.
  SynJScriptSyn1 = new QsciLexerJavaScript(editor);
  SynJScriptSyn1->setObjectName("SynJScriptSyn1");
  editor->setLexer(SynJScriptSyn1);
  editor->setUtf8(true);
  // The horizontal scroll bar follows the longest line instead of a fixed width.
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTH, 1);
  editor->SendScintilla(QsciScintillaBase::SCI_SETSCROLLWIDTHTRACKING, 1);
  // New lines typed in the editor end with a plain line feed.
  editor->setEolMode(QsciScintilla::EolUnix);
  editor->setAutoIndent(true);
  editor->setBraceMatching(QsciScintilla::SloppyBraceMatch);
  // The main window's edit menu, with its tag picker, is the editor's context menu.
  editor->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(editor, &QWidget::customContextMenuRequested, this, [editor](const QPoint& At) {
    // Only the editor is captured. With no main window the right click shows nothing.
    if (TolvMain) TolvMain->PopupEditMenu(editor, editor->mapToGlobal(At));
  });
  TAppGuiHelper::RestoreFormBounds(this);
  TAppGuiHelper::SetupCodeEditor(editor);
  connect(ui->btnClose, &QPushButton::clicked, this, &TfrmJSScript::btnCloseClick);
  // As a window shortcut, F1 works from any control while this window is active.
  auto* help = new QShortcut(QKeySequence(Qt::Key_F1), this, nullptr, nullptr, Qt::WindowShortcut);
  connect(help, &QShortcut::activated, this, [this] { TAppGuiHelper::ShowHelpForControl(this, focusWidget()); });
}

TfrmJSScript::~TfrmJSScript() = default;

void TfrmJSScript::showEvent(QShowEvent* Event)
{
  QDialog::showEvent(Event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TfrmJSScript::FormShow()
{
  // The button stands against the right edge, 8 pixels from it.
  ui->layoutBottom->setContentsMargins(ui->layoutBottom->contentsMargins().left(), 4,
                                       TAppGuiHelper::ScaleToMonitor(8), 8);
  TAppGuiHelper::ApplyEditorColors(ui->Editor);
  // The editor gets the focus so that typing can start at once.
  ui->Editor->setFocus();
}

void TfrmJSScript::changeEvent(QEvent* Event)
{
  // The editor follows a change of the colour mode.
  if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::ApplicationPaletteChange)
    TAppGuiHelper::ApplyEditorColors(ui->Editor);
  QDialog::changeEvent(Event);
}

void TfrmJSScript::btnCloseClick()
{
  accept();
}

void TfrmJSScript::done(int Result)
{
  TAppGuiHelper::SaveFormBounds(this);
  QDialog::done(Result);
}
