#include "GuiHelper.h"
#include "batch/LinkLabel.h"
#include "batch/BatchResultFrameU.h"
#include "batch/ProgressU.h"
#include "batch/UndoBatchU.h"
#include "main/MainU.h"
#include "methods/MethodPanelU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "app/WindowLanguage.h"
#include "engine/batch/TestMounts.h"
#include "engine/batch/UndoStore.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "engine/methods/MethodNewName.h"
#include "engine/tags/TagParser.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProgressBar>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <QTreeView>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// Answers the next message box with OK (or the button given) and keeps its text.
void AnswerBox(QString& Text, QMessageBox::StandardButton Answer = QMessageBox::Ok)
{
  WhenShown("MessageBox", [&Text, Answer](QWidget& Box) {
    Text = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).button(Answer)->click();
  });
}

class ResultAndUndoTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    dir = testenv::MakeTempDir("result");
  }
  void TearDown() override
  {
    TagParser = TTagParser();
    ResetToEnglish(); // after a test that opened windows in another language
    TempSettingsTest::TearDown();
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  static QString Text(QWidget& W, const char* Name) { return W.findChild<QLabel*>(Name)->text(); }
  static void Click(QWidget& W, const char* Name)
  {
    auto* link = W.findChild<QLabel*>(Name);
    ASSERT_NE(link, nullptr) << Name;
    QTest::mouseClick(link, Qt::LeftButton);
  }
  static std::vector<std::string> ListedPaths(TTolvMain& w)
  {
    std::vector<std::string> paths;
    for (int i = 0; i < w.Items().Count(); ++i) paths.push_back(w.Items().GetItem(i).Filename);
    return paths;
  }
  std::string dir;
};

// ---- The result panel ----

