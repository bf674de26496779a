#pragma once
#include "metadata/MetaData.h"

// Reader of SVG drawings: the root element's size, title and description, and the RDF
// metadata, which goes to an XMP child.
class TSvgMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;
};
