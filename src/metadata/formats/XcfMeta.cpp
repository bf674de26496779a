#include "metadata/formats/XcfMeta.h"

#include "metadata/formats/Exif.h"
#include "metadata/formats/Iptc.h"
#include "metadata/MetaRead.h"
#include "metadata/formats/MetaXml.h"
#include "metadata/formats/Xmp.h"

namespace {

// Real images hold a few dozen properties and parasites; these caps only stop crafted ones.
//
constexpr int MaxProperties = 10000;
constexpr int MaxParasites = 10000;

enum : uint32_t { PropEnd = 0, PropCompression = 17, PropParasites = 21 };

const char* BaseTypeName(uint32_t Type)
{
  switch (Type) {
  case 0: return "RGB";
  case 1: return "Grayscale";
  case 2: return "Indexed";
  default: return "";
  }
}

const char* CompressionName(uint8_t Compression)
{
  switch (Compression) {
  case 0: return "None";
  case 1: return "RLE";
  case 2: return "Zlib";
  case 3: return "Fractal";
  default: return "";
  }
}

bool IsDigit(char C) { return C >= '0' && C <= '9'; }

// An XCF string: a 32-bit length counting the text and its zero, the text, the zero.
std::string ReadXcfString(TMetaStream& Stream)
{
  const uint32_t length = Stream.ReadU32BE();
  if (length == 0)
    return std::string();
  if (length > Stream.Remaining())
    Stream.RaiseReadError();
  std::string text = Stream.ReadString(length);
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  return text;
}

} // namespace

// Header (big-endian):
// offset  size  field
//      0     9  "gimp xcf "
//      9     4  version: "file" (0) or "v0" and two digits
//     13     1  zero
//     14     4  width
//     18     4  height
//     22     4  base type: 0 RGB, 1 grayscale, 2 indexed
//     26     4  precision (version 4 and later)
//              properties: type (4), payload length (4), payload; type 0 ends them
void TXcfMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("XCF");
  const std::string signature = Stream.ReadString(9);
  const std::string tag = Stream.ReadString(4);
  const std::string zero = Stream.ReadString(1);
  if (signature != "gimp xcf " || zero != std::string(1, '\0'))
    return;
  int version;
  if (tag == "file")
    version = 0;
  else if (tag.starts_with("v0") && IsDigit(tag[2]) && IsDigit(tag[3]))
    version = (tag[2] - '0') * 10 + (tag[3] - '0');
  else
    return;
  const uint32_t width = Stream.ReadU32BE();
  const uint32_t height = Stream.ReadU32BE();
  const uint32_t baseType = Stream.ReadU32BE();
  AddValue("XCFVersion", std::to_string(version));
  AddInteger("ImageWidth", static_cast<int32_t>(width));
  AddInteger("ImageHeight", static_cast<int32_t>(height));
  AddValue("ColorMode", BaseTypeName(baseType));
  if (version >= 4)
    MetaSkip(Stream, 4); // the precision word, or the properties would start inside it
  FExifBlocks = 0;
  for (int i = 0; i < MaxProperties; ++i) {
    const uint32_t type = Stream.ReadU32BE();
    const uint32_t length = Stream.ReadU32BE();
    if (type == PropEnd)
      return;
    const int64_t next = Stream.Position() + length;
    if (type == PropCompression) {
      AddValue("Compression", CompressionName(Stream.ReadU8()));
    } else if (type == PropParasites) {
      // Read on their own, so that no parasite reaches past the property.
      TMetaMemoryStream payload = Stream.CopyBlock(length);
      ReadParasites(payload);
    }
    Stream.SetPosition(next);
  }
}

// Parasite:
//   name (XCF string), flags (4), data size (4), data
void TXcfMeta::ReadParasites(TMetaStream& Payload)
{
  for (int i = 0; i < MaxParasites && !MetaAtEnd(Payload); ++i) {
    const std::string name = ReadXcfString(Payload);
    MetaSkip(Payload, 4);
    const uint32_t size = Payload.ReadU32BE();
    if (size == 0)
      continue;
    TMetaMemoryStream data = Payload.CopyBlock(size);
    ReadParasite(data, name, size);
  }
}

void TXcfMeta::ReadParasite(TMetaStream& Data, const std::string& Name, uint32_t Size)
{
  if (Name == "exif-data") {
    // "Exif", a 16-bit zero, then the TIFF structure
    if (Data.ReadString(4) != "Exif" || Data.ReadU16BE() != 0 || FExifBlocks >= MaxExifBlocksPerFile)
      return;
    ++FExifBlocks;
    TMetaMemoryStream tiff = Data.CopyBlock(static_cast<int64_t>(Size) - 6);
    SubMeta.GetOrCreate<TExif>(4).LoadFromStream(tiff);
  } else if (Name == "gimp-metadata") {
    const std::string head = Data.ReadString(10);
    if (head == "GIMP_XMP_1")
      Data.SetPosition(10);
    else if (head.starts_with("<?xpacket ") || head == "<x:xmpmeta")
      Data.SetPosition(0);
    else
      return;
    TMetaMemoryStream packet = Data.CopyBlock(Data.Remaining());
    SubMeta.GetOrCreate<TXmp>(2).LoadFromStream(packet);
  } else if (Name == "gimp-image-metadata") {
    // The text and its terminating zero.
    ReadImageMetadata(Data.ReadString(Size - 1));
  }
}

// <metadata><tag name="Exif.Image.Make">Canon</tag>...</metadata>: each tag goes straight
// into the dictionary of its family's child (Exif, Xmp, Iptc) or of the reader itself.
void TXcfMeta::ReadImageMetadata(const std::string& Xml)
{
  pugi::xml_document doc;
  MetaParseXml(doc, Xml, "XCF");
  pugi::xml_node root = doc.first_child();
  if (!root || root.next_sibling() || std::string_view(root.name()) != "metadata")
    return;
  for (pugi::xml_node tag : root.children("tag")) {
    pugi::xml_attribute nameAttribute = tag.attribute("name");
    if (!nameAttribute)
      continue;
    const std::string name = nameAttribute.value();
    const size_t lastDot = name.rfind('.');
    std::string key = lastDot == std::string::npos ? name : name.substr(lastDot + 1);
    if (key.find('/') != std::string::npos)
      continue;
    if (!key.empty() && key[0] >= 'a' && key[0] <= 'z')
      key[0] = static_cast<char>(key[0] - 32);
    const std::string value = MetaXmlText(tag);
    if (key.empty() || value.empty())
      continue;
    const std::string family = lastDot == std::string::npos ? std::string() : name.substr(0, name.find('.'));
    TMetaDataDictionary* target = &Values;
    if (family == "Xmp")
      target = &SubMeta.GetOrCreate<TXmp>(2).Values;
    else if (family == "Exif")
      target = &SubMeta.GetOrCreate<TExif>(4).Values;
    else if (family == "Iptc")
      target = &SubMeta.GetOrCreate<TIptc>(5).Values;
    target->AddValue(key, value);
  }
}
