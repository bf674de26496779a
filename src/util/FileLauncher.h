#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// A program that could not be run, or ended without success.
class EFileLauncherException : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One run of an outside program: its arguments go to it as they are (no shell), its standard
// output is collected while it runs and its standard error is dropped. It runs in a process
// group of its own, so ending it also ends what it started.
class TProcessTimeout {
public:
  std::string Executable; // a path, or a name looked up in PATH
  std::vector<std::string> Parameters;
  int64_t TimeLimit = -1;                      // milliseconds; below 0 none
  size_t MaxOutput = size_t{256} << 20;        // a program that writes more is ended
  std::function<void()> OnIdle;                // called on every turn in which it wrote nothing

  // Starts the program and waits until it ends, or until it is ended: past TimeLimit
  // (TimedOut) or past MaxOutput (OutputOverflow), with SIGTERM to its group and SIGKILL
  // 500 ms later, and ExitCode 255. False when it could not be started.
  bool Execute();

  bool TimedOut = false;
  bool OutputOverflow = false;
  std::chrono::steady_clock::time_point StartTime;
  std::string Output;
  int ExitCode = -1; // 128 + the signal's number when a signal ended it
};

// Running outside programs and waiting for them on the calling thread.
class TFileLauncher {
public:
  TFileLauncher() = delete;
  // Runs Program with the single Argument (none when it is empty) until it ends; returns its
  // output. Raises EFileLauncherException "Failed to open: " + Program when it cannot be started
  // or ends with an exit code other than 0.
  static std::string Launch(const std::string& Program, const std::string& Argument);
  // The same with a time limit in milliseconds; a failed run (not started, exit code other
  // than 0, time limit passed) raises unless NoRaise, which returns the output read until then.
  static std::string RunWithTimeout(const std::string& Program, const std::vector<std::string>& Arguments,
                                    int32_t TimeLimit, bool NoRaise);
};
