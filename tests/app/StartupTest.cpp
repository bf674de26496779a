/*
 * Checks the program's start-up paths and its colour mode. Some tests start the real program as a
 * child process, offscreen, with home, data, configuration and runtime folders of its own from
 * ChildEnv; they wait for files by polling and stop the program with SIGTERM. These cover the
 * administrative command-line words, the lock held while the GUI runs, a broken settings file, and
 * a leftover journal. Other tests run in this process on a main window or on ApplyColorMode,
 * resetting Config and the colour mode around themselves.
 */
#include "AppError.h"
#include "CommandLineController.h"
#include "main/MainU.h"
#include "Startup.h"
#include "GuiHelper.h"
#include "app/ColorModeProbe.h"
#include "common/TestEnv.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"
#include "util/PlatformUtils.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <QProcess>
#include <QTest>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

// A child environment with its own home, data and runtime folders.
QProcessEnvironment ChildEnv(const std::string& home)
{
  // Starting from the test's own environment keeps PATH and the like; only the folders and the
  // platform are replaced, offscreen so that no display is needed.
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("HOME", QString::fromStdString(home));
  env.insert("XDG_DATA_HOME", QString::fromStdString(home + "/share"));
  env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
  env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home + "/run"));
  env.insert("QT_QPA_PLATFORM", "offscreen");
  // The XDG base directory rules ask for a runtime folder that is private to its owner, hence mode
  // 0700.
  ForceDirectories(home + "/run", 0700);
  return env;
}

std::string DataFolderOf(const std::string& home) { return home + "/share/Quorbit/Tolvane 4/Data/"; }

TEST(CommandLineControllerTest, WordsAreExactAndCounted)
{
  // A list made only of exact lowercase administrative words gives true, and so does an empty
  // list; a word in another case, or a file path beside the words, gives false.
  EXPECT_TRUE(TCommandLineController::Execute({"registercontextmenu", "addfileassociation"}));
  EXPECT_TRUE(TCommandLineController::Execute({"unregistercontextmenu", "removefileassociation"}));
  EXPECT_FALSE(TCommandLineController::Execute({"REGISTERCONTEXTMENU"}));
  EXPECT_FALSE(TCommandLineController::Execute({"/some/file.jpg", "addfileassociation"}));
  EXPECT_TRUE(TCommandLineController::Execute({}));
}

TEST(StartupTest, AdministrativeWordsOpenNoWindow)
{
  std::string home = testenv::MakeTempDir("admin");
  QProcess p;
  p.setProcessEnvironment(ChildEnv(home));
  p.start(QString::fromStdString(testenv::ProgramPath()), {"removefileassociation"});
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  // Neither the settings nor the lock were touched.
  EXPECT_FALSE(PathExists(DataFolderOf(home)));
  EXPECT_FALSE(PathExists(home + "/run/tolvane"));
}

TEST(StartupTest, GuiRunsUntilSigtermAndSavesSettings)
{
  std::string home = testenv::MakeTempDir("gui");
  ForceDirectories(DataFolderOf(home));
  // A config.json that does not parse: start-up must keep it as config.json.bad and still save a
  // fresh file on exit.
  WriteFile(DataFolderOf(home) + "config.json", "{ this is not json");
  QProcess p;
  p.setProcessEnvironment(ChildEnv(home));
  p.start(QString::fromStdString(testenv::ProgramPath()), {});
  ASSERT_TRUE(p.waitForStarted(10000));
  std::string lock = home + "/run/tolvane/TolvBatchRevurez.lock";
  // Up to 200 polls of 50 ms, 10 s in all, for the lock file to appear; the further 300 ms gives
  // the program time past creating the file before the lock is probed.
  for (int i = 0; i < 200 && !PathExists(lock); ++i) QTest::qWait(50);
  ASSERT_TRUE(PathExists(lock));
  QTest::qWait(300);
  // The lock is held shared while the GUI runs: an exclusive lock is refused.
  int fd = ::open(lock.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  // LOCK_NB makes flock fail at once instead of blocking the test while the program holds its
  // shared lock.
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(20000));
  // A normal exit with code 0 shows that SIGTERM was handled by the program rather than killing
  // it, which would be reported as a crash.
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  std::string saved = ReadFile(DataFolderOf(home) + "config.json");
  EXPECT_NE(saved.find("\"program\": \"Tolvane 4.03\""), std::string::npos) << saved;
  EXPECT_EQ(ReadFile(DataFolderOf(home) + "config.json.bad"), "{ this is not json");
}

