#pragma once
#include <string>
#include <string_view>

#include "metadata/MetaData.h"

class TZipXmlReader;

// Reader of OpenDocument files (text, presentation, spreadsheet): the document properties and
// statistics of the zip archive's meta.xml.
class TOdfMeta : public TMetaData {
public:
  void LoadFromFile(const std::string& FileName) override;
  // The same from an archive held in memory.
  void LoadFromMemory(std::string_view Data);

private:
  void ReadArchive(const TZipXmlReader& Zip);
};
