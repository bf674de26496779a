// Feeds arbitrary bytes to the executable reader (the PE walk to the version resource).
#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/formats/ExeMeta.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TMetaMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  TExeMeta meta;
  try {
    meta.LoadFromStream(stream);
  } catch (const EMetaParseError&) {
    // Malformed input is expected to raise this and nothing else.
  }
  meta.GetValue("Product");
  return 0;
}
