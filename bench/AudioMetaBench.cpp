// Reading 1,000 MP3s (ID3 version 2.3 tags written byte by byte here) and 500 WebPs (a minimal
// lossy image that exiftool gives EXIF and XMP) through the reader factory, next to
// `exiftool -fast -j` for both and `exiv2 -pa` for the WebPs, in the same run.
#include <cstdio>

#include "MetaBenchFiles.h"

namespace {

constexpr int Mp3Count = 1000;
constexpr int WebPCount = 500;

const auto Byte = BenchByte;
std::string U32be(uint32_t V) { return Byte(V >> 24) + Byte(V >> 16 & 0xFF) + Byte(V >> 8 & 0xFF) + Byte(V & 0xFF); }
std::string U32le(uint32_t V) { return Byte(V & 0xFF) + Byte(V >> 8 & 0xFF) + Byte(V >> 16 & 0xFF) + Byte(V >> 24); }

// A version 2.3 text frame: identifier, size, two flag bytes, encoding 0, the text.
std::string Frame(const char* Id, const std::string& Text)
{
  return Id + U32be(static_cast<uint32_t>(Text.size() + 1)) + Byte(0) + Byte(0) + Byte(0) + Text;
}

std::string Mp3(int Number)
{
  const std::string frames = Frame("TIT2", "Song number " + std::to_string(Number)) +
                             Frame("TPE1", "The Example Band") + Frame("TALB", "Collected Examples") +
                             Frame("TRCK", std::to_string(Number % 12 + 1) + "/12") + Frame("TYER", "2019") +
                             Frame("TCON", "(17)") + Frame("COMM", "engRecorded live") +
                             std::string(512, '\0');  // padding
  const auto size = static_cast<uint32_t>(frames.size());
  const std::string header = "ID3" + Byte(3) + Byte(0) + Byte(0) + Byte(size >> 21 & 0x7F) + Byte(size >> 14 & 0x7F) +
                             Byte(size >> 7 & 0x7F) + Byte(size & 0x7F);
  std::string audio;
  for (int i = 0; i < 8; ++i)
    audio += Byte(0xFF) + Byte(0xFB) + Byte(0x90) + Byte(0x64) + std::string(413, '\0');
  return header + frames + audio;
}

// 64x48 lossy WebP: the VP8 frame tag, start code and size, then (meaningless) image data.
std::string WebP()
{
  const std::string vp8 = Byte(0x30) + Byte(0x01) + Byte(0x00) + Byte(0x9D) + Byte(0x01) + Byte(0x2A) + Byte(64) +
                          Byte(0) + Byte(48) + Byte(0) + std::string(200, '\x55');
  return "RIFF" + U32le(static_cast<uint32_t>(vp8.size() + 12)) + "WEBP" + "VP8 " +
         U32le(static_cast<uint32_t>(vp8.size())) + vp8;
}

const TBenchFiles& Mp3Files()
{
  static const TBenchFiles files = [] {
    TBenchFiles f = TBenchFiles::InTempDir("mp3bench");
    for (int i = 0; i < Mp3Count; ++i)
      f.Add("track" + std::to_string(1000 + i) + ".mp3", Mp3(i));
    return f;
  }();
  return files;
}

const TBenchFiles& WebPFiles()
{
  static const TBenchFiles files = [] {
    TBenchFiles f = TBenchFiles::InTempDir("webpbench");
    for (int i = 0; i < WebPCount; ++i)
      f.Add("image" + std::to_string(1000 + i) + ".webp", WebP());
    std::string cmd = "exiftool -q -overwrite_original -Make=Canon '-Model=Canon EOS R5' -Orientation#=6"
                      " '-DateTimeOriginal=2023:05:06 07:08:09' -ExposureTime=1/250 -FNumber=4 -ISO=200"
                      " -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E"
                      " '-XMP-dc:Title=Harbour at dawn' '-XMP-dc:Creator=Ann Lee' -XMP-xmp:Rating=4 '" +
                      f.Dir + "'";
    if (std::system(cmd.c_str()) != 0) {
      std::fprintf(stderr, "exiftool could not write the test files\n");
      std::abort();
    }
    return f;
  }();
  return files;
}

double Mp3Rate = 0, Mp3ExifToolRate = 0, WebPRate = 0, WebPExiv2Rate = 0, WebPExifToolRate = 0;

void BM_Mp3Tolvane(benchmark::State& State)
{
  MeasureFiles(State, Mp3Files(), Mp3Rate, [] { ReadAllFiles(Mp3Files(), "Genre"); });
}

void BM_Mp3ExifTool(benchmark::State& State)
{
  MeasureFiles(State, Mp3Files(), Mp3ExifToolRate, [] { RunQuiet("exiftool -fast -j '" + Mp3Files().Dir + "'"); });
}

void BM_WebPTolvane(benchmark::State& State)
{
  MeasureFiles(State, WebPFiles(), WebPRate, [] { ReadAllFiles(WebPFiles(), "Title"); });
}

void BM_WebPExiv2(benchmark::State& State)
{
  MeasureFiles(State, WebPFiles(), WebPExiv2Rate, [] { RunQuiet("exiv2 -pa" + WebPFiles().Args); });
}

void BM_WebPExifTool(benchmark::State& State)
{
  MeasureFiles(State, WebPFiles(), WebPExifToolRate, [] { RunQuiet("exiftool -fast -j '" + WebPFiles().Dir + "'"); });
}

BENCHMARK(BM_Mp3Tolvane)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Mp3ExifTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_WebPTolvane)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_WebPExiv2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_WebPExifTool)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (Mp3Rate > 0 && Mp3ExifToolRate > 0)
    std::printf("\nMP3 files per second: tolvane %.0f, exiftool -fast -j %.0f; tolvane / exiftool = %.1f (goal: 50 or more)\n",
                Mp3Rate, Mp3ExifToolRate, Mp3Rate / Mp3ExifToolRate);
  if (WebPRate > 0 && WebPExiv2Rate > 0 && WebPExifToolRate > 0)
    std::printf("WebP files per second: tolvane %.0f, exiv2 -pa %.0f, exiftool -fast -j %.0f; tolvane / exiv2 = %.1f"
                " (goal: above 1), tolvane / exiftool = %.1f\n",
                WebPRate, WebPExiv2Rate, WebPExifToolRate, WebPRate / WebPExiv2Rate, WebPRate / WebPExifToolRate);
  std::system(("rm -rf '" + Mp3Files().Dir + "' '" + WebPFiles().Dir + "'").c_str());
  return 0;
}
