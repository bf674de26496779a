/*
 * Checks, by running a copy of the program from a folder with awkward characters in its name, that
 * the desktop entries it writes are created and later removed, leaving the user's own Thunar
 * action and MIME default exactly as they were. It also checks that each entry's command, expanded
 * the way a file manager would expand it, delivers the chosen files to a hand-over server running
 * in this process. Expand and Quoted copy the file managers' substitution; KeyValue and
 * ThunarCommand read the stored commands back. Every child runs under Env, which moves HOME and
 * the XDG folders into a temporary home, so SetUp must have run first. A second fixture checks
 * that clearsettings waits for a held window lock, or gives up on it.
 */
#include "CommandLineController.h"
#include "Startup.h"
#include "desktop/Handover.h"
#include "common/TestEnv.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>
#include <QTest>
#include <QXmlStreamReader>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <thread>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// How a file manager hands paths to a command: each in POSIX single quotes.
std::string Quoted(const std::string& Path)
{
  std::string out = "'";
  // Each single quote becomes '\'' (close the quote, an escaped quote, reopen the quote), so
  // it's.txt turns into 'it'\''s.txt'.
  for (char c : Path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A command with "%F" (or "%f") and "%%" expanded, as the file managers do before they split it.
std::string Expand(const std::string& Command, const std::vector<std::string>& Paths)
{
  std::string out;
  for (size_t i = 0; i < Command.size(); ++i) {
    // A lone '%' at the very end is copied as it is; any other '%' takes the next character as its
    // code.
    if (Command[i] != '%' || i + 1 == Command.size()) {
      out += Command[i];
      continue;
    }
    // Codes other than %, F and f expand to nothing, so both the '%' and its code vanish.
    char code = Command[++i];
    if (code == '%') {
      out += '%';
    } else if (code == 'F' || code == 'f') {
      // F and f both expand to all paths, joined by single blanks; two picked files give 'a b.txt'
      // 'it'\''s.txt' with their folders in front.
      for (size_t k = 0; k < Paths.size(); ++k) out += (k ? " " : "") + Quoted(Paths[k]);
    }
  }
  return out;
}

// The value of Key in Group of a key file, with the key file's escapes undone.
std::string KeyValue(const std::string& Text, const std::string& Group, const std::string& Key)
{
  bool in = false;
  size_t start = 0;
  while (start < Text.size()) {
    size_t end = Text.find('\n', start);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(start, end - start);
    start = end + 1;
    // Only a header that exactly matches the group switches 'in' on, and any other header switches
    // it off, so the same key in a later group is not taken.
    if (!line.empty() && line[0] == '[') in = line == "[" + Group + "]";
    // rfind at position 0 is a prefix test, so the line must start with Key= and have no blanks
    // around the '='.
    if (!in || line.rfind(Key + "=", 0) != 0) continue;
    std::string raw = line.substr(Key.size() + 1), value;
    for (size_t i = 0; i < raw.size(); ++i) {
      if (raw[i] == '\\' && i + 1 < raw.size()) {
        char c = raw[++i];
        value += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
      } else {
        value += raw[i];
      }
    }
    return value;
  }
  // The first match wins; a missing group or key gives an empty string.
  return {};
}

// The <command> of our action in a uca.xml, read as Thunar reads it.
std::string ThunarCommand(const std::string& Path)
{
  QFile f(QString::fromStdString(Path));
  // An unreadable file gives an empty command, which the register test treats as a failure.
  if (!f.open(QIODevice::ReadOnly)) return {};
  QXmlStreamReader xml(&f);
  QString id, command;
  while (!xml.atEnd()) {
    xml.readNext();
    // Each <action> starts with an empty id and command, so one action's values never mix with
    // another's.
    if (xml.isStartElement() && xml.name() == QLatin1String("action")) id.clear(), command.clear();
    if (xml.isStartElement() && xml.name() == QLatin1String("unique-id")) id = xml.readElementText();
    if (xml.isStartElement() && xml.name() == QLatin1String("command")) command = xml.readElementText();
    // The command is returned only when an action with our unique-id closes, so a user action such
    // as UserAction is passed over.
    if (xml.isEndElement() && xml.name() == QLatin1String("action") && id == "com.quorbit.Tolvane.add")
      return command.toStdString();
  }
  return {};
}

class DesktopEntriesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    home = testenv::MakeTempDir("entries");
    // The program is copied into a folder whose name holds a blank, both quotes and a "$".
    binDir = home + "/My Apps/it's \"odd\" $HOME";
    ForceDirectories(binDir);
    program = binDir + "/tolvane";
    // From here on, every command that an entry stores has to cope with this path when a shell
    // splits it.
    std::filesystem::copy_file(testenv::ProgramPath(), program);
    files = testenv::MakeTempDir("picked");
    // The picked names contain a blank and a single quote, so they exercise the quoting of each
    // entry.
    WriteFile(files + "/a b.txt", "a");
    WriteFile(files + "/it's.txt", "b");
  }
  // Only the folder holding the program copy is removed.
  void TearDown() override { std::filesystem::remove_all(binDir); }

  QProcessEnvironment Env() const
  {
    // Built fresh for each child from the current environment, with HOME and all three XDG folders
    // moved into the temporary home and Qt set to the offscreen platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/share"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    env.insert("XDG_CONFIG_DIRS", QString::fromStdString(home + "/etc"));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // Passes the data folder on to the probe test, which runs as a child.
    env.insert("TOLVANE_PROBE_DATA_HOME", QString::fromStdString(home + "/share"));
    return env;
  }

  // Runs a child while this thread's event loop goes on (the hand-over server needs it).
  int Run(const std::string& Program, const QStringList& Args, std::string* Output = nullptr, int TimeoutMs = 30000)
  {
    QProcess p;
    p.setProcessEnvironment(Env());
    p.setWorkingDirectory(QString::fromStdString(files));
    p.start(QString::fromStdString(Program), Args);
    EXPECT_TRUE(p.waitForStarted(10000)) << Program;
    EXPECT_TRUE(QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, TimeoutMs)) << Program;
    // Output is read only after the child has ended or timed out.
    if (Output) *Output = p.readAllStandardOutput().toStdString();
    // A child that is still running after the timeout is killed, and its abnormal exit makes the
    // result -1.
    if (p.state() != QProcess::NotRunning) p.kill(), p.waitForFinished();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  }

  std::string home, binDir, program, files;
};

