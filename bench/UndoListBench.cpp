// Reading an undo record of 100,000 items, as the undo window does before it lists them: a
// Rename batch's, and a Copy batch's with its originals' members; against a plain parse of the
// Rename record's text into a JSON document (the reference, in the same run), and the state of
// every item when all of them stand on disk; and the listing of 20 records of 10,000 copies
// each, as the undo window opens, against reading every one of them whole for its date (the
// reference). The files lie under /var/tmp (or TOLVANE_BENCH_TMP).
#include "engine/batch/UndoStore.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int ItemCount = 100000;

// A Copy batch's record of Count files, every item with its copy's stamp and its original's
// identity, as the runner writes them; no file it names is made.
TUndoList CopyList(int Count)
{
  TUndoList list;
  list.BatchMode = bmCopy;
  for (int i = 0; i < Count; ++i) {
    const std::string name = "/photo-" + std::to_string(i) + ".jpg";
    list.Add("/home/someone/Pictures/2024 holidays" + name, "/media/someone/backup/2024 holidays" + name);
    TFileStamp stamp;
    stamp.Device = 2049;
    stamp.Inode = 1000000 + static_cast<uint64_t>(i);
    stamp.FsId = 0x1234567890abcdef;
    stamp.Kept = TFileIdentity::kLasting;
    stamp.HasBirth = stamp.HasGeneration = true;
    stamp.Birth = 1700000000123456789 + i;
    stamp.Generation = 987654321012345 + i;
    stamp.Size = 4000000 + i;
    stamp.ModifiedNs = 1690000000123456789 + i;
    stamp.ChangedNs = 1700000000223456789 + i;
    list.Items.back().Stamp = stamp;
    TFileStamp original = stamp;
    original.FsId = 0x0fedcba987654321;
    original.Inode = 2000000 + static_cast<uint64_t>(i);
    list.Items.back().Original = original;
  }
  return list;
}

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
    CopyRecord = CopyList(ItemCount).SaveToNewFile(Root, 1700000000);
  }
  ~TRecordFixture()
  {
    const std::string cmd = "rm -rf '" + Root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Root.c_str());
  }
  std::string Root, Record, CopyRecord;
};

TRecordFixture& Fixture()
{
  static TRecordFixture fixture;
  return fixture;
}

void LoadRecord(benchmark::State& State, const std::string& Path)
{
  for (auto _ : State) {
    TUndoList list;
    list.LoadFromFile(Path);
    benchmark::DoNotOptimize(list.Count());
  }
  State.SetItemsProcessed(State.iterations() * ItemCount);
}

void BM_UndoRecordLoad(benchmark::State& State) { LoadRecord(State, Fixture().Record); }
BENCHMARK(BM_UndoRecordLoad)->Unit(benchmark::kMillisecond);

void BM_UndoCopyRecordLoad(benchmark::State& State) { LoadRecord(State, Fixture().CopyRecord); }
BENCHMARK(BM_UndoCopyRecordLoad)->Unit(benchmark::kMillisecond);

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

constexpr int RecordCount = 20;
constexpr int CopyCount = 10000;

// 20 records of a Copy batch of 10,000 files each.
class TListFixture {
public:
  TListFixture()
  {
    const char* base = std::getenv("TOLVANE_BENCH_TMP");
    std::string tmpl = std::string(base && *base ? base : "/var/tmp") + "/tolvane-undo-list-bench.XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    Root = tmpl;
    TUndoList list = CopyList(CopyCount);
    for (int i = 0; i < RecordCount; ++i) Records.push_back(list.SaveToNewFile(Root, 1700000000 + i));
  }
  ~TListFixture()
  {
    const std::string cmd = "rm -rf '" + Root + "'";
    if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Root.c_str());
  }
  std::string Root;
  std::vector<std::string> Records;
};

TListFixture& ListFixture()
{
  static TListFixture fixture;
  return fixture;
}

double Seconds(std::chrono::steady_clock::time_point Since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

// The listing, and in the same iteration the reference: every record read whole for its date,
// as a document.
void BM_UndoJobListing(benchmark::State& State)
{
  TListFixture& fixture = ListFixture();
  double listTotal = 0, wholeTotal = 0, listFastest = 1e9, wholeFastest = 1e9;
  for (auto _ : State) {
    auto start = std::chrono::steady_clock::now();
    TUndoJobList jobs;
    jobs.LoadFromFolder(fixture.Root);
    const double seconds = Seconds(start);
    if (jobs.Count() != RecordCount) throw std::runtime_error("the listing lost records");
    State.SetIterationTime(seconds);
    listTotal += seconds;
    listFastest = std::min(listFastest, seconds);

    start = std::chrono::steady_clock::now();
    size_t dated = 0;
    for (const std::string& record : fixture.Records)
      dated += !JsonTextMember(ReadJsonObjectFile(record), "datetime").empty();
    const double wholeSeconds = Seconds(start);
    if (dated != RecordCount) throw std::runtime_error("a record has no date");
    wholeTotal += wholeSeconds;
    wholeFastest = std::min(wholeFastest, wholeSeconds);
  }
  struct stat st{};
  ::stat(fixture.Records[0].c_str(), &st);
  const auto n = static_cast<double>(State.iterations());
  State.counters["records"] = RecordCount;
  State.counters["record_mb"] = static_cast<double>(st.st_size) / 1e6;
  State.counters["list_ms"] = listTotal / n * 1000;
  State.counters["whole_ms"] = wholeTotal / n * 1000;
  State.counters["list_min_ms"] = listFastest * 1000;
  State.counters["whole_min_ms"] = wholeFastest * 1000;
  State.counters["ratio_to_whole"] = listTotal / wholeTotal;
}
BENCHMARK(BM_UndoJobListing)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
