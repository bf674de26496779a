// Reading the metadata of 1,000 camera JPEGs (EXIF with GPS) through the reader factory,
// next to `exiv2 -pa` and `exiftool -fast -j` on the same files in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchJpeg.h"
#include "metadata/MetaFileFactory.h"

namespace {

constexpr int FileCount = 1000;

struct TFiles {
  std::string Dir;
  std::vector<std::string> Paths;
  std::string Args; // the quoted paths, for the outside programs
};

using benchjpeg::BaseJpeg;

const TFiles& Files()
{
  static const TFiles files = [] {
    TFiles f;
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolv-jpegbench-XXXXXX";
    if (!::mkdtemp(templ.data()))
      std::abort();
    f.Dir = templ;
    const std::string jpeg = BaseJpeg();
    for (int i = 0; i < FileCount; ++i) {
      f.Paths.push_back(f.Dir + "/IMG_" + std::to_string(1000 + i) + ".jpg");
      std::ofstream(f.Paths.back(), std::ios::binary) << jpeg;
      f.Args += " '" + f.Paths.back() + "'";
    }
    std::string cmd = "exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS R5' -Orientation#=6"
                      " '-DateTimeOriginal=2023:05:06 07:08:09' -ExposureTime=1/250 -FNumber=4 -ISO=200"
                      " -FocalLength=35 -Flash#=16 -MeteringMode#=5 -WhiteBalance#=0 -LensModel='RF24-105mm'"
                      " -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E"
                      " -GPSAltitude=35 '-GPSTimeStamp=12:34:56' '" + f.Dir + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "exiftool could not write the test files\n");
      std::abort();
    }
    return f;
  }();
  return files;
}

double TolvaneRate = 0, Exiv2Rate = 0, ExifToolRate = 0;

void Measure(benchmark::State& State, double& Rate, auto&& Body)
{
  Files();
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    Body();
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  Rate = runs * FileCount / seconds;
  State.counters["files_per_s"] = Rate;
}

void BM_TolvaneFactory(benchmark::State& State)
{
  Measure(State, TolvaneRate, [] {
    for (const std::string& path : Files().Paths) {
      std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(path);
      meta->LoadFromFile(path);
      benchmark::DoNotOptimize(meta->GetValue("GPSLatitude"));
    }
  });
}

void RunQuiet(const std::string& Command)
{
  if (std::system((Command + " >/dev/null 2>&1").c_str()) < 0)
    std::abort();
}

void BM_Exiv2(benchmark::State& State)
{
  Measure(State, Exiv2Rate, [] { RunQuiet("exiv2 -pa" + Files().Args); });
}

void BM_ExifTool(benchmark::State& State)
{
  Measure(State, ExifToolRate, [] { RunQuiet("exiftool -fast -j '" + Files().Dir + "'"); });
}

BENCHMARK(BM_TolvaneFactory)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Exiv2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExifTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (TolvaneRate > 0 && Exiv2Rate > 0 && ExifToolRate > 0) {
    std::printf("\nfiles per second: tolvane %.0f, exiv2 -pa %.0f, exiftool -fast -j %.0f\n", TolvaneRate, Exiv2Rate,
                ExifToolRate);
    std::printf("tolvane / exiv2 = %.1f (goal: above 1)\n", TolvaneRate / Exiv2Rate);
    std::printf("exiv2 / exiftool = %.1f\n", Exiv2Rate / ExifToolRate);
  }
  std::system(("rm -rf '" + Files().Dir + "'").c_str());
  return 0;
}
