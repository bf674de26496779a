#pragma once
#include "metadata/MetaData.h"

// Reader of MP3 files: the ID3 version 2 tag at the start of the file, read by a TID3 child
// that holds every value. ID3 version 1 and the audio frames are not read.
class TMp3Meta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;
};
