// Feeds arbitrary bytes to the AIFF reader and the ID3 tag of its "ID3 " chunk.
#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/formats/AiffMeta.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TMetaMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  TAiffMeta meta;
  try {
    meta.LoadFromStream(stream);
  } catch (const EMetaParseError&) {
    // Malformed input is expected to raise this and nothing else.
  }
  meta.GetValue("Name");
  return 0;
}
