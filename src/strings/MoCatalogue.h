#pragma once
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

// A catalogue that is not a well-formed GNU message catalogue.
class ECatalogueError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The translations of one GNU gettext ".mo" catalogue, in either byte order. Keys are the
// message ids, prefixed by "context\x04" when the entry has a context.
class TMoCatalogue {
public:
  // Replaces the contents; raises ECatalogueError, leaving the catalogue empty, on a bad
  // magic number, an unknown major revision or any table or string outside the bytes.
  void LoadFromBytes(std::string_view Bytes);
  void LoadFromFile(const std::string& Path);
  void Clear() { Entries.clear(); }

  // The translation of Source under Context, else of Source alone; nullptr when neither has
  // a translation.
  const std::string* Find(std::string_view Context, std::string_view Source) const;
  const std::string* FindKey(std::string_view Key) const;
  size_t Count() const { return Entries.size(); }

private:
  std::unordered_map<std::string, std::string> Entries;
};
