#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

typedef struct zip zip_t;

// The XML entries of a zip archive (office documents), opened read-only from a file or from
// memory. Errors of the archive, of an entry and of its XML raise EMetaParseError with the
// format label given; a file that cannot be opened raises EFOpenError.
class TZipXmlReader {
public:
  // An entry that states or inflates to more than this is refused: document properties are
  // a few kilobytes, and a small entry may inflate to gigabytes.
  static constexpr uint64_t MaxEntrySize = 16u << 20;

  explicit TZipXmlReader(std::string Format) : FFormat(std::move(Format)) {}
  ~TZipXmlReader();
  TZipXmlReader(const TZipXmlReader&) = delete;
  TZipXmlReader& operator=(const TZipXmlReader&) = delete;

  void OpenFile(const std::string& FileName);
  // Data must outlive the reader.
  void OpenMemory(std::string_view Data);

  // Each entry of Names (compared exactly) that the archive holds, in the archive's order,
  // parsed and handed to Read with its name.
  void ReadDocuments(const std::vector<std::string>& Names,
                     const std::function<void(const std::string& Name, const pugi::xml_document& Doc)>& Read) const;

private:
  [[noreturn]] void Raise(const std::string& Message) const;
  std::string ReadEntry(uint64_t Index, const std::string& Name) const;

  std::string FFormat;
  zip_t* FZip = nullptr;
};
