// Quit requests (SIGTERM, SIGINT) end the program whatever it is doing. Each case runs in a
// child process: the program itself for its start-up questions, and this test program
// again for a batch, which the child starts itself.
#include "desktop/QuitRequest.h"
#include "Startup.h"
#include "batch/ProgressU.h"
#include "batch/UndoBatchU.h"
#include "common/TestEnv.h"
#include "engine/batch/UndoStore.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodNewName.h"
#include "engine/methods/MethodScript.h"
#include "engine/methods/MethodScriptQuickJS.h"
#include "engine/tags/TagParser.h"
#include "main/MainU.h"
#include "methods/MethodPanelU.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"
#include "util/FileUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QListWidget>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <thread>

namespace {

using testenv::WriteFile;

QProcessEnvironment ChildEnv(const std::string& Home)
{
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(Home));
  env.insert("XDG_DATA_HOME", QString::fromStdString(Home + "/share"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(Home + "/config"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(Home + "/run"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  ForceDirectories(Home + "/run", 0700);
  return env;
}

std::string DataFolderOf(const std::string& Home) { return Home + "/share/Quorbit/Tolvane 4/Data/"; }

QStringList Entries(const std::string& Folder, const QString& Pattern)
{
  return QDir(QString::fromStdString(Folder)).entryList({Pattern}, QDir::Files, QDir::Name);
}

TEST(QuitRequestTest, AQuestionOfTheStartUpIsCancelledAndTheWindowCloses)
{
  struct Row {
    const char* name;
    int signal;
  } rows[] = {{"preset error", SIGTERM}, {"preset error", SIGINT}, {"folder choice", SIGTERM}, {"folder choice", SIGINT}};
  for (const Row& r : rows) {
    const std::string home = testenv::MakeTempDir("quitstart");
    QStringList args;
    if (std::string(r.name) == "preset error") {
      WriteFile(home + "/broken.tolv", "{\"methods\": [");
      args << QString::fromStdString(home + "/broken.tolv");
    } else {
      ForceDirectories(home + "/photos");
      WriteFile(home + "/photos/a.jpg", "a");
      args << QString::fromStdString(home + "/photos");
    }
    QProcess p;
    p.setProcessEnvironment(ChildEnv(home));
    p.start(QString::fromStdString(testenv::ProgramPath()), args);
    ASSERT_TRUE(p.waitForStarted(10000)) << r.name;
    const std::string lock = home + "/run/tolvane/TolvBatchRevurez.lock";
    for (int i = 0; i < 200 && !PathExists(lock); ++i) QTest::qWait(50);
    // The question shows once the window is built; a request before it must end it as well.
    QTest::qWait(500);
    ::kill(static_cast<pid_t>(p.processId()), r.signal);
    const bool ended = p.waitForFinished(20000);
    if (!ended) p.kill();
    ASSERT_TRUE(ended) << r.name << " " << r.signal;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << r.name;
    EXPECT_EQ(p.exitCode(), 0) << r.name;
    EXPECT_TRUE(PathExists(DataFolderOf(home) + "config.json")) << r.name;
  }
}

constexpr int ChildFiles = 40;

// Starts this test program again to run the child test Name over ChildFiles files in
// Home/files; Requests is the number of quit requests it makes.
void StartChild(QProcess& P, const std::string& Home, const char* Name, int Requests)
{
  const std::string files = Home + "/files";
  for (int i = 0; i < ChildFiles; ++i) WriteFile(files + "/f" + std::to_string(i) + ".txt", "x");
  QProcessEnvironment env = ChildEnv(Home);
  env.insert("TOLVANE_QUIT_CHILD_FILES", QString::fromStdString(files));
  env.insert("TOLVANE_QUIT_CHILD_REQUESTS", QString::number(Requests));
  // The test program makes a home of its own; the child's data folder is given apart.
  env.insert("TOLVANE_QUIT_CHILD_DATA", QString::fromStdString(Home + "/share"));
  env.insert("TOLVANE_TEST_TMP", QString::fromStdString(Home));
  P.setProcessEnvironment(env);
  P.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  P.start(QCoreApplication::applicationFilePath(),
          {QString("--gtest_filter=QuitRequestChild.") + Name, "--gtest_also_run_disabled_tests"});
}

TEST(QuitRequestTest, ABatchStopsAfterTheItemInHandAndASecondRequestEndsAtOnce)
{
  struct Row {
    int requests;
    int exitCode;
    const char* leftInUndo; // what the undo folder holds afterwards
  } rows[] = {{1, 0, "*.json"}, {2, 128 + SIGTERM, "*.journal"}};
  for (const Row& r : rows) {
    const std::string home = testenv::MakeTempDir("quitbatch");
    const std::string files = home + "/files";
    QProcess p;
    StartChild(p, home, "DISABLED_RunsABatchAndAsksToQuit", r.requests);
    const bool ended = p.waitForFinished(60000);
    if (!ended) p.kill();
    ASSERT_TRUE(ended) << r.requests;
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << r.requests;
    EXPECT_EQ(p.exitCode(), r.exitCode) << r.requests << "\n" << p.readAllStandardOutput().toStdString();
    const auto renamed = Entries(files, "*_new.txt").size();
    EXPECT_GE(renamed, 1) << r.requests;
    EXPECT_LT(renamed, ChildFiles) << r.requests;
    EXPECT_EQ(Entries(DataFolderOf(home) + "UndoLists", r.leftInUndo).size(), 1) << r.requests;
    EXPECT_TRUE(PathExists(DataFolderOf(home) + "config.json")) << r.requests;
    EXPECT_TRUE(PathExists(DataFolderOf(home) + "methods.tolv")) << r.requests;
  }
}

TEST(QuitRequestTest, ARunningScriptIsInterruptedAndTheWindowCloses)
{
  const std::string home = testenv::MakeTempDir("quitscript");
  QProcess p;
  StartChild(p, home, "DISABLED_RunsABusyScriptAndAsksToQuit", 1);
  const bool ended = p.waitForFinished(60000);
  if (!ended) p.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
  // The failed script blocks every item: nothing is renamed.
  EXPECT_EQ(Entries(home + "/files", "*.txt").size(), ChildFiles);
  EXPECT_TRUE(Entries(home + "/files", "*_new.txt").empty());
  EXPECT_TRUE(PathExists(DataFolderOf(home) + "config.json"));
}

TEST(QuitRequestTest, AnUndoStopsAfterTheItemInHandAndItsRecordKeepsTheRest)
{
  const std::string home = testenv::MakeTempDir("quitundo");
  QProcess p;
  StartChild(p, home, "DISABLED_UndoesCopiesAndAsksToQuit", 1);
  const bool ended = p.waitForFinished(60000);
  if (!ended) p.kill();
  ASSERT_TRUE(ended);
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardOutput().toStdString();
  const auto left = Entries(home + "/files", "*.copy").size();
  EXPECT_GE(left, 1);
  EXPECT_LT(left, ChildFiles);
  const QStringList records = Entries(DataFolderOf(home) + "UndoLists", "*.json");
  ASSERT_EQ(records.size(), 1);
  TUndoList rest;
  rest.LoadFromFile(DataFolderOf(home) + "UndoLists/" + records[0].toStdString());
  EXPECT_EQ(rest.Count(), left);
}

// The files of a child, after its data folder is set up and the quit requests are taken.
std::vector<std::string> ChildParams()
{
  const char* files = std::getenv("TOLVANE_QUIT_CHILD_FILES");
  const char* data = std::getenv("TOLVANE_QUIT_CHILD_DATA");
  if (!files || !data) return {};
  ::setenv("XDG_DATA_HOME", data, 1);
  ForgetDataFolder();
  std::vector<std::string> params;
  for (int i = 0; i < ChildFiles; ++i) params.push_back(std::string(files) + "/f" + std::to_string(i) + ".txt");
  TQuitRequest::InstallSignals();
  return params;
}

// The child of the batch case: the window with the files, a New name method, a real batch,
// and the quit requests as soon as its first item is done.
TEST(QuitRequestChild, DISABLED_RunsABatchAndAsksToQuit)
{
  const char* requests = std::getenv("TOLVANE_QUIT_CHILD_REQUESTS");
  const std::vector<std::string> params = ChildParams();
  ASSERT_TRUE(requests && !params.empty());
  bool started = false, asked = false;
  QTimer driver;
  driver.setInterval(0);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!TolvMain) return;
    if (!started && !TolvMain->Busy() && TolvMain->Items().Count() == ChildFiles) {
      started = true;
      auto method = TBatchMethodNewName::Create();
      static_cast<TBatchMethodNewName&>(*method).Mask = "<Name>_new";
      TolvMain->MethodPanel().InsertMethodUI(std::move(method), false);
      QTimer::singleShot(0, [] { TolvMain->RunBatch(false); });
      return;
    }
    TProgress* progress = TolvMain->ProgressWindow();
    if (asked || !progress || progress->AllItems.empty()) return;
    asked = true;
    for (int i = 0; i < std::atoi(requests); ++i) ::raise(SIGTERM);
  });
  driver.start();
  EXPECT_EQ(RunMainWindow(*qApp, params), 0);
  EXPECT_TRUE(asked);
}

// The child of the undo case: a record of copies of the files, its undo started in the undo
// window, and the quit request made as the first copy goes; each copy takes a moment, so that the
// request finds the undo running.
TEST(QuitRequestChild, DISABLED_UndoesCopiesAndAsksToQuit)
{
  const std::vector<std::string> params = ChildParams();
  ASSERT_FALSE(params.empty());
  TUndoList list;
  list.BatchMode = bmCopy;
  for (const std::string& original : params) {
    const std::string copy = original.substr(0, original.size() - 4) + ".copy";
    WriteFile(copy, "x");
    list.Add(original, copy);
    list.Items.back().Stamp = ReadFileStamp(copy);
  }
  list.SaveToNewFile("");
  std::atomic<bool> asked{false};
  SetFileStepHook([&asked](std::string_view Step) {
    if (Step != "set aside") return;
    if (!asked.exchange(true)) ::raise(SIGTERM);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  });
  bool opened = false, started = false;
  QTimer driver;
  driver.setInterval(0);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!TolvMain || TolvMain->Busy() || TolvMain->Items().Count() != ChildFiles) return;
    if (!opened) {
      opened = true;
      QTimer::singleShot(0, [] { TolvMain->findChild<QAbstractButton*>("btnUndoBatch")->click(); });
      return;
    }
    auto* form = qobject_cast<TUndoBatchForm*>(QApplication::activeModalWidget());
    if (started || !form || form->Working()) return;
    auto* jobs = form->findChild<QListWidget*>("listUndoJobs");
    if (jobs->currentRow() < 0) {
      jobs->setCurrentRow(0);
      return;
    }
    started = true;
    form->findChild<QAbstractButton*>("btnUndoList")->click();
  });
  driver.start();
  EXPECT_EQ(RunMainWindow(*qApp, params), 0);
  SetFileStepHook({});
  EXPECT_TRUE(started);
  EXPECT_TRUE(asked);
}

