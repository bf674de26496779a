// The start after a killed batch: a journal of 100,000 intents without outcomes (a chain renamed
// one number up, the first half done), judged from the disk and written as a record, against a
// bare loop of one statx per intent over the same names (the reference, in the same run). The
// ratio stays the same at any size when the judging takes time in proportion to the intents.
// The files lie under /var/tmp (or TOLVANE_BENCH_TMP).
#include "engine/batch/UndoJournal.h"
#include "engine/batch/UndoStore.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Name(const std::string& Folder, int Number)
{
  char name[32];
  std::snprintf(name, sizeof name, "/n%06d", Number);
  return Folder + name;
}

class TJournalFixture {
public:
  explicit TJournalFixture(int Count) : Count(Count)
  {
    const char* base = std::getenv("TOLVANE_BENCH_TMP");
    std::string tmpl = std::string(base && *base ? base : "/var/tmp") + "/tolvane-recovery-bench.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    Root = tmpl;
    Files = Root + "/files";
    ::mkdir(Files.c_str(), 0700);
    ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
    ForgetDataFolder();
    Undo = UndoFolderPath("");
    ForceDirectories(Undo, 0700);
    // One number up, the last first; the kill came half way, before any outcome was written.
    Journal = "{\"undotype\":\"files\",\"batchmode\":\"Rename\",\"token\":\"0123456789abcdef0123456789abcdef\"}\n";
    for (int i = Count - 1; i >= 0; --i) {
      const int fd = ::open(Name(Files, i).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
      std::string line = nlohmann::ordered_json({{"oldfilename", Name(Files, i)}, {"newfilename", Name(Files, i + 1)}})
                             .dump();
      line.pop_back();
      AppendUndoStamp(line, *ReadFileStamp(Name(Files, i), TStampRead::Quick), ",", ":"); // as a batch plans it
      Journal += line + "}\n";
      if (i >= Count / 2 && ::rename(Name(Files, i).c_str(), Name(Files, i + 1).c_str()) != 0)
        throw std::runtime_error("rename failed");
    }
  }
  ~TJournalFixture()
  {
    const std::string cmd = "rm -rf '" + Root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Root.c_str());
  }
  void ClearUndoFolder() const
  {
    if (DIR* dir = ::opendir(Undo.c_str())) {
      while (dirent* entry = ::readdir(dir))
        if (entry->d_name[0] != '.') ::unlink((Undo + entry->d_name).c_str());
      ::closedir(dir);
    }
  }
  int Count;
  std::string Root, Files, Undo, Journal;
};

void BM_RecoverJournalVsStatLoop(benchmark::State& State)
{
  static TJournalFixture fixture(static_cast<int>(State.range(0)));
  const int count = fixture.Count;
  double judged = 0, looked = 0;
  for (auto _ : State) {
    fixture.ClearUndoFolder();
    WriteFileAtomic(fixture.Undo + "1700000000.journal", fixture.Journal);
    auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> records = RecoverUndoJournals();
    auto end = std::chrono::steady_clock::now();
    if (records.size() != 1) throw std::runtime_error("no record was made");
    judged = std::chrono::duration<double>(end - start).count();
    State.SetIterationTime(judged);

    start = std::chrono::steady_clock::now();
    struct statx st{};
    for (int i = 0; i < count; ++i)
      benchmark::DoNotOptimize(::statx(AT_FDCWD, Name(fixture.Files, i + 1).c_str(), AT_SYMLINK_NOFOLLOW,
                                       STATX_BASIC_STATS | STATX_BTIME, &st));
    end = std::chrono::steady_clock::now();
    looked = std::chrono::duration<double>(end - start).count();
  }
  State.counters["intents"] = count;
  State.counters["ratio_to_stat_loop"] = judged / looked;
}
BENCHMARK(BM_RecoverJournalVsStatLoop)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
