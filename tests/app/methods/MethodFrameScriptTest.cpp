/*
 * Tests the script method frame, the larger script window, the completion table and the JS
 * console. In the frame, typing alone never changes the method. The script is stored only by the
 * Apply button or by the Close button of a script window, and stored scripts lose their trailing
 * blanks. The console fixture runs a pre-script and a per-item script over four items in SetUp, so
 * the console tests have log lines to filter; the filter is kept in Config when the console
 * closes. The last tests go from the quick-add bar through a run to a reloaded preset, and use the
 * main window's Edit menu on the script window's editor.
 */
#include "main/MainU.h"
#include "methods/JSConsoleU.h"
#include "methods/JSScriptU.h"
#include "methods/MethodFrameScriptU.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodScriptQuickJS.h"
#include "metadata/MetaKeyRegistry.h"
#include "settings/Config.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <functional>
#include <gtest/gtest.h>

#include "ui_JSConsoleU.h"
#include "ui_JSScriptU.h"
#include "ui_MethodFrameScriptU.h"

namespace {

// Polls every 20 ms for up to 10 seconds while running the event loop; the last call decides, so a
// condition that turns true at the deadline still counts.
bool WaitFor(const std::function<bool()>& Condition)
{
  QElapsedTimer timer;
  timer.start();
  while (!Condition() && timer.elapsed() < 10000) QTest::qWait(20);
  return Condition();
}

class MethodFrameScriptTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    frame.reset(CreateMethodFrame(method, &parent));
    scriptFrame = dynamic_cast<TMethodFrameScript*>(frame.get());
    ASSERT_NE(scriptFrame, nullptr);
    editor = scriptFrame->ui->Editor;
  }

  TBatchMethodScript method;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame;
  TMethodFrameScript* scriptFrame = nullptr;
  QsciScintilla* editor = nullptr;
};

