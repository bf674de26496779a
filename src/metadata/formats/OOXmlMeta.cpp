#include "metadata/formats/OOXmlMeta.h"

#include "metadata/formats/MetaXml.h"
#include "metadata/formats/ZipXmlReader.h"

namespace {

const char* const OOXmlFormat = "OOXML";
const char* const CustomProperties = "docProps/custom.xml";

} // namespace

void TOOXmlMeta::LoadFromFile(const std::string& FileName)
{
  TZipXmlReader zip(OOXmlFormat);
  zip.OpenFile(FileName);
  ReadArchive(zip);
}

void TOOXmlMeta::LoadFromMemory(std::string_view Data)
{
  TZipXmlReader zip(OOXmlFormat);
  zip.OpenMemory(Data);
  ReadArchive(zip);
}

// Core and extended properties give one value per child of the root, under the element's
// name; custom properties one per child with a "name" attribute, under that name as written,
// from its typed value element:
//   <property fmtid="..." pid="2" name="Project"><vt:lpwstr>Apollo</vt:lpwstr></property>
void TOOXmlMeta::ReadArchive(const TZipXmlReader& Zip)
{
  Zip.ReadDocuments({"docProps/core.xml", "docProps/app.xml", CustomProperties},
                    [this](const std::string& Name, const pugi::xml_document& Doc) {
                      const bool custom = Name == CustomProperties;
                      for (pugi::xml_node root : Doc.children())
                        for (pugi::xml_node e : root.children()) {
                          if (e.type() != pugi::node_element)
                            continue;
                          if (!custom) {
                            AddValue(NormalizeKeyName(e.name()), MetaXmlText(e));
                          } else if (pugi::xml_attribute name = e.attribute("name")) {
                            pugi::xml_node value = e.first_child() ? e.first_child() : e;
                            AddValue(name.value(), MetaXmlText(value));
                          }
                        }
                    });
}
