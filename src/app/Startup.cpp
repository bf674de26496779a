#include "Startup.h"

#include "AppError.h"
#include "CommandLineController.h"
#include "GuiHelper.h"
#include "desktop/Handover.h"
#include "main/MainU.h"
#include "desktop/PortalTheme.h"
#include "engine/batch/UndoJournal.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPalette>
#include <QSocketNotifier>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_SignalPipe[2] = {-1, -1};
bool g_QuitRequested = false;

void OnQuitSignal(int)
{
  char c = 1;
  [[maybe_unused]] ssize_t n = ::write(g_SignalPipe[1], &c, 1);
}

// SIGTERM (a desktop logout) and SIGINT (Ctrl+C) close the main window the way the user
// would, so the settings are saved. The handler only wakes the event loop.
// The handler is installed before anything else of the GUI, so an early signal is not lost.
void InstallQuitSignals()
{
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_SignalPipe) != 0) return;
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
}

void WatchQuitSignals(QObject* Owner)
{
  if (g_SignalPipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, Owner);
  QObject::connect(notifier, &QSocketNotifier::activated, Owner, [Owner] {
    char c;
    [[maybe_unused]] ssize_t n = ::read(g_SignalPipe[0], &c, 1);
    g_QuitRequested = true;
    // Open questions end first: the language window and the import offer of a first start
    // are asked while the window is being built, and would hold the quit.
    auto* closer = new QTimer(Owner);
    QObject::connect(closer, &QTimer::timeout, closer, [closer] {
      if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->close();
        return;
      }
      closer->deleteLater();
      if (!TolvMain)
        QApplication::quit();
      else if (TolvMain->isVisible())
        TolvMain->close();
      // A window still being built is closed by the start-up once it stands.
    });
    closer->start(10);
  });
}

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
  if (ColorMode != "dark" && ColorMode != "light") return;
  App.setStyle(QStyleFactory::create("Fusion"));
  App.setPalette(ColorMode == "dark" ? DarkPalette() : App.style()->standardPalette());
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

  InstallQuitSignals();
  TGuiMutex guiMutex;
  TTolvApplication app(argc, argv);
  QApplication::setApplicationName("Tolvane");
  QApplication::setApplicationDisplayName("Tolvane");
  QGuiApplication::setDesktopFileName("com.quorbit.Tolvane");
  // Listen at once: a hand-over that arrives while the window is being built waits in the queue.
  THandoverServer handover;
  handover.Listen();
  InstallPortalColorSchemeHook();
  Config.SafeLoad();
  // A batch that was killed left its journal instead of an undo record.
  RecoverUndoJournals();
  ApplyColorMode(app, Config.ColorMode);

  int rc = 0;
  WatchQuitSignals(&app);
  {
    auto main = std::make_unique<TTolvMain>(params);
    if (g_QuitRequested) {
      main->close();
      return 0;
    }
    main->show();
    handover.SetHandler([w = main.get()](const QStringList& Files, const QStringList& Folders, const QByteArray& Token) {
      w->ReceivePaths(Files, Folders, Token);
    });
    rc = app.exec();
  }
  return rc;
}