// The child of the script case: a Script method whose body would keep the window busy far
// beyond its time limit, and the quit request made by the script itself, through a tag.
TEST(QuitRequestChild, DISABLED_RunsABusyScriptAndAsksToQuit)
{
  const std::vector<std::string> params = ChildParams();
  ASSERT_FALSE(params.empty());
  TagParser.AddTag(
      "asktoquit",
      [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&) {
        static bool asked = false;
        if (!asked) ::raise(SIGTERM);
        asked = true;
        Value.clear();
      },
      false);
  bool started = false;
  QTimer driver;
  driver.setInterval(0);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!TolvMain || started || TolvMain->Busy() || TolvMain->Items().Count() != ChildFiles) return;
    started = true;
    auto method = TBatchMethodScript::Create();
    static_cast<TBatchMethodScript&>(*method).Script =
        "app.parseTags('<asktoquit>'); for (;;) { app.parseTags('<Name>'.repeat(20000)); }";
    TolvMain->MethodPanel().InsertMethodUI(std::move(method), false);
    QTimer::singleShot(0, [] { TolvMain->RunBatch(false); });
  });
  driver.start();
  EXPECT_EQ(RunMainWindow(*qApp, params), 0);
  EXPECT_TRUE(started);
  EXPECT_EQ(ScriptError, "InternalError: interrupted");
  for (const std::string& line : ScriptLogLines) EXPECT_FALSE(line.starts_with("Script timeout")) << line;
}

