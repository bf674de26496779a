/*
 * Tests the XCF reader by assembling files in memory from a header, a run of typed properties and
 * the end property, then checking the keys read. The header builder decides whether a precision
 * word follows the base type; the reader must step over it from version 4 on to find the first
 * property. Parasite properties carry nested records whose EXIF, XMP and image-metadata payloads
 * go to child readers with fixed priorities, while tags of no known prefix stay on the XCF reader.
 * A truncated file raises a read error but keeps what was read before it.
 */
#include "metadata/formats/XcfMeta.h"

#include <gtest/gtest.h>

#include "metadata/formats/Exif.h"
#include "metadata/formats/Iptc.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/Xmp.h"

using namespace metabytes;

namespace {

// Signature, version tag, zero, size, base type, and for version 4 on the precision word.
std::string Header(const std::string& Tag, uint32_t Width, uint32_t Height, uint32_t BaseType, bool Precision)
{
  // The precision word's value is fixed; the tests only need it present or absent so that the
  // reader's skipping is checked against the version tag.
  return Bytes("gimp xcf ", Tag, Lit("\0"),
               U32be(Width),
               U32be(Height),
               U32be(BaseType),
               Precision ? U32be(150) : "");  // 8-bit gamma integer
}

// Type word, payload byte count and payload, all counts big-endian; the count is what lets the
// reader pass over types it does not handle.
std::string Property(uint32_t Type, const std::string& Payload)
{
  return Bytes(U32be(Type),
               U32be(static_cast<uint32_t>(Payload.size())),
               Payload);
}

// Type 0 with no payload closes the property list.
const std::string End = Property(0, "");

// A type 17 property holding one byte; the header rows expect 0 None, 1 RLE, 2 Zlib, 3 Fractal,
// and anything else no value.
std::string Compression(unsigned Kind) { return Property(17, U8(Kind)); }

// An XCF string counts its terminating zero.
std::string XcfString(const std::string& Text)
{
  // For "exif-data" the length word is 10: nine characters plus the zero.
  return Bytes(U32be(static_cast<uint32_t>(Text.size() + 1)), Text, Lit("\0"));
}

std::string Parasite(const std::string& Name, const std::string& Data)
{
  // A parasite record is its name, a flags word, the data's byte count and the data; several
  // records can follow one another inside one parasites property.
  return Bytes(XcfString(Name),
               U32be(1),  // flags: persistent
               U32be(static_cast<uint32_t>(Data.size())),
               Data);
}

// Type 21 holds the run of parasite records.
std::string Parasites(const std::string& List) { return Property(21, List); }

std::string ImageMetadata(const std::string& Tags)
{
  // An XML document of tag elements, each naming its target by dotted prefix, closed by a zero
  // byte.
  return Parasite("gimp-image-metadata",
                  Bytes("<?xml version='1.0' encoding='UTF-8'?>\n<metadata>", Tags, "</metadata>", Lit("\0")));
}

// The tests only rely on this packet setting Title to Layers.
const std::string TitlePacket = XmpTitlePacket("Layers");

using XcfMetaTest = MetaValuesTest;

TEST_F(XcfMetaTest, HeaderAndCompression)
{
  // One key per row, so the same file appears in several rows. A version tag is read only as
  // "file" (version 0) or "v" with three digits, yet v100 gives no version; a wrong signature
  // gives no values but no error either.
  struct Row {
    const char* Name;
    std::string File;
    const char* Key;
    const char* Value;
  } rows[] = {
      // Without skipping the precision word the properties of GIMP 2.10 files are lost.
      {"v011 with its precision word: version", Bytes(Header("v011", 1920, 1080, 0, true), Compression(2), End),
       "XCFVersion", "11"},
      {"v011 with its precision word: zlib", Bytes(Header("v011", 1920, 1080, 0, true), Compression(2), End),
       "Compression", "Zlib"},
      {"v011 width", Bytes(Header("v011", 1920, 1080, 0, true), End), "ImageWidth", "1920"},
      {"v011 height", Bytes(Header("v011", 1920, 1080, 0, true), End), "ImageHeight", "1080"},
      {"v011 colour mode", Bytes(Header("v011", 1920, 1080, 0, true), End), "ColorMode", "RGB"},
      {"v004 has the precision word", Bytes(Header("v004", 8, 8, 1, true), Compression(1), End), "Compression", "RLE"},
      {"v003 has none", Bytes(Header("v003", 8, 8, 1, false), Compression(0), End), "Compression", "None"},
      {"file means version 0", Bytes(Header("file", 8, 8, 2, false), End), "XCFVersion", "0"},
      {"indexed", Bytes(Header("file", 8, 8, 2, false), End), "ColorMode", "Indexed"},
      {"grayscale", Bytes(Header("v003", 8, 8, 1, false), End), "ColorMode", "Grayscale"},
      {"unknown base type", Bytes(Header("v003", 8, 8, 7, false), End), "ColorMode", ""},
      {"fractal", Bytes(Header("v003", 8, 8, 0, false), Compression(3), End), "Compression", "Fractal"},
      {"unknown compression", Bytes(Header("v003", 8, 8, 0, false), Compression(4), End), "Compression", ""},
      {"other properties are passed over",
       Bytes(Header("v003", 8, 8, 0, false), Property(19, U32be(72) + U32be(72)), Compression(2), End), "Compression",
       "Zlib"},
      {"version digits that are no number", Bytes(Header("v0x1", 8, 8, 0, false), End), "XCFVersion", ""},
      {"version tag v1", Bytes(Header("v100", 8, 8, 0, false), End), "XCFVersion", ""},
      {"wrong signature", Bytes("gimp xcg ", Header("file", 8, 8, 0, false).substr(9), End), "ImageWidth", ""},
  };
  // A fresh reader per row; every row must parse without error, including the unknown and
  // malformed cases.
  for (const Row& r : rows) {
    TXcfMeta xcf;
    EXPECT_EQ(ReadMeta(xcf, r.File), "") << r.Name;
    EXPECT_EQ(xcf.GetValue(r.Key), r.Value) << r.Name;
  }
}

TEST_F(XcfMetaTest, ParasitesGoToTheirChildren)
{
  // Tags are routed by their first dotted part: Exif, Iptc and Xmp go to child readers, Custom and
  // undotted names stay on the XCF reader, each keyed by its last part in lower case. The slashed
  // history path, the nameless tag and the empty value produce no key.
  const std::string tags = "<tag name=\"Exif.Image.Make\">Canon</tag>"
                           "<tag name=\"Xmp.xmpMM.History[1]/stEvt:action\">saved</tag>"
                           "<tag name=\"Custom.note\">kept</tag>"
                           "<tag name=\"Iptc.Application2.City\">Oslo</tag>"
                           "<tag name=\"Xmp.dc.title\">Gimp title</tag>"
                           "<tag name=\"Loose\">alone</tag>"
                           "<tag>no name</tag>"
                           "<tag name=\"Exif.Image.Empty\"></tag>";
  TXcfMeta xcf;
  EXPECT_EQ(ReadMeta(xcf, Bytes(Header("v011", 8, 8, 0, true), Parasites(ImageMetadata(tags)), End)), "");
  TExif* exif = xcf.SubMeta.FindByClass<TExif>();
  TIptc* iptc = xcf.SubMeta.FindByClass<TIptc>();
  TXmp* xmp = xcf.SubMeta.FindByClass<TXmp>();
  ASSERT_TRUE(exif && iptc && xmp);
  // Each child reader gets a fixed priority: EXIF 4, IPTC 5, XMP 2.
  EXPECT_EQ(exif->Priority, 4);
  EXPECT_EQ(iptc->Priority, 5);
  EXPECT_EQ(xmp->Priority, 2);
  EXPECT_EQ(exif->Values.Items().at("make"), "Canon");
  EXPECT_EQ(iptc->Values.Items().at("city"), "Oslo");
  EXPECT_EQ(xmp->Values.Items().at("title"), "Gimp title");
  EXPECT_EQ(xcf.Values.Items().at("note"), "kept");
  EXPECT_EQ(xcf.Values.Items().at("loose"), "alone");
  EXPECT_EQ(xcf.GetValue("action"), "");
  EXPECT_EQ(xcf.GetValue("Empty"), "");
  // Reading the custom key registers it with a capitalised display name.
  EXPECT_EQ(MetaKeyRegistry().Find("note")->Name, "Note");
}

TEST_F(XcfMetaTest, Parasites)
{
  // Error is what ReadMeta returns; EXIF is read only after its six-byte header, and gimp-metadata
  // only as a bare packet or behind the _1 marker. An unknown or empty parasite is passed over and
  // the next one still read.
  struct Row {
    const char* Name;
    std::string Parasites;
    const char* Key;
    const char* Value;
    const char* Error;
  } rows[] = {
      {"EXIF data", Parasite("exif-data", Bytes(Lit("Exif\0\0"), TiffWithText(0x010F, "Canon"))), "Make", "Canon", ""},
      {"EXIF without its header", Parasite("exif-data", TiffWithText(0x010F, "Canon")), "Make", "", ""},
      {"XMP behind GIMP_XMP_1", Parasite("gimp-metadata", "GIMP_XMP_1" + TitlePacket), "Title", "Layers", ""},
      {"XMP as it is", Parasite("gimp-metadata", TitlePacket), "Title", "Layers", ""},
      {"other metadata", Parasite("gimp-metadata", "GIMP_XMP_2" + TitlePacket), "Title", "", ""},
      {"parasites after an unknown one",
       Bytes(Parasite("gimp-comment", "hello"), Parasite("gimp-metadata", TitlePacket)), "Title", "Layers", ""},
      {"an empty parasite reads nothing", Bytes(Parasite("exif-data", ""), Parasite("gimp-metadata", TitlePacket)),
       "Title", "Layers", ""},
      {"image metadata that is not XML", ImageMetadata("<tag name=\"Exif.Image.Make\">Canon</tag"), "Make", "",
       "Error parsing end element tag"},
      // A parasite's data stays inside its property.
      {"parasite passing the end of its property",
       Bytes(XcfString("gimp-comment"), U32be(1), U32be(400), "short"), "Make", "", "Stream read error"},
  };
  for (const Row& r : rows) {
    TXcfMeta xcf;
    // The parasites sit between a Zlib and an RLE compression property, with 400 filler bytes
    // after the end. The overrunning row claims 400 data bytes, and the filler would satisfy that
    // read if it were not bounded by its property, so the error shows it is.
    EXPECT_EQ(ReadMeta(xcf, Bytes(Header("v011", 8, 8, 0, true), Compression(2), Parasites(r.Parasites),
                                  Compression(1), End, std::string(400, 'x'))),
              r.Error)
        << r.Name;
    EXPECT_EQ(xcf.GetValue(r.Key), r.Value) << r.Name;
    // Compression stays Zlib in every row, so the later RLE property never replaces it.
    EXPECT_EQ(xcf.GetValue("Compression"), "Zlib") << r.Name;
  }
}

TEST_F(XcfMetaTest, TruncatedFileRaisesAndKeepsTheHeader)
{
  TXcfMeta xcf;
  // The file stops after the compression property with no end property, so reading the next
  // property header fails while the header values and compression already stored remain.
  EXPECT_EQ(ReadMeta(xcf, Bytes(Header("v011", 640, 480, 0, true), Compression(2))), "Stream read error");
  EXPECT_EQ(xcf.GetValue("ImageWidth"), "640");
  EXPECT_EQ(xcf.GetValue("Compression"), "Zlib");
}

} // namespace
