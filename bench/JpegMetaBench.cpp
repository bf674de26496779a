// Reading the metadata of 1,000 camera JPEGs (EXIF with GPS) through the reader factory,
// next to `exiv2 -pa` and `exiftool -fast -j` on the same files in the same run.
#include <cstdio>

#include "MetaBenchFiles.h"

namespace {

constexpr int FileCount = 1000;

const auto Byte = BenchByte;

// A 64x48 baseline JPEG skeleton: start of image, frame header, start of scan, end.
std::string BaseJpeg()
{
  return Byte(0xFF) + Byte(0xD8) +
         Byte(0xFF) + Byte(0xC0) + Byte(0) + Byte(17) + Byte(8) + Byte(0) + Byte(48) + Byte(0) + Byte(64) + Byte(3) +
         Byte(1) + Byte(0x22) + Byte(0) + Byte(2) + Byte(0x11) + Byte(1) + Byte(3) + Byte(0x11) + Byte(1) +
         Byte(0xFF) + Byte(0xDA) + Byte(0) + Byte(8) + Byte(1) + Byte(1) + Byte(0) + Byte(0) + Byte(0x3F) + Byte(0) +
         std::string(64, '\x55') + Byte(0xFF) + Byte(0xD9);
}

const TBenchFiles& Files()
{
  static const TBenchFiles files = [] {
    TBenchFiles f = TBenchFiles::InTempDir("jpegbench");
    const std::string jpeg = BaseJpeg();
    for (int i = 0; i < FileCount; ++i)
      f.Add("IMG_" + std::to_string(1000 + i) + ".jpg", jpeg);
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

void Measure(benchmark::State& State, double& Rate, auto&& Body) { MeasureFiles(State, Files(), Rate, Body); }

void BM_TolvaneFactory(benchmark::State& State)
{
  Measure(State, TolvaneRate, [] { ReadAllFiles(Files(), "GPSLatitude"); });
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
