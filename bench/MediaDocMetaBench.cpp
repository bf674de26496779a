// Reading the metadata of 1,000 phone-style MP4 movies, 300 HEIC photos and 500 DOCX documents
// through the reader factory, next to `exiftool -fast -j` and (for HEIC, the one of these
// formats it reads) `exiv2 -pa` on the same files in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "../tests/metadata/formats/ZipBytes.h"
#include "metadata/MetaFileFactory.h"

namespace {

enum TFormat { fmtMp4, fmtHeic, fmtDocx, FormatCount };
const char* const FormatNames[FormatCount] = {"MP4", "HEIC", "DOCX"};
const int FileCounts[FormatCount] = {1000, 300, 500};

struct TFiles {
  std::string Dir;
  std::vector<std::string> Paths;
  std::string Args; // the quoted paths, for the outside programs
};

std::string U16(unsigned V) { return {static_cast<char>(V >> 8 & 0xFF), static_cast<char>(V & 0xFF)}; }
std::string U32(uint32_t V) { return U16(V >> 16) + U16(V & 0xFFFF); }
std::string Box(const std::string& Type, const std::string& Content)
{
  return U32(static_cast<uint32_t>(8 + Content.size())) + Type + Content;
}
std::string FullBox(const std::string& Type, const std::string& Content) { return Box(Type, U32(0) + Content); }

// ftyp, a movie of 10 s with one 1920x1080 track, a little media data.
std::string BaseMp4()
{
  const std::string mvhd = FullBox("mvhd", U32(3600000000u) + U32(3600000000u) + U32(600) + U32(6000) +
                                               U32(0x10000) + U16(0x100) + std::string(10, '\0') + U32(0x10000) +
                                               std::string(12, '\0') + U32(0x10000) + std::string(12, '\0') +
                                               U32(0x40000000) + std::string(24, '\0') + U32(2));
  const std::string tkhd = FullBox("tkhd", std::string(72, '\0') + U32(1920 << 16) + U32(1080 << 16));
  return Box("ftyp", "mp42" + U32(0) + "mp42isom") + Box("moov", mvhd + Box("trak", tkhd)) +
         Box("mdat", std::string(64, '\0'));
}

// ftyp, meta with one 4032x3024 coded image item, its bytes in mdat.
std::string BaseHeic()
{
  const std::string image(64, '\0');
  const std::string hdlr = FullBox("hdlr", U32(0) + "pict" + std::string(13, '\0'));
  const std::string pitm = FullBox("pitm", U16(1));
  const std::string iinf = FullBox("iinf", U16(1) + Box("infe", std::string("\x02\0\0\0", 4) + U16(1) + U16(0) + "hvc1" + '\0'));
  const std::string iprp = Box("iprp", Box("ipco", FullBox("ispe", U32(4032) + U32(3024))) +
                                           FullBox("ipma", U32(1) + U16(1) + "\x01\x81"));
  auto head = [&](uint32_t DataAt) {
    const std::string iloc = FullBox("iloc", U16(0x4400) + U16(1) + U16(1) + U16(0) + U16(1) + U32(DataAt) +
                                                 U32(static_cast<uint32_t>(image.size())));
    return Box("ftyp", "heic" + U32(0) + "mif1heic") + FullBox("meta", hdlr + pitm + iloc + iinf + iprp);
  };
  return head(static_cast<uint32_t>(head(0).size() + 8)) + Box("mdat", image);
}

std::string Docx()
{
  const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
  return zipbytes::ZipArchive(
      {{"[Content_Types].xml", xml + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
       {"word/document.xml", xml + "<w:document xmlns:w=\"w\"><w:body><w:p><w:r><w:t>Text</w:t></w:r></w:p>"
                                   "</w:body></w:document>"},
       {"docProps/core.xml",
        xml + "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
              " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\">"
              "<dc:title>Quarterly report</dc:title><dc:creator>Ann Smith</dc:creator>"
              "<cp:lastModifiedBy>Bob Jones</cp:lastModifiedBy>"
              "<dcterms:created>2024-03-01T09:30:00Z</dcterms:created></cp:coreProperties>"},
       {"docProps/app.xml", xml + "<Properties><Application>Microsoft Office Word</Application><Pages>3</Pages>"
                                  "<Words>250</Words><Company>Acme</Company></Properties>"}});
}

void RunOrAbort(const std::string& Command)
{
  if (std::system(Command.c_str()) != 0) {
    std::fprintf(stderr, "failed: %s\n", Command.c_str());
    std::abort();
  }
}

// One file is built (and tagged by exiftool), then copied under numbered names.
TFiles MakeFiles(TFormat Format)
{
  TFiles f;
  const char* tmp = std::getenv("TMPDIR");
  std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/tolv-mediadocbench-XXXXXX";
  if (!::mkdtemp(templ.data()))
    std::abort();
  f.Dir = templ;
  const char* ext = Format == fmtMp4 ? ".mp4" : Format == fmtHeic ? ".heic" : ".docx";
  const std::string first = f.Dir + "/base" + ext;
  std::ofstream(first, std::ios::binary) << (Format == fmtMp4 ? BaseMp4() : Format == fmtHeic ? BaseHeic() : Docx());
  if (Format == fmtMp4)
    RunOrAbort("exiftool -q -overwrite_original '-ItemList:Title=Harbour at dusk' -UserData:Make=Apple"
               " '-UserData:Model=iPhone 12' '-Keys:GPSCoordinates=40.7484, -73.9857, 10' '" + first + "'");
  if (Format == fmtHeic)
    RunOrAbort("exiftool -q -overwrite_original -Make=Apple '-Model=iPhone 12' -Title=Harbour"
               " '-DateTimeOriginal=2023:05:06 07:08:09' -ExposureTime=1/120 -FNumber=1.6 -ISO=50"
               " -GPSLatitude=40.7484 -GPSLatitudeRef=N -GPSLongitude=73.9857 -GPSLongitudeRef=W '" + first + "'");
  std::ifstream in(first, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (int i = 0; i < FileCounts[Format]; ++i) {
    f.Paths.push_back(f.Dir + "/IMG_" + std::to_string(1000 + i) + ext);
    std::ofstream(f.Paths.back(), std::ios::binary) << bytes;
    f.Args += " '" + f.Paths.back() + "'";
  }
  ::unlink(first.c_str());
  return f;
}

const TFiles& Files(TFormat Format)
{
  static const TFiles files[FormatCount] = {MakeFiles(fmtMp4), MakeFiles(fmtHeic), MakeFiles(fmtDocx)};
  return files[Format];
}

double TolvaneRate[FormatCount], ExifToolRate[FormatCount], Exiv2Rate[FormatCount];

void Measure(benchmark::State& State, double& Rate, auto&& Body)
{
  const auto format = static_cast<TFormat>(State.range(0));
  Files(format);
  double seconds = 0;
  int64_t runs = 0;
  for (auto _ : State) {
    auto t0 = std::chrono::steady_clock::now();
    Body(Files(format));
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ++runs;
  }
  Rate = runs * FileCounts[format] / seconds;
  State.SetLabel(FormatNames[format]);
  State.counters["files_per_s"] = Rate;
}

void RunQuiet(const std::string& Command)
{
  if (std::system((Command + " >/dev/null 2>&1").c_str()) < 0)
    std::abort();
}

void BM_TolvaneFactory(benchmark::State& State)
{
  Measure(State, TolvaneRate[State.range(0)], [](const TFiles& F) {
    for (const std::string& path : F.Paths) {
      std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(path);
      meta->LoadFromFile(path);
      benchmark::DoNotOptimize(meta->GetValue("Title"));
    }
  });
}

void BM_ExifTool(benchmark::State& State)
{
  Measure(State, ExifToolRate[State.range(0)], [](const TFiles& F) { RunQuiet("exiftool -fast -j '" + F.Dir + "'"); });
}

void BM_Exiv2(benchmark::State& State)
{
  Measure(State, Exiv2Rate[State.range(0)], [](const TFiles& F) { RunQuiet("exiv2 -pa" + F.Args); });
}

BENCHMARK(BM_TolvaneFactory)->DenseRange(0, FormatCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExifTool)->DenseRange(0, FormatCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Exiv2)->Arg(fmtHeic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::printf("\nfiles per second:\n");
  for (int f = 0; f < FormatCount; ++f) {
    if (TolvaneRate[f] <= 0 || ExifToolRate[f] <= 0)
      continue;
    std::printf("%-5s tolvane %.0f, exiftool -fast -j %.0f: tolvane / exiftool = %.0f (goal: at least 50)\n",
                FormatNames[f], TolvaneRate[f], ExifToolRate[f], TolvaneRate[f] / ExifToolRate[f]);
    if (Exiv2Rate[f] > 0)
      std::printf("%-5s exiv2 -pa %.0f: tolvane / exiv2 = %.1f (goal: above 1)\n", FormatNames[f], Exiv2Rate[f],
                  TolvaneRate[f] / Exiv2Rate[f]);
  }
  for (int f = 0; f < FormatCount; ++f)
    std::system(("rm -rf '" + Files(static_cast<TFormat>(f)).Dir + "'").c_str());
  return 0;
}
