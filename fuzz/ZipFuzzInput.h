#pragma once
// Turns fuzzer input into a zip archive for the document readers. The first byte chooses:
// odd, the rest is the archive itself (reaching libzip's parsing); even, the rest becomes the
// entry Names[byte / 2 % size] of a stored archive built around it (reaching the XML, which
// mutated archives rarely do: a changed byte breaks the entry's checksum).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "../tests/metadata/formats/ZipBytes.h"

inline std::string ZipFuzzInput(const uint8_t* Data, size_t Size, const std::vector<const char*>& Names)
{
  if (Size == 0)
    return std::string();
  std::string rest(reinterpret_cast<const char*>(Data + 1), Size - 1);
  if (Data[0] & 1)
    return rest;
  return zipbytes::ZipArchive({{Names[Data[0] / 2 % Names.size()], rest}}, ZIP_CM_STORE);
}
