/*
 * Defines metadata types. A dictionary maps lowercased keys to texts, a metadata object holds type
 * flags and such a dictionary, and a factory builds metadata objects. As written, every getter
 * returns "", 0 or a zero date, and the adders and the file load do nothing. The factory returns
 * null and GetFileTypeName returns "", so every caller must cope with empty values and no metadata
 * object.
 */
#pragma once
// PLACEHOLDER: stand-ins for routines of other units that have not landed yet. Every name here
// is replaced by the real unit and this file is deleted then.
#include "util/DateTime.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

enum TMetaFileType { mftUnknown, mftOther, mftImage, mftVideo, mftAudio, mftDocument };
using TMetaFileTypes = uint8_t;

class TMetaDataDictionary {
public:
  std::map<std::string, std::string> Map;
  TMetaFileTypes FileTypes = 0;
  // Only the map is emptied: FileTypes keeps its value.
  void Clear() { Map.clear(); }
  // An exact lookup, so the key must already be lowercase. A missing key gives "".
  std::string Find(const std::string& LowerKey) const
  {
    auto it = Map.find(LowerKey);
    return it == Map.end() ? "" : it->second;
  }
};

class TMetaData {
public:
  virtual ~TMetaData() = default;
  TMetaFileTypes FileTypes = 0;
  TMetaDataDictionary Values;
  virtual void LoadFromFile(const std::string&) {}
  void AddValue(const std::string&, const std::string&) {}
  void AddInteger(const std::string&, int32_t) {}
  std::string GetValue(const std::string&) const { return ""; }
  int32_t GetInteger(const std::string&) const { return 0; }
  TDateTime GetDateTime(const std::string&) const { return 0; }
  std::string GetFirstValue(const std::vector<std::string>&) const { return ""; }
  int32_t GetFirstInteger(const std::vector<std::string>&) const { return 0; }
};

class TExifToolMeta : public TMetaData {};

struct TMetaFileFactory {
  static std::unique_ptr<TMetaData> CreateMetaForFile(const std::string&) { return nullptr; }
};

inline std::string GetFileTypeName(const std::string&) { return ""; }
