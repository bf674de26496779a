#pragma once
// Zip archives built in memory with libzip, for the document readers' fixtures.
#include <string>
#include <utility>
#include <vector>
#include <zip.h>

namespace zipbytes {

using TEntries = std::vector<std::pair<std::string, std::string>>;

// The entries in the given order, deflated, or stored (ZIP_CM_STORE); "" when libzip fails.
inline std::string ZipArchive(const TEntries& Entries, zip_int32_t Method = ZIP_CM_DEFLATE)
{
  std::string archive;
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(out);
  if (zip_t* zip = zip_open_from_source(out, ZIP_TRUNCATE, &error)) {
    for (const auto& [name, bytes] : Entries) {
      zip_source_t* entry = zip_source_buffer(zip, bytes.data(), bytes.size(), 0);
      zip_int64_t index = zip_file_add(zip, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
      if (index < 0)
        zip_source_free(entry);
      else
        zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), Method, 0);
    }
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

} // namespace zipbytes