TEST(StartupTest, AJournalLeftByAKilledBatchBecomesAnUndoRecord)
{
  const std::string home = testenv::MakeTempDir("journal");
  const std::string undo = DataFolderOf(home) + "UndoLists/";
  // A header line, one rename, and a done line whose device, inode, size and mtime must end up in
  // the record.
  WriteFile(undo + "1700000000.journal", "{\"undotype\":\"files\",\"batchmode\":\"Rename\"}\n"
                                         "{\"oldfilename\":\"/x/a.jpg\",\"newfilename\":\"/x/b.jpg\"}\n"
                                         "{\"done\":true,\"device\":1,\"inode\":2,\"size\":3,\"mtime\":4}\n");
  QProcess p;
  p.setProcessEnvironment(ChildEnv(home));
  p.start(QString::fromStdString(testenv::ProgramPath()), {});
  ASSERT_TRUE(p.waitForStarted(10000));
  // Waits up to 10 s for the journal to disappear; whether it was turned into a record is checked
  // only after the process has ended.
  for (int i = 0; i < 200 && PathExists(undo + "1700000000.journal"); ++i) QTest::qWait(50);
  ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(20000));
  EXPECT_FALSE(PathExists(undo + "1700000000.journal"));
  const QStringList records = QDir(QString::fromStdString(undo)).entryList({"*.json"}, QDir::Files);
  ASSERT_EQ(records.size(), 1);
  const std::string record = ReadFile(undo + records[0].toStdString());
  // The record is pretty-printed, and the device from the done line follows the file names inside
  // the same entry.
  EXPECT_NE(record.find("\"oldfilename\": \"/x/a.jpg\",\n      \"newfilename\": \"/x/b.jpg\",\n      \"device\": 1,"),
            std::string::npos)
      << record;
}

class MainWindowTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // XDG_DATA_HOME is pointed at a fresh home before ForgetDataFolder is called, and the tests
    // below find the settings file under this home.
    home = testenv::MakeTempDir("main");
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    ForgetDataFolder();
    Config = TConfig();
  }
  void TearDown() override
  {
    // Drops the handler installed by a test, whose lambda captures that test's local list.
    SetAppErrorHandlerForTesting({});
    ForgetDataFolder();
    Config = TConfig();
  }
  std::string home;
};

TEST_F(MainWindowTest, ClosingSavesTheSettings)
{
  TTolvMain w;
  w.show();
  EXPECT_EQ(w.windowTitle(), "Tolvane 4.03");
  // Constructing the window makes the global TolvMain point at it.
  EXPECT_EQ(TolvMain, &w);
  Config.MainListLimit = 30000;
  w.close();
  std::string saved = ReadFile(DataFolderOf(home) + "config.json");
  EXPECT_NE(saved.find("\"main.list.limit\": 30000"), std::string::npos);
}

TEST_F(MainWindowTest, AFailedSaveIsReportedOnce)
{
  // A plain file where the Quorbit folder must go makes creating the data folder, and so every
  // save, fail.
  WriteFile(home + "/share/Quorbit", "a file where a folder should be");
  QStringList shown;
  SetAppErrorHandlerForTesting([&](const QString& m) { shown << m; });
  {
    TTolvMain w;
    w.show();
    w.close();
    // A second save after closing fails in the same way, yet only one error reaches the handler.
    w.SaveAll();
  }
  ASSERT_EQ(shown.size(), 1);
  EXPECT_TRUE(shown[0].startsWith("Error\n\nCannot write file")) << shown[0].toStdString();
}

