// Reading the metadata of 1,000 camera JPEGs (EXIF with GPS, IPTC and XMP) through the
// reader factory, next to `exiv2 -pa` and `exiftool -fast -j` on the same files in the same run.
#include "MetaBench.h"

namespace {

// Number of copies written and read in each run; the files-per-second rate divides by the length
// of the path list, which equals this.
constexpr int FileCount = 1000;

const TMetaBenchFiles& Files()
{
  // Built on the first call and kept for the process, so the folder is written and tagged by
  // exiftool once and every benchmark reads the same files; a # after a tag name makes exiftool
  // take the number, not the printed value.
  static const TMetaBenchFiles files = MakeMetaBenchFiles(
      "IMG_", ".jpg", MetaBenchJpeg(), FileCount,
      "-Make=Canon '-Model=Canon EOS R5' -Orientation#=6 '-DateTimeOriginal=2023:05:06 07:08:09' -ExposureTime=1/250"
      " -FNumber=4 -ISO=200 -FocalLength=35 -Flash#=16 -MeteringMode#=5 -WhiteBalance#=0 -LensModel='RF24-105mm'"
      " -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E -GPSAltitude=35"
      " '-GPSTimeStamp=12:34:56' -IPTC:Keywords=sun -IPTC:Keywords=sea -IPTC:City=Paris '-IPTC:By-line=Ann Lee'"
      " '-XMP-dc:Title=Tower at noon' '-XMP-dc:Creator=Ann Lee' '-XMP-dc:Creator=Bo Chen' -XMP-xmp:Rating=4");
  return files;
}

TMetaBenchRates Rates;

void BM_TolvaneFactory(benchmark::State& State)
{
  MeasureMetaRate(State, Files(), Rates.Tolvane, [] { ReadMetaBenchFiles(Files(), "GPSLatitude"); });
}

void BM_Exiv2(benchmark::State& State)
{
  // Args puts a space before each quoted path, so one exiv2 process gets every file, while
  // exiftool below is given the folder.
  MeasureMetaRate(State, Files(), Rates.Exiv2, [] { RunMetaBenchQuiet("exiv2 -pa" + Files().Args); });
}

void BM_ExifTool(benchmark::State& State)
{
  MeasureMetaRate(State, Files(), Rates.ExifTool, [] { RunMetaBenchQuiet("exiftool -fast -j '" + Files().Dir + "'"); });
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
  // Runs after Shutdown, so the ratios print below the benchmark report.
  PrintMetaBenchRatios("JPEG", Rates);
  RemoveMetaBenchFiles(Files());
  return 0;
}