TEST_F(MethodFrameScriptTest, ScriptIsStoredOnlyByApply)
{
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_script");
  EXPECT_EQ(frame->findChild<QWidget*>("btnCondition"), nullptr);
  // A new method starts with this script, shown inside the function header label.
  EXPECT_EQ(editor->text(), "return item.newBasename;");
  EXPECT_EQ(scriptFrame->ui->lblScriptTop->text(), "function(index, item) {");
  EXPECT_EQ(scriptFrame->ui->btnApply->text(), "Apply script");
  EXPECT_TRUE(scriptFrame->ui->btnApply->isEnabled());

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  parent.show();
  editor->setFocus();
  editor->selectAll();
  // Typing replaces the selection, yet there is no signal and the method keeps its old script
  // until Apply.
  QTest::keyClicks(editor, "return item.name.toUpperCase();");
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(method.Script, "return item.newBasename;");
  scriptFrame->ui->btnApply->click();
  EXPECT_EQ(changes.count(), 1);
  EXPECT_EQ(method.Script, "return item.name.toUpperCase();");
  // Apply disables itself once the script is stored; the next keystroke enables it again without a
  // signal.
  EXPECT_FALSE(scriptFrame->ui->btnApply->isEnabled());
  QTest::keyClicks(editor, " ");
  EXPECT_TRUE(scriptFrame->ui->btnApply->isEnabled());
  EXPECT_EQ(changes.count(), 1);

  // The combo index equals the enum value, and the combo reports at once.
  scriptFrame->ui->cbApplyTo->setCurrentIndex(atExtension);
  EXPECT_EQ(method.ApplyTo, atExtension);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(MethodFrameScriptTest, TheStoredScriptKeepsNoTrailingBlanks)
{
  // Shown: the editor reports caret moves as it paints.
  frame->resize(400, 300);
  frame->show();
  parent.show();
  editor->setFocus();
  editor->selectAll();
  QTest::keyClicks(editor, "var a = 1;   ");
  QTest::keyClick(editor, Qt::Key_Return);
  // Return removes the three trailing blanks from the line the cursor leaves, once the move is
  // painted.
  EXPECT_TRUE(WaitFor([this] { return editor->text() == "var a = 1;\n"; })) << "the line the cursor left";
  QTest::keyClicks(editor, "return a;  ");
  scriptFrame->ui->btnApply->click();
  // Apply also trims the blanks of the line still being edited, so the stored script ends in
  // "return a;".
  EXPECT_EQ(method.Script, "var a = 1;\nreturn a;");

  // The pre-batch script of the script window is stored the same way.
  WhenModalShows<TfrmJSScript>([](TfrmJSScript& Window) {
    Window.ui->Editor->setText("app.log('x');  \n  ");
    Window.ui->btnClose->click();
  });
  scriptFrame->ui->btnPreScript->click();
  // The last line held only blanks, so it is stored empty after the break.
  EXPECT_EQ(method.PreScript, "app.log('x');\n");
  // So is the script edited in the larger window.
  WhenModalShows<TfrmJSScript>([](TfrmJSScript& Window) {
    Window.ui->Editor->setText("return 2;   ");
    Window.ui->btnClose->click();
  });
  scriptFrame->ui->btnWindow->click();
  EXPECT_EQ(method.Script, "return 2;");
  // Closing the larger window writes the script both to the method and to the frame's editor.
  EXPECT_EQ(editor->text(), "return 2;");
}

TEST_F(MethodFrameScriptTest, CompletionListsAndInsertsByTheTable)
{
  // An empty word lists the two top-level objects; lookups match case, so "App" and unknown words
  // give nothing.
  EXPECT_EQ(TMethodFrameScript::FillScriptCompletion(""), (QStringList{"app: object", "item: object"}));
  EXPECT_TRUE(TMethodFrameScript::FillScriptCompletion("App").isEmpty());
  EXPECT_TRUE(TMethodFrameScript::FillScriptCompletion("x").isEmpty());
  // These three words share the same eight entries.
  for (const char* word : {"app", "document", "window"}) {
    const QStringList app = TMethodFrameScript::FillScriptCompletion(word);
    ASSERT_EQ(app.size(), 8) << word;
    EXPECT_EQ(app.front(), "currentIndex: integer [readonly]");
    EXPECT_EQ(app.back(), "getItem(index): object");
  }
  // Cleared so that only the three keys below appear, and cleared again afterwards for the other
  // tests.
  MetaKeyRegistry().Clear();
  for (const char* key : {"Model", "Date Taken", "dc:title"}) {
    std::string lower = key;
    // Registered under a lower-case id with the shown key as its display form.
    for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
    RegisterMetaKey(lower, key, {mftImage});
  }
  const QStringList item = TMethodFrameScript::FillScriptCompletion("item");
  // Eleven fixed item entries come first, then one entry per registered key. Keys with a space or
  // colon are offered as metadata('...') calls and "Model" as a plain property.
  ASSERT_EQ(item.size(), 14);
  EXPECT_EQ(item[0], "errorcode: integer");
  EXPECT_EQ(item[10], "size: integer");
  EXPECT_EQ(item.mid(11), (QStringList{"metadata('Date Taken'): string", "metadata('dc:title'): string", "Model: string"}));
  MetaKeyRegistry().Clear();

  // A method entry inserts its name with empty parentheses, a property its bare name, and a
  // metadata entry its full call; types and [readonly] are dropped.
  const std::pair<const char*, const char*> inserts[] = {
      {"getItem(index): object", "getItem()"},
      {"parseTags(tags): string", "parseTags()"},
      {"currentIndex: integer [readonly]", "currentIndex"},
      {"metadata('Camera Model'): string", "metadata('Camera Model')"},
      {"metadata('dc:title'): string", "metadata('dc:title')"},
      {"log(str)", "log()"},
      {"newBasename: string", "newBasename"},
  };
  for (const auto& [entry, text] : inserts) EXPECT_EQ(TMethodFrameScript::SynCompletion1CodeCompletion(entry), text) << entry;
}

TEST_F(MethodFrameScriptTest, TypingADotOpensTheListAndAChoiceIsInserted)
{
  parent.show();
  editor->setText("");
  editor->setFocus();
  QTest::keyClicks(editor, "item.");
  // The list opens after the dot is typed, not at once, hence the wait.
  ASSERT_TRUE(WaitFor([&] { return editor->isListActive(); }));
  editor->cancelList();
  QTest::keyClick(editor, Qt::Key_Return);
  QTest::keyClicks(editor, "app.");
  ASSERT_TRUE(WaitFor([&] { return editor->isListActive(); }));
  // Emitting the signal stands for choosing an entry; "getItem()" is inserted after "app.".
  emit editor->userListActivated(1, "getItem(index): object");
  EXPECT_EQ(editor->text(), "item.\napp.getItem()");

  // Ctrl+Space on an empty word offers app and item; on another word nothing.
  editor->setText("x = ");
  editor->setCursorPosition(0, 4);
  // The word before the cursor after "x = " is empty, so Ctrl+Space offers app and item.
  QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
  EXPECT_TRUE(editor->isListActive());
  emit editor->userListActivated(1, "item: object");
  editor->cancelList();
  EXPECT_EQ(editor->text(), "x = item");
  editor->setText("foo");
  editor->setCursorPosition(0, 3);
  QTest::keyClick(editor, Qt::Key_Space, Qt::ControlModifier);
  // "foo" has no completions, so no list opens.
  EXPECT_FALSE(editor->isListActive());
}

TEST_F(MethodFrameScriptTest, WindowsStoreOnlyOnCloseAndApply)
{
  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  editor->setText("return 1;");
  WhenModalShows<TfrmJSScript>([](TfrmJSScript& w) {
    EXPECT_EQ(w.windowTitle(), "Script");
    EXPECT_TRUE(w.ui->lblDescriptionScript->isVisible());
    EXPECT_FALSE(w.ui->lblDescriptionPreScript->isVisible());
    EXPECT_EQ(w.ui->lblScriptBegin->text(), "function(index, item) {");
    EXPECT_EQ(w.ui->Editor->text(), "return 1;");
    w.ui->Editor->setText("return 2;");
    // Close stores the window's text in the frame and the method with one signal.
    w.ui->btnClose->click();
  });
  scriptFrame->ui->btnWindow->click();
  EXPECT_EQ(editor->text(), "return 2;");
  EXPECT_EQ(method.Script, "return 2;");
  EXPECT_EQ(changes.count(), 1);

  // The close box stores nothing and leaves the apply button as it was.
  editor->setText("return 3;");
  WhenModalShows<TfrmJSScript>([](TfrmJSScript& w) {
    w.ui->Editor->setText("return 4;");
    w.close();
  });
  scriptFrame->ui->btnWindow->click();
  // The close box discards "return 4;", and Apply stays enabled since the frame's "return 3;" is
  // still unapplied.
  EXPECT_EQ(editor->text(), "return 3;");
  EXPECT_EQ(method.Script, "return 2;");
  EXPECT_TRUE(scriptFrame->ui->btnApply->isEnabled());

  // The pre-batch script also stores the frame's per-item script.
  WhenModalShows<TfrmJSScript>([](TfrmJSScript& w) {
    EXPECT_TRUE(w.ui->lblDescriptionPreScript->isVisible());
    EXPECT_EQ(w.ui->pnlTop->height(), 40);
    w.ui->Editor->setText("var g = 1;");
    w.ui->btnClose->click();
  });
  scriptFrame->ui->btnPreScript->click();
  EXPECT_EQ(method.PreScript, "var g = 1;");
  // Both scripts are stored together, and the count rises by only one.
  EXPECT_EQ(method.Script, "return 3;");
  EXPECT_EQ(changes.count(), 2);
}

class JSConsoleTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    for (const char* path : {"/d/Photo1.jpg", "/d/b.txt", "/d/my photo.png", "/d/c.txt"})
      list.Add(std::make_unique<TRenInfo>(path, true));
    // New names equal the old ones, so items start out unchanged.
    for (int i = 0; i < list.Count(); ++i) list.GetItem(i).NewName = list.GetItem(i).Name + list.GetItem(i).Extension;
    TBatchMethodScript script;
    // The escaped break reaches the script as "\n" inside its string, so item 1 logs two lines.
    script.Script = "log('item ' + index); if (index == 1) log('two\\nlines');";
    script.PreScript = "log('start');";
    // Runs the pre-script and the per-item script here, so the console has logs to read.
    script.Execute(list.Items(), true);
  }
  TBatchList list;
};

