// Reading the exiftool values of 1,000 JPEGs through the exiftool bridge, next to one
// `exiftool -args -fast` over the same files in the same run. The bridge is meant to cost
// about one start of exiftool per list, whatever the number of files; a wrapper in front of
// exiftool counts its starts.
#include "MetaBench.h"

#include <sys/stat.h>
#include <unistd.h>

#include "engine/items/ExifToolUtil.h"
#include "settings/AppPath.h"

namespace {

constexpr int FileCount = 1000;

struct TFixture {
  TMetaBenchFiles Photos;
  std::string Bin, Counter; // the wrapper's folder, and the file it counts the starts in
  std::vector<std::unique_ptr<TRenInfo>> Items;
  TRenInfoList List;
};

TFixture& Fixture()
{
  static TFixture f = [] {
    TFixture x;
    x.Photos = MakeMetaBenchFiles("IMG_", ".jpg", MetaBenchJpeg(), FileCount,
                                  "-Make=Canon '-Model=Canon EOS R5' '-DateTimeOriginal=2023:05:06 07:08:09' -ISO=200");
    // The bridge looks for exiftool in the program folder first: a wrapper there counts.
    x.Bin = x.Photos.Dir + "-bin";
    x.Counter = x.Bin + "/starts";
    ::mkdir(x.Bin.c_str(), 0700);
    std::ofstream(x.Bin + "/exiftool") << "#!/bin/sh\necho >> '" << x.Counter << "'\nexec exiftool \"$@\"\n";
    ::chmod((x.Bin + "/exiftool").c_str(), 0755);
    SetProgramFolderForTesting(x.Bin);
    TExifToolUtil().LoadInfo();
    for (const std::string& path : x.Photos.Paths) {
      x.Items.push_back(std::make_unique<TRenInfo>(path, true));
      x.Items.back()->Size = static_cast<int64_t>(MetaBenchJpeg().size());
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

template <class TBody> double SecondsOf(TBody&& Body)
{
  const auto t0 = std::chrono::steady_clock::now();
  Body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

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
    BridgeSeconds += SecondsOf([&] { TExifToolUtil().ReadItems(f.List); });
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
    ExifToolSeconds += SecondsOf(
        [&] { RunMetaBenchQuiet("exiftool -args -fast --UserComment -api LargeFileSupport '" + f.Photos.Dir + "'"); });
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
  RemoveMetaBenchFiles(Fixture().Photos);
  std::system(("rm -rf '" + Fixture().Bin + "'").c_str());
  return 0;
}
