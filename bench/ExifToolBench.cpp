// Reading the exiftool values of 1,000 JPEGs through the exiftool bridge, next to one
// `exiftool -args -fast` over the same files in the same run. The bridge is meant to cost
// about one start of exiftool per list, whatever the number of files; a wrapper in front of
// exiftool counts its starts.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "BenchJpeg.h"
#include "engine/items/ExifToolUtil.h"
#include "settings/AppPath.h"

namespace {

constexpr int FileCount = 1000;

using benchjpeg::BaseJpeg;

struct TFixture {
  std::string Root, Dir, Bin, Counter;
  std::vector<std::unique_ptr<TRenInfo>> Items;
  TRenInfoList List;
};

TFixture& Fixture()
{
  static TFixture f = [] {
    TFixture x;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolv-exiftoolbench-XXXXXX";
    if (!::mkdtemp(templ.data())) std::abort();
    x.Root = templ;
    x.Dir = templ + "/photos";
    x.Bin = templ + "/bin";
    x.Counter = templ + "/starts";
    ::mkdir(x.Dir.c_str(), 0700);
    ::mkdir(x.Bin.c_str(), 0700);
    const std::string jpeg = BaseJpeg();
    for (int i = 0; i < FileCount; ++i)
      std::ofstream(x.Dir + "/IMG_" + std::to_string(1000 + i) + ".jpg", std::ios::binary) << jpeg;
    const std::string cmd = "exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS R5'"
                            " '-DateTimeOriginal=2023:05:06 07:08:09' -ISO=200 '" + x.Dir + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "exiftool could not write the test files\n");
      std::abort();
    }
    // The bridge looks for exiftool in the program folder first: a wrapper there counts.
    std::ofstream(x.Bin + "/exiftool") << "#!/bin/sh\necho >> '" << x.Counter << "'\nexec exiftool \"$@\"\n";
    ::chmod((x.Bin + "/exiftool").c_str(), 0755);
    SetProgramFolderForTesting(x.Bin);
    TExifToolUtil().LoadInfo();
    for (int i = 0; i < FileCount; ++i) {
      x.Items.push_back(std::make_unique<TRenInfo>(x.Dir + "/IMG_" + std::to_string(1000 + i) + ".jpg", true));
      x.Items.back()->Size = static_cast<int64_t>(jpeg.size());
      x.List.push_back(x.Items.back().get());
    }
    return x;
  }();
  return f;
}

int Starts()
{
  std::ifstream in(Fixture().Counter);
  int lines = 0;
  for (std::string line; std::getline(in, line);) ++lines;
  return lines;
}

double BridgeSeconds = 0, ExifToolSeconds = 0;
double StartsPerRead = 0;

void BM_ReadItems(benchmark::State& State)
{
  TFixture& f = Fixture();
  int64_t runs = 0;
  const int startsBefore = Starts();
  for (auto _ : State) {
    State.PauseTiming();
    for (TRenInfo* item : f.List) {
      item->ExifToolFetched = false;
      *item->ExifToolValues = TMetaDataDictionary();
    }
    State.ResumeTiming();
    auto t0 = std::chrono::steady_clock::now();
    TExifToolUtil().ReadItems(f.List);
    BridgeSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  if (f.List.back()->ExifToolValue("Model") != "Canon EOS R5") State.SkipWithError("values not read");
  BridgeSeconds /= static_cast<double>(runs);
  StartsPerRead = static_cast<double>(Starts() - startsBefore) / static_cast<double>(runs);
  State.counters["exiftool_starts"] = StartsPerRead;
}

void BM_ExifToolArgsFast(benchmark::State& State)
{
  const TFixture& f = Fixture();
  int64_t runs = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    if (std::system(("exiftool -args -fast --UserComment -api LargeFileSupport '" + f.Dir + "' >/dev/null 2>&1").c_str()) < 0)
      std::abort();
    ExifToolSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  ExifToolSeconds /= static_cast<double>(runs);
}

BENCHMARK(BM_ReadItems)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_ExifToolArgsFast)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (BridgeSeconds > 0 && ExifToolSeconds > 0) {
    std::printf("\n%d JPEGs: bridge %.2f s, exiftool -args -fast %.2f s\n", FileCount, BridgeSeconds, ExifToolSeconds);
    std::printf("bridge / exiftool = %.2f (goal: about 1), exiftool starts per read: %.0f (goal: 1)\n",
                BridgeSeconds / ExifToolSeconds, StartsPerRead);
  }
  std::system(("rm -rf '" + Fixture().Root + "'").c_str());
  return 0;
}