TEST_F(JSConsoleTest, FiltersShowTheLogsOfTheChosenItems)
{
  TfrmJSConsole console;
  console.Items = &list;
  console.show();
  auto& ui = *console.ui;
  EXPECT_EQ(console.windowTitle(), "JS Console");
  ASSERT_EQ(ui.cbFilter->count(), 4);
  EXPECT_EQ(ui.cbFilter->itemText(3), "Filename match (regex)");
  // Unfiltered, the pre-script's log comes first and then each item's lines in order.
  EXPECT_EQ(ui.Editor->text(), "start\nitem 0\nitem 1\ntwo\nlines\nitem 2\nitem 3");
  EXPECT_FALSE(ui.lblMatch->isVisible());

  ui.edtMatch->setText("PHOTO");
  ui.cbFilter->setCurrentIndex(2);
  EXPECT_TRUE(ui.edtMatch->isVisible());
  EXPECT_FALSE(ui.edtMatchNumber->isVisible());
  // "PHOTO" matches Photo1.jpg and "my photo.png" regardless of case; each matching item's lines
  // are followed by an empty line.
  EXPECT_EQ(ui.Editor->text(), "item 0\n\nitem 2\n\n");
  EXPECT_EQ(ui.lblDesc->text(), "2 matches");

  ui.edtMatchNumber->setText("2");
  ui.cbFilter->setCurrentIndex(1);
  EXPECT_TRUE(ui.edtMatchNumber->isVisible());
  EXPECT_TRUE(ui.udMatchNumber->isVisible());
  // Number "2" picks the second item, index 1, so the number counts from 1.
  EXPECT_EQ(ui.Editor->text(), "item 1\ntwo\nlines\n\n");
  EXPECT_EQ(ui.lblDesc->text(), "OK");
  ui.edtMatchNumber->setText("9");
  // Typed numbers go through timerChange; once it fires, 9 is past the four items, so text and
  // label are empty.
  EXPECT_TRUE(console.timerChange->isActive());
  ASSERT_TRUE(WaitFor([&] { return !console.timerChange->isActive(); }));
  EXPECT_EQ(ui.Editor->text(), "");
  EXPECT_EQ(ui.lblDesc->text(), "");

  ui.edtMatch->setText("\\.(png|TXT)$");
  ui.cbFilter->setCurrentIndex(3);
  // The expression ignores case: "my photo.png", b.txt and c.txt match, so there are three.
  EXPECT_EQ(ui.lblDesc->text(), "3 matches");
  console.close();
}