TEST_F(MainWindowTest, ButtonsShowTheirImagesInLightAndDarkMode)
{
  // The other tests of this program see the look they started with, the colour mode included:
  // every later window takes its theme colours from that mode.
  TColorModeRestorer restorer;
  // Each mode gets a window of its own, and the icon theme must be breeze for light and
  // breeze-dark for dark.
  for (const char* mode : {"light", "dark"}) {
    ApplyColorMode(*qApp, mode);
    EXPECT_EQ(QIcon::themeName(), std::string(mode) == "dark" ? "breeze-dark" : "breeze");
    TTolvMain w;
    w.show();
    for (const char* name : {"btnShowMethods", "btnShowFolderPanel", "btnAddFiles", "btnAddFolders", "btnImport",
                             "btnLoadList", "btnSaveList", "btnClearList", "btnMoveTop", "btnMoveUp", "btnMoveDown",
                             "btnMoveBottom", "btnPairRename", "btnSettings", "AutoRefresh", "mniTestNames",
                             "btnColumns", "btnUndoBatch", "btnMetadata", "btnHelp", "btnOutputFolderTag",
                             "btnOutputFolderSelect", "btnStartBatch", "btnRenameFiles", "btnRenameFolders",
                             "btnAddMethod", "btnRemoveMethod", "btnClearMethods", "btnLoadMethods", "btnSaveMethods"}) {
      auto* button = w.findChild<QAbstractButton*>(name);
      ASSERT_NE(button, nullptr) << name;
      // Drawn from the theme's files, not an empty stand-in.
      EXPECT_FALSE(button->icon().pixmap(16).isNull()) << mode << " " << name;
    }
    w.close();
  }
}

// The mean lightness of an image's opaque pixels.
int InkLightness(const QImage& Image)
{
  // Sums in long; each pixel adds at most 255.
  long sum = 0, count = 0;
  for (int y = 0; y < Image.height(); ++y)
    for (int x = 0; x < Image.width(); ++x) {
      const QColor c = Image.pixelColor(x, y);
      // Pixels under half opacity count as background, not ink.
      if (c.alpha() < 128) continue;
      sum += c.lightness();
      ++count;
    }
  // -1 when no pixel is opaque enough; the caller asserts against that. For black strokes on a
  // transparent ground the result is 0.
  return count ? static_cast<int>(sum / count) : -1;
}

