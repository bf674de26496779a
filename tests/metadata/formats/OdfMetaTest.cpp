/*
 * Checks the ODF reader against packages built in memory, where Odt packs a mimetype, a content
 * part and a meta.xml that MetaXml builds around the given property elements. One test reads every
 * kind of property and statistic, one feeds packages that lack properties or hold broken ones, and
 * one opens a presentation through the factory.
 */
#include "metadata/formats/OdfMeta.h"

#include <gtest/gtest.h>

#include "common/TestEnv.h"
#include "metadata/MetaFileFactory.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/ZipBytes.h"

using namespace zipbytes;

namespace {

std::string MetaXml(const std::string& Properties)
{
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<office:document-meta xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
         " xmlns:meta=\"urn:oasis:names:tc:opendocument:xmlns:meta:1.0\""
         " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\"><office:meta>" +
         Properties + "</office:meta></office:document-meta>";
}

std::string Odt(const std::string& Properties)
{
  return ZipArchive({{"mimetype", "application/vnd.oasis.opendocument.text"},
                     {"content.xml", "<office:document-content/>"},
                     {"meta.xml", MetaXml(Properties)}});
}

using OdfMetaTest = MetaValuesTest;

TEST_F(OdfMetaTest, PropertiesAndStatistics)
{
  TOdfMeta meta;
  meta.LoadFromMemory(Odt("<meta:initial-creator>Ann</meta:initial-creator>"
                          "<meta:creation-date>2024-03-01T09:30:00.123</meta:creation-date>"
                          "<dc:title>Minutes</dc:title>"
                          "<dc:description></dc:description>"
                          "<meta:editing-duration>PT1H2M3S</meta:editing-duration>"
                          "<meta:keyword>budget</meta:keyword><meta:keyword>plan</meta:keyword>"
                          "<meta:user-defined meta:name=\"Client\">Acme</meta:user-defined>"
                          "<meta:user-defined meta:name=\"Stage\">Draft</meta:user-defined>"
                          "<meta:document-statistic meta:page-count=\"3\" meta:word-count=\"250\""
                          " meta:table-count=\"\" meta:character-count=\"1450\"/>"));
  // Where an element repeats, as keyword and user-defined do, the first value is expected, and
  // user-defined values are stored under UserDefined, not under their meta:name. Each statistic
  // attribute becomes its own key. The element document-statistic itself, the empty table count
  // and the empty description store nothing, which leaves 9 values.
  struct Row {
    const char* Key;
    const char* Value;
  } rows[] = {
      {"InitialCreator", "Ann"},   {"CreationDate", "2024-03-01T09:30:00.123"},
      {"Title", "Minutes"},        {"Description", ""},
      {"EditingDuration", "PT1H2M3S"},
      {"Keyword", "budget"},       {"UserDefined", "Acme"},
      {"PageCount", "3"},          {"WordCount", "250"},
      {"TableCount", ""},          {"CharacterCount", "1450"},
      {"DocumentStatistic", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(meta.GetValue(r.Key), r.Value) << r.Key;
  EXPECT_EQ(meta.Values.Count(), 9u);
}

TEST_F(OdfMetaTest, ArchivesWithoutPropertiesOrBroken)
{
  const std::string whole = MetaXml("<dc:title>x</dc:title>");
  // Only a meta.xml at the archive root is read, and its absence is no error. A meta.xml that is
  // not XML, or one cut before its closing tags, raises an error naming the parse failure.
  struct Row {
    const char* Name;
    std::string Archive;
    const char* Error;
  } rows[] = {
      {"no meta.xml", ZipArchive({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}}), ""},
      {"meta.xml in a folder", ZipArchive({{"Configurations2/meta.xml", MetaXml("<dc:title>x</dc:title>")}}), ""},
      {"meta.xml that is not XML", ZipArchive({{"meta.xml", "title=x"}}), "No document element found"},
      {"truncated meta.xml", ZipArchive({{"meta.xml", whole.substr(0, whole.rfind("</office:meta>"))}}),
       "Start-end tags mismatch"},
      {"not an archive", "<office:document/>", "Not a zip archive"},
  };
  for (const Row& r : rows) {
    TOdfMeta meta;
    std::string error;
    try {
      meta.LoadFromMemory(r.Archive);
    } catch (const EMetaParseError& e) {
      // Every error must report ODF as its format.
      EXPECT_EQ(e.Format(), "ODF") << r.Name;
      error = e.what();
    }
    EXPECT_EQ(error, r.Error) << r.Name;
    // Whether or not a row fails, no value may be kept, since the one meta part is the only source
    // of properties here.
    EXPECT_EQ(meta.Values.Count(), 0u) << r.Name;
  }
}

TEST_F(OdfMetaTest, PresentationThroughTheFactory)
{
  const std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/Talk.odp", Odt("<meta:document-statistic meta:object-count=\"12\"/>"));
  // The .odp name selects the ODF reader, and the object-count statistic comes back as
  // ObjectCount.
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(dir + "/Talk.odp");
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(dir + "/Talk.odp");
  EXPECT_EQ(meta->GetValue("ObjectCount"), "12");
}

} // namespace