TEST_F(ResultAndUndoTest, ResultPanelCountsAndAddsItemsBackInTheBatchMode)
{
  auto w = std::make_unique<TTolvMain>();
  auto method = TBatchMethodNewName::Create();
  static_cast<TBatchMethodNewName&>(*method).Mask = "<Name>_ok";
  w->MethodPanel().InsertMethodUI(std::move(method), false);
  w->show();
  QStringList files;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    WriteFile(P(std::string(name) + ".txt"), name);
    files << QString::fromStdString(P(std::string(name) + ".txt"));
  }
  w->AddPaths(files, {});
  // b and d get a name no file may hold.
  w->Items().GetItem(1).NewNameOverride = "b?.txt";
  w->Items().GetItem(3).NewNameOverride = "d?.txt";
  Config.MainSkipPreRenaming = true;
  ClickWhenShown("ProgressError", "btnSkip");
  w->StartBatch();
  ASSERT_NE(w->ProgressWindow(), nullptr);
  w->ProgressWindow()->close();

  TBatchResultFrame* frame = w->ResultFrame();
  ASSERT_NE(frame, nullptr);
  EXPECT_TRUE(frame->isVisible());
  EXPECT_EQ(Text(*frame, "lblTotalNumber"), "5");
  EXPECT_EQ(Text(*frame, "lblNumberErrors"), "2");
  EXPECT_EQ(frame->findChild<QLabel*>("lblNumberErrors")->palette().color(QPalette::WindowText),
            TAppGuiHelper::ErrorColor);
  EXPECT_TRUE(frame->findChild<QLabel*>("btnShowErrors")->isVisible());
  EXPECT_EQ(frame->findChild<QLabel*>("linkAddErrors")->toolTip(), "2 Items");
  EXPECT_EQ(frame->findChild<QLabel*>("linkAddSuccessfulItems")->toolTip(), "3 Items");
  auto* status = w->findChild<QLabel*>("lblStatusLastResult");
  EXPECT_TRUE(status->isVisible());
  EXPECT_EQ(status->text(), "Last result");

  // The record knows what the batch left at each new path.
  TUndoJobList jobs;
  jobs.LoadFromFolder();
  ASSERT_EQ(jobs.Count(), 1);
  TUndoList record;
  record.LoadFromFile(jobs.Jobs[0].FileName);
  ASSERT_EQ(record.Count(), 3);
  std::optional<TFileStamp> left = ReadFileStamp(P("a_ok.txt"), TStampRead::Quick);
  if (left) {
    left->Device = 0; // the volume is named by its own id alone
    left->Mount = 0;  // a mount is this session's
  }
  EXPECT_EQ(record.Items[0].Stamp, left);

  // After a switch to folders the failed files still come back as files.
  w->SetFileMode(false);
  ASSERT_FALSE(w->FileMode());
  Click(*frame, "linkAddErrors");
  EXPECT_TRUE(w->FileMode());
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({P("b.txt"), P("d.txt")}));

  // A later run stopped at its question discards its progress window; the panel still lists
  // the errors of its own batch.
  w->Items().GetItem(0).NewNameOverride = "b?.txt";
  ClickWhenShown("ProgressError", "btnStop");
  w->StartBatch();
  EXPECT_EQ(w->ProgressWindow(), nullptr);
  EXPECT_EQ(w->ResultFrame(), frame);
  QStringList rows;
  WhenShown("BatchResultErrors", [&rows](QWidget& Dialog) {
    auto* list = Dialog.findChild<QTreeWidget*>("ListView1");
    for (int i = 0; i < list->topLevelItemCount(); ++i)
      rows << list->topLevelItem(i)->text(0) + " " + list->topLevelItem(i)->text(1);
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  Click(*frame, "btnShowErrors");
  EXPECT_EQ(rows, QStringList({QString::fromStdString(P("b.txt")) + " 102", QString::fromStdString(P("d.txt")) + " 102"}));

  // Adding items hid the panel; the status link toggles it, and "X" hides it.
  auto* panel = w->findChild<QWidget*>("pnlLastResult");
  ASSERT_FALSE(panel->isVisible());
  QTest::mouseClick(status, Qt::LeftButton);
  EXPECT_TRUE(panel->isVisible());
  QTest::mouseClick(status, Qt::LeftButton);
  EXPECT_FALSE(panel->isVisible());
  QTest::mouseClick(status, Qt::LeftButton);
  ASSERT_TRUE(panel->isVisible());
  frame->findChild<QAbstractButton*>("btnClose")->click();
  EXPECT_FALSE(panel->isVisible());
}

TEST_F(ResultAndUndoTest, ResultPanelFitsTheWindowInsteadOfWideningIt)
{
  Config.MainSkipPreRenaming = true;
  for (const int width : {1000, 800}) {
    auto w = std::make_unique<TTolvMain>();
    auto method = TBatchMethodNewName::Create();
    static_cast<TBatchMethodNewName&>(*method).Mask = "<Name>_" + std::to_string(width);
    w->MethodPanel().InsertMethodUI(std::move(method), false);
    w->show();
    w->resize(width, 680);
    QCoreApplication::processEvents();
    WriteFile(P("a.txt"), "a");
    w->AddPaths({QString::fromStdString(P("a.txt"))}, {});
    w->StartBatch();
    QCoreApplication::processEvents();
    TBatchResultFrame* frame = w->ResultFrame();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(frame->isVisible());
    EXPECT_EQ(w->width(), width) << "the window keeps the width the user gave it";
    // Every text is shown whole, inside the panel.
    const QRect panel = frame->rect();
    for (QLabel* label : frame->findChildren<QLabel*>()) {
      if (!label->isVisible()) continue;
      const QRect shown(label->mapTo(frame, QPoint(0, 0)), label->size());
      EXPECT_TRUE(panel.contains(shown)) << width << " " << label->objectName().toStdString();
      EXPECT_GE(label->width(), label->sizeHint().width()) << width << " " << label->objectName().toStdString();
      EXPECT_GE(label->height(), label->sizeHint().height()) << width << " " << label->objectName().toStdString();
    }
    if (w->ProgressWindow()) w->ProgressWindow()->close();
    WriteFile(P("a.txt"), "a"); // the next window renames it again
  }
}

TEST_F(ResultAndUndoTest, ResultPanelWithoutErrorsHidesTheErrorsLink)
{
  QWidget owner;
  TBatchResultFrame frame(&owner, {"/x/a"}, {}, {"/x/a"}, {}, true, {});
  owner.show();
  EXPECT_TRUE(frame.findChild<QLabel*>("btnShowErrors")->isHidden());
  EXPECT_EQ(Text(frame, "lblNumberErrors"), "0");
  EXPECT_NE(frame.findChild<QLabel*>("lblNumberErrors")->palette().color(QPalette::WindowText),
            TAppGuiHelper::ErrorColor);
  std::vector<std::string> added;
  bool asFiles = false;
  frame.OnAddPaths = [&](const std::vector<std::string>& Paths, bool FileMode) {
    added = Paths;
    asFiles = FileMode;
  };
  Click(frame, "linkAddAll");
  EXPECT_EQ(added, std::vector<std::string>({"/x/a"}));
  EXPECT_TRUE(asFiles);
}

// ---- The undo window ----

class UndoWindowTest : public ResultAndUndoTest {
protected:
  // A record of a batch that has been done, stamped as the runner stamps it.
  std::string Record(const std::vector<std::pair<std::string, std::string>>& Items, TBatchMode Mode = bmRename)
  {
    TUndoList list;
    list.BatchMode = Mode;
    for (const auto& [from, to] : Items) {
      list.Add(P(from), P(to));
      list.Items.back().Stamp = ReadFileStamp(P(to));
    }
    return list.SaveToNewFile("");
  }
  static QStringList Rows(TUndoBatchForm& Form, int Column)
  {
    QStringList rows;
    auto& model = Form.FilesModel();
    for (int i = 0; i < model.rowCount(); ++i) rows << model.index(i, Column).data().toString();
    return rows;
  }
  // Waits until the window's worker has done all it was given, every row's state asked for as a
  // view asks for it, and until its answers are shown.
  static void Wait(TUndoBatchForm& Form)
  {
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
          Rows(Form, TUndoFilesModel::ColStatus);
          return !Form.Working();
        },
        120000));
  }
  static void SelectJob(TUndoBatchForm& Form, int Row)
  {
    Wait(Form);
    Form.findChild<QListWidget*>("listUndoJobs")->setCurrentRow(Row);
    Wait(Form);
  }
  static void Undo(TUndoBatchForm& Form)
  {
    Form.findChild<QAbstractButton*>("btnUndoList")->click();
    Wait(Form);
  }
  // An undo of the copy "backup/a" in Record, cut short where the copy stood aside to be deleted.
  void UndoCutWhileTheCopyStandsAside(const std::string& Record)
  {
    TUndoList list;
    list.LoadFromFile(Record);
    SetFileStepHook([](std::string_view Step) {
      if (Step == "set aside") throw std::runtime_error("cut short");
    });
    EXPECT_THROW(RevertUndoList(list, {true}), std::runtime_error);
    SetFileStepHook({});
    ASSERT_NE(::access(P("backup/a").c_str(), F_OK), 0) << "the copy stands aside";
  }
  // A record of four copies of 3 MiB made in Folder's "backup", as the runner stamps them.
  static void RecordCopiesOn(const std::string& Folder)
  {
    const std::string photo(3 << 20, 'p');
    TUndoList list;
    list.BatchMode = bmCopy;
    for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov"}) {
      WriteFile(Folder + "/" + name, photo);
      WriteFile(Folder + "/backup/" + name, photo);
      list.Add(Folder + "/" + name, Folder + "/backup/" + name);
      list.Items.back().Stamp = ReadFileStamp(Folder + "/backup/" + name);
    }
    list.SaveToNewFile("");
  }
  // The bytes this thread alone (or with "/proc/self/io", the whole process) has read through
  // read(2) and its kin so far.
  static long long ThreadBytesRead(const char* Io = "/proc/thread-self/io")
  {
    std::ifstream io(Io);
    std::string key;
    long long value = 0;
    while (io >> key >> value)
      if (key == "rchar:") return value;
    return -1;
  }
  // Turns the event loop, every row's state asked for, until the process has read Bytes more
  // than From: a compare of the window's worker is under way. False after a minute.
  static bool AwaitReading(TUndoBatchForm& Form, long long From, long long Bytes)
  {
    QElapsedTimer clock;
    clock.start();
    while (ThreadBytesRead("/proc/self/io") - From < Bytes) {
      if (clock.elapsed() > 60000) return false;
      QCoreApplication::processEvents();
      Rows(Form, TUndoFilesModel::ColStatus);
    }
    return true;
  }
};

