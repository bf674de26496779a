/*
 * Builds a PE32 or PE32+ executable whose only section holds a resource tree leading to version
 * information. It checks the seven values the reader takes from the string table: product,
 * company, description, file version, and the product version with its first two parts. Node
 * builds the nested length-prefixed records of the version block, Resources builds the three-level
 * directory, and Pe builds the headers that locate it. The last test breaks one link at a time and
 * expects an error message and no values.
 */
#include "metadata/formats/ExeMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

using ExeMetaTest = MetaValuesTest;

// Pads with zeros to the next multiple of 4: a 6-byte string gets 2 zeros, while an 8-byte string
// gets none.
std::string Pad4(const std::string& S) { return S + std::string((4 - S.size() % 4) % 4, '\0'); }

// A node of the version information: length (without the padding after it), value length,
// type, UTF-16 key with its zero, padding to 4, value, padding, children. Text values (type 1)
// count characters.
std::string Node(const std::string& Key, const std::string& Value, uint16_t Type, const std::string& Children = "")
{
  const std::string key = Utf16le(Key) + U16le(0);
  // The key starts 6 bytes into the node, after the length, value length and type; padding type
  // and key together and then dropping the type aligns the value to 4. For key "A", type plus key
  // is 6 bytes, padded to 8, so rest starts with 6 bytes and the value lands at offset 12. A value
  // is padded only when children follow it.
  const std::string rest = Pad4(U16le(Type) + key).substr(2) + (Children.empty() ? Value : Pad4(Value) + Children);
  // Text values count UTF-16 units, so "Abc" with its zero, 8 bytes, declares 4.
  const auto valueLength = static_cast<unsigned>(Type == 1 ? Value.size() / 2 : Value.size());
  return Pad4(Bytes(U16le(static_cast<unsigned>(6 + rest.size())), U16le(valueLength), U16le(Type), rest));
}

std::string String(const std::string& Key, const std::string& Value)
{
  // The value carries its terminating zero, which counts in its length.
  return Node(Key, Utf16le(Value) + U16le(0), 1);
}

// VS_VERSIONINFO with a fixed file info and one string table.
std::string VersionInfo(const std::string& Strings)
{
  // Fixed file info: a signature, a structure version and 44 zero bytes, 52 bytes in all.
  const std::string fixed = Bytes(U32le(0xFEEF04BD), U32le(0x10000), std::string(44, '\0'));
  const std::string table = Node("040904B0", "", 1, Strings);
  const std::string var = Node("VarFileInfo", "", 1, Node("Translation", U32le(0x04B00409), 0));
  return Node("VS_VERSION_INFO", fixed, 0, Node("StringFileInfo", "", 1, table) + var);
}

std::string StandardStrings()
{
  return String("CompanyName", "Quorbit") + String("FileDescription", "Batch renamer") +
         String("FileVersion", "4.3.0.0") + String("ProductName", "Tolvane") +
         String("ProductVersion", "10.0.19041.1");
}

// The resource section at RVA 0x1000: type directory (one numbered entry, 16), name directory,
// language directory, data entry, then the version data.
std::string Resources(const std::string& Version, uint32_t Type = 16)
{
  // Each directory is a 16-byte header declaring one ID entry plus that 8-byte entry, 0x18 bytes
  // in all, and the high bit of an entry's offset marks a subdirectory. The data entry's RVA
  // 0x1058 is the section's RVA 0x1000 plus 0x58, where Version starts.
  const uint32_t sub = 0x8000'0000;
  return Bytes(std::string(12, '\0'), U16le(0), U16le(1), U32le(Type), U32le(sub | 0x18),    // 0x00 types
               std::string(12, '\0'), U16le(0), U16le(1), U32le(1), U32le(sub | 0x30),       // 0x18 names
               std::string(12, '\0'), U16le(0), U16le(1), U32le(0x409), U32le(0x48),         // 0x30 languages
               U32le(0x1058), U32le(static_cast<uint32_t>(Version.size())), U32le(0), U32le(0),  // 0x48 data
               Version);                                                                     // 0x58
}

// DOS header, PE header, optional header (PE32 or PE32+) with 16 directories of which the
// third names the resources, one section ".rsrc" at file offset 0x200.
std::string Pe(bool Plus, const std::string& Rsrc, uint32_t ResourceRva = 0x1000)
{
  // 58 zeros after "MZ" put the PE header offset at 0x3C, and it points to 0x40.
  std::string dos = Bytes("MZ", std::string(58, '\0'), U32le(0x40));
  const unsigned directoriesAt = Plus ? 112 : 96;
  // The magic comes first, then zeros up to the directory count field, then the count 16. The
  // directories therefore start at 96 bytes for PE32 and 112 for PE32+.
  std::string optional = Bytes(U16le(Plus ? 0x20B : 0x10B), std::string(directoriesAt - 6, '\0'), U32le(16));
  for (int i = 0; i < 16; ++i)
    optional += i == 2 ? U32le(ResourceRva) + U32le(static_cast<uint32_t>(Rsrc.size())) : U64le(0);
  std::string pe = Bytes("PE", U16le(0),
                         U16le(Plus ? 0x8664 : 0x14C),                          // machine
                         U16le(1),                                              // sections
                         std::string(12, '\0'),                                 // time, symbols
                         U16le(static_cast<unsigned>(optional.size())),
                         U16le(0x0102),                                         // characteristics
                         optional,
                         ".rsrc", std::string(3, '\0'),                         // section name
                         U32le(static_cast<uint32_t>(Rsrc.size())),             // virtual size
                         U32le(0x1000),                                         // virtual address
                         U32le(static_cast<uint32_t>(Rsrc.size())),             // raw size
                         U32le(0x200),                                          // raw offset
                         std::string(16, '\0'));
  std::string file = dos + pe;
  // The headers end below 0x200, where the section's raw data is declared to begin.
  file.resize(0x200, '\0');
  return file + Rsrc;
}