// The user's own Thunar action and MIME default, written before registering; both files must come
// back unchanged after unregistering.
const char* const UserAction = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<actions>\n<action>\n\t<name>Mine</name>\n"
                               "\t<unique-id>1-1</unique-id>\n\t<command>true %f</command>\n</action>\n</actions>\n";
const char* const UserMimeApps = "[Default Applications]\ntext/plain=org.kde.kate.desktop\n";

TEST_F(DesktopEntriesTest, WordsRegisterAndUnregisterLeavingOnlyTheUsersOwn)
{
  WriteFile(home + "/config/Thunar/uca.xml", UserAction);
  WriteFile(home + "/config/mimeapps.list", UserMimeApps);
  // Both words in one call: register the context menus and add the file association.
  ASSERT_EQ(Run(program, {"registercontextmenu", "addfileassociation"}), 0);
  const std::string app = home + "/share/applications/com.quorbit.Tolvane.desktop";
  const std::string service = home + "/share/kio/servicemenus/com.quorbit.Tolvane.desktop";
  for (const std::string& p : {app, service, home + "/share/nemo/actions/com.quorbit.Tolvane.nemo_action",
                               home + "/share/nautilus/scripts/Add to Tolvane"})
    EXPECT_TRUE(PathExists(p)) << p;
  // Our Thunar action goes into the user's own uca.xml, next to the user's action, rather than
  // into a file of its own.
  EXPECT_NE(ThunarCommand(home + "/config/Thunar/uca.xml"), "");
  EXPECT_NE(ReadFile(home + "/config/mimeapps.list").find("application/x-tolvane-preset=com.quorbit.Tolvane.desktop"),
            std::string::npos);

  // The application entry is valid as it stands; the service menu is KDE's own kind of
  // desktop file, so only the complaints about that kind are expected.
  std::string out;
  QProcess v;
  v.start("desktop-file-validate", {QString::fromStdString(app)});
  ASSERT_TRUE(v.waitForFinished(20000));
  EXPECT_EQ(v.exitCode(), 0) << v.readAllStandardOutput().toStdString();
  v.start("desktop-file-validate", {QString::fromStdString(service)});
  ASSERT_TRUE(v.waitForFinished(20000));
  // Every line that the service menu check prints must be one of these two complaints; empty
  // output passes.
  for (const QString& line : QString::fromUtf8(v.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
    EXPECT_TRUE(line.contains("the type is \"Service\"") || line.contains("\"all\" is an unregistered media type"))
        << line.toStdString();

  // A program started with these folders finds the type of a preset, in any letter case.
  EXPECT_EQ(Run(QCoreApplication::applicationFilePath().toStdString(),
                {"--gtest_also_run_disabled_tests", "--gtest_filter=DesktopEntriesProbe.DISABLED_MimeTypeOfAPreset"}, &out),
            0);
  EXPECT_NE(out.find("MIME=application/x-tolvane-preset"), std::string::npos) << out;

  ASSERT_EQ(Run(program, {"unregistercontextmenu", "removefileassociation"}), 0);
  // Byte-for-byte equality: unregistering may take out only our action and our association.
  EXPECT_EQ(ReadFile(home + "/config/Thunar/uca.xml"), UserAction);
  EXPECT_EQ(ReadFile(home + "/config/mimeapps.list"), UserMimeApps);
  // mime/packages and the icon folder are checked as well, although no file in them was looked for
  // after registering.
  for (const char* folder : {"applications", "kio/servicemenus", "nemo/actions", "nautilus/scripts", "mime/packages",
                             "icons/hicolor/scalable/apps"}) {
    std::error_code ec;
    // The error_code form yields no entries for a folder that does not exist, so a folder that was
    // never created passes.
    for (const auto& e : std::filesystem::directory_iterator(home + "/share/" + folder, ec))
      EXPECT_EQ(e.path().filename().string().find("Tolvane"), std::string::npos) << e.path();
  }
}

TEST(DesktopEntriesProbe, DISABLED_MimeTypeOfAPreset)
{
  // Run by the test above in a child, whose own test set-up replaced XDG_DATA_HOME.
  const char* data = ::getenv("TOLVANE_PROBE_DATA_HOME");
  // Run directly, without the variable, the probe is skipped.
  if (!data) GTEST_SKIP();
  ::setenv("XDG_DATA_HOME", data, 1);
  // MatchExtension looks only at the name, so x.TOLV need not exist; XDG_DATA_HOME is set before
  // this process first uses the database.
  std::printf("MIME=%s\n", QMimeDatabase().mimeTypeForFile("x.TOLV", QMimeDatabase::MatchExtension).name().toUtf8().constData());
}

TEST_F(DesktopEntriesTest, EveryEntryHandsTheSelectionToTheRunningWindow)
{
  ASSERT_EQ(Run(program, {"registercontextmenu"}), 0);
  // The server runs in this process; Run keeps the event loop going, so the server can accept
  // while a child waits for its answer.
  THandoverServer server;
  ASSERT_TRUE(server.Listen());
  QStringList received;
  int calls = 0;
  // Only the files and the number of calls are recorded; folders and the token are ignored.
  server.SetHandler([&](const QStringList& Files, const QStringList&, const QByteArray&) {
    received = Files;
    ++calls;
  });
  const std::vector<std::string> picked = {files + "/a b.txt", files + "/it's.txt"};
  const QStringList expected = {QString::fromStdString(picked[0]), QString::fromStdString(picked[1])};
  // The Dolphin command is the Exec of the service menu's "Desktop Action add" group.
  const std::string dolphin = KeyValue(ReadFile(home + "/share/kio/servicemenus/com.quorbit.Tolvane.desktop"),
                                       "Desktop Action add", "Exec");
  const std::string nemo = KeyValue(ReadFile(home + "/share/nemo/actions/com.quorbit.Tolvane.nemo_action"), "Nemo Action", "Exec");
  // Nautilus runs its script directly, with names relative to the working directory, which Run
  // sets to the picked folder.
  struct Row {
    const char* name;
    std::string program;
    QStringList args;
  } rows[] = {
    {"Dolphin", "/bin/sh", {"-c", QString::fromStdString(Expand(dolphin, picked))}},
    {"Nemo", "/bin/sh", {"-c", QString::fromStdString(Expand(nemo, picked))}},
    {"Thunar", "/bin/sh", {"-c", QString::fromStdString(Expand(ThunarCommand(home + "/config/Thunar/uca.xml"), picked))}},
    {"Nautilus", home + "/share/nautilus/scripts/Add to Tolvane", {"a b.txt", "it's.txt"}},
  };
  // Each entry must cause exactly one hand-over that carries both files, in order, as full paths.
  for (const Row& row : rows) {
    received.clear();
    const int before = calls;
    EXPECT_EQ(Run(row.program, row.args), 0) << row.name << ": " << row.args.join(' ').toStdString();
    EXPECT_EQ(calls, before + 1) << row.name;
    EXPECT_EQ(received, expected) << row.name;
  }
}

TEST_F(DesktopEntriesTest, TheAssociationOpensAPresetInAWindow)
{
  ASSERT_EQ(Run(program, {"addfileassociation"}), 0);
  const std::string preset = files + "/my preset.TOLV";
  // A preset with a single method whose mask the test can look for in the saved method stack.
  WriteFile(preset, R"({"type": "preset", "methods": [{"methodname": "newname", "mask": "from-the-preset"}]})");
  const std::string exec = KeyValue(ReadFile(home + "/share/applications/com.quorbit.Tolvane.desktop"), "Desktop Entry", "Exec");
  QProcess p;
  QProcessEnvironment env = Env();
  // The child gets a private runtime folder (mode 0700), where the lock that the test waits for
  // appears.
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home + "/run"));
  ForceDirectories(home + "/run", 0700);
  p.setProcessEnvironment(env);
  // exec makes the program take the shell's place, so SIGTERM reaches the program and its exit
  // code is the one checked.
  p.start("/bin/sh", {"-c", QString::fromStdString("exec " + Expand(exec, {preset}))});
  ASSERT_TRUE(p.waitForStarted(10000));
  // The window listens for hand-overs before it is shown; the preset is loaded when it shows.
  ASSERT_TRUE(QTest::qWaitFor([&] { return PathExists(home + "/run/tolvane/TolvBatchRevurez.lock"); }, 20000));
  // The 500 ms after the lock appears give the window time to show and load the preset.
  QTest::qWait(500);
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 0);
  // Closing keeps the method stack: it is the preset's.
  EXPECT_NE(ReadFile(home + "/share/Quorbit/Tolvane 4/Data/methods.tolv").find("from-the-preset"), std::string::npos);
}

