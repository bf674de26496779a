#pragma once
#include <string>
#include <string_view>

#include "metadata/MetaData.h"

class TZipXmlReader;

// Reader of Office Open XML documents (Word, Excel, PowerPoint): the core, extended and
// custom properties of the zip archive.
class TOOXmlMeta : public TMetaData {
public:
  void LoadFromFile(const std::string& FileName) override;
  // The same from an archive held in memory.
  void LoadFromMemory(std::string_view Data);

private:
  void ReadArchive(const TZipXmlReader& Zip);
};
