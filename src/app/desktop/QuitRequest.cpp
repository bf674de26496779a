#include "desktop/QuitRequest.h"

#include "engine/methods/MethodScriptQuickJS.h"
#include "main/MainU.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_Pipe[2] = {-1, -1};
std::atomic<int> g_Received{0};
std::atomic<int> g_LastSignal{SIGTERM};
static_assert(std::atomic<int>::is_always_lock_free, "used from a signal handler");

int g_Taken = 0;
bool g_MainLoop = false;
QTimer* g_Closer = nullptr;

// Seconds a second request leaves the program to save before the process ends regardless.
constexpr unsigned ForcedEndDelay = 5;

void OnQuitSignal(int Signal)
{
  g_LastSignal.store(Signal);
  // The second request must end the process even when the program no longer answers.
  if (g_Received.fetch_add(1) + 1 >= 2) ::alarm(ForcedEndDelay);
  if (g_Pipe[1] >= 0) {
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_Pipe[1], &c, 1);
  }
}

// Cancels what stands between the request and the main window's close: questions and
// dialogs, open menus, then a batch or an add at its next item.
void CloseStep()
{
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return;
  }
  if (QWidget* modal = QApplication::activeModalWidget()) {
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
    return;
  }
  if (TolvMain && TolvMain->Busy()) {
    TolvMain->StopBatch();
    return;
  }
  // A dialog of the start-up is closed inside the window's first show; the window itself
  // closes once the main event loop runs, or it would never be painted nor quit.
  if (!g_MainLoop) return;
  g_Closer->stop();
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w != TolvMain && w->isVisible() && w->isWindow()) w->close();
  if (TolvMain) TolvMain->close();
  // Whatever window stays (one that refuses to close), the program ends.
  QApplication::quit();
}

void StartClosing()
{
  if (TolvMain) TolvMain->StopBatch();
  if (!g_Closer) {
    g_Closer = new QTimer(qApp);
    g_Closer->setInterval(50);
    QObject::connect(g_Closer, &QTimer::timeout, qApp, CloseStep);
  }
  g_Closer->start();
}

[[noreturn]] void EndNow()
{
  if (TolvMain) TolvMain->SaveAll();
  ::_exit(128 + g_LastSignal.load());
}

} // namespace

void TQuitRequest::InstallSignals()
{
  if (g_Pipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_Pipe) != 0) g_Pipe[0] = g_Pipe[1] = -1;
  struct sigaction sa{};
  sa.sa_handler = OnQuitSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  // A script runs without events: it asks itself, and ends at once.
  ScriptQuitRequested = [] { return g_Received.load() > 0; };
}

void TQuitRequest::Watch(QObject* Owner)
{
  if (g_Pipe[0] < 0) return;
  auto* notifier = new QSocketNotifier(g_Pipe[0], QSocketNotifier::Read, Owner);
  QObject::connect(notifier, &QSocketNotifier::activated, Owner, [] {
    char buffer[16];
    while (::read(g_Pipe[0], buffer, sizeof buffer) > 0) {}
    Poll();
  });
}

void TQuitRequest::MainLoopStarted() { g_MainLoop = true; }

void TQuitRequest::Poll()
{
  const int received = g_Received.load();
  if (received <= g_Taken) return;
  const bool first = g_Taken == 0;
  g_Taken = received;
  if (received >= 2) EndNow();
  if (first) StartClosing();
}

bool TQuitRequest::Pending() { return g_Taken > 0; }

int TQuitRequest::Taken() { return g_Taken; }

void TQuitRequest::Request(int Signal) { OnQuitSignal(Signal); }
