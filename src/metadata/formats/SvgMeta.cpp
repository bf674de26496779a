#include "metadata/formats/SvgMeta.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "metadata/MetaRead.h"
#include "metadata/formats/MetaXml.h"
#include "metadata/formats/Xmp.h"

namespace {

// A drawing larger than this is not parsed at all: its whole text would be held in memory.
constexpr int64_t MaxSvgSize = 64 * 1024 * 1024;

bool InInt32(double Value)
{
  return Value >= std::numeric_limits<int32_t>::min() && Value <= std::numeric_limits<int32_t>::max();
}

// A width or height attribute in whole pixels: "600px", or a plain number rounded half to
// even ("99.5" gives 100); 0 for anything else, units included, and for sizes beyond 32 bits.
int32_t LengthToPixels(const std::string& Text)
{
  const char* first = Text.data();
  const char* last = first + Text.size();
  if (Text.ends_with("px")) {
    int64_t pixels = 0;
    auto [end, ec] = std::from_chars(first, last - 2, pixels);
    return ec == std::errc() && end == last - 2 && InInt32(static_cast<double>(pixels)) ? static_cast<int32_t>(pixels)
                                                                                          : 0;
  }
  // "." whatever the locale; std::nearbyint rounds a half to the even number.
  double value = 0;
  auto [end, ec] = std::from_chars(first, last, value, std::chars_format::general);
  if (ec != std::errc() || end != last || first == last)
    return 0;
  const double rounded = std::nearbyint(value);
  return InInt32(rounded) ? static_cast<int32_t>(rounded) : 0;
}

} // namespace

void TSvgMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("SVG");
  if (Stream.Remaining() > MaxSvgSize)
    return;
  const std::string text = Stream.ReadString(static_cast<size_t>(Stream.Remaining()));
  pugi::xml_document doc;
  MetaParseXml(doc, text, "SVG", pugi::encoding_auto);
  for (pugi::xml_node svg : doc.children("svg")) {
    AddInteger("ImageWidth", LengthToPixels(svg.attribute("width").value()));
    AddInteger("ImageHeight", LengthToPixels(svg.attribute("height").value()));
    for (pugi::xml_node child : svg.children()) {
      if (child.type() != pugi::node_element)
        continue;
      const std::string name = NormalizeKeyName(child.name());
      if (name == "Title" || name == "Desc") {
        AddValue(name, MetaXmlText(child));
      } else if (name == "Metadata") {
        for (pugi::xml_node rdf : child.children())
          if (rdf.type() == pugi::node_element && NormalizeKeyName(rdf.name()) == "RDF")
            SubMeta.GetOrCreate<TXmp>(2).ReadRdf(rdf);
      }
    }
  }
}
