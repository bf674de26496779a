/*
 * Loads XML into a pugixml document and turns a failed parse into EMetaParseError. It also
 * collects the text of a node by a depth-first walk that follows parent links instead of using a
 * stack.
 */
#include "metadata/formats/MetaXml.h"

#include "metadata/MetaStream.h"

void MetaParseXml(pugi::xml_document& Doc, std::string_view Text, const char* Format, pugi::xml_encoding Encoding)
{
  pugi::xml_parse_result result = Doc.load_buffer(Text.data(), Text.size(), pugi::parse_default, Encoding);
  if (!result)
    throw EMetaParseError(Format, result.offset, result.description());
}

namespace {

bool IsText(pugi::xml_node Node)
{
  return Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata;
}

} // namespace

std::string MetaXmlText(pugi::xml_node Node)
{
  if (IsText(Node))
    return Node.value();
  std::string text;
  pugi::xml_node n = Node.first_child();
  while (n) {
    if (IsText(n))
      text += n.value();
    if (n.first_child()) {
      n = n.first_child();
      continue;
    }
    // Climbs until it reaches a node with a next sibling, and stops at Node so the walk never
    // leaves its subtree.
    while (n && n != Node && !n.next_sibling())
      n = n.parent();
    if (!n || n == Node)
      break;
    n = n.next_sibling();
  }
  return text;
}
