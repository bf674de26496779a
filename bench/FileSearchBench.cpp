// File search with a mask over 1,000 folders of 100 files, against `find DIR -name MASK`
// on the same tree in the same run, both with a warm cache.
#include "util/FileUtils.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* Mask = "*.txt";

// A temporary tree of 10 top folders, each holding 100 folders of 100 empty files: 100,000 files
// in all. The destructor removes it with rm -rf.
class TTree {
public:
  TTree()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvane-bench.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    Root = tmpl;
    char name[64];
    for (int d = 0; d < 1000; ++d) {
      // The folders are grouped by hundreds. For example, d = 257 gives Root/2/folder257.
      std::string folder = Root + "/" + std::to_string(d / 100) + "/folder" + std::to_string(d);
      ::mkdir((Root + "/" + std::to_string(d / 100)).c_str(), 0700);
      ::mkdir(folder.c_str(), 0700);
      for (int f = 0; f < 100; ++f) {
        // Half the files fit the mask; names in mixed case as photos and documents come.
        std::snprintf(name, sizeof name, "/%s_%04d.%s", f % 3 ? "IMG" : "Report", f, f % 2 ? "txt" : "JPG");
        int fd = ::open((folder + name).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) ::close(fd);
      }
    }
  }
  ~TTree()
  {
    std::string cmd = "rm -rf '" + Root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Root.c_str());
  }
  std::string Root;
};

double Seconds(std::chrono::steady_clock::time_point Since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// Runs find with its standard output sent to /dev/null, so writing its matches to a terminal is
// not timed. The time covers starting the process, the search and the wait for its exit.
double RunFind(const std::string& Root)
{
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const char* argv[] = {"find", Root.c_str(), "-name", Mask, nullptr};
  auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (::posix_spawnp(&pid, "find", &actions, nullptr, const_cast<char**>(argv), environ) != 0)
    throw std::runtime_error("cannot run find");
  int status = 0;
  ::waitpid(pid, &status, 0);
  double s = Seconds(start);
  posix_spawn_file_actions_destroy(&actions);
  return s;
}

// Found receives the number of paths FindFiles returned, which is reported as files_found.
double RunSearch(const std::string& Root, size_t& Found)
{
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> result;
  FindFiles(Root, true, result, Mask, "", false);
  Found = result.size();
  return Seconds(start);
}

void BM_FindFilesVsFind(benchmark::State& State)
{
  TTree tree;
  size_t found = 0;
  // Warm the cache for both: the first run of each is thrown away.
  RunFind(tree.Root);
  RunSearch(tree.Root, found);
  double findTotal = 0, searchTotal = 0;
  for (auto _ : State) {
    double f = RunFind(tree.Root);
    double s = RunSearch(tree.Root, found);
    // Only the search's time is the iteration time. find's time feeds the find_ms and ratio
    // counters.
    State.SetIterationTime(s);
    findTotal += f;
    searchTotal += s;
  }
  State.counters["files_found"] = static_cast<double>(found);
  State.counters["find_ms"] = findTotal / static_cast<double>(State.iterations()) * 1000;
  // Below 1 means the search beat find. For example, 90 ms against 120 ms gives 0.75.
  State.counters["ratio_to_find"] = searchTotal / findTotal;
}
BENCHMARK(BM_FindFilesVsFind)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