// "clearsettings" waits while a window holds the lock, then deletes the settings.
class ClearSettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    home = testenv::MakeTempDir("clear");
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    ForgetDataFolder();
    WriteFile(GetAppPath(apkConfigFile), "{}");
    WriteFile(GetAppPath(apkMethodList), "{}");
  }
  void TearDown() override
  {
    // The static hooks are reset, so later tests get back the default reporter and a 30000 ms
    // timeout.
    TCommandLineController::ReportError = {};
    TCommandLineController::ClearSettingsTimeout = 30000;
    ::setenv("XDG_DATA_HOME", (testenv::Root() + "/home/.local/share").c_str(), 1);
    ForgetDataFolder();
  }
  std::string home;
};

TEST_F(ClearSettingsTest, WaitsForAWindowHoldingTheLock)
{
  // The lock is held through a pointer, so it can be released in the middle of the test.
  auto window = std::make_unique<TGuiMutex>();
  std::atomic<bool> done{false};
  // Execute blocks while the lock is held, so it runs on a thread while this thread checks on it.
  std::thread t([&] {
    TCommandLineController::Execute({"clearsettings"});
    done = true;
  });
  // After 400 ms the command must still be waiting and must not have deleted anything yet.
  QTest::qWait(400);
  EXPECT_FALSE(done);
  EXPECT_TRUE(PathExists(GetAppPath(apkConfigFile)));
  window.reset(); // the window has ended
  EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 10000));
  t.join();
  EXPECT_TRUE(TCommandLineController::SettingsCleared);
  EXPECT_FALSE(PathExists(GetAppPath(apkConfigFile)));
  EXPECT_FALSE(PathExists(GetAppPath(apkMethodList)));
}

