#pragma once
#include "metadata/MetaData.h"

// Reader of ASF files (WMA, WMV): duration and creation date, the kinds of stream and the
// video size, and the named attributes of the extended content description.
class TAsfMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  void ReadFileProperties(TMetaStream& Object);
  void ReadStreamProperties(TMetaStream& Object);
  void ReadContentDescription(TMetaStream& Object);
};
