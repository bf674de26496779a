/*
 * Builds JPEG files from markers and segments and checks what TJpegMeta reads. This covers frame
 * header values, one child reader per kind of application segment in priority order, and limits on
 * how many EXIF segments are read and where reading stops. It also covers errors that keep what
 * was read earlier, and the IPTC trailer. Later tests read a real file through TMetaFileFactory,
 * run every reader over the stored regression inputs, and join extended XMP spread over segments.
 * Read returns the error message so that rows can compare it.
 */
#include "metadata/formats/JpegMeta.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <typeinfo>

#include "common/TestEnv.h"
#include "metadata/formats/BmpMeta.h"
#include "metadata/formats/Exif.h"
#include "metadata/formats/GifMeta.h"
#include "metadata/formats/IcoMeta.h"
#include "metadata/formats/Iptc.h"
#include "metadata/formats/JFIF.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaFileFactory.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/PngMeta.h"
#include "metadata/formats/PsdMeta.h"
#include "metadata/formats/SvgMeta.h"
#include "metadata/formats/XcfMeta.h"
#include "metadata/formats/Xmp.h"
#include "metadata/formats/XmpExtended.h"
#include "util/Digest.h"

using namespace metabytes;

namespace {

// Start of image, the two bytes a file must begin with for anything to be read; Eoi is the
// end-of-image marker.
const std::string Soi = Lit("\xFF\xD8");
const std::string Eoi = Lit("\xFF\xD9");
// Start of scan, one component, then a byte of image data.
const std::string Sos = Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")) + Lit("\x00");

// JFIF APP0 body: identifier with its zero, major and minor version, density unit, equal X and Y
// densities, and a 0 by 0 thumbnail, so no thumbnail values are expected.
std::string Jfif(unsigned Major, unsigned Minor, unsigned Unit, unsigned Density)
{
  return Segment(0xE0, Bytes(Lit("JFIF\0"),
                             U8(Major), U8(Minor),
                             U8(Unit),
                             U16be(Density), U16be(Density),
                             U8(0), U8(0)));
}

// APP1 body for EXIF: the identifier Exif and two zeros, then the TIFF structure.
std::string ExifApp1(const std::string& Tiff) { return Segment(0xE1, Lit("Exif\0\0") + Tiff); }

std::string ExifWithMake(const std::string& Make)
{
  // Tag 0x010F is the TIFF Make tag, read back as Make.
  Tiff t(false);
  return ExifApp1(t.Build({t.Ascii(0x010F, Make)}));
}

class JpegMetaTest : public MetaValuesTest {
protected:

