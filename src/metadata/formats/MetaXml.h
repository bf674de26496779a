#pragma once
#include <pugixml.hpp>
#include <string>
#include <string_view>

// Parses XML with the reader's default flags (no DTD, no entities of its own, nothing
// external), so a file cannot expand entities or reach other files. Malformed XML raises
// EMetaParseError with the reader's description, labelled Format, at the offset in Text.
void MetaParseXml(pugi::xml_document& Doc, std::string_view Text, const char* Format,
                  pugi::xml_encoding Encoding = pugi::encoding_utf8);

// The text content of a node (all text below it in document order), gathered without
// recursion so that deep nesting cannot exhaust the stack.
std::string MetaXmlText(pugi::xml_node Node);
