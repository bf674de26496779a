// Feeds arbitrary bytes to the Office Open XML reader from memory: as the archive itself, or as
// an entry of an archive built around them (ZipFuzzInput.h).
#include <cstddef>
#include <cstdint>
#include <string>

#include "ZipFuzzInput.h"
#include "metadata/formats/OOXmlMeta.h"
#include "metadata/MetaStream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  TOOXmlMeta meta;
  const std::string archive = ZipFuzzInput(Data, Size, {"docProps/core.xml", "docProps/app.xml", "docProps/custom.xml"});
  try {
    meta.LoadFromMemory(archive);
  } catch (const EMetaParseError&) {
    // Malformed input is expected to raise this and nothing else.
  }
  meta.GetValue("Title");
  return 0;
}
