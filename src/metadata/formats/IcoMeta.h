#pragma once
#include "metadata/MetaData.h"

// Reader of icon and cursor files: the number of images and the largest and smallest size.
class TIcoMeta : public TMetaData {
public:
  bool IsCursor = false; // the type word is 2

  void LoadFromStream(TMetaStream& Stream) override;
};