  // Reads the bytes; returns the error message, "" when there was none.
  static std::string Read(TJpegMeta& Meta, const std::string& Bytes) { return ReadMeta(Meta, Bytes); }
};

TEST_F(JpegMetaTest, CameraJpegGetsFrameValuesAndChildrenInPriorityOrder)
{
  Tiff t(true);
  const std::string jpeg = Bytes(Soi,
                                 Segment(0xE1, Lit("http://ns.adobe.com/xap/1.0/\0") + "<x:xmpmeta/>"),
                                 Segment(0xED, Lit("Photoshop 3.0\0") + "8BIM"),
                                 ExifApp1(t.Build({t.Ascii(0x010F, "Canon"), t.Short(0x0112, 8)})),
                                 Jfif(1, 1, 1, 72),
                                 Segment(0xE2, Lit("ICC_PROFILE\0") + "xx"),
                                 Segment(0xDB, std::string(65, '\x01')),
                                 Sof(0xC0, 640, 480),
                                 Segment(0xC4, std::string(20, '\0')),
                                 Sos,
                                 Eoi);
  TJpegMeta meta;
  EXPECT_EQ(Read(meta, jpeg), "");
  // Six segments come before the frame, but only four children are expected: the ICC profile and
  // the quantisation (DB) and Huffman (C4) tables give none. The children are in priority order,
  // not in the order of their segments, which here is XMP, IPTC, EXIF, then JFIF.
  ASSERT_EQ(meta.SubMeta.Count(), 4u);
  const TMetaData& c0 = meta.SubMeta[0];
  const TMetaData& c1 = meta.SubMeta[1];
  const TMetaData& c2 = meta.SubMeta[2];
  const TMetaData& c3 = meta.SubMeta[3];
  EXPECT_EQ(typeid(c0), typeid(TJFIF));
  EXPECT_EQ(typeid(c1), typeid(TXmp));
  EXPECT_EQ(typeid(c2), typeid(TExif));
  EXPECT_EQ(typeid(c3), typeid(TIptc));

  // Frame values come from the JPEG reader itself and the rest from its children through the
  // parent's GetValue. Orientation 8 reads as Rotate 270 CW, and SOF0 is named baseline DCT with
  // the depth and component count that Sof builds.
  struct Row {
    const char* Key;
    const char* Value;
  } rows[] = {
      {"ImageWidth", "640"},
      {"ImageHeight", "480"},
      {"EncodingProcess", "Baseline DCT, Huffman coding"},
      {"BitsPerSample", "8"},
      {"ColorComponents", "3"},
      {"JFIFVersion", "1.01"},
      {"ResolutionUnit", "inches"},
      {"XResolution", "72"},
      {"Make", "Canon"},
      {"Orientation", "Rotate 270 CW"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(meta.GetValue(r.Key), r.Value) << r.Key;
}

TEST_F(JpegMetaTest, CodingProcessOfTheFirstFrameHeader)
{
  struct Row {
    unsigned Marker;
    const char* Process;
  } rows[] = {
      {0xC2, "Progressive DCT, Huffman coding"},
      {0xC3, "Lossless, Huffman coding"},
      {0xC7, "Lossless, Differential Huffman coding"},
      {0xC9, "Extended sequential DCT, arithmetic coding"},
      {0xCF, "Lossless, differential arithmetic coding"},
  };
  for (const Row& r : rows) {
    TJpegMeta meta;
    // Each row puts its marker before a SOF0 of 30 by 40, and both the process name and the width
    // of 10 must come from the first frame header.
    EXPECT_EQ(Read(meta, Bytes(Soi, Sof(r.Marker, 10, 20), Sof(0xC0, 30, 40), Sos)), "") << r.Process;
    EXPECT_EQ(meta.GetValue("EncodingProcess"), r.Process);
    EXPECT_EQ(meta.GetValue("ImageWidth"), "10") << r.Process;
  }
}

TEST_F(JpegMetaTest, SecondExifSegmentIsReadByTheSameChild)
{
  Tiff t(false);
  const std::string second = ExifApp1(t.Build({t.Ascii(0x010F, "Second"), t.Ascii(0x0110, "M2")}));
  TJpegMeta meta;
  // Both EXIF segments feed one child. Make keeps First rather than Second, and Model, present
  // only in the second, is still added.
  EXPECT_EQ(Read(meta, Bytes(Soi, ExifWithMake("First"), second, Sos)), "");
  EXPECT_EQ(meta.SubMeta.Count(), 1u);
  EXPECT_EQ(meta.GetValue("Make"), "First");
  EXPECT_EQ(meta.GetValue("Model"), "M2");
}

// Each EXIF block can cost entries x size to read; a file's ninth is not read.
TEST_F(JpegMetaTest, AtMostEightExifSegmentsAreRead)
{
  Tiff t(false);
  std::string segments;
  for (int i = 0; i < 8; ++i)
    segments += ExifApp1(t.Build({t.Ascii(0x0110, "M" + std::to_string(i))}));
  TJpegMeta meta;
  // Eight segments carry only Model, then a ninth carries Make. Model keeps the first value, M0,
  // and Make stays empty because the ninth is not read.
  EXPECT_EQ(Read(meta, Bytes(Soi, segments, ExifWithMake("Ninth"), Sos)), "");
  EXPECT_EQ(meta.GetValue("Model"), "M0");
  EXPECT_EQ(meta.GetValue("Make"), "");
}

TEST_F(JpegMetaTest, SegmentsBehindTheStartOfScanAreNotRead)
{
  TJpegMeta meta;
  // The EXIF segment after SOS is never reached, so no child is created.
  EXPECT_EQ(Read(meta, Bytes(Soi, Sof(0xC0, 8, 8), Sos, ExifWithMake("Late"), Eoi)), "");
  EXPECT_EQ(meta.GetValue("Make"), "");
  EXPECT_EQ(meta.SubMeta.Count(), 0u);
}

TEST_F(JpegMetaTest, MalformedFilesRaiseAndKeepWhatWasRead)
{
  // Each row's Make shows that the EXIF child read before the bad part survives it. The bad parts
  // are a marker byte other than FF, an APP1 length of 2 with no body, and a length of 0 below the
  // minimum of 2. Others are a length of 4096 past the file's end, a file ending before SOS or
  // inside a marker, a JFIF body shorter than its fields, and a cut-off frame header.
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* Error;
    const char* Make; // read before the failure
  } rows[] = {
      {"marker without FF", Bytes(Soi, ExifWithMake("Kept"), Lit("\x00\xE1")), "Invalid marker", "Kept"},
      {"application segment of length 2", Bytes(Soi, ExifWithMake("Kept"), Lit("\xFF\xE1\x00\x02"), Sos),
       "Stream read error", "Kept"},
      {"segment length below 2", Bytes(Soi, Lit("\xFF\xFE\x00\x00"), Sos), "Invalid marker", ""},
      {"segment longer than the file", Bytes(Soi, ExifWithMake("Kept"), Lit("\xFF\xE1\x10\x00Exif")),
       "Stream read error", "Kept"},
      {"cut before the start of scan", Bytes(Soi, ExifWithMake("Kept")), "Stream read error", "Kept"},
      {"cut inside a marker", Bytes(Soi, Lit("\xFF")), "Stream read error", ""},
      {"truncated JFIF body", Bytes(Soi, Segment(0xE0, Lit("JFIF\0\x01\x02")), Sos), "Stream read error", ""},
      {"truncated frame header", Bytes(Soi, Lit("\xFF\xC0\x00\x11\x08\x00")), "Stream read error", ""},
  };
  for (const Row& r : rows) {
    TJpegMeta meta;
    EXPECT_EQ(Read(meta, r.Bytes), r.Error) << r.Name;
    EXPECT_EQ(meta.GetValue("Make"), r.Make) << r.Name;
  }
}

// The empty body of an application segment fails on its first read; the error still names
// the format and points behind the length field.
TEST_F(JpegMetaTest, EmptyApplicationSegmentErrorNamesJpeg)
{
  TJpegMeta meta;
  TMetaMemoryStream s(Bytes(Soi, Lit("\xFF\xE1\x00\x02"), Sos));
  try {
    meta.LoadFromStream(s);
    ADD_FAILURE() << "no error";
  } catch (const EMetaParseError& e) {
    EXPECT_STREQ(e.what(), "Stream read error");
    EXPECT_EQ(e.Format(), "JPEG");
    // Offset 6 is two bytes of SOI, two of the APP1 marker and two of its length, where the empty
    // body would begin.
    EXPECT_EQ(e.Offset(), 6);
  }
}

TEST_F(JpegMetaTest, WrongSignatureStoresNothing)
{
  // None of these begins with SOI: the empty and one-byte files, one starting with the
  // end-of-image marker, a GIF signature, and a PNG start with SOI only at offset 4.
  const std::string files[] = {"", Lit("\xFF"), Lit("\xFF\xD9\xFF\xE1"), "GIF89a", Bytes(Lit("\x89PNG"), Soi)};
  for (const std::string& f : files) {
    TJpegMeta meta;
    // A wrong signature is not an error; nothing is stored, neither values nor children.
    EXPECT_EQ(Read(meta, f), "") << f;
    EXPECT_EQ(meta.Values.Count(), 0u);
    EXPECT_EQ(meta.SubMeta.Count(), 0u);
  }
}

TEST_F(JpegMetaTest, IptcTrailerOfAFileWithoutApplicationSegments)
{
  const std::string image = Bytes(Soi, Sof(0xC0, 8, 8), Sos, Eoi);
  // Trailer-style IPTC block: a 12-byte header of IPTC and eight zeros, then one keyword dataset,
  // sun.
  const std::string block = Bytes("IPTC", std::string(8, '\0'), Lit("\x1C\x02\x19\x00\x03sun"));
  // The trailer after the block is AXS!, a big-endian offset and four zeros. image.size() is where
  // the block starts, and the offset stores that start minus 12.
  const std::string withTrailer = Bytes(image, block,
                                        "AXS!",
                                        U32be(static_cast<uint32_t>(image.size() - 12)),  // block start - 12
                                        std::string(4, '\0'));
  TJpegMeta meta;
  EXPECT_EQ(Read(meta, withTrailer), "");
  ASSERT_EQ(meta.SubMeta.Count(), 1u);
  // The trailer's IPTC child gets priority 5.
  EXPECT_EQ(meta.SubMeta[0].Priority, 5);
  EXPECT_NE(meta.SubMeta.FindByClass<TIptc>(), nullptr);

  // A trailer whose block starts behind it leaves an empty block, whose first read fails.
  TJpegMeta empty;
  // An offset of 0x7FFF'FFFF points past the trailer, so the block is empty and raises the same
  // stream error as an empty IPTC block.
  EXPECT_EQ(Read(empty, Bytes(image, "AXS!", U32be(0x7FFF'FFFF), std::string(4, '\0'))), "Stream read error");
  // With an application segment the trailer is not looked at.
  TJpegMeta jfif;
  // The JFIF segment counts as an application segment, so the trailer is ignored and the JFIF
  // child is the only one.
  EXPECT_EQ(Read(jfif, Bytes(Soi, Jfif(1, 2, 0, 0), Sos, Eoi, "AXS!", U32be(0x7FFF'FFFF), std::string(4, '\0'))), "");
  EXPECT_EQ(jfif.SubMeta.Count(), 1u);
}

TEST_F(JpegMetaTest, JfifValues)
{
  struct Row {
    const char* Name;
    unsigned Major, Minor, Unit, Density;
    const char* Version;
    const char* UnitText;
    const char* Resolution;
  } rows[] = {
      {"version 1.02 in inches", 1, 2, 1, 72, "1.02", "inches", "72"},
      {"no unit", 1, 1, 0, 1, "1.01", "None", "1"},
      {"centimetres", 2, 10, 2, 300, "2.10", "cm", "300"},
      {"major version 0, unknown unit, density 0", 0, 5, 7, 0, "", "", ""},
  };
  // JFIFVersion prints the minor version with two digits, 1.02 and 2.10. Units 0, 1 and 2 read as
  // None, inches and cm. Major version 0 gives no version, unit 7 no unit text and density 0 no
  // resolution.
  for (const Row& r : rows) {
    TJpegMeta meta;
    EXPECT_EQ(Read(meta, Bytes(Soi, Jfif(r.Major, r.Minor, r.Unit, r.Density), Sos)), "") << r.Name;
    EXPECT_EQ(meta.GetValue("JFIFVersion"), r.Version) << r.Name;
    EXPECT_EQ(meta.GetValue("ResolutionUnit"), r.UnitText) << r.Name;
    EXPECT_EQ(meta.GetValue("YResolution"), r.Resolution) << r.Name;
    EXPECT_EQ(meta.GetValue("ThumbnailWidth"), "") << r.Name;
  }
}

TEST_F(JpegMetaTest, ReadThroughTheFactoryFromAFile)
{
  std::string dir = testenv::MakeTempDir();
  // The name ends in upper-case .JPG, and the file holds JFIF, EXIF and a progressive frame of
  // 6000 by 4000.
  testenv::WriteFile(dir + "/IMG_1.JPG", Bytes(Soi, Jfif(1, 1, 1, 72), ExifWithMake("Fujifilm"), Sof(0xC2, 6000, 4000), Sos, Eoi));
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(dir + "/IMG_1.JPG");
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(dir + "/IMG_1.JPG");
  // A lower-case key finds the value, and the registry maps make to its canonical name Make,
  // registered for image files.
  EXPECT_EQ(meta->GetValue("make"), "Fujifilm");
  EXPECT_EQ(meta->GetInteger("ImageWidth"), 6000);
  EXPECT_EQ(MetaKeyRegistry().Find("make")->Name, "Make");
  EXPECT_TRUE(MetaKeyRegistry().Find("make")->FileTypes.Contains(mftImage));
  // A missing file raises EFOpenError from LoadFromFile rather than returning a parse error
  // message.
  EXPECT_THROW(meta->LoadFromFile(dir + "/missing.jpg"), EFOpenError);
}

// Inputs that once crashed or hung a reader, found by fuzzing; every reader and block parser
// reads each of them and must end with at most the one parse error.
TEST_F(JpegMetaTest, FuzzRegressionInputs)
{
  // Twelve readers, from whole-file formats to block parsers such as EXIF and XMP, each given
  // every input.
  const TMetaClass readers[] = {
      MetaClassOf<TJpegMeta>(), MetaClassOf<TExif>(),    MetaClassOf<TIptc>(),    MetaClassOf<TXmp>(),
      MetaClassOf<TXmpExtended>(), MetaClassOf<TPngMeta>(), MetaClassOf<TGifMeta>(), MetaClassOf<TBmpMeta>(),
      MetaClassOf<TIcoMeta>(), MetaClassOf<TPsdMeta>(), MetaClassOf<TXcfMeta>(), MetaClassOf<TSvgMeta>(),
  };
  const std::string dir = TOLVANE_TEST_DATA_DIR "/metadata";
  DIR* d = opendir(dir.c_str());
  ASSERT_NE(d, nullptr) << dir;
  int count = 0;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    // Skips the . and .. entries and hidden files.
    if (name[0] == '.')
      continue;
    std::string bytes = testenv::ReadFile(dir + "/" + name);
    for (TMetaClass reader : readers) {
      std::unique_ptr<TMetaData> meta = reader();
      // The returned error message is ignored; only that the read returns matters.
      ReadMeta(*meta, bytes);
      // A lookup after a possibly failed read exercises whatever partial state the reader kept.
      meta->GetValue("Title");
    }
    ++count;
  }
  closedir(d);
  // Requires at least one input, so an empty directory cannot pass unnoticed.
  EXPECT_GT(count, 0);
}

} // namespace

namespace {

// Extended XMP split over two APP1 segments, the second first, completes in the XMP child of
// priority 3; the IPTC of an APP13 segment is read behind its resource header.
TEST_F(JpegMetaTest, ExtendedXmpAndIptcSegments)
{
  const std::string packet = "<x:xmpmeta><rdf:RDF><rdf:Description xmlns:a=\"a\"><a:Long>text</a:Long>"
                             "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // The segments carry the hex MD5 digest of the whole packet as its GUID, which extended XMP uses
  // to match chunks to their packet.
  const std::string guid = DigestHex(TDigestKind::Md5, packet);
  // Each chunk segment holds the extension identifier, the GUID, the full packet length and this
  // chunk's offset within it, then the chunk's bytes.
  auto chunk = [&](uint32_t Offset, const std::string& Data) {
    return Segment(0xE1, Bytes(Lit("http://ns.adobe.com/xmp/extension/\0"), guid,
                               U32be(static_cast<uint32_t>(packet.size())), U32be(Offset), Data));
  };
  // APP13 with the Photoshop identifier and a 12-byte 8BIM IPTC resource header. Its size 9 covers
  // one City dataset of 5 header bytes plus Oslo.
  const std::string iptc = Segment(0xED, Bytes(Lit("Photoshop 3.0\0"),
                                               "8BIM", U16be(0x0404), U16be(0), U32be(9),
                                               Lit("\x1C\x02\x5A\x00\x04Oslo")));
  TJpegMeta meta;
  // The chunk at offset 50 comes first and the IPTC segment sits between the two chunks, so
  // joining must place chunks by offset and cope with other segments in between.
  EXPECT_EQ(Read(meta, Bytes(Soi, chunk(50, packet.substr(50)), iptc, chunk(0, packet.substr(0, 50)), Sos)), "");
  EXPECT_EQ(meta.GetValue("Long"), "text");
  EXPECT_EQ(meta.GetValue("City"), "Oslo");
  ASSERT_NE(meta.SubMeta.FindByClass<TXmpExtended>(), nullptr);
  // The extended XMP child has priority 3, and its Long value reaches the parent's lookup.
  EXPECT_EQ(meta.SubMeta.FindByClass<TXmpExtended>()->Priority, 3);
}

} // namespace
