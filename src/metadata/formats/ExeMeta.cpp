#include "metadata/formats/ExeMeta.h"

#include <algorithm>
#include <map>

#include "metadata/MetaRead.h"

namespace {

const char* const NotAPE = "Not a PE file";
const char* const NoVersionInfo = "No version info";

constexpr uint32_t ResourceTypeVersion = 16;
constexpr uint32_t SubdirectoryFlag = 0x8000'0000;
// A version block's length is 16-bit, so the resource never needs more.
constexpr uint32_t MaxVersionSize = 0xFFFF;

int64_t Align4(int64_t Pos) { return (Pos + 3) & ~int64_t(3); }

// One node of the version information: its length (16-bit, the node with its children), the
// length of its value, its type (1 text, whose value length counts characters), a UTF-16 key
// up to a zero character, padding to 4 bytes, the value, padding, the children.
struct TVersionBlock {
  int64_t End = 0;
  int64_t ValueStart = 0;
  int64_t Children = 0;
  std::string Key;
};

// False where no node starts: fewer bytes than a header, or a length of 0 or below its header.
bool ReadVersionBlock(TMetaStream& Data, int64_t Start, int64_t ParentEnd, TVersionBlock& Block)
{
  if (ParentEnd - Start < 6)
    return false;
  Data.SetPosition(Start);
  const uint16_t length = Data.ReadU16LE();
  const uint16_t valueLength = Data.ReadU16LE();
  Data.ReadU16LE(); // type
  if (length < 6)
    return false;
  Block.End = std::min<int64_t>(Start + length, ParentEnd);
  std::string key;
  while (Block.End - Data.Position() >= 2) {
    char unit[2];
    Data.ReadBuffer(unit, 2);
    if (unit[0] == 0 && unit[1] == 0)
      break;
    key.append(unit, 2);
  }
  Block.Key = MetaUTF16ToUTF8(key, false);
  Block.ValueStart = Align4(Data.Position());
  // Only the nodes with a binary value or none have children that are read.
  Block.Children = Align4(Block.ValueStart + valueLength);
  return true;
}

// The string values of the first string table, by name; a value ends at its node's end or its
// first zero character.
std::map<std::string, std::string> ReadStringTable(TMetaStream& Data)
{
  std::map<std::string, std::string> strings;
  TVersionBlock root, child, table, entry;
  if (!ReadVersionBlock(Data, 0, Data.Size(), root) || root.Key != "VS_VERSION_INFO")
    Data.Raise(NoVersionInfo);
  for (int64_t pos = root.Children; ReadVersionBlock(Data, pos, root.End, child); pos = Align4(child.End)) {
    if (child.Key != "StringFileInfo")
      continue;
    if (!ReadVersionBlock(Data, child.Children, child.End, table))
      break;
    for (int64_t at = table.Children; ReadVersionBlock(Data, at, table.End, entry); at = Align4(entry.End)) {
      Data.SetPosition(entry.ValueStart);
      const std::string bytes = Data.ReadString(static_cast<size_t>(std::max<int64_t>(0, entry.End - entry.ValueStart)));
      strings.emplace(entry.Key, MetaCutAtZero(MetaUTF16ToUTF8(bytes, false)));
    }
    break;
  }
  return strings;
}

} // namespace

void TExeMeta::LoadFromStream(TMetaStream& Stream)
{
  Stream.SetFormat("PE");
  TMetaMemoryStream version = FindVersionResource(Stream);
  const std::map<std::string, std::string> strings = ReadStringTable(version);
  auto value = [&](const char* Name) {
    auto it = strings.find(Name);
    return it == strings.end() ? std::string() : it->second;
  };
  const std::string productVersion = value("ProductVersion");
  AddValue("Product", value("ProductName"));
  AddValue("Version", productVersion);
  // 4.3.0.0 gives 4 and 3; empty parts count.
  const size_t dot = productVersion.find('.');
  AddValue("VersionMajor", productVersion.substr(0, dot));
  if (dot != std::string::npos)
    AddValue("VersionMinor", productVersion.substr(dot + 1, productVersion.find('.', dot + 1) - dot - 1));
  AddValue("FileVersion", value("FileVersion"));
  AddValue("Company", value("CompanyName"));
  AddValue("Description", value("FileDescription"));
}

