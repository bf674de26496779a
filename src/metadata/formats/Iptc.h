#pragma once
#include <cstdint>

#include "metadata/MetaData.h"

// An IPTC block (Information Interchange Model datasets): the child of priority 5 of JPEG
// (APP13 and the "AXS!" trailer), TIFF tag 33723, PSD and XCF. Repeated datasets such as
// Keywords are joined with ", ".
class TIptc : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  // False when the reading ends here.
  bool ReadDataset(TMetaStream& Stream, uint8_t Record, uint8_t Dataset, int16_t Length);
  void AddJoined(const char* Name, const std::string& Value);
};
