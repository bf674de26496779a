// Feeds arbitrary bytes to the Iptc block parser, as a block handed over by a container.
#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/formats/Iptc.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TMetaMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  TIptc meta;
  try {
    meta.LoadFromStream(stream);
  } catch (const EMetaParseError&) {
    // Malformed input is expected to raise this and nothing else.
  }
  meta.GetValue("Keywords");
  return 0;
}
