/*
 * Tests the list method frame, where a QScintilla editor holds one new name per line and each edit
 * is written to the method's NewNames. The helpers drive the modal windows that the frame's
 * buttons open. AnswerNextBox answers a message box, PickFile chooses a path in a file dialog, and
 * ShowsText waits for the editor's text. The tests cover how names are stored and trimmed, loading
 * with folder parts cut off and non-UTF-8 files refused, and saving with an overwrite question.
 * They also cover populating the list from the main window's items.
 */
#include "main/MainU.h"
#include "methods/MethodFrameListU.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "settings/Config.h"

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <Qsci/qsciscintilla.h>
#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Answers the next message box, which may open after another modal window has closed.
void AnswerNextBox(QMessageBox::StandardButton Answer, QString* Text = nullptr)
{
  // A repeating timer, because the box may not be open yet on the first tick; each tick returns
  // until the active modal widget is a message box. It is left unparented and deletes itself once
  // it has clicked.
  auto* poll = new QTimer;
  QObject::connect(poll, &QTimer::timeout, poll, [poll, Answer, Text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    // The text is read before the click, because the click closes the box.
    if (Text) *Text = box->text();
    box->button(Answer)->click();
    poll->deleteLater();
  });
  poll->start(10);
}

// Picks Path in the next file dialog.
void PickFile(const std::string& Path, const char* ObjectName, QStringList* Filters = nullptr, QString* Title = nullptr)
{
  // Arranged before the button click, since the dialog opens modally inside that click.
  WhenModalShows<QFileDialog>([=](QFileDialog& d) {
    EXPECT_EQ(d.objectName(), ObjectName);
    if (Filters) *Filters = d.nameFilters();
    if (Title) *Title = d.windowTitle();
    d.selectFile(QString::fromStdString(Path));
    static_cast<QDialog&>(d).accept();
  });
}

// Whether the editor comes to hold Text once it has painted what was typed.
bool ShowsText(QsciScintilla* Editor, const QString& Text)
{
  // Polls up to 500 times at 20 ms, about ten seconds, and qWait runs the event loop so the editor
  // can paint.
  for (int i = 0; i < 500 && Editor->text() != Text; ++i) QTest::qWait(20);
  return Editor->text() == Text;
}

class MethodFrameListTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // Each test gets its own folder for the list files it writes and reads.
    dir = testenv::MakeTempDir("list");
    frame.reset(CreateMethodFrame(method, &parent));
    listFrame = dynamic_cast<TMethodFrameList*>(frame.get());
    ASSERT_NE(listFrame, nullptr);
  }
  QToolButton* Button(const char* Name) { return frame->findChild<QToolButton*>(Name); }

  std::string dir;
  TBatchMethodList method;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame;
  TMethodFrameList* listFrame = nullptr;
};

TEST_F(MethodFrameListTest, EditorHoldsTheNamesAndEveryEditReachesTheMethod)
{
  auto* editor = frame->findChild<QsciScintilla*>("NewNames");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_list");
  // This frame has no condition button.
  EXPECT_EQ(frame->findChild<QWidget*>("btnCondition"), nullptr);
  EXPECT_TRUE(editor->marginLineNumbers(0));
  EXPECT_GT(editor->marginWidth(0), 0);
  EXPECT_EQ(editor->whitespaceVisibility(), QsciScintilla::WsVisible);
  EXPECT_EQ(Button("btnLoad")->text(), "Load list");
  EXPECT_EQ(Button("btnSave")->text(), "Save list");
  EXPECT_EQ(Button("btnPopulate")->text(), "Populate list");

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  method.NewNames = {"one", "", "two"};
  method.ApplyTo = atNameAndExtension;
  // Filling from the method emits no OnChange.
  frame->SetMethod(&method);
  EXPECT_EQ(changes.count(), 0);
  // Names are joined by line breaks, so the empty middle name shows as an empty line.
  EXPECT_EQ(editor->text(), "one\n\ntwo");
  EXPECT_EQ(frame->findChild<QComboBox*>("cbApplyTo")->currentIndex(), 2);

  editor->setCursorPosition(2, 3);
  QTest::keyClicks(editor->viewport(), "s");
  EXPECT_EQ(method.NewNames, (Lines{"one", "", "twos"}));
  EXPECT_EQ(changes.count(), 1);
  editor->clear();
  // An empty editor gives no names at all, not one empty name.
  EXPECT_EQ(method.NewNames, Lines{});
  editor->setText("a\n");
  EXPECT_EQ(method.NewNames, (Lines{"a", ""})) << "a final break starts an empty line";
}

