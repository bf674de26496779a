#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "metadata/MetaData.h"

// Reader of executables: the string values of the version information of a PE file (32 and
// 64 bit), found through its resource directory. LoadFromFile opens the file and reads it with
// LoadFromStream, which raises for a file that is not a PE executable or has no version
// information.
class TExeMeta : public TMetaData {
public:
  void LoadFromStream(TMetaStream& Stream) override;

private:
  struct TSection {
    uint32_t VirtualAddress;
    uint32_t RawSize;
    uint32_t RawOffset;
  };

  TMetaMemoryStream FindVersionResource(TMetaStream& Stream);
  uint32_t ReadResourceTables(TMetaStream& Stream);
  int64_t FileOffset(uint32_t Rva, uint32_t Size) const;

  std::vector<TSection> FSections;
};
