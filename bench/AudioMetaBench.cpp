// Reading 1,000 MP3s (ID3 version 2.3 tags written byte by byte here: exiftool writes no ID3)
// and 500 WebPs (a minimal lossy image that exiftool gives EXIF and XMP) through the reader
// factory, next to `exiftool -fast -j` for both and `exiv2 -pa` for the WebPs, in the same run.
#include "MetaBench.h"

namespace {

std::string Byte(unsigned V) { return std::string(1, static_cast<char>(V)); }
std::string Be32(uint32_t V) { return Byte(V >> 24) + Byte(V >> 16 & 0xFF) + Byte(V >> 8 & 0xFF) + Byte(V & 0xFF); }
std::string Le32(uint32_t V) { return Byte(V & 0xFF) + Byte(V >> 8 & 0xFF) + Byte(V >> 16 & 0xFF) + Byte(V >> 24); }

// A version 2.3 text frame: identifier, size, two flag bytes, encoding 0, the text.
std::string Frame(const char* Id, const std::string& Text)
{
  return Id + Be32(static_cast<uint32_t>(Text.size() + 1)) + Byte(0) + Byte(0) + Byte(0) + Text;
}

// An ID3 version 2.3 tag of seven frames and padding, then eight MPEG audio frames.
std::string BaseMp3()
{
  const std::string frames = Frame("TIT2", "Song number 7") + Frame("TPE1", "The Example Band") +
                             Frame("TALB", "Collected Examples") + Frame("TRCK", "7/12") + Frame("TYER", "2019") +
                             Frame("TCON", "(17)") + Frame("COMM", "engRecorded live") + std::string(512, '\0');
  const auto size = static_cast<uint32_t>(frames.size());
  const std::string header = "ID3" + Byte(3) + Byte(0) + Byte(0) + Byte(size >> 21 & 0x7F) + Byte(size >> 14 & 0x7F) +
                             Byte(size >> 7 & 0x7F) + Byte(size & 0x7F);
  std::string audio;
  for (int i = 0; i < 8; ++i)
    audio += Byte(0xFF) + Byte(0xFB) + Byte(0x90) + Byte(0x64) + std::string(413, '\0');
  return header + frames + audio;
}

// A 64x48 lossy WebP: the VP8 frame tag, start code and size, then (meaningless) image data.
std::string BaseWebP()
{
  const std::string vp8 = Byte(0x30) + Byte(0x01) + Byte(0x00) + Byte(0x9D) + Byte(0x01) + Byte(0x2A) + Byte(64) +
                          Byte(0) + Byte(48) + Byte(0) + std::string(200, '\x55');
  return "RIFF" + Le32(static_cast<uint32_t>(vp8.size() + 12)) + "WEBP" + "VP8 " +
         Le32(static_cast<uint32_t>(vp8.size())) + vp8;
}

const TMetaBenchFiles& Mp3Files()
{
  static const TMetaBenchFiles files = WriteMetaBenchFiles("track", ".mp3", BaseMp3(), 1000);
  return files;
}

const TMetaBenchFiles& WebPFiles()
{
  static const TMetaBenchFiles files = MakeMetaBenchFiles(
      "image", ".webp", BaseWebP(), 500,
      "-Make=Canon '-Model=Canon EOS R5' -Orientation#=6 '-DateTimeOriginal=2023:05:06 07:08:09'"
      " -ExposureTime=1/250 -FNumber=4 -ISO=200 -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945"
      " -GPSLongitudeRef=E '-XMP-dc:Title=Harbour at dawn' '-XMP-dc:Creator=Ann Lee' -XMP-xmp:Rating=4");
  return files;
}

TMetaBenchRates Mp3Rates, WebPRates;

void BM_TolvaneMp3(benchmark::State& State)
{
  MeasureMetaRate(State, Mp3Files(), Mp3Rates.Tolvane, [] { ReadMetaBenchFiles(Mp3Files(), "Genre"); });
}
void BM_ExifToolMp3(benchmark::State& State)
{
  MeasureMetaRate(State, Mp3Files(), Mp3Rates.ExifTool,
                  [] { RunMetaBenchQuiet("exiftool -fast -j '" + Mp3Files().Dir + "'"); });
}
void BM_TolvaneWebP(benchmark::State& State)
{
  MeasureMetaRate(State, WebPFiles(), WebPRates.Tolvane, [] { ReadMetaBenchFiles(WebPFiles(), "Title"); });
}
void BM_Exiv2WebP(benchmark::State& State)
{
  MeasureMetaRate(State, WebPFiles(), WebPRates.Exiv2, [] { RunMetaBenchQuiet("exiv2 -pa" + WebPFiles().Args); });
}
void BM_ExifToolWebP(benchmark::State& State)
{
  MeasureMetaRate(State, WebPFiles(), WebPRates.ExifTool,
                  [] { RunMetaBenchQuiet("exiftool -fast -j '" + WebPFiles().Dir + "'"); });
}

BENCHMARK(BM_TolvaneMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExifToolMp3)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TolvaneWebP)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Exiv2WebP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExifToolWebP)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Mp3Rates.Tolvane > 0 && Mp3Rates.ExifTool > 0)
    std::printf("\nMP3 files per second: tolvane %.0f, exiftool -fast -j %.0f\nMP3 tolvane / exiftool = %.1f (goal: at "
                "least 50)\n",
                Mp3Rates.Tolvane, Mp3Rates.ExifTool, Mp3Rates.Tolvane / Mp3Rates.ExifTool);
  PrintMetaBenchRatios("WebP", WebPRates);
  RemoveMetaBenchFiles(Mp3Files());
  RemoveMetaBenchFiles(WebPFiles());
  return 0;
}