// DOS header: "MZ", at 0x3C the offset of the PE header.
// PE header: "PE\0\0", then the file header:
//   offset  size  field
//        0     2  machine
//        2     2  number of sections
//        4    12  time stamp, symbol table offset and count
//       16     2  size of the optional header
//       18     2  characteristics
// Optional header: magic 0x10B (PE32) or 0x20B (PE32+); the number of data directories at
// 92 (PE32) or 108 (PE32+), the directories (RVA and size, 8 bytes each) from 96 or 112; the
// third is the resource directory. The section table follows the optional header.
TMetaMemoryStream TExeMeta::FindVersionResource(TMetaStream& Stream)
{
  if (Stream.ReadString(2) != "MZ")
    Stream.Raise(NotAPE);
  Stream.SetPosition(0x3C);
  Stream.SetPosition(Stream.ReadU32LE());
  if (Stream.ReadString(4) != std::string("PE\0\0", 4))
    Stream.Raise(NotAPE);
  MetaSkip(Stream, 2);
  const uint16_t sectionCount = Stream.ReadU16LE();
  MetaSkip(Stream, 12);
  const uint16_t optionalSize = Stream.ReadU16LE();
  MetaSkip(Stream, 2);
  const int64_t optional = Stream.Position();
  const uint16_t magic = Stream.ReadU16LE();
  if (magic != 0x10B && magic != 0x20B)
    Stream.Raise(NotAPE);
  const int64_t directories = magic == 0x10B ? 96 : 112;
  if (optionalSize < directories + 3 * 8)
    Stream.Raise(NoVersionInfo);
  Stream.SetPosition(optional + directories - 4);
  const uint32_t directoryCount = Stream.ReadU32LE();
  Stream.SetPosition(optional + directories + 2 * 8);
  const uint32_t resourceRva = Stream.ReadU32LE();
  if (directoryCount < 3 || resourceRva == 0)
    Stream.Raise(NoVersionInfo);

  // Section header: name (8), virtual size, virtual address, raw size, raw offset, 16 more.
  Stream.SetPosition(optional + optionalSize);
  FSections.clear();
  for (uint16_t i = 0; i < sectionCount; ++i) {
    MetaSkip(Stream, 12);
    TSection s;
    s.VirtualAddress = Stream.ReadU32LE();
    s.RawSize = Stream.ReadU32LE();
    s.RawOffset = Stream.ReadU32LE();
    MetaSkip(Stream, 16);
    FSections.push_back(s);
  }
  const int64_t resources = FileOffset(resourceRva, 0);
  if (resources < 0)
    Stream.Raise(NoVersionInfo);
  Stream.SetPosition(resources);
  const uint32_t dataEntry = ReadResourceTables(Stream);

  // Data entry: RVA and size of the data, code page, reserved.
  Stream.SetPosition(resources + dataEntry);
  const uint32_t dataRva = Stream.ReadU32LE();
  const uint32_t dataSize = Stream.ReadU32LE();
  const int64_t data = FileOffset(dataRva, dataSize);
  if (data < 0)
    Stream.Raise(NoVersionInfo);
  Stream.SetPosition(data);
  return Stream.CopyBlock(std::min(dataSize, MaxVersionSize));
}

// Three levels of resource directory: type, name, language. A directory: 12 bytes, the number
// of named entries, the number of numbered entries (16-bit each), then the entries of 8 bytes:
// name or number, then the offset (from the resource section) of a subdirectory (top bit set)
// or of a data entry. The version is the numbered type 16; of its names and languages the
// first is taken. Gives the offset of the data entry.
uint32_t TExeMeta::ReadResourceTables(TMetaStream& Stream)
{
  const int64_t resources = Stream.Position();
  uint32_t offset = 0;
  for (int level = 0; level < 3; ++level) {
    Stream.SetPosition(resources + offset);
    MetaSkip(Stream, 12);
    const uint16_t named = Stream.ReadU16LE();
    const uint16_t numbered = Stream.ReadU16LE();
    if (named + numbered == 0)
      Stream.Raise(NoVersionInfo);
    if (level == 0) {
      MetaSkip(Stream, 8 * static_cast<int64_t>(named));
      uint16_t i = 0;
      for (; i < numbered && Stream.ReadU32LE() != ResourceTypeVersion; ++i)
        MetaSkip(Stream, 4);
      if (i == numbered)
        Stream.Raise(NoVersionInfo);
    } else {
      MetaSkip(Stream, 4);
    }
    offset = Stream.ReadU32LE();
    // The first two levels lead to directories, the last to the data.
    if (((offset & SubdirectoryFlag) != 0) != (level < 2))
      Stream.Raise(NoVersionInfo);
    offset &= ~SubdirectoryFlag;
  }
  return offset;
}

// The file offset of Size bytes at the relative virtual address Rva, when a section's data in
// the file holds them all (Size 0: the byte at Rva); -1 otherwise.
int64_t TExeMeta::FileOffset(uint32_t Rva, uint32_t Size) const
{
  for (const TSection& s : FSections) {
    if (Rva < s.VirtualAddress)
      continue;
    const uint32_t into = Rva - s.VirtualAddress;
    if (into < s.RawSize && Size <= s.RawSize - into)
      return static_cast<int64_t>(s.RawOffset) + into;
  }
  return -1;
}
