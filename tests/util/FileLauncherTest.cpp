/*
 * Runs real programs through TFileLauncher and TProcessTimeout. It checks that standard output is
 * collected, standard error dropped and standard input empty, and that arguments arrive untouched
 * by any shell. Failures raise EFileLauncherException unless asked not to. Time limits and output
 * caps end the whole process group with exit code 255. A /proc reader confirms that a killed
 * grandchild is really gone.
 */
#include "util/FileLauncher.h"

#include "common/TestEnv.h"

#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

// Gone, or a zombie waiting for a reaper that is not us: either way no longer running.
bool IsRunning(const std::string& Pid)
{
  // The third field of /proc/<pid>/stat is the state letter. A missing file means the process is
  // gone.
  std::ifstream stat("/proc/" + Pid + "/stat");
  std::string pid, name, state;
  if (!(stat >> pid >> name >> state)) return false;
  return state != "Z" && state != "X";
}

// SIGKILL takes effect when the process is next scheduled: give it a moment (bounded).
bool StopsRunning(const std::string& Pid)
{
  // The wait is bounded at 200 turns of 10 ms, about two seconds.
  for (int i = 0; i < 200; ++i) {
    if (!IsRunning(Pid)) return true;
    ::usleep(10 * 1000);
  }
  return false;
}

// Without a newline, find returns npos and the whole text is kept.
std::string FirstLine(const std::string& Text) { return Text.substr(0, Text.find('\n')); }

TEST(FileLauncherTest, RunsProgramsAndCollectsTheirOutput)
{
  struct Row {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    const char* expected;
  } rows[] = {
      {"output", "/bin/sh", {"-c", "printf 'a\\nb'"}, "a\nb"},
      {"arguments reach the program as they are", "printf", {"%s|%s", "$(echo hi)", "a b;c \"d\""},
       "$(echo hi)|a b;c \"d\""},
      {"standard error is dropped", "/bin/sh", {"-c", "echo out; echo err >&2"}, "out\n"},
      {"no output", "/bin/true", {}, ""},
      {"standard input is empty", "/bin/cat", {}, ""},
  };
  // Each run gets a 10-second limit, and false means failures raise.
  for (const auto& r : rows)
    EXPECT_EQ(TFileLauncher::RunWithTimeout(r.program, r.arguments, 10000, false), r.expected) << r.name;
  EXPECT_EQ(TFileLauncher::Launch("/bin/echo", "hi there"), "hi there\n");
  // Empty parameters still run the program, and echo prints only its newline.
  EXPECT_EQ(TFileLauncher::Launch("/bin/echo", ""), "\n");
}

TEST(FileLauncherTest, FailuresRaiseUnlessNoRaise)
{
  struct Row {
    const char* name;
    std::string program;
    std::vector<std::string> arguments;
    int32_t limit;
    const char* output;
  } rows[] = {
      {"exit code 1 keeps its output", "/bin/sh", {"-c", "echo partial; exit 1"}, 10000, "partial\n"},
      {"missing program", "/no/such/program", {}, 10000, ""},
      {"a folder is no program", "/tmp", {}, 10000, ""},
      {"time limit", "/bin/sh", {"-c", "echo start; exec sleep 10"}, 300, "start\n"},
      {"killed by a signal", "/bin/sh", {"-c", "kill -KILL $$"}, 10000, ""},
  };
  for (const auto& r : rows) {
    // With no-raise set, the output gathered so far is returned on failure, such as "partial\n"
    // from a script that exits with 1.
    EXPECT_EQ(TFileLauncher::RunWithTimeout(r.program, r.arguments, r.limit, true), r.output) << r.name;
    try {
      TFileLauncher::RunWithTimeout(r.program, r.arguments, r.limit, false);
      ADD_FAILURE() << "no error: " << r.name;
    } catch (const EFileLauncherException& e) {
      // Every kind of failure gives the same message: missing program, folder, timeout, signal or
      // nonzero exit.
      EXPECT_EQ(std::string(e.what()), "Failed to open: " + r.program) << r.name;
    }
  }
  EXPECT_THROW(TFileLauncher::Launch("/bin/false", ""), EFileLauncherException);
}

TEST(FileLauncherTest, TimeLimitEndsTheWholeProcessGroup)
{
  struct Row {
    const char* name;
    const char* script;
  } rows[] = {
      {"grandchild holding the pipe", "sleep 30 & echo $!; wait"},
      {"group ignoring SIGTERM", "trap '' TERM; sleep 30 & echo $!; wait; wait"},
  };
  for (const auto& r : rows) {
    TProcessTimeout p;
    p.Executable = "/bin/sh";
    p.Parameters = {"-c", r.script};
    p.TimeLimit = 300;
    // The script prints the background sleep's process id first, so that it can be checked after
    // the kill.
    ASSERT_TRUE(p.Execute()) << r.name;
    EXPECT_TRUE(p.TimedOut) << r.name;
    EXPECT_EQ(p.ExitCode, 255) << r.name;
    std::string grandchild = FirstLine(p.Output);
    ASSERT_FALSE(grandchild.empty()) << r.name;
    // The grandchild must die too, even when the shell traps SIGTERM, so the group gets a stronger
    // signal.
    EXPECT_TRUE(StopsRunning(grandchild)) << r.name;
  }
}

TEST(FileLauncherTest, EndsWhenTheProgramEndsEvenIfAGrandchildHoldsThePipe)
{
  TProcessTimeout p;
  p.Executable = "/bin/sh";
  p.Parameters = {"-c", "(sleep 3; echo late) & echo early"};
  p.TimeLimit = 60000;
  // The run ends when the shell exits, although the background subshell still holds the pipe, so
  // "late" is never read.
  ASSERT_TRUE(p.Execute());
  EXPECT_FALSE(p.TimedOut);
  EXPECT_EQ(p.ExitCode, 0);
  EXPECT_EQ(p.Output, "early\n");
}

TEST(FileLauncherTest, FloodingProgramsAreEnded)
{
  // Past the output cap.
  TProcessTimeout capped;
  capped.Executable = "yes";
  // At a 1 MiB cap, the output is cut to exactly the cap and the program is ended.
  capped.MaxOutput = 1 << 20;
  ASSERT_TRUE(capped.Execute());
  EXPECT_TRUE(capped.OutputOverflow);
  EXPECT_EQ(capped.ExitCode, 255);
  EXPECT_EQ(capped.Output.size(), size_t{1} << 20);
  EXPECT_EQ(capped.Output.substr(0, 4), "y\ny\n");

  // Writing on every turn does not escape the time limit.
  TProcessTimeout chatty;
  chatty.Executable = "/bin/sh";
  chatty.Parameters = {"-c", "while :; do echo x; done"};
  chatty.TimeLimit = 300;
  ASSERT_TRUE(chatty.Execute());
  EXPECT_TRUE(chatty.TimedOut);
  // The loop keeps writing yet stays far under the default cap, so only the time limit stops it.
  EXPECT_FALSE(chatty.OutputOverflow);
}

TEST(FileLauncherTest, IdleTurnsCallBack)
{
  int idle = 0;
  TProcessTimeout p;
  p.Executable = "/bin/sh";
  p.Parameters = {"-c", "exec sleep 0.35"};
  p.OnIdle = [&] { ++idle; };
  ASSERT_TRUE(p.Execute());
  EXPECT_EQ(p.ExitCode, 0);
  // A silent 0.35-second run must give at least two idle turns.
  EXPECT_GE(idle, 2);
}

} // namespace
