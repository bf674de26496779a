#pragma once
#include <pugixml.hpp>
#include <string>

#include "metadata/MetaData.h"

// An XMP packet: the properties of its RDF descriptions, keyed by their names without the
// namespace prefix; lists and alternatives joined with ", ". The child of priority 2 of
// JPEG, PNG, GIF, TIFF (tag 700), QuickTime, RIFF, PSD, XCF, SVG and HEIF.
class TXmp : public TMetaData {
public:
  // The packet from the position to the end, in the encoding its xpacket header names.
  void LoadFromStream(TMetaStream& Stream) override;
  // A packet that is XML text already (UTF-8).
  void ReadXml(const std::string& Text);
  // The descriptions of one RDF element (SVG hands over the one of its own document).
  void ReadRdf(pugi::xml_node Node);

private:
  void ReadDescription(pugi::xml_node Description);
};
