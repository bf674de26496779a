// Reading an undo record of 100,000 items, as the undo window does before it lists them,
// against a plain parse of the same text into a JSON document (the reference, in the same
// run), and the state of every item when all of them stand on disk. The files lie under
// /var/tmp (or TOLVANE_BENCH_TMP).
#include "engine/batch/UndoStore.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int ItemCount = 100000;

class TRecordFixture {
public:
  TRecordFixture()
  {
    const char* base = std::getenv("TOLVANE_BENCH_TMP");
    std::string tmpl = std::string(base && *base ? base : "/var/tmp") + "/tolvane-undo-bench.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    Root = tmpl;
    ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
    ForgetDataFolder();
    TUndoList list;
    for (int i = 0; i < ItemCount; ++i) {
      const std::string to = Root + "/photo-" + std::to_string(i) + "-renamed.jpg";
      const int fd = ::open(to.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      if (fd >= 0) ::close(fd);
      list.Add(Root + "/photo-" + std::to_string(i) + ".jpg", to);
      list.Items.back().Stamp = ReadFileStamp(to);
    }
    Record = list.SaveToNewFile(Root);
  }
  ~TRecordFixture()
  {
    const std::string cmd = "rm -rf '" + Root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Root.c_str());
  }
  std::string Root, Record;
};

TRecordFixture& Fixture()
{
  static TRecordFixture fixture;
  return fixture;
}

void BM_UndoRecordLoad(benchmark::State& State)
{
  const std::string& path = Fixture().Record;
  for (auto _ : State) {
    TUndoList list;
    list.LoadFromFile(path);
    benchmark::DoNotOptimize(list.Count());
  }
  State.SetItemsProcessed(State.iterations() * ItemCount);
}
BENCHMARK(BM_UndoRecordLoad)->Unit(benchmark::kMillisecond);

// The reference: the same file read and parsed into a document, nothing taken from it.
void BM_JsonDocumentParse(benchmark::State& State)
{
  const std::string& path = Fixture().Record;
  for (auto _ : State) {
    std::string text;
    ReadFileBytes(path, text);
    auto doc = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(doc.size());
  }
  State.SetItemsProcessed(State.iterations() * ItemCount);
}
BENCHMARK(BM_JsonDocumentParse)->Unit(benchmark::kMillisecond);

// What the window looks up per row, for every row (it asks only for the rows it shows).
void BM_UndoItemStates(benchmark::State& State)
{
  TUndoList list;
  list.LoadFromFile(Fixture().Record);
  for (auto _ : State) {
    int ok = 0;
    for (int i = 0; i < list.Count(); ++i) ok += GetUndoItemState(list, i) == TUndoItemState::Ok;
    benchmark::DoNotOptimize(ok);
  }
  State.SetItemsProcessed(State.iterations() * ItemCount);
}
BENCHMARK(BM_UndoItemStates)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
