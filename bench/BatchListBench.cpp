// Adding 100,000 files of one folder to an item list and reading their file information
// (no metadata), against one statx per file measured in the same run.
#include "engine/items/BatchList.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <fcntl.h>
#include <malloc.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Files created in the one folder, named photo_100000.dat to photo_199999.dat so every name has
// the same length.
constexpr int FileCount = 100000;

// Builds a fresh folder under TMPDIR (or /tmp when it is unset or empty) holding FileCount files
// of 4 bytes each. Any failure aborts the run. The destructor unlinks every path and then removes
// the folder.
struct TFixture {
  std::string Folder;
  std::vector<std::string> Paths;

  TFixture()
  {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolvane-bench.XXXXXX";
    if (!::mkdtemp(tmpl.data())) std::abort();
    Folder = tmpl;
    for (int i = 0; i < FileCount; ++i) {
      Paths.push_back(Folder + "/photo_" + std::to_string(100000 + i) + ".dat");
      const int fd = ::open(Paths.back().c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
      if (fd < 0 || ::write(fd, "data", 4) != 4) std::abort();
      ::close(fd);
    }
  }
  ~TFixture()
  {
    for (const auto& p : Paths) ::unlink(p.c_str());
    ::rmdir(Folder.c_str());
  }
};

double Seconds(std::chrono::steady_clock::duration D)
{
  return std::chrono::duration<double>(D).count();
}

void BM_AddAndReadFileInfo(benchmark::State& State)
{
  // Static, so the 100,000 files are made on the first call, before any time is taken, and are
  // reused by all five iterations.
  static TFixture fixture;
  double statxSeconds = 0, itemSeconds = 0, bytesPerItem = 0;
  for (auto _ : State) {
    using clock = std::chrono::steady_clock;
    const auto t0 = clock::now();
    for (const auto& p : fixture.Paths) {
      struct statx sx;
      benchmark::DoNotOptimize(::statx(AT_FDCWD, p.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx));
    }
    const auto t1 = clock::now();
    // Heap in use before the list exists. The difference after all items are added and read,
    // divided by FileCount, gives the bytes per item. The last iteration's figure is the one
    // reported.
    const size_t before = mallinfo2().uordblks;
    const auto t2 = clock::now();
    {
      TBatchList list;
      // Each item is pointed back at the list's own item vector as it is added.
      for (const auto& p : fixture.Paths) list.Add(std::make_unique<TRenInfo>(p, true)).OwnerItems = &list.Items();
      for (TRenInfo* item : list.Items()) item->ReadFileInfo();
      const auto t3 = clock::now();
      bytesPerItem = static_cast<double>(mallinfo2().uordblks - before) / FileCount;
      // Only the list's add-and-read time counts as the iteration time. The statx loop is timed
      // apart and reported only in the counters.
      State.SetIterationTime(Seconds(t3 - t2));
      statxSeconds += Seconds(t1 - t0);
      itemSeconds += Seconds(t3 - t2);
    }
  }
  const double items = static_cast<double>(State.iterations()) * FileCount;
  State.counters["us_per_item"] = itemSeconds / items * 1e6;
  State.counters["statx_us_per_file"] = statxSeconds / items * 1e6;
  // For example, 0.6 s for the items against 0.2 s of statx gives 3: the list costs three times a
  // bare statx per file.
  State.counters["ratio_to_statx"] = itemSeconds / statxSeconds;
  State.counters["bytes_per_item"] = bytesPerItem;
}

BENCHMARK(BM_AddAndReadFileInfo)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
