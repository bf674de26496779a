/*
 * Checks that the OOXML reader takes core, extended and custom document properties out of ZIP
 * packages built in memory. It also checks how the reader handles broken archives, malformed or
 * hostile XML, oversized entries, and files opened through the factory. Core, App and Custom wrap
 * property elements in the root element and namespaces of their part, Property wraps one custom
 * property, and ZipArchive packs the parts in the order given. Read turns a parse error into its
 * message so table rows can compare it with the expected text, and every row reads into a fresh
 * TOOXmlMeta.
 */
#include "metadata/formats/OOXmlMeta.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "common/TestEnv.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaFileFactory.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/OdfMeta.h"
#include "metadata/formats/ZipBytes.h"

using namespace zipbytes;

namespace {

const std::string Xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

std::string Core(const std::string& Properties)
{
  return Xml + "<cp:coreProperties"
               " xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
               " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">" +
         Properties + "</cp:coreProperties>";
}

std::string App(const std::string& Properties)
{
  return Xml + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\""
               " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
         Properties + "</Properties>";
}

std::string Custom(const std::string& Properties)
{
  return Xml + "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties\""
               " xmlns:vt=\"http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes\">" +
         Properties + "</Properties>";
}

std::string Property(const std::string& Name, const std::string& Value)
{
  // Every custom property written here shares one fmtid and pid, so the reader can only tell them
  // apart by the name attribute; the nameless property in the first test stores nothing.
  return "<property fmtid=\"{D5CDD505-2E9C-101B-9397-08002B2CF9AE}\" pid=\"2\" name=\"" + Name + "\">" + Value +
         "</property>";
}

class OOXmlMetaTest : public MetaValuesTest {
protected:
  // Reads the archive; returns the error message, "" when there was none.
  static std::string Read(TOOXmlMeta& Meta, const std::string& Archive)
  {
    // Only EMetaParseError is caught, so any other exception escapes and fails the test; a caught
    // error must also report its format as OOXML.
    try {
      Meta.LoadFromMemory(Archive);
    } catch (const EMetaParseError& e) {
      EXPECT_EQ(e.Format(), "OOXML");
      return e.what();
    }
    return "";
  }
};

TEST_F(OOXmlMetaTest, CoreExtendedAndCustomProperties)
{
  const std::string docx = ZipArchive({
      {"[Content_Types].xml", Xml + "<Types/>"},
      {"docProps/core.xml", Core("<dc:title>Report</dc:title>"
                                 "<cp:lastModifiedBy>Ann</cp:lastModifiedBy>"
                                 "<dc:subject></dc:subject>"
                                 "<dcterms:created xmlns:dcterms=\"http://purl.org/dc/terms/\">2024-03-01T09:30:00Z</dcterms:created>")},
      {"docProps/app.xml", App("<Pages>3</Pages>"
                               "<HeadingPairs><vt:vector size=\"2\" baseType=\"variant\">"
                               "<vt:variant><vt:lpstr>Title</vt:lpstr></vt:variant>"
                               "<vt:variant><vt:i4>1</vt:i4></vt:variant></vt:vector></HeadingPairs>"
                               "<Company><![CDATA[A & B]]></Company>")},
      {"docProps/custom.xml", Custom(Property("Project", "<vt:lpwstr>Apollo</vt:lpwstr>") +
                                     Property("Budget", "<vt:i4>1200</vt:i4>") +
                                     Property("Plain", "text of its own") +
                                     "<property pid=\"5\"><vt:lpwstr>no name</vt:lpwstr></property>")},
  });
  TOOXmlMeta meta;
  EXPECT_EQ(Read(meta, docx), "");
  // HeadingPairs expects the texts of its nested elements joined with no separator, "Title" and
  // "1" giving "Title1", and the CDATA section of Company comes back as plain text with its
  // ampersand.
  struct Row {
    const char* Key;
    const char* Value;
  } rows[] = {
      {"Title", "Report"},       {"LastModifiedBy", "Ann"}, {"Subject", ""},
      {"Created", "2024-03-01T09:30:00Z"},
      {"Pages", "3"},            {"HeadingPairs", "Title1"}, {"Company", "A & B"},
      {"Project", "Apollo"},     {"Budget", "1200"},         {"Plain", "text of its own"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(meta.GetValue(r.Key), r.Value) << r.Key;
  // The empty dc:subject leaves no stored value even though GetValue answers "", so of the ten
  // rows nine values are stored.
  EXPECT_FALSE(meta.Values.Contains("subject"));
  EXPECT_EQ(meta.Values.Count(), 9u);
  // Looking up the lower-case name finds the custom key with the case written in the file, so
  // reading a custom property registers its key under that spelling.
  EXPECT_EQ(MetaKeyRegistry().Find("project")->Name, "Project") << "custom names as written";
}

// A key that two entries give keeps the value of the entry stored first in the archive.
TEST_F(OOXmlMetaTest, ArchiveOrderDecidesBetweenEntries)
{
  // Each list holds one entry so the rows can put the two entries into the archive in either
  // order.
  const TEntries core = {{"docProps/core.xml", Core("<dc:title>From core</dc:title>")}};
  const TEntries custom = {{"docProps/custom.xml", Custom(Property("Title", "<vt:lpwstr>From custom</vt:lpwstr>"))}};
  struct Row {
    const char* Name;
    TEntries Entries;
    const char* Title;
  } rows[] = {
      {"core stored first", {core[0], custom[0]}, "From core"},
      {"custom stored first", {custom[0], core[0]}, "From custom"},
  };
  for (const Row& r : rows) {
    TOOXmlMeta meta;
    EXPECT_EQ(Read(meta, ZipArchive(r.Entries)), "") << r.Name;
    EXPECT_EQ(meta.GetValue("Title"), r.Title) << r.Name;
  }
}

// Sets both stated uncompressed sizes (local header, central directory) of the only entry.
std::string WithStatedSize(std::string Zip, uint32_t Size)
{
  // Offsets follow the ZIP layout: the uncompressed size lies 22 bytes into the local header that
  // opens the archive and 24 bytes past the central directory signature. Both are patched so the
  // two headers agree.
  const std::string size = metabytes::U32le(Size);
  Zip.replace(22, 4, size);
  Zip.replace(Zip.find("PK\x01\x02") + 24, 4, size);
  return Zip;
}

TEST_F(OOXmlMetaTest, BadArchivesAndXmlRaise)
{
  const std::string title = Core("<dc:title>Kept</dc:title>");
  const std::string small = ZipArchive({{"docProps/core.xml", title}});
  // 16 MiB of blanks deflate to a few kilobytes.
  const std::string huge = ZipArchive({{"docProps/core.xml", Core("<dc:title>" + std::string(16 << 20, ' ') + "</dc:title>")}});
  // An empty string reads as an archive without entries, with no error. In the malformed row the
  // title from the earlier core entry survives the error. The huge entry states 100 bytes but
  // inflates past 16 MiB, so the limit has to hold for the inflated bytes as well as the stated
  // size.
  struct Row {
    const char* Name;
    std::string Archive;
    const char* Error;
    const char* Title;
  } rows[] = {
      {"text file", "Quarterly report, draft 2\n", "Not a zip archive", ""},
      {"empty file: an archive without entries", "", "", ""},
      {"cut archive", small.substr(0, 60), "Not a zip archive", ""},
      {"malformed XML after a good entry",
       ZipArchive({{"docProps/core.xml", title}, {"docProps/app.xml", App("<Pages>3</Pags>")}}),
       "Start-end tags mismatch", "Kept"},
      {"entry stated above 16 MiB", WithStatedSize(small, (16 << 20) + 1), "docProps/core.xml: entry larger than 16 MiB",
       ""},
      {"entry inflating past its stated size", WithStatedSize(huge, 100), "docProps/core.xml: entry larger than 16 MiB",
       ""},
  };
  for (const Row& r : rows) {
    TOOXmlMeta meta;
    EXPECT_EQ(Read(meta, r.Archive), r.Error) << r.Name;
    EXPECT_EQ(meta.GetValue("Title"), r.Title) << r.Name;
  }
}

// The XML reader expands no entity of a document type and loads nothing from outside; the
// text of an element is gathered however deep it nests.
TEST_F(OOXmlMetaTest, XmlIsReadWithoutEntitiesOrRecursion)
{
  const std::string doctype = "<!DOCTYPE p [<!ENTITY e \"expanded\"><!ENTITY x SYSTEM \"file:///etc/hostname\">]>";
  std::string nested;
  // 100000 levels of nesting is deep enough that a reader descending one call per element could
  // exhaust the stack.
  for (int i = 0; i < 100000; ++i)
    nested += "<a>";
  nested += "deep";
  for (int i = 0; i < 100000; ++i)
    nested += "</a>";
  const std::string core = Xml + doctype + "<p xmlns:dc=\"d\"><dc:title>&e;&x;</dc:title><dc:subject>" + nested +
                           "</dc:subject></p>";
  TOOXmlMeta meta;
  EXPECT_EQ(Read(meta, ZipArchive({{"docProps/core.xml", core}})), "");
  EXPECT_EQ(meta.GetValue("Title"), "&e;&x;");
  EXPECT_EQ(meta.GetValue("Subject"), "deep");
}

TEST_F(OOXmlMetaTest, DocumentThroughTheFactory)
{
  // The factory chooses the reader from the .xlsx name, and that one object is then reused for the
  // other paths. A .docx holding plain text fails as a parse error, while a missing path and a
  // directory both fail to open.
  const std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/Budget 2024.xlsx",
                     ZipArchive({{"docProps/app.xml", App("<Application>Microsoft Excel</Application>")}}));
  testenv::WriteFile(dir + "/notes.docx", "plain text\n");
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(dir + "/Budget 2024.xlsx");
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(dir + "/Budget 2024.xlsx");
  EXPECT_EQ(meta->GetValue("Application"), "Microsoft Excel");
  // The Application key is expected to be registered as belonging to documents.
  EXPECT_TRUE(MetaKeyRegistry().Find("application")->FileTypes.Contains(mftDocument));
  EXPECT_THROW(meta->LoadFromFile(dir + "/notes.docx"), EMetaParseError);
  EXPECT_THROW(meta->LoadFromFile(dir + "/missing.docx"), EFOpenError);
  EXPECT_THROW(meta->LoadFromFile(dir), EFOpenError) << "a folder is no document";
}

// Inputs that once crashed or hung a reader, found by fuzzing, read as archives by both
// document readers: at most the one parse error.
TEST_F(OOXmlMetaTest, FuzzRegressionInputs)
{
  // The count makes an empty data folder fail the test instead of passing without reading
  // anything.
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(TOLVANE_TEST_DATA_DIR "/metadata")) {
    const std::string bytes = testenv::ReadFile(entry.path().string());
    TOOXmlMeta ooxml;
    // Read already absorbs the OOXML parse error, and the ODF one is caught below, so only a
    // crash, a hang or any other exception makes an input fail.
    Read(ooxml, bytes);
    TOdfMeta odf;
    try {
      odf.LoadFromMemory(bytes);
    } catch (const EMetaParseError&) {
    }
    ++count;
  }
  EXPECT_GT(count, 0);
}

} // namespace
