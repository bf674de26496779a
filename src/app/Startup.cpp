#include "Startup.h"

#include "AppError.h"
#include "CommandLineController.h"
#include "GuiHelper.h"
#include "desktop/Handover.h"
#include "desktop/IndicatorStyle.h"
#include "main/MainU.h"
#include "desktop/QuitRequest.h"
#include "desktop/PortalTheme.h"
#include "engine/batch/UndoJournal.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"
#include "util/PlatformUtils.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMessageBox>
#include <QProcess>
#include <QPalette>
#include <QStyle>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <unistd.h>

namespace {

QPalette DarkPalette()
{
  QPalette p;
  const QColor window(45, 45, 48), base(30, 30, 30), text(230, 230, 230), disabled(128, 128, 128);
  p.setColor(QPalette::Window, window);
  p.setColor(QPalette::WindowText, text);
  p.setColor(QPalette::Base, base);
  p.setColor(QPalette::AlternateBase, window);
  p.setColor(QPalette::ToolTipBase, window);
  p.setColor(QPalette::ToolTipText, text);
  p.setColor(QPalette::Text, text);
  p.setColor(QPalette::Button, window);
  p.setColor(QPalette::ButtonText, text);
  p.setColor(QPalette::BrightText, Qt::red);
  p.setColor(QPalette::Link, QColor(86, 156, 214));
  p.setColor(QPalette::Highlight, QColor(38, 79, 120));
  p.setColor(QPalette::HighlightedText, Qt::white);
  // Frame lines and bevels are drawn with these: left at their light defaults, the separators
  // between the groups would show as bright white lines.
  p.setColor(QPalette::Light, QColor(80, 80, 84));
  p.setColor(QPalette::Midlight, QColor(66, 66, 70));
  p.setColor(QPalette::Mid, QColor(38, 38, 40));
  p.setColor(QPalette::Dark, QColor(28, 28, 30));
  p.setColor(QPalette::Shadow, QColor(16, 16, 16));
  p.setColor(QPalette::PlaceholderText, disabled);
  p.setColor(QPalette::Disabled, QPalette::Text, disabled);
  p.setColor(QPalette::Disabled, QPalette::WindowText, disabled);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, disabled);
  return p;
}

} // namespace

void ApplyColorMode(QApplication& App, const std::string& ColorMode)
{
  TAppGuiHelper::PreferredColorMode = ColorMode;
  const bool forced = ColorMode == "dark" || ColorMode == "light";
  const bool dark = ColorMode == "dark" || (!forced && IsSystemDarkTheme());
  // "auto" keeps the desktop's own style and palette: KDE and GNOME theme Qt programs. But a
  // desktop that prefers dark while Qt got a light palette (GNOME without a Qt theme) would
  // leave the window light under images meant for a dark one: that window is made dark as
  // with "dark".
  const bool ownPalette = forced || (dark && !TAppGuiHelper::IsDarkPalette(App.palette()));
  if (ownPalette) {
    App.setStyle(new TIndicatorStyle);
    App.setPalette(dark ? DarkPalette() : App.style()->standardPalette());
  }
  // From the palette now in use, so the program's own colours and the images agree with it.
  TAppGuiHelper::InitThemeColors();
  // Images come from the desktop's icon theme; breeze stands in for a desktop without one
  // (and under Xvfb), in its light-on-dark variant on a dark palette so the images stay visible.
  const QString breeze = TAppGuiHelper::IsDarkMode ? "breeze-dark" : "breeze";
  // A platform without a desktop theme (offscreen) names no folder on disk to look in (only
  // the program's resources): the XDG ones are added.
  QStringList paths = QIcon::themeSearchPaths();
  if (std::none_of(paths.begin(), paths.end(), [](const QString& P) { return P.startsWith('/'); })) {
    const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
    QString dataHome = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    if (dataHome.isEmpty()) dataHome = home + "/.local/share";
    paths << dataHome + "/icons" << home + "/.icons";
    QString dataDirs = QString::fromLocal8Bit(qgetenv("XDG_DATA_DIRS"));
    if (dataDirs.isEmpty()) dataDirs = "/usr/local/share:/usr/share";
    for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts)) paths << dir + "/icons";
    QIcon::setThemeSearchPaths(paths);
  }
  QIcon::setFallbackThemeName(breeze);
  // A palette of our own overrides the desktop's, and so must the images drawn on it; the
  // desktop's own palette comes with its own images.
  if (ownPalette || QIcon::themeName().isEmpty() || QIcon::themeName() == "hicolor") QIcon::setThemeName(breeze);
}

