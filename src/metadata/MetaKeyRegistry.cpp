/*
 * Keeps one process-wide table of metadata key spellings and the file kinds each key was seen in.
 * RegisterMetaKey is the only writer and reaches the private map as a friend. The listing
 * functions read the table and sort names with an ASCII case-insensitive order. GetMetaValueList
 * maps a dictionary's lower-cased keys back to their registered spelling.
 */
#include "metadata/MetaKeyRegistry.h"

#include <algorithm>

namespace {

// Only ASCII A-Z are folded to lower case; the other bytes compare as unsigned values. Names that
// differ only in case compare equal, and std::sort leaves their relative order unspecified.
bool LessNoCase(const std::string& A, const std::string& B)
{
  return std::lexicographical_compare(A.begin(), A.end(), B.begin(), B.end(), [](char x, char y) {
    auto lx = static_cast<unsigned char>(x >= 'A' && x <= 'Z' ? x + 32 : x);
    auto ly = static_cast<unsigned char>(y >= 'A' && y <= 'Z' ? y + 32 : y);
    return lx < ly;
  });
}

// When All is true, Type is never looked at. That is why GetMetaKeyNames can pass mftUnknown.
std::vector<std::string> SortedNames(bool All, TMetaFileType Type)
{
  std::vector<std::string> names;
  for (const auto& [key, entry] : MetaKeyRegistry().Keys())
    if (All || entry.FileTypes.Contains(Type))
      names.push_back(entry.Name);
  std::sort(names.begin(), names.end(), LessNoCase);
  return names;
}

} // namespace

const TMetaKey* TMetaKeyRegistry::Find(const std::string& LowerKey) const
{
  auto it = FKeys.find(LowerKey);
  return it == FKeys.end() ? nullptr : &it->second;
}

TMetaKeyRegistry& MetaKeyRegistry()
{
  static TMetaKeyRegistry registry;
  return registry;
}

// The first spelling registered for a key is kept for good. A key seen again, for example first in
// an image and then in audio, only gains the new kind bits.
void RegisterMetaKey(const std::string& LowerKey, const std::string& Name, TMetaFileTypes Types)
{
  auto& keys = MetaKeyRegistry().FKeys;
  auto it = keys.find(LowerKey);
  if (it == keys.end())
    keys.emplace(LowerKey, TMetaKey{Name, Types});
  else
    it->second.FileTypes = it->second.FileTypes | Types;
}

std::vector<std::string> GetMetaValueList(const TMetaDataDictionary& Dictionary)
{
  std::vector<std::string> lines;
  for (const auto& [key, value] : Dictionary.Items()) {
    const TMetaKey* entry = MetaKeyRegistry().Find(key);
    // A key that is not in the registry is shown under its lower-cased dictionary key.
    lines.push_back((entry ? entry->Name : key) + "=" + value);
  }
  // The whole "Name=Value" line is sorted, so lines are ordered by name first.
  std::sort(lines.begin(), lines.end(), LessNoCase);
  return lines;
}

std::vector<std::string> GetMetaKeyNames() { return SortedNames(true, mftUnknown); }

std::vector<std::string> GetMetaKeyNamesOfType(TMetaFileType Type) { return SortedNames(false, Type); }
