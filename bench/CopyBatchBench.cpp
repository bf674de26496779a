// A real Copy batch of 100,000 small files (100 bytes each, each its own content) from files/
// into copies/ through the output-folder step, against a bare loop over the same files in the
// same run (open, open with O_CREAT|O_EXCL, copy_file_range, futimens, close) into another
// folder; the load of the undo record such a batch writes, against a plain parse of the same
// text into a JSON document; and the undo of that whole record (load and revert of every item),
// which must leave copies/ empty. The files lie under /var/tmp (or TOLVANE_BENCH_TMP), which
// must be a disk file system, not tmpfs. TOLVANE_BENCH_COUNT sets another number of files (for
// profiling on fewer).
#include "engine/batch/BatchRunner.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/batch/UndoStore.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodOutputFolder.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"

#include "DiskFolder.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <vector>

namespace {

int FileCount()
{
  static const int count = [] {
    const char* text = std::getenv("TOLVANE_BENCH_COUNT");
    const int n = text && *text ? std::atoi(text) : 0;
    return n > 0 ? n : 100000;
  }();
  return count;
}

// With TOLVANE_BENCH_MARK set, a failing access() of a name that tells the phase: a mark in
// a trace of the system calls (strace), one call per phase.
void Mark(const char* Phase)
{
  static const bool marking = std::getenv("TOLVANE_BENCH_MARK") != nullptr;
  if (marking) ::access((std::string("/nonexistent/tolvane-bench-mark/") + Phase).c_str(), F_OK);
}

// Entries of a folder, "." and ".." left out.
size_t EntryCount(const std::string& Folder)
{
  size_t count = 0;
  if (DIR* dir = ::opendir(Folder.c_str())) {
    while (dirent* entry = ::readdir(dir))
      if (std::string_view(entry->d_name) != "." && std::string_view(entry->d_name) != "..") ++count;
    ::closedir(dir);
  }
  return count;
}

// The folder's files/ (the originals), copies/ (the batch's target) and loop/ (the reference
// loop's target).
class TCopyFolder : public TDiskFolder {
public:
  TCopyFolder() : TDiskFolder("tolvane-copy-bench")
  {
    Files = Root + "/files/";
    Copies = Root + "/copies/";
    Loop = Root + "/loop/";
    ::mkdir(Files.c_str(), 0700);
    ::mkdir(Copies.c_str(), 0700);
    ::mkdir(Loop.c_str(), 0700);
    char content[128];
    for (int i = 0; i < FileCount(); ++i) {
      // 100 bytes, the number first so no two files hold the same.
      std::snprintf(content, sizeof content, "%08d %091d", i, 0);
      const std::string name = Files + Name(i);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0 || ::write(fd, content, 100) != 100) throw std::runtime_error("cannot create " + name);
      ::close(fd);
    }
  }

  static std::string Name(int Index)
  {
    char buf[32];
    std::snprintf(buf, sizeof buf, "file%06d.txt", Index);
    return buf;
  }

  // The reference: what a copy needs at the least, file by file.
  void CopyLoop() const
  {
    for (int i = 0; i < FileCount(); ++i) {
      const std::string name = Name(i);
      const int in = ::open((Files + name).c_str(), O_RDONLY | O_CLOEXEC);
      if (in < 0) throw std::runtime_error("cannot open " + name);
      struct stat st{};
      ::fstat(in, &st);
      const int out = ::open((Loop + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (out < 0) throw std::runtime_error("cannot create the loop's " + name);
      for (off_t left = st.st_size; left > 0;) {
        const ssize_t done = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(left), 0);
        if (done <= 0) throw std::runtime_error("copy_file_range failed");
        left -= done;
      }
      const struct timespec times[2] = {st.st_atim, st.st_mtim};
      ::futimens(out, times);
      ::close(out);
      ::close(in);
    }
  }
  void ClearLoop() const
  {
    for (int i = 0; i < FileCount(); ++i) ::unlink((Loop + Name(i)).c_str());
  }
  void ClearCopies() const
  {
    RemoveTree(Copies);
    ::mkdir(Copies.c_str(), 0700);
  }
  std::string Files, Copies, Loop;
};

// The folder and a runner whose only step is the output folder: every item is copied under
// its own name into copies/.
struct TCopyBatch {
  TCopyBatch()
  {
    Config.MainListLimit = 2 * FileCount();
    Output.Folder = Folder.Copies;
    Runner.Items = &List;
    Runner.Methods = {};
    Runner.OutputFolder = &Output;
    Runner.NameCollisionRule = &Rule;
    Runner.BatchMode = bmCopy;
    Runner.FileMode = true;
  }
  ~TCopyBatch() { ResetBatchGlobals(); }

  // One real batch; the seconds it took. Leaves the record in Runner.UndoFileName.
  double Run()
  {
    List.Clear();
    for (int i = 0; i < FileCount(); ++i)
      List.Add(std::make_unique<TRenInfo>(Folder.Files + TCopyFolder::Name(i), true));
    Mark("batch");
    const auto start = std::chrono::steady_clock::now();
    Runner.Execute(false);
    const double seconds = Seconds(start);
    Mark("end");
    const std::string last = Folder.Copies + TCopyFolder::Name(FileCount() - 1);
    struct stat st{};
    if (::lstat(last.c_str(), &st) != 0 || st.st_size != 100) throw std::runtime_error("the batch did not copy");
    if (Runner.UndoFileName.empty()) throw std::runtime_error("the batch wrote no record");
    return seconds;
  }
  // Back to no copies and no record.
  void Clear()
  {
    Folder.ClearCopies();
    Folder.ClearUndo();
  }

