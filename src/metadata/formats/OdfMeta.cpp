/*
 * Reads the properties in an OpenDocument archive's meta.xml through TZipXmlReader. Opening from a
 * file or from memory both lead to ReadArchive, which walks the root's groups and adds one value
 * per element under its normalized name.
 */
#include "metadata/formats/OdfMeta.h"

#include "metadata/formats/MetaXml.h"
#include "metadata/formats/ZipXmlReader.h"

namespace {

const char* const OdfFormat = "ODF";

} // namespace

void TOdfMeta::LoadFromFile(const std::string& FileName)
{
  TZipXmlReader zip(OdfFormat);
  zip.OpenFile(FileName);
  ReadArchive(zip);
}

void TOdfMeta::LoadFromMemory(std::string_view Data)
{
  TZipXmlReader zip(OdfFormat);
  zip.OpenMemory(Data);
  ReadArchive(zip);
}

// meta.xml: <office:document-meta><office:meta> holds one element per property, and the
// statistics as attributes of one element:
//   <meta:document-statistic meta:page-count="3" meta:word-count="250"/>
void TOdfMeta::ReadArchive(const TZipXmlReader& Zip)
{
  Zip.ReadDocuments({"meta.xml"}, [this](const std::string&, const pugi::xml_document& Doc) {
    for (pugi::xml_node group : Doc.document_element().children())
      for (pugi::xml_node e : group.children()) {
        if (e.type() != pugi::node_element)
          continue;
        const std::string key = NormalizeKeyName(e.name());
        if (key != "DocumentStatistic") {
          AddValue(key, MetaXmlText(e));
          continue;
        }
        // Each attribute of the statistics element, such as meta:page-count, becomes its own value
        // under its normalized name.
        for (pugi::xml_attribute a : e.attributes())
          AddValue(NormalizeKeyName(a.name()), a.value());
      }
  });
}
