/*
 * Runs an outside program and waits for it: posix_spawnp starts it in a new process group with
 * standard input and error on /dev/null and standard output on a pipe. A poll loop drains that
 * pipe into Output while watching a pidfd and the clock. Passing TimeLimit or MaxOutput ends the
 * whole group through EndGroup; otherwise waitpid reaps the child and its status becomes ExitCode,
 * which Launch and RunWithTimeout check.
 */
#include "util/FileLauncher.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// Poll timeout: even with no output and no pidfd, the loop checks the child and the clock at least
// every 100 ms.
constexpr int TickMs = 100;
constexpr int TermGraceMs = 500;

class TFd {
public:
  explicit TFd(int Fd = -1) : FFd(Fd) {}
  ~TFd() { Close(); }
  TFd(const TFd&) = delete;
  TFd& operator=(const TFd&) = delete;
  int Get() const { return FFd; }
  void Close()
  {
    if (FFd >= 0) ::close(FFd);
    FFd = -1;
  }

private:
  int FFd;
};

// Shell-style codes: a program killed by SIGKILL (9) gives 137; a status that is neither an exit
// nor a signal gives 255.
int ExitCodeOf(int Status)
{
  if (WIFEXITED(Status)) return WEXITSTATUS(Status);
  if (WIFSIGNALED(Status)) return 128 + WTERMSIG(Status);
  return 255;
}

// True when the child has ended; it stays unreaped, so its pid (the group's id) is not reused.
bool HasEnded(pid_t Pid)
{
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(Pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == Pid;
}

// SIGTERM to the whole group, SIGKILL to whatever is left after the grace time, then reap.
void EndGroup(pid_t Pid)
{
  ::kill(-Pid, SIGTERM);
  // Up to 50 checks 10 ms apart; SIGKILL follows either way, reaching whatever else in the group
  // survived.
  for (int waited = 0; waited < TermGraceMs && !HasEnded(Pid); waited += 10) ::usleep(10 * 1000);
  ::kill(-Pid, SIGKILL);
  int status = 0;
  while (::waitpid(Pid, &status, 0) < 0 && errno == EINTR) {
  }
}

} // namespace

bool TProcessTimeout::Execute()
{
  TimedOut = false;
  OutputOverflow = false;
  Output.clear();
  ExitCode = -1;
  StartTime = std::chrono::steady_clock::now();

  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  TFd readEnd(fds[0]), writeEnd(fds[1]);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, writeEnd.Get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  // The child gets an empty signal mask and default handling for these signals, and process group
  // 0 gives it a new group whose id is its pid, so EndGroup's kill(-pid) reaches it and nothing
  // inherited blocks or ignores that SIGTERM.
  for (int sig : {SIGPIPE, SIGTERM, SIGINT, SIGHUP, SIGQUIT}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(Executable.c_str()));
  for (const std::string& p : Parameters) argv.push_back(const_cast<char*>(p.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, Executable.c_str(), &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  // The parent's copy of the write end must go, or the pipe never reports end of file.
  writeEnd.Close();
  if (rc != 0) return false;

  ::fcntl(readEnd.Get(), F_SETFL, O_NONBLOCK);
  // A pidfd wakes the loop the moment the program ends, even while a grandchild holds the pipe.
  TFd pidFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));

  // Drains the non-blocking pipe until it would block or ends, and returns whether anything came.
  // Bytes past MaxOutput are dropped and flag overflow: with MaxOutput 10, Output at 8 and 5 bytes
  // read, 2 are kept.
  auto readAvailable = [&]() {
    bool wrote = false;
    char buf[1 << 16];
    for (;;) {
      ssize_t n = ::read(readEnd.Get(), buf, sizeof buf);
      if (n > 0) {
        wrote = true;
        size_t room = MaxOutput > Output.size() ? MaxOutput - Output.size() : 0;
        if (static_cast<size_t>(n) > room) OutputOverflow = true;
        Output.append(buf, std::min(room, static_cast<size_t>(n)));
        if (OutputOverflow) return wrote;
        continue;
      }
      if (n == 0) readEnd.Close();
      if (n < 0 && errno == EINTR) continue;
      return wrote;
    }
  };

  for (;;) {
    pollfd pfd[2];
    nfds_t count = 0;
    if (readEnd.Get() >= 0) pfd[count++] = {readEnd.Get(), POLLIN, 0};
    if (pidFd.Get() >= 0) pfd[count++] = {pidFd.Get(), POLLIN, 0};
    ::poll(pfd, count, TickMs);
    bool wrote = readEnd.Get() >= 0 && readAvailable();

    int status = 0;
    // Overflow is checked first so an overflowing program is ended by EndGroup, not reaped as if
    // finished; after reaping, what is still in the pipe is read.
    if (!OutputOverflow && ::waitpid(pid, &status, WNOHANG) == pid) {
      if (readEnd.Get() >= 0) readAvailable();
      ExitCode = ExitCodeOf(status);
      return true;
    }
    // The clock is read on every turn: a program that never stops writing still meets its limit.
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - StartTime);
    if (TimeLimit >= 0 && elapsed.count() > TimeLimit) TimedOut = true;
    if (TimedOut || OutputOverflow) {
      EndGroup(pid);
      ExitCode = 255;
      return true;
    }
    if (!wrote && OnIdle) OnIdle();
  }
}

namespace {

std::string Run(TProcessTimeout& Process, const std::string& Program, bool NoRaise)
{
  // Success needs a start, no limit passed and exit code 0; with NoRaise the output read so far is
  // returned either way.
  bool ok = Process.Execute() && !Process.TimedOut && !Process.OutputOverflow && Process.ExitCode == 0;
  if (!ok && !NoRaise) throw EFileLauncherException("Failed to open: " + Program);
  return Process.Output;
}

} // namespace

std::string TFileLauncher::Launch(const std::string& Program, const std::string& Argument)
{
  TProcessTimeout p;
  p.Executable = Program;
  if (!Argument.empty()) p.Parameters.push_back(Argument);
  return Run(p, Program, false);
}

std::string TFileLauncher::RunWithTimeout(const std::string& Program, const std::vector<std::string>& Arguments,
                                          int32_t TimeLimit, bool NoRaise)
{
  TProcessTimeout p;
  p.Executable = Program;
  p.Parameters = Arguments;
  p.TimeLimit = TimeLimit < 0 ? 0 : TimeLimit;
  return Run(p, Program, NoRaise);
}
