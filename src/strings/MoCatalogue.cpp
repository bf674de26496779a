#include "strings/MoCatalogue.h"

#include "util/AtomicFile.h"

#include <cstdint>

namespace {

// File header, all fields 32-bit in the file's byte order:
//   offset  0  magic 0x950412de
//   offset  4  revision (major in the high 16 bits: 0 or 1)
//   offset  8  N, number of strings
//   offset 12  O, offset of the table of original strings
//   offset 16  T, offset of the table of translations
//   offset 20  hash table size, offset 24 hash table offset (not used)
// Each table holds N entries of (length, offset); the string's bytes lie at offset and
// are followed by a NUL that the length does not count.
constexpr uint32_t MoMagic = 0x950412de;
constexpr size_t HeaderSize = 28;

class TReader {
public:
  explicit TReader(std::string_view Bytes) : Data(Bytes) {}

  void DetectByteOrder()
  {
    if (Data.size() < HeaderSize) throw ECatalogueError("Catalogue too short");
    uint32_t m = Raw32(0, false);
    if (m == MoMagic)
      Swap = false;
    else if (m == Swap32(MoMagic))
      Swap = true;
    else
      throw ECatalogueError("Not a message catalogue");
  }
  uint32_t U32(uint64_t Offset) const
  {
    if (Offset > Data.size() || Data.size() - Offset < 4) throw ECatalogueError("Catalogue offset out of range");
    return Raw32(static_cast<size_t>(Offset), Swap);
  }
  // The string of table entry Index, cut at its first NUL (plural forms follow it).
  std::string_view String(uint64_t Table, uint32_t Index) const
  {
    uint64_t entry = Table + uint64_t{Index} * 8;
    uint32_t length = U32(entry);
    uint32_t offset = U32(entry + 4);
    if (offset > Data.size() || length > Data.size() - offset)
      throw ECatalogueError("Catalogue string out of range");
    std::string_view s = Data.substr(offset, length);
    return s.substr(0, s.find('\0'));
  }

private:
  static uint32_t Swap32(uint32_t v)
  {
    return (v >> 24) | ((v >> 8) & 0xff00) | ((v << 8) & 0xff0000) | (v << 24);
  }
  uint32_t Raw32(size_t Offset, bool Swapped) const
  {
    const auto* p = reinterpret_cast<const unsigned char*>(Data.data() + Offset);
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    return Swapped ? Swap32(v) : v;
  }

  std::string_view Data;
  bool Swap = false;
};

} // namespace

void TMoCatalogue::LoadFromBytes(std::string_view Bytes)
{
  Entries.clear();
  TReader r(Bytes);
  r.DetectByteOrder();
  if ((r.U32(4) >> 16) > 1) throw ECatalogueError("Unknown catalogue revision");
  uint32_t count = r.U32(8);
  uint64_t originals = r.U32(12);
  uint64_t translations = r.U32(16);
  // Both tables must lie whole inside the file before anything is read from them.
  for (uint64_t table : {originals, translations})
    if (table > Bytes.size() || uint64_t{count} * 8 > Bytes.size() - table)
      throw ECatalogueError("Catalogue table out of range");

  std::unordered_map<std::string, std::string> entries;
  entries.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    std::string_view key = r.String(originals, i);
    std::string_view text = r.String(translations, i);
    if (key.empty() || text.empty()) continue; // the header entry; untranslated entries
    entries.emplace(key, text);
  }
  Entries = std::move(entries);
}

void TMoCatalogue::LoadFromFile(const std::string& Path)
{
  Entries.clear();
  std::string bytes;
  if (!ReadFileBytes(Path, bytes)) throw ECatalogueError("Cannot read catalogue \"" + Path + "\"");
  LoadFromBytes(bytes);
}

const std::string* TMoCatalogue::Find(std::string_view Context, std::string_view Source) const
{
  if (!Context.empty()) {
    std::string key;
    key.reserve(Context.size() + 1 + Source.size());
    key.append(Context).append(1, '\x04').append(Source);
    if (const std::string* s = FindKey(key)) return s;
  }
  return FindKey(Source);
}

const std::string* TMoCatalogue::FindKey(std::string_view Key) const
{
  auto it = Entries.find(std::string(Key));
  return it == Entries.end() ? nullptr : &it->second;
}
