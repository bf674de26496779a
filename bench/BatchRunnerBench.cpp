// A real batch renaming 100,000 files of one folder (New name on the extension, mask "dat",
// the extension change confirmed) against a bare loop of renameat2 over the same files in the
// same run, and against a loop that also reads each new name's lstat, as the undo record's
// stamps need; a preview of the same list, with its cost per item; and a preview in which every
// item clashes. The folder lies under /var/tmp (or TOLVANE_BENCH_TMP), which must be a disk
// file system, not tmpfs.
#include "engine/items/BatchList.h"
#include "engine/batch/BatchRunner.h"
#include "engine/methods/MethodNewName.h"
#include "engine/batch/NameCollisionRule.h"
#include "settings/AppPath.h"
#include "settings/Config.h"

#include "DiskFolder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int FileCount = 100000;

// The folder's files/, which the batch renames.
class TBenchFolder : public TDiskFolder {
public:
  TBenchFolder() : TDiskFolder("tolvane-bench")
  {
    Files = Root + "/files/";
    ::mkdir(Files.c_str(), 0700);
  }

  std::string Name(int Index, const char* Ext) const
  {
    char buf[32];
    std::snprintf(buf, sizeof buf, "file%06d.%s", Index, Ext);
    return Files + buf;
  }
  void Create(const char* Ext) const
  {
    for (int i = 0; i < FileCount; ++i) {
      int fd = ::open(Name(i, Ext).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0) throw std::runtime_error("cannot create " + Name(i, Ext));
      ::close(fd);
    }
  }
  void RenameAll(const char* From, const char* To, bool Stat = false) const
  {
    struct stat st{};
    for (int i = 0; i < FileCount; ++i) {
      const std::string to = Name(i, To);
      if (::renameat2(AT_FDCWD, Name(i, From).c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0)
        throw std::runtime_error("renameat2 failed");
      if (Stat && ::lstat(to.c_str(), &st) != 0) throw std::runtime_error("lstat failed");
    }
  }
  std::string Files;
};

// The folder of files, the list over them and a runner with one New name method that
// changes every extension to "dat". The base runner answers yes to the extension question.
struct TBenchBatch {
  TBenchBatch()
  {
    Config.MainListLimit = 2 * FileCount;
    Folder.Create("txt");
    Method.Mask = "dat";
    Method.ApplyTo = atExtension;
    Runner.Items = &List;
    Runner.Methods = {&Method};
    Runner.NameCollisionRule = &Rule;
    Runner.BatchMode = bmRename;
    Runner.FileMode = true;
  }
  ~TBenchBatch() { ResetBatchGlobals(); }
  void Fill()
  {
    List.Clear();
    for (int i = 0; i < FileCount; ++i) List.Add(std::make_unique<TRenInfo>(Folder.Name(i, "txt"), true));
  }

  TBenchFolder Folder;
  TBatchMethodNewName Method;
  TNameCollisionRuleFail Rule;
  TBatchList List;
  TBatchRunner Runner;
};

void BM_BatchVsRenameLoop(benchmark::State& State)
{
  TBenchBatch batch;
  double loopTotal = 0, batchTotal = 0, stampedTotal = 0;
  // The fastest of each too: a busy disk or host only ever adds time, so the fastest runs
  // compare the two with the least noise.
  double loopFastest = 1e9, batchFastest = 1e9;
  for (auto _ : State) {
    auto start = std::chrono::steady_clock::now();
    batch.Folder.RenameAll("txt", "dat");
    const double loopSeconds = Seconds(start);
    loopTotal += loopSeconds;
    loopFastest = std::min(loopFastest, loopSeconds);
    batch.Folder.RenameAll("dat", "txt");

    batch.Fill();
    start = std::chrono::steady_clock::now();
    batch.Runner.Execute(false);
    const double seconds = Seconds(start);
    State.SetIterationTime(seconds);
    batchTotal += seconds;
    batchFastest = std::min(batchFastest, seconds);
    if (batch.List.GetItem(FileCount - 1).ErrorCode() != 115) throw std::runtime_error("the batch did not rename");
    batch.Folder.RenameAll("dat", "txt");
    batch.Folder.ClearUndo();

    // Last, so the two loops above run as they always did.
    start = std::chrono::steady_clock::now();
    batch.Folder.RenameAll("txt", "dat", true);
    stampedTotal += Seconds(start);
    batch.Folder.RenameAll("dat", "txt");
  }
  State.counters["loop_ms"] = loopTotal / static_cast<double>(State.iterations()) * 1000;
  State.counters["ratio_to_loop"] = batchTotal / loopTotal;
  State.counters["fastest_ratio"] = batchFastest / loopFastest;
  // What the program adds beyond the system calls its record needs.
  State.counters["ratio_to_stamped_loop"] = batchTotal / stampedTotal;
}
BENCHMARK(BM_BatchVsRenameLoop)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_Preview(benchmark::State& State)
{
  TBenchBatch batch;
  batch.Fill();
  double total = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    batch.Runner.Execute(true);
    const double seconds = Seconds(start);
    State.SetIterationTime(seconds);
    total += seconds;
  }
  State.counters["per_item_us"] = total / static_cast<double>(State.iterations()) / FileCount * 1e6;
}
BENCHMARK(BM_Preview)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A preview in which every item takes the same new name and the numbering rule settles the
// clash: validation must not compare each item with every other.
void BM_PreviewAllClash(benchmark::State& State)
{
  TBenchBatch batch;
  TNameCollisionRuleAppendNumber numbered;
  batch.Method.Mask = "same";
  batch.Method.ApplyTo = atName;
  batch.Runner.NameCollisionRule = &numbered;
  batch.Fill();
  double total = 0;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    batch.Runner.Execute(true);
    const double seconds = Seconds(start);
    State.SetIterationTime(seconds);
    total += seconds;
    if (batch.List.GetItem(FileCount - 1).ErrorCode() != 130) throw std::runtime_error("the clash was not numbered");
  }
  State.counters["per_item_us"] = total / static_cast<double>(State.iterations()) / FileCount * 1e6;
}
BENCHMARK(BM_PreviewAllClash)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