  TCopyFolder Folder;
  TBatchMethodOutputFolder Output;
  TNameCollisionRuleFail Rule;
  TBatchList List;
  TBatchRunner Runner;
};

// One folder of originals for all three benchmarks: making 100,000 files takes a while.
TCopyBatch& Batch()
{
  static TCopyBatch batch;
  return batch;
}

void BM_CopyBatch(benchmark::State& State)
{
  TCopyBatch& batch = Batch();
  batch.Clear();
  double batchTotal = 0, loopTotal = 0, batchFastest = 1e9, loopFastest = 1e9;
  for (auto _ : State) {
    ::sync(); // what earlier work left dirty is written before, not during, the times measured
    Mark("loop");
    auto start = std::chrono::steady_clock::now();
    batch.Folder.CopyLoop();
    const double loopSeconds = Seconds(start);
    Mark("end");
    loopTotal += loopSeconds;
    loopFastest = std::min(loopFastest, loopSeconds);
    batch.Folder.ClearLoop();

    ::sync();
    const double seconds = batch.Run();
    State.SetIterationTime(seconds);
    batchTotal += seconds;
    batchFastest = std::min(batchFastest, seconds);
    batch.Clear();
  }
  const auto n = static_cast<double>(State.iterations());
  State.counters["items"] = FileCount();
  State.counters["batch_s"] = batchTotal / n;
  State.counters["loop_s"] = loopTotal / n;
  State.counters["ratio_to_loop"] = batchTotal / loopTotal;
  State.counters["fastest_ratio"] = batchFastest / loopFastest;
  // The fastest of each: a busy disk or host only ever adds time.
  State.counters["batch_min_s"] = batchFastest;
  State.counters["loop_min_s"] = loopFastest;
}
BENCHMARK(BM_CopyBatch)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The record of one batch, made once.
const std::string& CopyRecord()
{
  static const std::string record = [] {
    TCopyBatch& batch = Batch();
    batch.Clear();
    batch.Run();
    return batch.Runner.UndoFileName;
  }();
  return record;
}

void BM_CopyRecordLoad(benchmark::State& State)
{
  const std::string& path = CopyRecord();
  double loadTotal = 0, parseTotal = 0, loadFastest = 1e9, parseFastest = 1e9;
  for (auto _ : State) {
    Mark("load");
    auto start = std::chrono::steady_clock::now();
    {
      TUndoList list;
      list.LoadFromFile(path);
      if (list.Count() != FileCount()) throw std::runtime_error("the record lost items");
      benchmark::DoNotOptimize(list.Count());
    }
    const double seconds = Seconds(start);
    Mark("end");
    State.SetIterationTime(seconds);
    loadTotal += seconds;
    loadFastest = std::min(loadFastest, seconds);

    start = std::chrono::steady_clock::now();
    {
      std::string text;
      ReadFileBytes(path, text);
      auto doc = nlohmann::ordered_json::parse(text);
      benchmark::DoNotOptimize(doc.size());
    }
    const double parseSeconds = Seconds(start);
    parseTotal += parseSeconds;
    parseFastest = std::min(parseFastest, parseSeconds);
  }
  struct stat st{};
  ::stat(path.c_str(), &st);
  const auto n = static_cast<double>(State.iterations());
  State.counters["load_ms"] = loadTotal / n * 1000;
  State.counters["parse_ms"] = parseTotal / n * 1000;
  State.counters["ratio_to_parse"] = loadTotal / parseTotal;
  State.counters["load_min_ms"] = loadFastest * 1000;
  State.counters["parse_min_ms"] = parseFastest * 1000;
  State.counters["bytes_per_item"] = static_cast<double>(st.st_size) / FileCount();
}
BENCHMARK(BM_CopyRecordLoad)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_CopyUndo(benchmark::State& State)
{
  TCopyBatch& batch = Batch();
  double total = 0, fastest = 1e9;
  bool first = true;
  for (auto _ : State) {
    // The first undoes the record the load measured; each later one a batch made anew here,
    // outside the time measured.
    std::string path;
    if (first) {
      path = CopyRecord();
      first = false;
    } else {
      batch.Run();
      path = batch.Runner.UndoFileName;
    }
    if (EntryCount(batch.Folder.Copies) != static_cast<size_t>(FileCount()))
      throw std::runtime_error("the copies are not all there");
    ::sync();
    Mark("undo");
    const auto start = std::chrono::steady_clock::now();
    TUndoList list;
    list.LoadFromFile(path);
    const TUndoRevertResult result = RevertUndoList(list, std::vector<bool>(static_cast<size_t>(list.Count()), true));
    const double seconds = Seconds(start);
    Mark("end");
    State.SetIterationTime(seconds);
    total += seconds;
    fastest = std::min(fastest, seconds);
    if (result.ErrorCount != 0 || !result.RecordDeleted) throw std::runtime_error("the undo failed");
    if (EntryCount(batch.Folder.Copies) != 0) throw std::runtime_error("the undo left copies");
    batch.Clear();
  }
  State.counters["undo_s"] = total / static_cast<double>(State.iterations());
  State.counters["undo_min_s"] = fastest;
}
BENCHMARK(BM_CopyUndo)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
