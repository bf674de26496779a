// The main window's script commands: the script console and the edit menu of the script
// window's editor.
#include "main/MainU.h"
#include "ui_MainU.h"

#include "methods/JSConsoleU.h"
#include "tags/InsertTagWndU.h"

#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QPointer>
#include <Qsci/qsciscintilla.h>

namespace {

// The editor the edit menu works on while it is open.
QPointer<QsciScintilla> EditTarget;

// Nothing happens once the target editor is gone, because QPointer turns null when it is
// destroyed. After the action, focus goes back to the editor.
template <class F>
void OnEditTarget(F&& Action)
{
  if (!EditTarget) return;
  Action(*EditTarget);
  EditTarget->setFocus();
}

} // namespace

void TTolvMain::CreateScriptCommands()
{
  ui->btnJSConsole->setIcon(QIcon::fromTheme("utilities-terminal"));
  connect(ui->btnJSConsole, &QAbstractButton::clicked, this, &TTolvMain::btnJSConsoleClick);

  EditPopup = new QMenu(this);
  EditPopup->setObjectName("EditPopup");
  // Each row gives the object name, a text function, a theme icon, a standard shortcut and a plain
  // function to run on the editor. The texts are functions rather than strings, so FTexts can
  // produce them again.
  const struct {
    const char* Name;
    QString (*Text)();
    const char* Icon;
    QKeySequence::StandardKey Key;
    void (*Action)(QsciScintilla&);
  } entries[] = {
      {"mniUndo", [] { return tr("&Undo"); }, "edit-undo", QKeySequence::Undo, [](QsciScintilla& E) { E.undo(); }},
      {"mniCut", [] { return tr("Cu&t"); }, "edit-cut", QKeySequence::Cut, [](QsciScintilla& E) { E.cut(); }},
      {"mniCopy", [] { return tr("&Copy"); }, "edit-copy", QKeySequence::Copy, [](QsciScintilla& E) { E.copy(); }},
      {"mniPaste", [] { return tr("&Paste"); }, "edit-paste", QKeySequence::Paste,
       [](QsciScintilla& E) { E.paste(); }},
      {"mniSelectAll", [] { return tr("Select &All"); }, "edit-select-all", QKeySequence::SelectAll,
       [](QsciScintilla& E) { E.selectAll(); }},
  };
  for (const auto& entry : entries) {
    // The separator sets Select All apart from Undo, Cut, Copy and Paste.
    if (entry.Name == std::string_view("mniSelectAll")) EditPopup->addSeparator();
    QAction* action = FTexts.AddAction(EditPopup, entry.Name, entry.Text);
    action->setIcon(QIcon::fromTheme(entry.Icon));
    action->setShortcut(entry.Key);
    action->setShortcutVisibleInContextMenu(true);
    // Only the function pointer is captured, because the table is local to this method.
    auto* run = entry.Action;
    connect(action, &QAction::triggered, this, [run] { OnEditTarget(run); });
  }
  EditPopup->addSeparator();
  QAction* insertTag = FTexts.AddAction(EditPopup, "mniInsertTag", [] { return tr("Insert &Tag"); });
  insertTag->setIcon(QIcon::fromTheme("insert-text"));
  // The tag picker writes into the editor, which reports the change itself.
  connect(insertTag, &QAction::triggered, this,
          [] { OnEditTarget([](QsciScintilla& E) { TInsertTagWnd::ExecuteFor(&E); }); });
}

void TTolvMain::PopupEditMenu(QsciScintilla* Editor, const QPoint& GlobalPos)
{
  if (!Editor || !EditPopup) return;
  // The target is set before the menu opens, so every action acts on the editor it was opened for.
  EditTarget = Editor;
  const bool selected = Editor->hasSelectedText();
  EditPopup->findChild<QAction*>("mniUndo")->setEnabled(true);
  EditPopup->findChild<QAction*>("mniCut")->setEnabled(selected);
  EditPopup->findChild<QAction*>("mniCopy")->setEnabled(selected);
  EditPopup->findChild<QAction*>("mniPaste")->setEnabled(!QApplication::clipboard()->text().isEmpty());
  // Select All is disabled when the whole text is already selected. This includes an empty editor,
  // where both texts are empty.
  EditPopup->findChild<QAction*>("mniSelectAll")->setEnabled(Editor->selectedText() != Editor->text());
  EditPopup->exec(GlobalPos);
}

void TTolvMain::btnJSConsoleClick()
{
  // The console is modal and lives only during exec. It gets a pointer to the current list's
  // items.
  TfrmJSConsole console(this);
  console.Items = &Items();
  console.exec();
}