TEST_F(ClearSettingsTest, AWindowThatStaysKeepsTheSettings)
{
  TGuiMutex window;
  std::string reported;
  TCommandLineController::ReportError = [&](const std::string& Text) { reported = Text; };
  // With 200 ms the wait gives up: Execute still returns true, counts one failure and reports the
  // text through ReportError.
  TCommandLineController::ClearSettingsTimeout = 200;
  EXPECT_TRUE(TCommandLineController::Execute({"clearsettings"}));
  EXPECT_FALSE(TCommandLineController::SettingsCleared);
  EXPECT_EQ(TCommandLineController::Failures, 1);
  EXPECT_NE(reported.find("still running"), std::string::npos);
  EXPECT_TRUE(PathExists(GetAppPath(apkConfigFile)));
}

TEST_F(DesktopEntriesTest, ClearSettingsAloneStartsTheProgramAfreshWithDefaults)
{
  const std::string data = home + "/share/Quorbit/Tolvane 4/Data/";
  // A list limit of 30000 and an old method stack; after clearing, the saved config must hold
  // 25000 and the stack must no longer contain old-stack.
  WriteFile(data + "config.json", R"({"main.list.limit": 30000})");
  WriteFile(data + "methods.tolv", R"({"type": "preset", "methods": [{"methodname": "newname", "mask": "old-stack"}]})");
  QProcess p;
  QProcessEnvironment env = Env();
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home + "/run"));
  ForceDirectories(home + "/run", 0700);
  p.setProcessEnvironment(env);
  p.start(QString::fromStdString(program), {"clearsettings"});
  ASSERT_TRUE(p.waitForStarted(10000));
  // The same process becomes the window.
  ASSERT_TRUE(QTest::qWaitFor([&] { return PathExists(home + "/run/tolvane/TolvBatchRevurez.lock"); }, 20000));
  QTest::qWait(500);
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitCode(), 0);
  const std::string saved = ReadFile(data + "config.json");
  // Finding 25000 shows that settings were written again at close, so the old file was not simply
  // deleted.
  EXPECT_NE(saved.find("\"main.list.limit\": 25000"), std::string::npos) << saved;
  EXPECT_EQ(ReadFile(data + "methods.tolv").find("old-stack"), std::string::npos);
}

} // namespace
