#include "metadata/formats/Xmp.h"

#include "metadata/MetaRead.h"
#include "metadata/formats/MetaXml.h"

namespace {

enum class TPacketEncoding { Utf8, Utf16LE, Utf16BE, Unsupported };

constexpr std::string_view PacketBegin = "<?xpacket begin=";
constexpr std::string_view PacketEnd = "<?xpacket end=";

bool StartsWithWide(std::string_view Bytes, std::string_view Ascii)
{
  if (Bytes.size() < 2 * Ascii.size())
    return false;
  for (size_t i = 0; i < Ascii.size(); ++i)
    if (Bytes[2 * i] != Ascii[i] || Bytes[2 * i + 1] != '\0')
      return false;
  return true;
}

// The encoding that the byte-order mark in the begin attribute names. The header is looked
// for in 8-bit and in UTF-16 little-endian characters after one optional zero byte, which
// also finds a big-endian header one byte on.
TPacketEncoding DetectEncoding(std::string_view Bytes)
{
  std::string_view b = Bytes.substr(!Bytes.empty() && Bytes[0] == '\0' ? 1 : 0);
  size_t value;
  if (b.starts_with(PacketBegin)) {
    value = PacketBegin.size() + 1;
  } else if (StartsWithWide(b, PacketBegin)) {
    value = 2 * PacketBegin.size() + 1;
    if (value < b.size() && b[value] == '\0') // the quote's second byte
      ++value;
  } else {
    return TPacketEncoding::Utf8;
  }
  std::string_view mark = b.substr(std::min(value, b.size()));
  if (mark.starts_with("\xFE\xFF"))
    return TPacketEncoding::Utf16BE;
  if (mark.starts_with("\xFF\xFE"))
    return TPacketEncoding::Utf16LE;
  if (mark.starts_with(std::string_view("\0\0\xFE\xFF", 4)))
    return TPacketEncoding::Unsupported;
  return TPacketEncoding::Utf8;
}

// Items of a list joined with ", "; empty ones before the first text are dropped.
std::string ListValue(pugi::xml_node Node)
{
  if (Node.type() == pugi::node_pcdata || Node.type() == pugi::node_cdata)
    return Node.value();
  std::string value;
  for (pugi::xml_node item : Node.children()) {
    std::string text = MetaXmlText(item);
    if (value.empty())
      value = std::move(text);
    else
      value += ", " + text;
  }
  return value;
}

bool Contains(const char* Name, std::string_view Part) { return std::string_view(Name).find(Part) != std::string_view::npos; }

} // namespace

void TXmp::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("XMP");
  const int64_t start = Stream.Position();
  Stream.ReadU8(); // an empty block raises here
  Stream.SetPosition(start);
  const std::string bytes = Stream.ReadString(static_cast<size_t>(Stream.Remaining()));
  std::string text;
  switch (DetectEncoding(bytes)) {
  case TPacketEncoding::Utf8: text = MetaCodePageUTF8.ToUTF8(bytes); break;
  case TPacketEncoding::Utf16LE: text = MetaUTF16ToUTF8(bytes, false); break;
  case TPacketEncoding::Utf16BE: text = MetaUTF16ToUTF8(bytes, true); break;
  case TPacketEncoding::Unsupported: return;
  }
  if (text.starts_with(PacketBegin)) {
    size_t close = text.find('>');
    if (close == std::string::npos)
      return;
    text.erase(0, close + 1);
    size_t end = text.find(PacketEnd);
    if (end == std::string::npos)
      return; // cut off before its end
    text.resize(end);
  } else if (text.starts_with("<x:xmpmeta")) {
    size_t end = text.find(PacketEnd);
    if (end != std::string::npos)
      text.resize(end);
  } else {
    return;
  }
  if (!text.empty())
    ReadXml(text);
}

void TXmp::ReadXml(const std::string& Text)
{
  pugi::xml_document doc;
  MetaParseXml(doc, Text, "XMP");
  for (pugi::xml_node top : doc.children())
    if (Contains(top.name(), "xmpmeta") || Contains(top.name(), "xapmeta"))
      for (pugi::xml_node rdf : top.children())
        if (Contains(rdf.name(), "RDF"))
          ReadRdf(rdf);
}

void TXmp::ReadRdf(pugi::xml_node Node)
{
  for (pugi::xml_node child : Node.children()) {
    std::string kind = NormalizeKeyName(child.name());
    if (kind == "Description" || kind == "Work")
      ReadDescription(child);
  }
}

// Properties as child elements (a simple value, or a list or structure read by its last
// child), then as attributes.
void TXmp::ReadDescription(pugi::xml_node Description)
{
  for (pugi::xml_node property : Description.children()) {
    std::string key = NormalizeKeyName(property.name());
    if (key.empty())
      continue;
    AddValue(key, property.first_child() ? ListValue(property.last_child()) : MetaXmlText(property));
  }
  for (pugi::xml_attribute attribute : Description.attributes())
    if (!std::string_view(attribute.name()).starts_with("xmlns:"))
      AddValue(NormalizeKeyName(attribute.name()), attribute.value());
}
