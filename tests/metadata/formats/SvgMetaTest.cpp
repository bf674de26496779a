/*
 * Tests the SVG reader through a shared fixture: each case builds a drawing as a string, passes it
 * to ReadMeta, and checks both the error text it returns (empty on success) and the values stored
 * by key. The size cases check which width and height lengths become whole pixel counts. The text
 * cases check how title, description and embedded RDF fill keys and a child XMP reader. The
 * remaining cases check that prefixed, broken, empty or oversized documents leave no values, and
 * that a UTF-16 drawing is decoded.
 */
#include "metadata/formats/SvgMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/Xmp.h"

using namespace metabytes;

namespace {

// Puts Width and Height into the root's attributes verbatim, so empty or odd lengths reach the
// reader unchanged; Content goes between the root's tags.
std::string Svg(const std::string& Width, const std::string& Height, const std::string& Content = "")
{
  return "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + Width + "\" height=\"" +
         Height + "\">" + Content + "</svg>";
}

using SvgMetaTest = MetaValuesTest;

TEST_F(SvgMetaTest, Size)
{
  // Length is used for both width and height, and Pixels is the expected value of both keys, empty
  // where nothing may be stored. Halves round to even (99.5 gives 100, 98.5 gives 98), an exponent
  // is accepted, and zero, other units, fractional px and values past 32 bits are all dropped.
  struct Row {
    const char* Name;
    const char* Length;
    const char* Pixels;
  } rows[] = {
      {"plain number", "800", "800"},
      {"pixels", "600px", "600"},
      {"a half rounds to even, up", "99.5", "100"},
      {"a half rounds to even, down", "98.5", "98"},
      {"fraction", "10.7", "11"},
      {"millimetres", "210mm", ""},
      {"percent", "100%", ""},
      {"fractional pixels", "100.5px", ""},
      {"text", "auto", ""},
      {"empty", "", ""},
      {"zero", "0", ""},
      {"exponent", "1e3", "1000"},
      // Beyond 32 bits the size wrapped round to some other number.
      {"beyond 32 bits", "5000000000", ""},
      {"pixels beyond 32 bits", "99999999999px", ""},
  };
  // A fresh reader per row so no value carries over; every row must still parse without error even
  // where no size is kept.
  for (const Row& r : rows) {
    TSvgMeta svg;
    EXPECT_EQ(ReadMeta(svg, Svg(r.Length, r.Length)), "") << r.Name;
    EXPECT_EQ(svg.GetValue("ImageWidth"), r.Pixels) << r.Name;
    EXPECT_EQ(svg.GetValue("ImageHeight"), r.Pixels) << r.Name;
  }
}

TEST_F(SvgMetaTest, TitleDescriptionAndRdf)
{
  // Two dc:title elements: the one nested in the creator's agent is read as Creator, and the
  // work's own one is read as Title.
  const std::string rdf = "<metadata><rdf:RDF xmlns:rdf=\"r\"><cc:Work xmlns:cc=\"c\" xmlns:dc=\"d\">"
                          "<dc:creator><cc:Agent><dc:title>Ann Lee</dc:title></cc:Agent></dc:creator>"
                          "<dc:title>Work title</dc:title></cc:Work></rdf:RDF></metadata>";
  struct Row {
    const char* Name;
    std::string Content;
    const char* Key;
    const char* Value;
  } rows[] = {
      {"title", "<title>Map</title>", "Title", "Map"},
      {"prefixed title", "<dc:title xmlns:dc=\"d\">Map</dc:title>", "Title", "Map"},
      {"description with nested text", "<desc>A <tspan>b</tspan> c</desc>", "Desc", "A b c"},
      {"a comment adds nothing", "<!-- Title --><title>Map</title>", "Title", "Map"},
      {"RDF creator", rdf, "Creator", "Ann Lee"},
      {"the drawing's title comes before the RDF one", "<title>Own</title>" + rdf, "Title", "Own"},
  };
  for (const Row& r : rows) {
    TSvgMeta svg;
    EXPECT_EQ(ReadMeta(svg, Svg("8", "8", r.Content)), "") << r.Name;
    EXPECT_EQ(svg.GetValue(r.Key), r.Value) << r.Name;
  }
  // With no title element of its own, the drawing's Title comes from the child XMP reader at
  // priority 2, giving the work's title rather than the agent's.
  TSvgMeta svg;
  ReadMeta(svg, Svg("8", "8", rdf));
  ASSERT_NE(svg.SubMeta.FindByClass<TXmp>(), nullptr);
  EXPECT_EQ(svg.SubMeta.FindByClass<TXmp>()->Priority, 2);
  EXPECT_EQ(svg.GetValue("Title"), "Work title");
}

TEST_F(SvgMetaTest, DocumentsThatGiveNothing)
{
  // Error is the text ReadMeta returns, empty where the document is passed over without failing;
  // in every row Values stays empty.
  struct Row {
    const char* Name;
    std::string File;
    const char* Error;
  } rows[] = {
      {"prefixed root", "<svg:svg xmlns:svg=\"s\" width=\"8\"><title>T</title></svg:svg>", ""},
      {"not well-formed", "<svg width=\"8\"><title>T</svg>", "Start-end tags mismatch"},
      {"empty file", "", "No document element found"},
      // Larger drawings would be held in memory whole.
      {"above 64 MiB", Svg("8", "8", "<title>T</title>" + std::string(64 * 1024 * 1024, ' ')), ""},
  };
  for (const Row& r : rows) {
    TSvgMeta svg;
    EXPECT_EQ(ReadMeta(svg, r.File), r.Error) << r.Name;
    EXPECT_EQ(svg.Values.Count(), 0u) << r.Name;
  }
}

TEST_F(SvgMetaTest, Utf16Drawing)
{
  // Starts with the little-endian byte-order mark, then follows each ASCII byte with a zero byte,
  // giving the whole drawing as UTF-16LE.
  std::string utf16 = Lit("\xFF\xFE");
  for (char c : Svg("8", "9", "<title>T</title>"))
    utf16 += std::string(1, c) + Lit("\0");
  TSvgMeta svg;
  EXPECT_EQ(ReadMeta(svg, utf16), "");
  // Height differs from width here, so a value from the wrong attribute would show.
  EXPECT_EQ(svg.GetValue("ImageHeight"), "9");
  EXPECT_EQ(svg.GetValue("Title"), "T");
}

} // namespace
