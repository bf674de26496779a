// Reading the metadata of 1,000 PNGs (eXIf and iTXt XMP) and 200 PSDs (IPTC, EXIF and XMP
// resources), all tagged by exiftool, through the reader factory, next to `exiv2 -pa` and
// `exiftool -fast -j` on the same files in the same run.
#include "MetaBench.h"

namespace {

// Big-endian helpers for the PSD header: Be16(3) gives 00 03, and Be32 joins two halves the same
// way.
std::string Byte(unsigned V) { return std::string(1, static_cast<char>(V)); }
std::string Be16(unsigned V) { return Byte(V >> 8) + Byte(V & 0xFF); }
std::string Be32(uint32_t V) { return Be16(V >> 16) + Be16(V & 0xFFFF); }

// A 1x1 RGBA PNG: signature, IHDR, IDAT, IEND, with their CRCs.
std::string BasePng()
{
  const unsigned char bytes[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00, 0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00,
      0x0D, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0xF0, 0x1F, 0x00, 0x05, 0x00, 0x01, 0xFF,
      0x89, 0x99, 0x3D, 0x1D, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  // Built with an explicit length, so the zero bytes inside the table stay in the string instead
  // of ending it.
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// A 1x1 RGB PSD: header, empty colour mode data, resources and layers, raw image data.
std::string BasePsd()
{
  // After the signature: version 1, six reserved bytes, 3 channels, height and width 1, depth 8,
  // colour mode 3 (RGB), zero-length colour mode, resource and layer sections, compression 0
  // (raw), then one byte per channel for the single pixel.
  return "8BPS" + Be16(1) + std::string(6, '\0') + Be16(3) + Be32(1) + Be32(1) + Be16(8) + Be16(3) + Be32(0) + Be32(0) +
         Be32(0) + Be16(0) + Byte(0x10) + Byte(0x20) + Byte(0x30);
}

const TMetaBenchFiles& PngFiles()
{
  // Made once on the first call; the PNG benchmark asks for Title, which only the XMP tags here
  // set.
  static const TMetaBenchFiles files = MakeMetaBenchFiles(
      "IMG_", ".png", BasePng(), 1000,
      "-EXIF:Make=Canon '-EXIF:Model=Canon EOS R5' '-EXIF:DateTimeOriginal=2023:05:06 07:08:09' -EXIF:Orientation#=6"
      " -GPSLatitude=48.8584 -GPSLatitudeRef=N -GPSLongitude=2.2945 -GPSLongitudeRef=E"
      " '-XMP-dc:Title=Harbour at dawn' '-XMP-dc:Creator=Ann Lee' -XMP-dc:Subject=sun -XMP-dc:Subject=sea"
      " -XMP-xmp:Rating=4");
  return files;
}

const TMetaBenchFiles& PsdFiles()
{
  // The PSD benchmark asks for City, which only the IPTC tags here set.
  static const TMetaBenchFiles files = MakeMetaBenchFiles(
      "Poster_", ".psd", BasePsd(), 200,
      "-IPTC:Keywords=sun -IPTC:Keywords=sea -IPTC:City=Oslo '-IPTC:By-line=Ann Lee' -EXIF:Make=Canon"
      " '-EXIF:Model=Canon EOS R5' '-EXIF:DateTimeOriginal=2023:05:06 07:08:09' '-XMP-dc:Title=Poster'"
      " '-XMP-dc:Creator=Ann Lee' -XMP-xmp:Rating=4");
  return files;
}

// One rate set per format, each filled by its three benchmarks and read by main for the ratios.
TMetaBenchRates PngRates, PsdRates;

void BM_TolvanePng(benchmark::State& State)
{
  MeasureMetaRate(State, PngFiles(), PngRates.Tolvane, [] { ReadMetaBenchFiles(PngFiles(), "Title"); });
}
void BM_Exiv2Png(benchmark::State& State)
{
  MeasureMetaRate(State, PngFiles(), PngRates.Exiv2, [] { RunMetaBenchQuiet("exiv2 -pa" + PngFiles().Args); });
}
void BM_ExifToolPng(benchmark::State& State)
{
  MeasureMetaRate(State, PngFiles(), PngRates.ExifTool,
                  [] { RunMetaBenchQuiet("exiftool -fast -j '" + PngFiles().Dir + "'"); });
}
void BM_TolvanePsd(benchmark::State& State)
{
  MeasureMetaRate(State, PsdFiles(), PsdRates.Tolvane, [] { ReadMetaBenchFiles(PsdFiles(), "City"); });
}
void BM_Exiv2Psd(benchmark::State& State)
{
  MeasureMetaRate(State, PsdFiles(), PsdRates.Exiv2, [] { RunMetaBenchQuiet("exiv2 -pa" + PsdFiles().Args); });
}
void BM_ExifToolPsd(benchmark::State& State)
{
  MeasureMetaRate(State, PsdFiles(), PsdRates.ExifTool,
                  [] { RunMetaBenchQuiet("exiftool -fast -j '" + PsdFiles().Dir + "'"); });
}

// The factory reads for at least 2 s of iterations; exiv2 runs five times and exiftool once, each
// over every file of the set.
BENCHMARK(BM_TolvanePng)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Exiv2Png)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExifToolPng)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TolvanePsd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_Exiv2Psd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_ExifToolPsd)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

// A format whose factory or exiftool rate stayed 0 prints nothing; each folder is made before
// removal if no benchmark asked for it.
int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintMetaBenchRatios("PNG", PngRates);
  PrintMetaBenchRatios("PSD", PsdRates);
  RemoveMetaBenchFiles(PngFiles());
  RemoveMetaBenchFiles(PsdFiles());
  return 0;
}