TEST_F(MethodFrameListTest, TrailingBlanksNeverReachTheNames)
{
  auto* editor = frame->findChild<QsciScintilla*>("NewNames");
  frame->SetMethod(&method);
  // Shown: the editor reports caret moves as it paints.
  frame->resize(400, 300);
  frame->show();
  parent.show();
  editor->setFocus();
  // While the cursor stays on the line its blanks are shown, so "a b" can be typed; the
  // method gets the name without them.
  QTest::keyClicks(editor->viewport(), "name  ");
  EXPECT_EQ(editor->text(), "name  ");
  // The editor keeps the typed blanks, but the method gets the trimmed name.
  EXPECT_EQ(method.NewNames, Lines{"name"});
  QTest::keyClicks(editor->viewport(), "x ");
  EXPECT_EQ(method.NewNames, Lines{"name  x"}) << "blanks inside a name stay";
  // The line the cursor leaves loses its blanks, once the editor has shown the move.
  QTest::keyClick(editor->viewport(), Qt::Key_Return);
  // Trimming waits for the editor to paint the caret move, hence ShowsText rather than an
  // immediate check.
  EXPECT_TRUE(ShowsText(editor, "name  x\n"));
  QTest::keyClicks(editor->viewport(), "second ");
  EXPECT_EQ(method.NewNames, (Lines{"name  x", "second"}));
  QTest::keyClick(editor->viewport(), Qt::Key_Up);
  // Moving up leaves "second ", so its blank is removed from the text as well.
  EXPECT_TRUE(ShowsText(editor, "name  x\nsecond"));
  EXPECT_EQ(method.NewNames, (Lines{"name  x", "second"}));
  // Names set as a whole come out without them too.
  editor->setText("one \ntwo\t\n ");
  // Each line is trimmed; the last line held only a blank and becomes an empty name.
  EXPECT_EQ(method.NewNames, (Lines{"one", "two", ""}));
}

TEST_F(MethodFrameListTest, LoadingCutsFolderPartsAndRefusesWhatIsNotUtf8)
{
  // Each row gives the file's bytes and the expected lines; empty lines mean the file is refused.
  struct Row {
    const char* name;
    std::string bytes;
    Lines lines; // empty: refused
  } rows[] = {
      {"folders and an empty line", "/photos/a.jpg\r\nb.jpg\r\n\r\n", {"a.jpg", "b.jpg", ""}},
      {"a backslash is part of a name", "C:\\photos\\a.jpg\nx/", {"C:\\photos\\a.jpg", ""}},
      {"a byte-order mark", "\xEF\xBB\xBF\xC3\xBC.txt", {"\xC3\xBC.txt"}},
      {"UTF-16", std::string("\xFF\xFE" "a\0\n\0", 6), {}},
      {"Latin-1", "caf\xE9", {}},
      {"a NUL byte", std::string("a\0b", 3), {}},
  };
  for (const Row& row : rows) {
    // Resetting to "kept" before each row shows that a refused load leaves the old names in place.
    method.NewNames = {"kept"};
    frame->SetMethod(&method);
    QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
    testenv::WriteFile(dir + "/in.txt", row.bytes);
    QStringList filters;
    QString title, error;
    PickFile(dir + "/in.txt", "OpenDialog1", &filters, &title);
    // Only refused rows open an error box, so the answer is arranged only for them.
    if (row.lines.empty()) AnswerNextBox(QMessageBox::Ok, &error);
    Button("btnLoad")->click();
    EXPECT_EQ(title, "Load list") << row.name;
    EXPECT_EQ(filters, (QStringList{"Text list (*.txt)", "All (*)"})) << row.name;
    if (row.lines.empty()) {
      EXPECT_EQ(error, QString::fromStdString("The list \"" + dir + "/in.txt\" cannot be loaded: it is not UTF-8 text."))
        << row.name;
      EXPECT_EQ(listFrame->EditorLines(), Lines{"kept"}) << row.name;
      EXPECT_EQ(changes.count(), 0) << row.name;
    } else {
      EXPECT_EQ(listFrame->EditorLines(), row.lines) << row.name;
      EXPECT_EQ(method.NewNames, row.lines) << row.name;
      EXPECT_EQ(changes.count(), 1) << row.name;
    }
  }
}

