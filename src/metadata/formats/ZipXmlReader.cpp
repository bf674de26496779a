/*
 * Opens a zip archive read-only with libzip, from a regular file or from a caller's buffer, and
 * reads chosen entries as parsed XML. OpenFile or OpenMemory must run first, and only once per
 * reader: they set FZip, which every read uses and the destructor discards. ReadDocuments finds
 * the wanted names, orders them by archive index, reads each one through the size limit of
 * ReadEntry, parses it with MetaParseXml and passes it to the callback. Every libzip failure
 * becomes an EMetaParseError through Raise.
 */
#include "metadata/formats/ZipXmlReader.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "metadata/MetaStream.h"
#include "metadata/formats/MetaXml.h"
#include "util/AtomicFile.h"

namespace {

// Owns a libzip error record for the length of one call, so the record is released on every path,
// including the throws of Raise.
struct TZipErrorText {
  zip_error_t Error;
  TZipErrorText() { zip_error_init(&Error); }
  ~TZipErrorText() { zip_error_fini(&Error); }
  std::string Text() { return zip_error_strerror(&Error); }
};

struct TZipFileCloser {
  void operator()(zip_file_t* File) const { zip_fclose(File); }
};

} // namespace

TZipXmlReader::~TZipXmlReader()
{
  if (FZip)
    zip_discard(FZip);
}

void TZipXmlReader::Raise(const std::string& Message) const
{
  throw EMetaParseError(FFormat, 0, Message);
}

void TZipXmlReader::OpenFile(const std::string& FileName)
{
  // Only regular files: a FIFO named like a document must not block the reading.
  struct stat st {};
  // Cleared so that a failure which sets no errno is reported as "Not a regular file" rather than
  // with a stale error text.
  errno = 0;
  int fd = OpenRegularFile(FileName, st);
  FILE* file = fd < 0 ? nullptr : ::fdopen(fd, "rb");
  if (!file) {
    // Saved before close, which may change errno.
    int error = errno;
    if (fd >= 0)
      ::close(fd);
    throw EFOpenError("Cannot open file \"" + FileName + "\". " +
                      (error != 0 ? std::strerror(error) : "Not a regular file"));
  }
  TZipErrorText error;
  // Length -1 reads from offset 0 to the end of the file. Until this call succeeds, the FILE is
  // still ours to close.
  zip_source_t* source = zip_source_filep_create(file, 0, -1, &error.Error);
  if (!source) {
    std::fclose(file);
    Raise(error.Text());
  }
  // On success the archive owns the source. On failure the source is still ours and is freed here.
  FZip = zip_open_from_source(source, ZIP_RDONLY, &error.Error);
  if (!FZip) {
    zip_source_free(source);
    Raise(error.Text());
  }
}

void TZipXmlReader::OpenMemory(std::string_view Data)
{
  TZipErrorText error;
  // The last argument, 0, tells libzip not to free the buffer, which stays the caller's. This is
  // why the header requires Data to outlive the reader.
  zip_source_t* source = zip_source_buffer_create(Data.data(), Data.size(), 0, &error.Error);
  if (!source)
    Raise(error.Text());
  FZip = zip_open_from_source(source, ZIP_RDONLY, &error.Error);
  if (!FZip) {
    zip_source_free(source);
    Raise(error.Text());
  }
}

std::string TZipXmlReader::ReadEntry(uint64_t Index, const std::string& Name) const
{
  const std::string tooLarge = Name + ": entry larger than 16 MiB";
  zip_stat_t st;
  zip_stat_init(&st);
  if (zip_stat_index(FZip, Index, 0, &st) != 0)
    Raise(Name + ": " + zip_strerror(FZip));
  // A stated size is checked only when libzip marks it valid. Otherwise the read loop below is the
  // only limit.
  if ((st.valid & ZIP_STAT_SIZE) && st.size > MaxEntrySize)
    Raise(tooLarge);
  std::unique_ptr<zip_file_t, TZipFileCloser> file(zip_fopen_index(FZip, Index, 0));
  if (!file)
    Raise(Name + ": " + zip_strerror(FZip));
  // The stated size may lie: the read stops one byte past the limit whatever it says.
  std::string bytes;
  char buffer[64 * 1024];
  for (;;) {
    // Asks for at most one byte beyond the limit. With 16 MiB already read the request is 1 byte,
    // so an entry of exactly 16 MiB ends with got 0 and is accepted, while one more byte raises.
    // At this point bytes.size() never exceeds MaxEntrySize, so the subtraction cannot wrap.
    zip_int64_t got = zip_fread(file.get(), buffer, std::min<uint64_t>(sizeof buffer, MaxEntrySize + 1 - bytes.size()));
    if (got < 0)
      Raise(Name + ": " + zip_file_strerror(file.get()));
    if (got == 0)
      break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > MaxEntrySize)
      Raise(tooLarge);
  }
  return bytes;
}

void TZipXmlReader::ReadDocuments(
    const std::vector<std::string>& Names,
    const std::function<void(const std::string& Name, const pugi::xml_document& Doc)>& Read) const
{
  std::vector<std::pair<uint64_t, const std::string*>> found;
  for (const std::string& name : Names) {
    zip_int64_t index = zip_name_locate(FZip, name.c_str(), 0);
    if (index >= 0)
      found.emplace_back(static_cast<uint64_t>(index), &name);
  }
  // Sorting by index reads entries in archive order, whatever the order of Names. A name listed
  // twice is read twice, and names the archive lacks are skipped without error.
  std::sort(found.begin(), found.end());
  for (const auto& [index, name] : found) {
    pugi::xml_document doc;
    MetaParseXml(doc, ReadEntry(index, *name), FFormat.c_str(), pugi::encoding_auto);
    Read(*name, doc);
  }
}