TEST_F(JSConsoleTest, TimeoutShowsTheErrorFirstAndTheFilterIsRemembered)
{
  // Set directly: the error is shown before the log lines.
  ScriptError = "InternalError: interrupted";
  ScriptLogLines = {"a", "Script timeout: Running time: 3010ms"};
  {
    TfrmJSConsole console;
    console.Items = &list;
    console.show();
    EXPECT_EQ(console.ui->Editor->text(), "InternalError: interrupted\na\nScript timeout: Running time: 3010ms");
    console.ui->edtMatch->setText("b.t");
    console.ui->edtMatchNumber->setText("x");
    console.ui->cbFilter->setCurrentIndex(2);
    console.close();
  }
  EXPECT_EQ(Config.JsConsoleFilterIndex, 2);
  EXPECT_EQ(Config.JsConsoleFilterMatch, "b.t");
  // The non-numeric "x" is stored as 1.
  EXPECT_EQ(Config.JsConsoleFilterMatchIndex, 1);
  // The filter also reaches the saved settings file.
  EXPECT_NE(SavedConfig().find("\"jsconsole.filter.match\": \"b.t\""), std::string::npos);
  TfrmJSConsole again;
  again.Items = &list;
  again.show();
  EXPECT_EQ(again.ui->cbFilter->currentIndex(), 2);
  EXPECT_EQ(again.ui->edtMatch->text(), "b.t");
  // The reopened console starts with the remembered filter; "b.t" appears only in b.txt.
  EXPECT_EQ(again.ui->lblDesc->text(), "1 matches");
  again.close();
}