TEST_F(ExeMetaTest, SevenKeysFromPe32AndPe32Plus)
{
  struct Row {
    const char* Key;
    const char* Expected;
  } rows[] = {
      {"Product", "Tolvane"},
      {"Version", "10.0.19041.1"},
      {"VersionMajor", "10"},
      {"VersionMinor", "0"},
      {"FileVersion", "4.3.0.0"},
      {"Company", "Quorbit"},
      {"Description", "Batch renamer"},
  };
  for (bool plus : {false, true}) {
    auto meta = ReadNew<TExeMeta>(Pe(plus, Resources(VersionInfo(StandardStrings()))));
    for (const Row& r : rows)
      EXPECT_EQ(meta->GetValue(r.Key), r.Expected) << r.Key << (plus ? " PE32+" : " PE32");
    // No other values are stored, for either header form.
    EXPECT_EQ(meta->Values.Count(), 7u);
  }
}

TEST_F(ExeMetaTest, StringValues)
{
  struct Row {
    const char* Name;
    std::string Strings;
    const char* Key;
    const char* Expected;
  } rows[] = {
      {"no product name", String("ProductVersion", "1.2"), "Product", ""},
      {"4.3.0.0", String("ProductVersion", "4.3.0.0"), "VersionMinor", "3"},
      {"one part: major", String("ProductVersion", "7"), "VersionMajor", "7"},
      {"one part: no minor", String("ProductVersion", "7"), "VersionMinor", ""},
      {"empty first part", String("ProductVersion", ".5"), "VersionMinor", "5"},
      {"text ends at a zero", Node("ProductName", Utf16le("Tolvane") + U16le(0) + Utf16le("Evil") + U16le(0), 1),
       "Product", "Tolvane"},
      {"value without its zero ends with its node",
       Node("ProductName", Utf16le("Abcd"), 1) + String("CompanyName", "Next"), "Product", "Abcd"},
      {"the node after a value without zero", Node("ProductName", Utf16le("Abcd"), 1) + String("CompanyName", "Next"),
       "Company", "Next"},
      {"the first of two", String("ProductName", "One") + String("ProductName", "Two"), "Product", "One"},
      {"a node of length 0 ends the table",
       String("ProductName", "Before") + Bytes(U16le(0), U16le(0), U16le(1), U16le(0)) + String("CompanyName", "After"),
       "Company", ""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ReadNew<TExeMeta>(Pe(false, Resources(VersionInfo(r.Strings))))->GetValue(r.Key), r.Expected) << r.Name;
}

TEST_F(ExeMetaTest, FilesWithoutVersionInformationRaise)
{
  std::string loop = Resources(VersionInfo(StandardStrings()));
  // Offset 0x18 + 16 + 4 is the offset field of the name directory's entry. Pointing it back at
  // 0x18 makes the directory its own child, and the read must end with an error rather than loop.
  loop.replace(0x18 + 16 + 4, 4, U32le(0x8000'0018)); // the name directory's entry points to itself
  std::string farData = Resources(VersionInfo(StandardStrings()));
  // 0xFFFFFFF0 plus 0x100 does not fit in 32 bits.
  farData.replace(0x48, 8, U32le(0xFFFF'FFF0) + U32le(0x100)); // RVA plus size past 4 GiB
  std::string noPe = Pe(false, Resources(VersionInfo(StandardStrings())));
  // 0x40 is where the PE signature sits, so this overwrites it while the DOS header still points
  // there.
  noPe.replace(0x40, 2, "NE");
  // Input that is not PE gives "Not a PE file", and input too short to tell raises the read error.
  // Each broken link from the resource directory to the version block gives "No version info".
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* Message;
  } rows[] = {
      {"not MZ", "ELF" + std::string(100, '\0'), "Not a PE file"},
      {"no PE signature", noPe, "Not a PE file"},
      {"two bytes", "MZ", "Stream read error"},
      {"no resources", Pe(false, Resources(VersionInfo(StandardStrings())), 0), "No version info"},
      {"resources outside every section", Pe(false, Resources(VersionInfo(StandardStrings())), 0x9000),
       "No version info"},
      {"no version type", Pe(false, Resources(VersionInfo(StandardStrings()), 3)), "No version info"},
      {"directory loop", Pe(false, loop), "No version info"},
      {"data beyond its section", Pe(false, farData), "No version info"},
      {"not version information", Pe(false, Resources(Node("SOMETHING_ELSE", "", 0))), "No version info"},
      {"version node of length 0", Pe(false, Resources(std::string(64, '\0'))), "No version info"},
  };
  for (const Row& r : rows) {
    TExeMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.Bytes), r.Message) << r.Name;
    // A failed read leaves no values behind.
    EXPECT_EQ(meta.Values.Count(), 0u) << r.Name;
  }
}

} // namespace
