/*
 * Carries out the command-line words by matching each parameter against a fixed table and calling
 * its operation. An operation that fails passes through Report, which counts the failure and hands
 * the text to the ReportError hook or to ShowError. ShowError picks a message box or standard
 * error, depending on whether a display exists. ClearSettings waits on the windows' lock file
 * before deleting the settings files, and Restart replaces the process with the program itself.
 */
#include "CommandLineController.h"

#include "Startup.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "settings/DesktopFiles.h"
#include "strings/Lang.h"

#include <QApplication>
#include <QMessageBox>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

struct TWord {
  const char* Word;
  void (*Operation)();
};

const TWord Words[] = {
  {"registercontextmenu", &TCommandLineController::RegisterContextMenu},
  {"unregistercontextmenu", &TCommandLineController::UnregisterContextMenu},
  {"addfileassociation", &TCommandLineController::AddFileAssociation},
  {"removefileassociation", &TCommandLineController::RemoveFileAssociation},
  {"clearsettings", &TCommandLineController::ClearSettings},
};

// Prefix comparisons, so platform names followed by plugin options also count as having no
// display.
bool HasDisplay()
{
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  // Nobody could answer a box on these.
  if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0)) return false;
  for (const char* var : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(var);
    if (v && *v) return true;
  }
  return false;
}

void Report(const std::string& Text)
{
  // Counted before reporting, so Failures also counts errors that a test hook takes.
  ++TCommandLineController::Failures;
  if (TCommandLineController::ReportError)
    TCommandLineController::ReportError(Text);
  else
    TCommandLineController::ShowError(Text);
}

// "Could not add file association" and why: the user must know which file stood in the way.
void RunAssociation(bool Associate)
{
  try {
    Config.SetFileAssociation(Associate);
  } catch (const std::exception& e) {
    Report(LangText(Associate ? "lang.msg_error_addfileassociation" : "lang.msg_error_removefileassociation") + "\n\n" +
           e.what());
  }
}

void RunContextMenu(bool Register)
{
  try {
    Config.RegisterContextMenu(Register);
  } catch (const std::exception& e) {
    Report(std::string("Error\n\n") + e.what());
  }
}

} // namespace

bool TCommandLineController::SettingsCleared = false;
int TCommandLineController::Failures = 0;
int TCommandLineController::ClearSettingsTimeout = 30000;
std::function<void(const std::string&)> TCommandLineController::ReportError;

bool TCommandLineController::Execute(const std::vector<std::string>& Params)
{
  // Reset on every call so both values describe this call only.
  SettingsCleared = false;
  Failures = 0;
  bool result = true;
  for (const std::string& p : Params) {
    bool isWord = false;
    // Exact, case-sensitive match. An unknown parameter makes the result false but does not stop
    // later words, and a repeated word runs again.
    for (const TWord& w : Words)
      if (p == w.Word) {
        w.Operation();
        isWord = true;
        break;
      }
    if (!isWord) result = false;
  }
  return result;
}

void TCommandLineController::ShowError(const std::string& Text)
{
  if (!HasDisplay()) {
    std::fprintf(stderr, "tolvane: %s\n", Text.c_str());
    return;
  }
  // The words run before the program's own application object exists.
  std::unique_ptr<QApplication> app;
  if (!QApplication::instance()) {
    // Static, because a QApplication must be given argc and argv that outlive it; the unique_ptr
    // deletes this one when ShowError returns.
    static int argc = 1;
    static char name[] = "tolvane";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QApplication>(argc, argv);
  }
  QMessageBox::critical(nullptr, "Tolvane", QString::fromStdString(Text));
}

void TCommandLineController::RegisterContextMenu() { RunContextMenu(true); }
void TCommandLineController::UnregisterContextMenu() { RunContextMenu(false); }
void TCommandLineController::AddFileAssociation() { RunAssociation(true); }
void TCommandLineController::RemoveFileAssociation() { RunAssociation(false); }

void TCommandLineController::ClearSettings()
{
  // A window that is still closing saves its settings as it goes: wait until no window of
  // the program holds the lock, or the settings would come back.
  const std::string lockPath = TGuiMutex::LockPath();
  // Without a lock path, or with a lock file that does not open, the files are deleted without
  // waiting.
  int fd = lockPath.empty() ? -1 : ::open(lockPath.c_str(), O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ClearSettingsTimeout);
    bool locked = false;
    // Tries a non-blocking exclusive lock every 50 ms until it succeeds or the timeout passes: the
    // default 30000 ms allows about 600 tries.
    while (!(locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!locked) {
      ::close(fd);
      Report("The settings were not cleared: Tolvane is still running. Close every Tolvane window and try again.");
      return;
    }
  }
  // Failed deletions, such as a missing file, are ignored; the lock stays held until close.
  for (TAppPathKind kind : {apkConfigFile, apkMethodList}) ::unlink(GetAppPath(kind).c_str());
  if (fd >= 0) ::close(fd);
  SettingsCleared = true;
}

void TCommandLineController::Restart()
{
  std::string self = RunningProgramPath();
  // Only the program's name is passed as an argument, so it starts without parameters. execv
  // returns only on failure, leaving errno for the message.
  char* argv[] = {self.data(), nullptr};
  ::execv(self.c_str(), argv);
  ShowError("Could not start \"" + self + "\": " + std::strerror(errno));
}
