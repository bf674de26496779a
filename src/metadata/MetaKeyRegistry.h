#pragma once
#include <string>
#include <unordered_map>
#include <vector>

#include "metadata/MetaData.h"

// A key seen in any dictionary of the process: spelled as first stored, with every kind of
// file it occurred in.
struct TMetaKey {
  std::string Name;
  TMetaFileTypes FileTypes;
};

// Every metadata key seen so far, by lower-cased key. Process-wide and only ever added to,
// so the lists of keys offered to the user grow with what was read.
class TMetaKeyRegistry {
public:
  const TMetaKey* Find(const std::string& LowerKey) const;
  size_t Count() const { return FKeys.size(); }
  const std::unordered_map<std::string, TMetaKey>& Keys() const { return FKeys; }
  // For tests, which must not see the keys of earlier tests.
  void Clear() { FKeys.clear(); }

private:
  friend void RegisterMetaKey(const std::string&, const std::string&, TMetaFileTypes);
  std::unordered_map<std::string, TMetaKey> FKeys;
};

TMetaKeyRegistry& MetaKeyRegistry();

// A new entry keeps Name; a known one only gains the kinds in Types.
void RegisterMetaKey(const std::string& LowerKey, const std::string& Name, TMetaFileTypes Types);
// "Name=Value" for every pair, Name spelled as registered; sorted without regard to case.
std::vector<std::string> GetMetaValueList(const TMetaDataDictionary& Dictionary);
// Every registered name, sorted without regard to case.
std::vector<std::string> GetMetaKeyNames();
std::vector<std::string> GetMetaKeyNamesOfType(TMetaFileType Type);
