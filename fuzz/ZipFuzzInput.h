#pragma once
// Turns fuzzer input into a zip archive for the document readers. The first byte chooses:
// odd, the rest is the archive itself (reaching libzip's parsing); even, the rest becomes the
// entry Names[byte / 2 % size] of an archive built here (reaching the XML, which mutated
// archives rarely do: a changed byte breaks the entry's checksum).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include <zip.h>

inline std::string ZipFuzzInput(const uint8_t* Data, size_t Size, const std::vector<const char*>& Names)
{
  if (Size == 0)
    return std::string();
  if (Data[0] & 1)
    return std::string(reinterpret_cast<const char*>(Data + 1), Size - 1);
  std::string archive;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  if (zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error)) {
    zip_source_t* entry = zip_source_buffer(zip, Data + 1, Size - 1, 0);
    zip_int64_t index = zip_file_add(zip, Names[Data[0] / 2 % Names.size()], entry, 0);
    if (index < 0)
      zip_source_free(entry);
    else
      zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
    if (zip_close(zip) != 0)
      zip_discard(zip);
  }
  zip_stat_t st;
  if (zip_source_stat(out, &st) == 0 && zip_source_open(out) == 0) {
    archive.resize(st.size);
    zip_int64_t got = zip_source_read(out, archive.data(), st.size);
    archive.resize(got < 0 ? 0 : static_cast<size_t>(got));
    zip_source_close(out);
  }
  zip_source_free(out);
  zip_error_fini(&error);
  return archive;
}
