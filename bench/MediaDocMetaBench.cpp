// Reading the metadata of 1,000 phone-style MP4 movies and 300 HEIC photos, tagged by exiftool,
// and 500 DOCX documents zipped with libzip, through the reader factory, next to
// `exiftool -fast -j` and (for HEIC, the one of these formats it reads) `exiv2 -pa` on the
// same files in the same run.
#include "MetaBench.h"

#include "../tests/metadata/formats/ZipBytes.h"

namespace {

// FormatCount ends the enum, so it is the size of FormatNames, Files and Rates and the upper bound
// of the benchmark ranges.
enum TFormat { fmtMp4, fmtHeic, fmtDocx, FormatCount };
const char* const FormatNames[FormatCount] = {"MP4", "HEIC", "DOCX"};

// Big-endian, as ISO media boxes store integers: U16(0x0102) yields the bytes 01 02, and U32 joins
// the high and low halves the same way.
std::string U16(unsigned V) { return {static_cast<char>(V >> 8 & 0xFF), static_cast<char>(V & 0xFF)}; }
std::string U32(uint32_t V) { return U16(V >> 16) + U16(V & 0xFFFF); }
// The size counts the box's own 8-byte header of size and type, so Box("mdat", 64 zero bytes)
// starts with 72.
std::string Box(const std::string& Type, const std::string& Content)
{
  return U32(static_cast<uint32_t>(8 + Content.size())) + Type + Content;
}
// Version 0 and no flags.
std::string FullBox(const std::string& Type, const std::string& Content) { return Box(Type, U32(0) + Content); }

// ftyp, a movie of 10 s with one 1920x1080 track, a little media data.
std::string BaseMp4()
{
  // Version 0 layout: two times, a time scale of 600 and a duration of 6000 units (10 s), rate and
  // volume 1.0 in fixed point, ten reserved bytes, the nine-value identity matrix, 24 reserved
  // bytes and the next track ID.
  const std::string mvhd = FullBox("mvhd", U32(3600000000u) + U32(3600000000u) + U32(600) + U32(6000) +
                                               U32(0x10000) + U16(0x100) + std::string(10, '\0') + U32(0x10000) +
                                               std::string(12, '\0') + U32(0x10000) + std::string(12, '\0') +
                                               U32(0x40000000) + std::string(24, '\0') + U32(2));
  // Width and height are 16.16 fixed point, hence the shift: 1920 << 16 is 0x07800000.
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
  // Version 2 entry: item ID 1, no protection, item type hvc1, empty name.
  const std::string infe = Box("infe", std::string("\x02\0\0\0", 4) + U16(1) + U16(0) + "hvc1" + '\0');
  const std::string iinf = FullBox("iinf", U16(1) + infe);
  // ipma ties item 1 to property 1, the ispe size box, with the high bit of 0x81 marking it
  // essential.
  const std::string iprp = Box("iprp", Box("ipco", FullBox("ispe", U32(4032) + U32(3024))) +
                                           FullBox("ipma", U32(1) + U16(1) + "\x01\x81"));
  auto head = [&](uint32_t DataAt) {
    // 0x4400 sets four-byte offset and length fields and no base offset; then one item, ID 1, in
    // this file, with one extent.
    const std::string iloc = FullBox("iloc", U16(0x4400) + U16(1) + U16(1) + U16(0) + U16(1) + U32(DataAt) +
                                                 U32(static_cast<uint32_t>(image.size())));
    return Box("ftyp", "heic" + U32(0) + "mif1heic") + FullBox("meta", hdlr + pitm + iloc + iinf + iprp);
  };
  // The iloc offset has a fixed width, so head(0) is as long as the final head, and the image
  // starts after that length plus the 8-byte mdat header.
  return head(static_cast<uint32_t>(head(0).size() + 8)) + Box("mdat", image);
}

// A zip of four package parts; docProps/core.xml holds the title that the factory benchmark asks
// for.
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

const TMetaBenchFiles& Files(TFormat Format)
{
  // All three sets are made together on the first call for any format; the empty arguments leave
  // the DOCX files untagged, since exiftool is then skipped.
  static const TMetaBenchFiles files[FormatCount] = {
      MakeMetaBenchFiles("VID_", ".mp4", BaseMp4(), 1000,
                         "'-ItemList:Title=Harbour at dusk' -UserData:Make=Apple '-UserData:Model=iPhone 12'"
                         " '-Keys:GPSCoordinates=40.7484, -73.9857, 10'"),
      MakeMetaBenchFiles("IMG_", ".heic", BaseHeic(), 300,
                         "-Make=Apple '-Model=iPhone 12' -Title=Harbour '-DateTimeOriginal=2023:05:06 07:08:09'"
                         " -ExposureTime=1/120 -FNumber=1.6 -ISO=50 -GPSLatitude=40.7484 -GPSLatitudeRef=N"
                         " -GPSLongitude=73.9857 -GPSLongitudeRef=W"),
      MakeMetaBenchFiles("Report ", ".docx", Docx(), 500, ""),
  };
  return files[Format];
}

// Only HEIC runs exiv2, so the other formats keep Exiv2 at 0 and their printed ratios leave exiv2
// out.
TMetaBenchRates Rates[FormatCount];

void BM_TolvaneFactory(benchmark::State& State)
{
  // range(0) is the format index registered below; the label names the format in the report.
  const auto format = static_cast<TFormat>(State.range(0));
  State.SetLabel(FormatNames[format]);
  MeasureMetaRate(State, Files(format), Rates[format].Tolvane, [&] { ReadMetaBenchFiles(Files(format), "Title"); });
}

void BM_ExifTool(benchmark::State& State)
{
  const auto format = static_cast<TFormat>(State.range(0));
  State.SetLabel(FormatNames[format]);
  MeasureMetaRate(State, Files(format), Rates[format].ExifTool,
                  [&] { RunMetaBenchQuiet("exiftool -fast -j '" + Files(format).Dir + "'"); });
}

void BM_Exiv2(benchmark::State& State)
{
  const auto format = static_cast<TFormat>(State.range(0));
  State.SetLabel(FormatNames[format]);
  MeasureMetaRate(State, Files(format), Rates[format].Exiv2, [&] { RunMetaBenchQuiet("exiv2 -pa" + Files(format).Args); });
}

// DenseRange gives the arguments 0, 1 and 2, one run per format; the factory reads for at least 2
// s, exiftool runs once, and exiv2 runs five times on HEIC only.
BENCHMARK(BM_TolvaneFactory)->DenseRange(0, FormatCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ExifTool)->DenseRange(0, FormatCount - 1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_Exiv2)->Arg(fmtHeic)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // A format whose factory or exiftool rate stayed 0 prints nothing; Files makes every folder if
  // none was made yet, so removal always has a folder to remove.
  for (int f = 0; f < FormatCount; ++f) {
    PrintMetaBenchRatios(FormatNames[f], Rates[f]);
    RemoveMetaBenchFiles(Files(static_cast<TFormat>(f)));
  }
  return 0;
}