// From the quick-add bar to a run and a reloaded preset, with the console on the list.
TEST_F(JSConsoleTest, ScriptInTheWindowFromQuickAddToPreset)
{
  const std::string dir = testenv::MakeTempDir("script");
  QStringList paths;
  for (const char* name : {"one.txt", "two.txt"}) {
    testenv::WriteFile(dir + "/" + name, "x");
    paths << QString::fromStdString(dir + "/" + name);
  }
  Config.MainSkipPreRenaming = true;
  TTolvMain window;
  window.show();
  window.AddFilesToList(paths);
  EXPECT_TRUE(window.findChild<QWidget*>("pnlMenuTools")->isVisible());
  EXPECT_TRUE(window.findChild<QWidget*>("btnJSConsole")->isVisible());
  // The Tools group's other commands come with their own windows; Metadata stays hidden.
  EXPECT_FALSE(window.findChild<QWidget*>("btnMetadata")->isVisible());

  window.findChild<QToolButton*>("btnQuickAdd_script")->click();
  TMethodPanel& panel = window.MethodPanel();
  ASSERT_EQ(panel.Methods().Count(), 1);
  auto& frame = dynamic_cast<TMethodFrameScript&>(*panel.Methods()[0]->Frame);
  frame.ui->Editor->setText("log(item.name); return item.name.toUpperCase();");
  frame.ui->btnApply->click();
  // New names are computed after Apply rather than at once, hence the wait; the base name is
  // upper-cased and the extension kept.
  ASSERT_TRUE(WaitFor([&] { return window.Items().GetItem(0).NewName == "ONE.txt"; }))
    << window.Items().GetItem(0).NewName;
  EXPECT_EQ(window.Items().GetItem(1).NewName, "TWO.txt");

  WhenModalShows<TfrmJSConsole>([&](TfrmJSConsole& c) {
    EXPECT_EQ(c.Items, &window.Items());
    // The console shows each item's logged name from the last run.
    EXPECT_EQ(c.ui->Editor->text(), "one\ntwo");
    c.close();
  });
  window.findChild<QToolButton*>("btnJSConsole")->click();

  // Saved before the run, so the reload below checks that the script survives a round trip.
  panel.SaveMethodsToFile(dir + "/script.tolv", false);
  // The console has closed: the shortcut needs its window active again.
  window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // F9 runs the renaming; the wait is for the files on disk to carry the new names.
  QTest::keyClick(&window, Qt::Key_F9);
  ASSERT_TRUE(WaitFor([&] { return PathExists(dir + "/ONE.txt") && PathExists(dir + "/TWO.txt"); }))
    << window.Items().Count() << " " << (window.Items().Count() ? window.Items().GetItem(0).GetErrorText() : "");

  panel.ClearMethods();
  panel.LoadPresetFile(dir + "/script.tolv", false);
  ASSERT_EQ(panel.Methods().Count(), 1);
  auto& loaded = dynamic_cast<TMethodFrameScript&>(*panel.Methods()[0]->Frame);
  // Clearing and reloading restores the script in a new frame's editor.
  EXPECT_EQ(loaded.ui->Editor->text(), "log(item.name); return item.name.toUpperCase();");
}

TEST_F(JSConsoleTest, EditMenuWorksOnTheScriptWindowEditor)
{
  TTolvMain window;
  ASSERT_NE(window.EditPopup, nullptr);
  TfrmJSScript script(&window);
  script.ui->Editor->setText("abc");
  // Selects "ab", so Cut leaves "c".
  script.ui->Editor->setSelection(0, 0, 0, 2);
  // PopupEditMenu blocks until the menu closes, so the checks are queued to run inside its event
  // loop.
  QTimer::singleShot(0, [&] {
    auto* menu = window.EditPopup;
    EXPECT_TRUE(menu->findChild<QAction*>("mniCut")->isEnabled());
    EXPECT_TRUE(menu->findChild<QAction*>("mniSelectAll")->isEnabled());
    EXPECT_NE(menu->findChild<QAction*>("mniInsertTag"), nullptr);
    menu->findChild<QAction*>("mniCut")->trigger();
    menu->close();
  });
  window.PopupEditMenu(script.ui->Editor, QPoint(0, 0));
  EXPECT_EQ(script.ui->Editor->text(), "c");
}

} // namespace