TEST(QuitRequestTest, SettingsThatCannotBeSavedGoToStandardErrorAndTheProgramEnds)
{
  const std::string home = testenv::MakeTempDir("quitsave");
  WriteFile(DataFolderOf(home) + "config.json", "{\"language\": \"en\"}");
  QProcessEnvironment env = ChildEnv(home);
  env.insert("TOLVANE_QUIT_CHILD_DATA", QString::fromStdString(home + "/share"));
  env.insert("TOLVANE_TEST_TMP", QString::fromStdString(home));
  QProcess p;
  p.setProcessEnvironment(env);
  p.start(QCoreApplication::applicationFilePath(),
          {"--gtest_filter=QuitRequestChild.DISABLED_QuitsWhenTheSettingsCannotBeSaved", "--gtest_also_run_disabled_tests"});
  const bool ended = p.waitForFinished(60000);
  if (!ended) p.kill();
  ASSERT_TRUE(ended);
  const std::string out = p.readAllStandardOutput().toStdString();
  const std::string err = p.readAllStandardError().toStdString();
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0) << out << err;
  EXPECT_NE(err.find("Cannot write file"), std::string::npos) << err;
  EXPECT_NE(err.find("config.json"), std::string::npos) << err;
}

// The child of the test above: once the window shows, its data folder becomes a regular file
// (so that nothing can be written there, by root neither) and a quit request comes. Every
// modal window that opens from then on is noted and closed, so that the test cannot hang.
TEST(QuitRequestChild, DISABLED_QuitsWhenTheSettingsCannotBeSaved)
{
  const char* data = std::getenv("TOLVANE_QUIT_CHILD_DATA");
  ASSERT_TRUE(data);
  ::setenv("XDG_DATA_HOME", data, 1);
  ForgetDataFolder();
  TQuitRequest::InstallSignals();
  bool asked = false;
  QStringList boxes;
  QTimer driver;
  driver.setInterval(10);
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (!TolvMain || !TolvMain->isVisible()) return;
    if (asked) {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        boxes << modal->objectName() + " " + modal->windowTitle();
        modal->close();
      }
      return;
    }
    asked = true;
    std::string folder = GetAppPath(apkDataFolder);
    if (folder.back() == '/') folder.pop_back();
    ASSERT_EQ(std::rename(folder.c_str(), (folder + ".moved").c_str()), 0);
    WriteFile(folder, "not a folder");
    ::raise(SIGTERM);
  });
  driver.start();
  EXPECT_EQ(RunMainWindow(*qApp, {}), 0);
  EXPECT_TRUE(asked);
  EXPECT_TRUE(boxes.isEmpty()) << boxes.join("; ").toStdString();
}

} // namespace