TEST(ColorModeTest, ImagesPaletteAndThemeColoursFollowOneAnswer)
{
  TColorModeRestorer restorer;
  // The platform's own style and palette are taken once, so that each row can start from them.
  const QString platformStyle = qApp->style()->name();
  const QPalette platformPalette = qApp->palette();
  const std::string configHome = std::getenv("XDG_CONFIG_HOME");
  // The desktop's preference: the portal's answer (1 dark, 2 light, 0 none), else GNOME's
  // settings file in the configuration folder.
  // A desktop that gives Qt a dark palette of its own (a dark colour scheme of another name).
  QPalette darkDesktop = platformPalette;
  darkDesktop.setColor(QPalette::Window, QColor(49, 54, 59));
  darkDesktop.setColor(QPalette::Base, QColor(35, 38, 41));
  darkDesktop.setColor(QPalette::WindowText, QColor(239, 240, 241));
  darkDesktop.setColor(QPalette::Text, QColor(239, 240, 241));
  // Portal is what the hook answers: 1 dark, 2 light, 0 none. In "auto, the portal prefers light"
  // the portal's 2 outweighs GNOME's dark setting, so the result is light and the desktop's
  // palette and style are kept. In "auto, a dark desktop palette" the desktop's dark palette is
  // kept and counts as dark.
  const struct {
    const char* Name;
    const char* Mode;
    int Portal;
    bool GtkPrefersDark;
    bool DesktopPaletteDark;
    bool Dark;
    bool KeepsDesktopPalette;
  } rows[] = {
    {"dark", "dark", 0, false, false, true, false},
    {"light on a dark desktop", "light", 1, true, true, false, false},
    {"auto, the portal prefers dark", "auto", 1, false, false, true, false},
    {"auto, GNOME's settings prefer dark", "auto", 0, true, false, true, false},
    {"auto without a preference", "auto", 0, false, false, false, true},
    {"auto, the portal prefers light", "auto", 2, true, false, false, true},
    {"auto, a dark desktop palette", "auto", 1, false, true, true, true},
    {"auto, a dark desktop palette without a preference", "auto", 0, false, true, true, true},
  };
  for (const auto& row : rows) {
    // Each case starts from the platform's own look.
    qApp->setStyle(QStyleFactory::create(platformStyle));
    const QPalette desktop = row.DesktopPaletteDark ? darkDesktop : platformPalette;
    qApp->setPalette(desktop);
    QIcon::setThemeName(QString());
    const std::string home = testenv::MakeTempDir("colormode");
    // Each row gets a new configuration home, with GNOME's settings file only where the row
    // prefers dark.
    if (row.GtkPrefersDark) WriteFile(home + "/gtk-3.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=1\n");
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    const int portal = row.Portal;
    // The lambda copies this row's answer, so the hook does not depend on the loop variable.
    SetColorSchemeHook([portal] { return portal; });

    ApplyColorMode(*qApp, row.Mode);
    const QColor window = qApp->palette().color(QPalette::Window);
    EXPECT_EQ(window.lightness() < 128, row.Dark) << row.Name;
    EXPECT_EQ(TAppGuiHelper::IsDarkMode, row.Dark) << row.Name;
    if (row.KeepsDesktopPalette) {
      EXPECT_EQ(qApp->palette(), desktop) << row.Name;
      EXPECT_EQ(qApp->style()->name(), platformStyle) << row.Name;
    }
    EXPECT_EQ(TAppGuiHelper::ErrorColor, row.Dark ? QColor("#FF3444") : QColor("#FF1B25")) << row.Name;
    EXPECT_EQ(QIcon::themeName(), row.Dark ? "breeze-dark" : "breeze") << row.Name;
    // With the fallback theme equal to the chosen one, an icon missing from the chosen theme is
    // not taken from the theme of the other mode.
    EXPECT_EQ(QIcon::fallbackThemeName(), QIcon::themeName()) << row.Name;
    // The images of the toolbar and the method bar stand out from the window they are on.
    for (const char* name : {"list-add", "document-open", "edit-undo", "go-up"}) {
      const int ink = InkLightness(QIcon::fromTheme(name).pixmap(16).toImage());
      ASSERT_GE(ink, 0) << row.Name << " " << name;
      // The ink and the window must differ in lightness by at least 100 of 255: on a dark window
      // of lightness 40, the ink must be 140 or lighter.
      EXPECT_GE(std::abs(ink - window.lightness()), 100) << row.Name << " " << name;
    }
  }
  // The hook and XDG_CONFIG_HOME are put back, so later tests read the real desktop's answer.
  SetColorSchemeHook({});
  ::setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
}

TEST(StartupTest, IdentityGivesTheDesktopFileAndAddsNothingToWindowTitles)
{
  const QString name = QCoreApplication::applicationName();
  SetApplicationIdentity();
  EXPECT_EQ(QGuiApplication::desktopFileName(), "com.quorbit.Tolvane");
  EXPECT_EQ(QCoreApplication::applicationName(), "Tolvane");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "Tolvane");
  // The display name is the application name, not one set on its own: Qt appends a display
  // name that was set to every window title.
  QCoreApplication::setApplicationName("tolvane-check");
  EXPECT_EQ(QGuiApplication::applicationDisplayName(), "tolvane-check");
  QCoreApplication::setApplicationName(name);
}

TEST(ColorModeTest, OnlyExactWordsForceAPalette)
{
  // Forcing a mode sets a style, a palette and an icon theme for the whole program: later windows
  // would get toolbar images and with them a larger minimum width.
  TColorModeRestorer restorer;
  auto* app = qApp;
  const QColor before = app->palette().color(QPalette::Window);
  // "Dark" with a capital letter is not a mode word, so the palette stays as it was.
  ApplyColorMode(*app, "Dark");
  EXPECT_EQ(app->palette().color(QPalette::Window), before);
  ApplyColorMode(*app, "dark");
  // Lightness under 100 for a forced dark window and over 150 for a forced light one keeps the two
  // modes clearly apart.
  EXPECT_LT(app->palette().color(QPalette::Window).lightness(), 100);
  ApplyColorMode(*app, "light");
  EXPECT_GT(app->palette().color(QPalette::Window).lightness(), 150);
}

} // namespace
