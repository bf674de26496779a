#pragma once
#include "metadata/MetaData.h"

// Reader of FLAC files: the stream properties of the STREAMINFO block and the Vorbis comments.
class TFlacMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadStreamInfo(TMetaStream& Block);
  void ReadComments(TMetaStream& Block);
};
