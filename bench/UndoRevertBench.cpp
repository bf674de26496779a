// The undo of a record of 100,000 renames in one folder, in each iteration twice: once with every
// item going back (the reference), once with the second half failing, their old names taken
// again since. The items that fail stay in the record: the ratio of the two tells what keeping
// them costs, and the failures themselves. Only the revert is timed, not the making of the files
// and the record. The files lie under /var/tmp (or TOLVANE_BENCH_TMP), which must be a disk file
// system, not tmpfs. TOLVANE_BENCH_COUNT sets another number of items.
#include "engine/batch/UndoStore.h"
#include "util/FileIdentity.h"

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
#include <unistd.h>
#include <vector>

namespace {

int ItemCount()
{
  static const int count = [] {
    const char* text = std::getenv("TOLVANE_BENCH_COUNT");
    const int n = text && *text ? std::atoi(text) : 0;
    return n > 0 ? n : 100000;
  }();
  return count;
}

void MakeFile(const std::string& Path)
{
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) throw std::runtime_error("cannot create " + Path);
  ::close(fd);
}

class TRevertFolder : public TDiskFolder {
public:
  TRevertFolder() : TDiskFolder("tolvane-undo-revert-bench") { Files = Root + "/files/"; }

  std::string Name(const char* Stem, int Index) const
  {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%06d.jpg", Stem, Index);
    return Files + buf;
  }

  // The files as a rename batch left them, every old name free, but from First on taken again,
  // and its record on disk.
  TUndoList Prepare(int First)
  {
    RemoveTree(Files);
    ClearUndo();
    ::mkdir(Files.c_str(), 0700);
    TUndoList list;
    list.Items.reserve(static_cast<size_t>(ItemCount()));
    for (int i = 0; i < ItemCount(); ++i) {
      const std::string from = Name("old", i), to = Name("new", i);
      MakeFile(to);
      if (i >= First) MakeFile(from);
      list.Add(from, to);
      list.Items.back().Stamp = ReadFileStamp(to, TStampRead::Quick);
    }
    list.SaveToNewFile("");
    ::sync(); // what the making left dirty is written before, not during, the time measured
    return list;
  }

  // The seconds the undo of every item took; checks what it left.
  double Revert(TUndoList& List, int First)
  {
    const auto start = std::chrono::steady_clock::now();
    const TUndoRevertResult result = RevertUndoList(List, std::vector<bool>(List.Items.size(), true));
    const double seconds = Seconds(start);
    const int failed = ItemCount() - First;
    if (result.ErrorCount != failed || List.Count() != failed || result.RecordDeleted != (failed == 0))
      throw std::runtime_error("the undo did not end as it should");
    if (failed > 0 && List.Items.front().OldFilename != Name("old", First))
      throw std::runtime_error("the items left lost their order");
    return seconds;
  }

  std::string Files;
};

void BM_UndoRenamesHalfFailing(benchmark::State& State)
{
  TRevertFolder folder;
  const int half = ItemCount() / 2;
  double allTotal = 0, halfTotal = 0, allFastest = 1e9, halfFastest = 1e9;
  for (auto _ : State) {
    TUndoList all = folder.Prepare(ItemCount());
    const double allSeconds = folder.Revert(all, ItemCount());
    allTotal += allSeconds;
    allFastest = std::min(allFastest, allSeconds);

    TUndoList halfFailing = folder.Prepare(half);
    const double halfSeconds = folder.Revert(halfFailing, half);
    State.SetIterationTime(halfSeconds);
    halfTotal += halfSeconds;
    halfFastest = std::min(halfFastest, halfSeconds);
  }
  const auto n = static_cast<double>(State.iterations());
  State.counters["items"] = ItemCount();
  State.counters["all_ok_s"] = allTotal / n;
  State.counters["half_failing_s"] = halfTotal / n;
  State.counters["ratio_to_all_ok"] = halfTotal / allTotal;
  // The fastest of each: a busy disk or host only ever adds time.
  State.counters["fastest_ratio"] = halfFastest / allFastest;
}
BENCHMARK(BM_UndoRenamesHalfFailing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
