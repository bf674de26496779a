// Feeds arbitrary bytes to the Gif reader, as if they were a file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "metadata/formats/GifMeta.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TMetaMemoryStream stream(std::string(reinterpret_cast<const char*>(Data), Size));
  TGifMeta meta;
  try {
    meta.LoadFromStream(stream);
  } catch (const EMetaParseError&) {
    // Malformed input is expected to raise this and nothing else.
  }
  meta.GetValue("Title");
  return 0;
}
