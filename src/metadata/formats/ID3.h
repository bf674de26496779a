#pragma once
#include <cstdint>
#include <string>

#include "metadata/MetaData.h"

// An ID3 version 2 tag (versions 2.2, 2.3 and 2.4) that starts at the stream's position: one
// value per known frame. The child of priority 1 of the MP3 and AIFF readers.
class TID3 : public TMetaData {
public:
  uint8_t Version = 0;  // the tag's major version; 1 and 2 are read in the version 2.2 layout
  uint8_t Revision = 0; // kept, never used

  void LoadFromStream(TMetaStream& Stream) override;

private:
  bool ReadFrame(TMetaStream& Tag);
  void AddFrameValue(const std::string& Id, const char* Key, std::string Text);
};