TEST_F(UndoWindowTest, ChainIsUndoneInOneClickAndTheRecordGoes)
{
  // The batch renamed b to c, then a to b.
  WriteFile(P("c"), "was b");
  WriteFile(P("b"), "was a");
  Record({{"b", "c"}, {"a", "b"}});
  TUndoBatchForm form(nullptr);
  form.show();
  Wait(form);
  auto* jobs = form.findChild<QListWidget*>("listUndoJobs");
  ASSERT_EQ(jobs->count(), 1);
  EXPECT_FALSE(form.findChild<QAbstractButton*>("btnUndoList")->isEnabled());
  SelectJob(form, 0);
  EXPECT_TRUE(form.findChild<QAbstractButton*>("btnUndoList")->isEnabled());
  EXPECT_EQ(Rows(form, TUndoFilesModel::ColOldName), QStringList({"b", "a"}));
  // The first item's old name is taken by the second one's new name until the second goes
  // back: the state says so, and the revert still takes both back, last first.
  EXPECT_EQ(Rows(form, TUndoFilesModel::ColStatus), QStringList({"Original file still exists", "OK"}));
  EXPECT_EQ(Rows(form, TUndoFilesModel::ColOldFolder).first(), QString::fromStdString(dir));
  EXPECT_EQ(form.FilesModel().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Renamed item");

  QString message;
  AnswerBox(message);
  Undo(form);
  EXPECT_EQ(message, "The batch has been successfully reverted.");
  EXPECT_EQ(ReadFile(P("a")), "was a");
  EXPECT_EQ(ReadFile(P("b")), "was b");
  EXPECT_FALSE(PathExists(P("c")));
  EXPECT_EQ(jobs->count(), 0);
  EXPECT_EQ(form.FilesModel().rowCount(), 0);
  EXPECT_TRUE(QDir(QString::fromStdString(GetAppPath(apkUndoFolder))).entryList({"*.json"}, QDir::Files).isEmpty());
}

// Earlier versions wrote a record without items for a batch whose every operation failed: it
// is listed and selected as any other, and its undo, which has nothing to revert, removes it.
TEST_F(UndoWindowTest, ARecordWithoutItemsIsUndoneByRemovingIt)
{
  Record({});
  TUndoBatchForm form(nullptr);
  form.show();
  Wait(form);
  auto* jobs = form.findChild<QListWidget*>("listUndoJobs");
  ASSERT_EQ(jobs->count(), 1);
  SelectJob(form, 0);
  EXPECT_EQ(form.FilesModel().rowCount(), 0);
  QString message;
  AnswerBox(message);
  Undo(form);
  EXPECT_EQ(message, "The batch has been successfully reverted.");
  EXPECT_EQ(jobs->count(), 0);
  EXPECT_TRUE(QDir(QString::fromStdString(GetAppPath(apkUndoFolder))).entryList({"*.json"}, QDir::Files).isEmpty());
}

TEST_F(UndoWindowTest, MissingFileIsMarkedUncheckedAndThePartialRevertRewritesTheRecord)
{
  WriteFile(P("x2"), "x");
  WriteFile(P("y2"), "y");
  const std::string path = Record({{"x1", "x2"}, {"y1", "y2"}}, bmMove);
  std::remove(P("y2").c_str());
  TUndoBatchForm form(nullptr);
  form.show();
  SelectJob(form, 0);
  EXPECT_EQ(Rows(form, TUndoFilesModel::ColStatus), QStringList({"OK", "Moved file could not be found"}));
  EXPECT_EQ(form.FilesModel().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "Moved item");
  EXPECT_EQ(form.FilesModel().index(1, 2).data(Qt::ForegroundRole).value<QColor>(), TAppGuiHelper::ErrorColor);
  EXPECT_FALSE(form.FilesModel().index(0, 2).data(Qt::ForegroundRole).isValid());

  form.mniUncheckerroneousitemsClick();
  EXPECT_EQ(form.FilesModel().index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  EXPECT_EQ(form.FilesModel().index(1, 0).data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
  QString message;
  AnswerBox(message);
  Undo(form);
  EXPECT_EQ(message, "The batch has been successfully reverted.");
  EXPECT_EQ(ReadFile(P("x1")), "x");
  // The unchecked item stays in the record, which is written again; the job stays.
  TUndoList rest;
  rest.LoadFromFile(path);
  ASSERT_EQ(rest.Count(), 1);
  EXPECT_EQ(rest.Items[0].OldFilename, P("y1"));
  EXPECT_EQ(form.findChild<QListWidget*>("listUndoJobs")->count(), 1);

  // Undoing it now fails: the error count is told, and the row says why.
  SelectJob(form, 0);
  AnswerBox(message);
  Undo(form);
  EXPECT_EQ(message, "Undo batch has ended with 1 errors.");
  EXPECT_EQ(Rows(form, TUndoFilesModel::ColStatus), QStringList({"Moved file could not be found"}));
  EXPECT_TRUE(PathExists(path));
}

TEST_F(UndoWindowTest, ARecordAnotherUndoIsRevertingIsLeftAloneAndTheWindowSaysSo)
{
  WriteFile(P("n"), "n");
  const std::string path = Record({{"o", "n"}});
  // Another program reverting the same record holds its notes file locked.
  const int held = ::open((path + ".undo").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // A new window, the record chosen and "Undo this list" pressed: what the window then says.
  auto undoInANewWindow = [] {
    TUndoBatchForm form(nullptr);
    form.show();
    SelectJob(form, 0);
    QString message;
    AnswerBox(message);
    Undo(form);
    EXPECT_EQ(form.findChild<QListWidget*>("listUndoJobs")->count(), message.startsWith("The batch") ? 0 : 1);
    return message;
  };
  const struct {
    const char* language;
    QString expected;
  } rows[] = {
      {"en", "Another undo is reverting this list right now. Try again when it has ended."},
      {"de", "Diese Liste wird gerade von einem anderen Rückgängigmachen zurückgesetzt. Versuchen Sie es erneut, "
             "wenn es beendet ist."},
  };
  for (const auto& r : rows) {
    UseLanguage(Bin, r.language);
    ApplyLanguage(r.language);
    EXPECT_EQ(undoInANewWindow(), r.expected);
    EXPECT_EQ(ReadFile(P("n")), "n");
    EXPECT_FALSE(PathExists(P("o")));
  }
  ResetToEnglish();
  // Once the other undo has ended, this one goes through.
  ::close(held);
  EXPECT_EQ(undoInANewWindow(), "The batch has been successfully reverted.");
  EXPECT_EQ(ReadFile(P("o")), "n");
  EXPECT_FALSE(PathExists(path));
  EXPECT_FALSE(PathExists(path + ".undo"));
}

TEST_F(UndoWindowTest, ARecordThatCannotBeLoadedIsReportedWhenChosenAndMayBeDeleted)
{
  WriteFile(P("n"), "n");
  Record({{"o", "n"}});
  // A record whose body was damaged: listed all the same (the listing reads no record), and the
  // newer one, written after the other, so listed first.
  TUndoList damaged;
  for (int i = 0; i < 200; ++i) damaged.Add("/a" + std::to_string(i), "/b" + std::to_string(i));
  const std::string broken = damaged.SaveToNewFile("");
  std::string text = ReadFile(broken);
  text.replace(text.rfind("\"oldfilename\""), 1, "@");
  WriteFile(broken, text);
  // Chosen, it is named with what is wrong in the program's words, in the user's language, and
  // goes only when the user says so; the good one can still be undone.
  const struct {
    const char* language;
    QMessageBox::StandardButton answer;
    QString head, tail;
  } rows[] = {
      {"en", QMessageBox::No,
       "The file \"" + QString::fromStdString(broken) + "\" cannot be read: it is not valid JSON (line ",
       ").\n\nThe file is damaged or is no undo record.\n\nDo you want to delete it?"},
      {"de", QMessageBox::Yes,
       "Die Datei „" + QString::fromStdString(broken) +
           "“ kann nicht gelesen werden: sie enthält kein gültiges JSON (Zeile ",
       ").\n\nDie Datei ist beschädigt oder keine Rückgängig-Aufzeichnung.\n\nMöchten Sie sie löschen?"},
  };
  for (const auto& r : rows) {
    UseLanguage(Bin, r.language);
    ApplyLanguage(r.language);
    TUndoBatchForm form(nullptr);
    form.show();
    QString message;
    AnswerBox(message, r.answer);
    SelectJob(form, 0);
    EXPECT_TRUE(message.startsWith(r.head) && message.endsWith(r.tail)) << message.toStdString();
    EXPECT_FALSE(form.findChild<QAbstractButton*>("btnUndoList")->isEnabled());
    EXPECT_EQ(PathExists(broken), r.answer == QMessageBox::No);
    EXPECT_EQ(form.findChild<QListWidget*>("listUndoJobs")->count(), r.answer == QMessageBox::No ? 2 : 1);
  }
  ResetToEnglish();

  // A record that reads as JSON but is no record: its error names what is missing.
  TUndoList odd;
  odd.Add("/a", "/b");
  const std::string oddPath = odd.SaveToNewFile("");
  std::string oddText = ReadFile(oddPath);
  oddText.replace(oddText.find("\"files\": ["), 7, "\"filez\"");
  WriteFile(oddPath, oddText);
  TUndoBatchForm again(nullptr);
  again.show();
  Wait(again);
  auto* jobs = again.findChild<QListWidget*>("listUndoJobs");
  ASSERT_EQ(jobs->count(), 2);
  // The odd record is the newer one: written after the other.
  QString message;
  AnswerBox(message, QMessageBox::No);
  SelectJob(again, 0);
  EXPECT_TRUE(message.contains("files")) << message.toStdString();
  EXPECT_TRUE(message.endsWith("Do you want to delete it?")) << message.toStdString();
  EXPECT_FALSE(again.findChild<QAbstractButton*>("btnUndoList")->isEnabled());
  SelectJob(again, 1);
  EXPECT_TRUE(again.findChild<QAbstractButton*>("btnUndoList")->isEnabled());
}

TEST_F(UndoWindowTest, DeletingAJobAndTheColumnWidthsSetting)
{
  WriteFile(P("n"), "n");
  const std::string path = Record({{"o", "n"}});
  // What an undo noted beside it goes with it.
  WriteFile(path + ".undo", "{\"token\":\"0123456789abcdef0123456789abcdef\"}\n");
  Config.UndoListviewColumnsWidth = "101,102,103,104,105";
  {
    TUndoBatchForm form(nullptr);
    auto* view = form.findChild<QTreeView*>("listUndoFiles");
    EXPECT_EQ(view->header()->sectionSize(2), 103);
    view->header()->resizeSection(0, 77);
    auto* remove = form.findChild<QAction*>("mniDeleteUndoJob");
    SelectJob(form, 0);
    remove->trigger();
    Wait(form);
    EXPECT_FALSE(PathExists(path));
    EXPECT_FALSE(PathExists(path + ".undo"));
    EXPECT_EQ(form.findChild<QListWidget*>("listUndoJobs")->count(), 0);
  }
  EXPECT_EQ(Config.UndoListviewColumnsWidth, "77,102,103,104,105");
  EXPECT_NE(SavedConfig().find("\"undo.listview.columns.width\": \"77,102,103,104,105\""), std::string::npos);
  // Four values for five columns: none applies.
  Config.UndoListviewColumnsWidth = "90,90,90,90";
  TUndoBatchForm form(nullptr);
  EXPECT_NE(form.findChild<QTreeView*>("listUndoFiles")->header()->sectionSize(0), 90);
}

TEST_F(UndoWindowTest, ANotesFileThatIsNoFileAndAnUnprovenFileAreToldInTheUsersLanguage)
{
  WriteFile(P("n"), "n");
  const std::string renamed = Record({{"o", "n"}});
  const std::string notes = renamed + ".undo";
  ASSERT_EQ(::mkfifo(notes.c_str(), 0600), 0);
  // A file renamed on a file system that keeps nothing lasting, and changed since: the newer
  // record, listed first.
  WriteFile(P("renamed"), "c");
  SetFileBirthsKept(false);
  Record({{"before", "renamed"}});
  SetFileBirthsKept(true);
  WriteFile(P("renamed"), "changed");
  const struct {
    const char* language;
    QString unproven, notAFile;
  } rows[] = {
      {"en",
       "This file system keeps no birth time, so this file cannot be proven the one the batch left, and it is left "
       "alone.",
       "The file \"" + QString::fromStdString(notes) +
           "\" beside this list is no regular file, so this list is not undone. Remove it and try again."},
      {"de",
       "Dieses Dateisystem speichert keine Entstehungszeit, daher lässt sich nicht nachweisen, dass diese Datei die "
       "vom Stapel hinterlassene ist, und sie bleibt unangetastet.",
       "Die Datei „" + QString::fromStdString(notes) +
           "“ neben dieser Liste ist keine reguläre Datei, daher wird diese Liste nicht rückgängig gemacht. Entfernen "
           "Sie sie und versuchen Sie es erneut."},
  };
  for (const auto& r : rows) {
    UseLanguage(Bin, r.language);
    ApplyLanguage(r.language);
    TUndoBatchForm form(nullptr);
    form.show();
    SelectJob(form, 0);
    EXPECT_EQ(Rows(form, TUndoFilesModel::ColStatus), QStringList({r.unproven}));
    SelectJob(form, 1);
    QString message;
    AnswerBox(message);
    Undo(form);
    EXPECT_EQ(message, r.notAFile);
    EXPECT_EQ(ReadFile(P("n")), "n");
    EXPECT_FALSE(PathExists(P("o")));
    EXPECT_EQ(form.findChild<QListWidget*>("listUndoJobs")->count(), 2);
  }
  ResetToEnglish();
}

// Copies on a file system that keeps nothing lasting, which only their bytes can prove: the
// window's own thread reads none of them; each row says it is being compared, in no error colour,
// until its compare is done, and then shows its state. A window closed meanwhile drops what is
// still to compare.
TEST_F(UndoWindowTest, CopiesOnlyTheirBytesProveAreComparedAwayFromTheWindow)
{
  SetFileBirthsKept(false);
  const std::string photo(1 << 20, 'p');
  for (const char* name : {"a", "b", "c"}) {
    WriteFile(P(name), photo);
    WriteFile(P(std::string("backup/") + name), photo);
  }
  Record({{"a", "backup/a"}, {"b", "backup/b"}, {"c", "backup/c"}}, bmCopy);
  // c's original was edited since, in its last byte.
  WriteFile(P("c"), photo.substr(0, photo.size() - 1) + "q");
  const QString comparing = "Comparing with the original...";
  {
    TUndoBatchForm closed(nullptr);
    closed.show();
    Wait(closed);
    closed.findChild<QListWidget*>("listUndoJobs")->setCurrentRow(0);
  }
  TUndoBatchForm form(nullptr);
  form.show();
  // Each row's states as they come, after the "Looking..." of the first look.
  std::vector<QStringList> seen(3);
  QObject::connect(&form.FilesModel(), &QAbstractItemModel::dataChanged, [&] {
    for (int i = 0; i < form.FilesModel().rowCount(); ++i) {
      const QModelIndex status = form.FilesModel().index(i, TUndoFilesModel::ColStatus);
      const QString text = status.data().toString();
      if (text == comparing) {
        EXPECT_FALSE(status.data(Qt::ForegroundRole).isValid()) << i;
      }
      if (text != "Looking..." && (seen[i].isEmpty() || seen[i].back() != text)) seen[i] << text;
    }
  });
  const long long before = ThreadBytesRead();
  SelectJob(form, 0);
  form.grab();
  EXPECT_LT(ThreadBytesRead() - before, 1 << 20) << "the window's thread read the copies";
  const QString compared[] = {"OK", "OK", "Original file was replaced or changed after the batch"};
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(seen[i].join(" | ").toStdString(), QStringList({comparing, compared[i]}).join(" | ").toStdString()) << i;
  EXPECT_EQ(form.FilesModel().index(2, TUndoFilesModel::ColStatus).data(Qt::ForegroundRole).value<QColor>(),
            TAppGuiHelper::ErrorColor);
  SetFileBirthsKept(true);
}

// An undo of a copy cut short (here at the step where the copy stood aside to be deleted) left it
// under a private name, and its original was edited since. The window shows its state as the next
// undo will judge it, once what the cut undo left is settled: the copy back, never "reverted".
TEST_F(UndoWindowTest, AStateIsShownAsTheNextUndoJudgesItOnceACutUndoIsSettled)
{
  WriteFile(P("a"), "photo");
  WriteFile(P("backup/a"), "photo");
  const std::string record = Record({{"a", "backup/a"}}, bmCopy);
  ASSERT_NO_FATAL_FAILURE(UndoCutWhileTheCopyStandsAside(record));
  WriteFile(P("a"), "retouched");
  TUndoBatchForm form(nullptr);
  form.show();
  SelectJob(form, 0);
  EXPECT_NE(Rows(form, TUndoFilesModel::ColStatus).first().toStdString(), "Item reverted OK");
  EXPECT_EQ(ReadFile(P("backup/a")), "photo") << "the copy is back under its name";
}

// Large copies on a real exFAT card through FUSE, the kernel's caches dropped: selecting their
// record answers at once, and the window's own thread reads none of them.
TEST_F(UndoWindowTest, LargeCopiesOnAnExfatCardAreComparedAwayFromTheWindow)
{
  TTestMounts mounts;
  const std::string card = mounts.Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << mounts.Missing;
  RecordCopiesOn(card);
  ASSERT_TRUE(DropCaches());
  TUndoBatchForm form(nullptr);
  form.show();
  const long long before = ThreadBytesRead();
  SelectJob(form, 0);
  form.grab();
  EXPECT_LT(ThreadBytesRead() - before, 1 << 20) << "the window's thread read the copies";
  EXPECT_EQ(Rows(form, TUndoFilesModel::ColStatus), QStringList({"OK", "OK", "OK", "OK"}));
  form.close();
}

// The undo of copies on a real exFAT card, the caches dropped, runs away from the window: its
// thread reads none of them, its event loop turns meanwhile, and the progress bar counts the
// items tried while nothing can start another undo or choose another record.
TEST_F(UndoWindowTest, UndoingCopiesOnAnExfatCardLeavesTheWindowFree)
{
  TTestMounts mounts;
  const std::string card = mounts.Mount(TFs::Exfat);
  if (card.empty()) GTEST_SKIP() << mounts.Missing;
  RecordCopiesOn(card);
  TUndoBatchForm form(nullptr);
  form.show();
  SelectJob(form, 0);
  ASSERT_TRUE(DropCaches());
  auto* bar = form.findChild<QProgressBar*>("ProgressBar1");
  ASSERT_NE(bar, nullptr);
  QList<int> values;
  QObject::connect(bar, &QProgressBar::valueChanged, [&](int Value) { values << Value; });
  int turns = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { turns += bar->isVisible(); });
  timer.start(0);
  QString message;
  AnswerBox(message);
  const long long before = ThreadBytesRead();
  form.findChild<QAbstractButton*>("btnUndoList")->click();
  EXPECT_TRUE(bar->isVisible());
  for (const char* name : {"btnUndoList", "btnClose"})
    EXPECT_FALSE(form.findChild<QAbstractButton*>(name)->isEnabled()) << name;
  EXPECT_FALSE(form.findChild<QListWidget*>("listUndoJobs")->isEnabled());
  form.reject();
  EXPECT_TRUE(form.isVisible()) << "the window waits for its undo";
  Wait(form);
  EXPECT_LT(ThreadBytesRead() - before, 1 << 20) << "the window's thread read the copies";
  EXPECT_GT(turns, 0);
  EXPECT_EQ(bar->maximum(), 4);
  ASSERT_FALSE(values.isEmpty());
  EXPECT_EQ(values.last(), 4);
  EXPECT_FALSE(bar->isVisible());
  EXPECT_EQ(message, "The batch has been successfully reverted.");
  for (const char* name : {"a.mov", "b.mov", "c.mov", "d.mov"}) {
    EXPECT_FALSE(PathExists(card + "/backup/" + name)) << name;
    EXPECT_TRUE(PathExists(card + "/" + name)) << name;
  }
  EXPECT_EQ(form.findChild<QListWidget*>("listUndoJobs")->count(), 0);
}

// Closing the window stops the compare in hand within a block: the worker reads next to nothing
// once the window is closed, and ends.
TEST_F(UndoWindowTest, ClosingTheWindowStopsItsCompare)
{
  SetFileBirthsKept(false);
  const std::string photo(64 << 20, 'p');
  std::vector<std::pair<std::string, std::string>> items;
  for (const std::string name : {"a", "b", "c", "d"}) {
    WriteFile(P(name), photo);
    WriteFile(P("backup/" + name), photo);
    items.emplace_back(name, "backup/" + name);
  }
  Record(items, bmCopy);
  TUndoBatchForm form(nullptr);
  form.show();
  Wait(form);
  const long long start = ThreadBytesRead("/proc/self/io");
  form.findChild<QListWidget*>("listUndoJobs")->setCurrentRow(0);
  ASSERT_TRUE(AwaitReading(form, start, 1 << 20));
  form.close();
  const long long closed = ThreadBytesRead("/proc/self/io");
  EXPECT_FALSE(form.isVisible());
  EXPECT_TRUE(QTest::qWaitFor([] { return TUndoBatchForm::WorkersRunning() == 0; }, 60000));
  EXPECT_LT(ThreadBytesRead("/proc/self/io") - closed, 4 << 20);
  SetFileBirthsKept(true);
}

// The user's undo of a record whose last undo was cut short goes ahead while the window settles
// what that undo left (a large copy set aside, compared with its original): it takes the
// settling over instead of finding the record held.
TEST_F(UndoWindowTest, AnUndoDuringTheWindowsSettlingGoesAhead)
{
  const std::string photo(128 << 20, 'p');
  WriteFile(P("a"), photo);
  WriteFile(P("backup/a"), photo);
  const std::string record = Record({{"a", "backup/a"}}, bmCopy);
  ASSERT_NO_FATAL_FAILURE(UndoCutWhileTheCopyStandsAside(record));
  TUndoBatchForm form(nullptr);
  form.show();
  Wait(form);
  const long long start = ThreadBytesRead("/proc/self/io");
  form.findChild<QListWidget*>("listUndoJobs")->setCurrentRow(0);
  ASSERT_TRUE(AwaitReading(form, start, 1 << 20));
  // The record came before its settling began.
  auto* undo = form.findChild<QAbstractButton*>("btnUndoList");
  for (int i = 0; i < 100 && !undo->isEnabled(); ++i) QCoreApplication::processEvents();
  QString message;
  AnswerBox(message);
  Undo(form);
  EXPECT_EQ(message, "The batch has been successfully reverted.");
  const QDir backup(QString::fromStdString(P("backup")));
  EXPECT_TRUE(backup.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) << "nothing stands aside";
  EXPECT_EQ(std::filesystem::file_size(P("a")), photo.size());
  EXPECT_FALSE(PathExists(record));
}

} // namespace