TEST_F(MethodFrameListTest, SavedListLoadsBackAndAnExistingFileIsKeptOnNo)
{
  method.NewNames = {"x y", "", "\xC3\xBC", "last"};
  frame->SetMethod(&method);
  const std::string path = dir + "/out.txt";
  PickFile(path, "SaveDialog1");
  Button("btnSave")->click();
  // Each name is followed by a break, the last one included, and the empty name is an empty line.
  EXPECT_EQ(testenv::ReadFile(path), "x y\n\n\xC3\xBC\nlast\n");

  method.NewNames = {"other"};
  frame->SetMethod(&method);
  QString question;
  PickFile(path, "SaveDialog1");
  // Answering No leaves the file as the first save wrote it.
  AnswerNextBox(QMessageBox::No, &question);
  Button("btnSave")->click();
  EXPECT_EQ(question, QString::fromStdString("Overwrite file?\n\nYou are about to overwrite the file \"" + path +
                                             "\". Do you want to continue?"));
  EXPECT_EQ(testenv::ReadFile(path), "x y\n\n\xC3\xBC\nlast\n");

  PickFile(path, "OpenDialog1");
  Button("btnLoad")->click();
  // The final break ends the last line here rather than adding an empty name, so the four names
  // come back unchanged.
  EXPECT_EQ(method.NewNames, (Lines{"x y", "", "\xC3\xBC", "last"}));

  method.NewNames = {"other"};
  frame->SetMethod(&method);
  PickFile(path, "SaveDialog1");
  AnswerNextBox(QMessageBox::Yes);
  Button("btnSave")->click();
  // Yes overwrites the file with the single name.
  EXPECT_EQ(testenv::ReadFile(path), "other\n");
}

using MethodFrameListPopulateTest = TempSettingsTest;

TEST_F(MethodFrameListPopulateTest, OneLinePerItemTheMethodGets)
{
  const std::string dir = testenv::MakeTempDir("populate");
  QStringList paths;
  // Two files share the base "photo", one has two dots, and one starts with a dot.
  for (const char* name : {"photo.jpg", "photo.xmp", "archive.tar.gz", ".profile"}) {
    testenv::WriteFile(dir + "/" + name, "x");
    paths << QString::fromStdString(dir + "/" + name);
  }
  TTolvMain window;
  window.show();
  window.AddFilesToList(paths);
  // The quick-add button puts a list method first in the panel; its frame and method are taken
  // from there.
  window.findChild<QToolButton*>("btnQuickAdd_list")->click();
  TMethodFrame* frame = window.MethodPanel().Methods()[0]->Frame;
  auto& method = static_cast<TBatchMethodList&>(*window.MethodPanel().Methods()[0]->Method);
  struct Row {
    const char* name;
    bool pairs;
    TApplyTo applyTo;
    QMessageBox::StandardButton answer;
    Lines lines;
  } rows[] = {
      {"names", true, atName, QMessageBox::Yes, {"photo", "archive.tar", ".profile"}},
      {"extensions", true, atExtension, QMessageBox::Yes, {".jpg", ".gz", ""}},
      {"whole names", true, atNameAndExtension, QMessageBox::Yes, {"photo.jpg", "archive.tar.gz", ".profile"}},
      {"without pair renaming", false, atName, QMessageBox::Yes, {"photo", "photo", "archive.tar", ".profile"}},
      {"answered no", true, atExtension, QMessageBox::No, {"kept"}},
  };
  for (const Row& row : rows) {
    // Config is global, so each row sets pair renaming before it populates.
    Config.RenamePairRename = row.pairs;
    method.NewNames = {"kept"};
    method.ApplyTo = row.applyTo;
    frame->SetMethod(&method);
    QString question;
    AnswerNextBox(row.answer, &question);
    frame->findChild<QToolButton*>("btnPopulate")->click();
    EXPECT_EQ(question, "Populate the text box with the original names of the items in the list?") << row.name;
    EXPECT_EQ(method.NewNames, row.lines) << row.name;
  }
}

} // namespace