std::string TGuiMutex::LockPath()
{
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (!rt || rt[0] != '/') return {};
  return std::string(rt) + "/tolvane/TolvBatchRevurez.lock";
}

TGuiMutex::TGuiMutex()
{
  std::string path = LockPath();
  if (path.empty()) return;
  ForceDirectories(path.substr(0, path.rfind('/')), 0700);
  FFd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (FFd >= 0) ::flock(FFd, LOCK_SH | LOCK_NB);
}

TGuiMutex::~TGuiMutex()
{
  if (FFd >= 0) ::close(FFd);
}

namespace {

// `tolvane --handover PATH...`: hands the paths to the running window, starting one if needed.
int RunHandover(int argc, char** argv, const std::vector<std::string>& Paths)
{
  THandoverSender sender;
  char self[4096];
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  sender.ProgramPath = n > 0 ? std::string(self, static_cast<size_t>(n)) : std::string();
  sender.StartProgram = [&] { return QProcess::startDetached(QFile::decodeName(sender.ProgramPath.c_str()), {}); };
  sender.ShowError = [&](const QString& Text) {
    TTolvApplication app(argc, argv);
    QMessageBox::critical(nullptr, "Tolvane", Text);
  };
  return sender.Execute(Paths, QDir::currentPath().toStdString());
}

} // namespace

int RunTolvane(int argc, char** argv)
{
  std::vector<std::string> params(argv + 1, argv + argc);
  if (!params.empty() && params[0] == "--handover")
    return RunHandover(argc, argv, std::vector<std::string>(params.begin() + 1, params.end()));
  bool handled = false;
  if (!params.empty()) handled = TCommandLineController::Execute(params);
  if (handled) {
    if (TCommandLineController::Failures > 0) return 1;
    // Only words: the program starts afresh in this process, so nothing waits on it.
    if (TCommandLineController::SettingsCleared) {
      TCommandLineController::Restart();
      return 1;
    }
    return 0;
  }

  TQuitRequest::InstallSignals();
  TGuiMutex guiMutex;
  TTolvApplication app(argc, argv);
  return RunMainWindow(app, params);
}

void SetApplicationIdentity()
{
  // The desktop file name gives the Wayland app id and the taskbar icon. The display name is
  // the application name, "Tolvane"; set on its own, Qt would append it to every window title
  // ("Settings — Tolvane"), where each window shows its own caption once.
  QApplication::setApplicationName("Tolvane");
  QGuiApplication::setDesktopFileName("com.quorbit.Tolvane");
}

int RunMainWindow(QApplication& App, const std::vector<std::string>& Params)
{
  SetApplicationIdentity();
  // Listen at once: a hand-over that arrives while the window is being built waits in the queue.
  THandoverServer handover;
  handover.Listen();
  // Quit requests are taken from here on, also by the questions the window may ask as it
  // is built and first shown.
  TQuitRequest::Watch(&App);
  InstallPortalColorSchemeHook();
  Config.SafeLoad();
  // A batch that was killed left its journal instead of an undo record.
  RecoverUndoJournals();
  ApplyColorMode(App, Config.ColorMode);

  int rc = 0;
  {
    auto main = std::make_unique<TTolvMain>(Params);
    main->show();
    handover.SetHandler([w = main.get()](const QStringList& Files, const QStringList& Folders, const QByteArray& Token) {
      w->ReceivePaths(Files, Folders, Token);
    });
    QTimer::singleShot(0, &App, [] { TQuitRequest::MainLoopStarted(); });
    rc = App.exec();
  }
  return rc;
}
