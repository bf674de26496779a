/*
 * Tests the binary catalogue reader, TMoCatalogue, against catalogues built byte by byte, so that
 * both byte orders and damaged headers, tables and strings can be produced. A loaded catalogue is
 * queried by context and text with Find. The same bytes are also installed as a Lang file to show
 * how TLang::SetLanguage reacts. The last test checks the shipped German catalogue against the
 * whole vocabulary.
 */
#include "LangFixture.h"

#include "strings/MoCatalogue.h"
#include "strings/Vocabulary.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

using namespace std::string_literals;
using testenv::WriteFile;

namespace {

// Writes v as four bytes in the chosen order: 1 gives 01 00 00 00 little-endian and 00 00 00 01
// big-endian.
std::string U32(uint32_t v, bool BigEndian)
{
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[BigEndian ? 3 - i : i] = static_cast<char>((v >> (8 * i)) & 0xff);
  return s;
}

// A message catalogue with the given (key, translation) pairs, keys in sorted order as
// msgfmt writes them; strings follow the two tables, each ended by a NUL.
std::string BuildMo(const std::vector<std::pair<std::string, std::string>>& Entries, bool BigEndian = false)
{
  const uint32_t n = static_cast<uint32_t>(Entries.size());
  // The header is seven 32-bit words, or 28 bytes, so the key table starts there. Each table entry
  // is a length and an offset, 8 bytes in all. With the four Sample entries, the translation table
  // therefore starts at 60 and the strings at 92.
  const uint32_t originals = 28;
  const uint32_t translations = originals + 8 * n;
  std::string head = U32(0x950412de, BigEndian) // magic
                     + U32(0, BigEndian)        // revision
                     + U32(n, BigEndian)        // number of strings
                     + U32(originals, BigEndian) + U32(translations, BigEndian)
                     + U32(0, BigEndian) // hash table size
                     + U32(0, BigEndian); // hash table offset
  std::string tables, strings;
  uint32_t at = translations + 8 * n;
  std::string origTable, transTable;
  for (const auto& [key, text] : Entries) {
    // Lengths leave out the terminating NUL, which is still written. All keys come before all
    // translations.
    origTable += U32(static_cast<uint32_t>(key.size()), BigEndian) + U32(at, BigEndian);
    strings += key + '\0';
    at += static_cast<uint32_t>(key.size()) + 1;
  }
  for (const auto& [key, text] : Entries) {
    transTable += U32(static_cast<uint32_t>(text.size()), BigEndian) + U32(at, BigEndian);
    strings += text + '\0';
    at += static_cast<uint32_t>(text.size()) + 1;
  }
  return head + origTable + transTable + strings;
}

// The empty key holds the catalogue header. A 0x04 byte joins a context to its text, and a NUL
// separates plural forms; the s suffix keeps those NULs, which a plain literal would cut off.
const std::vector<std::pair<std::string, std::string>> Sample = {
  {"", "Content-Type: text/plain; charset=UTF-8\n"},
  {"Close", "Schließen"},
  {std::string("lang.err_116\x04Invalid tag"), "Ungültiges Tag"},
  {"lang.txtitems\x04Item\0Items"s, "Element\0Elemente"s}, // a plural entry
};

class MoCatalogueTest : public LangFixture {};

TEST_F(MoCatalogueTest, ReadsBothByteOrders)
{
  for (bool bigEndian : {false, true}) {
    TMoCatalogue c;
    c.LoadFromBytes(BuildMo(Sample, bigEndian));
    const char* order = bigEndian ? "big-endian" : "little-endian";
    EXPECT_EQ(c.Count(), 3u) << order << ": the header entry is no translation";
    const std::string* t = c.Find("lang.err_116", "Invalid tag");
    EXPECT_TRUE(t && *t == "Ungültiges Tag") << order;
    // TAbout has no Close entry, so this finds the context-free one.
    t = c.Find("TAbout", "Close");
    EXPECT_TRUE(t && *t == "Schließen") << order;
    t = c.Find("lang.txtitems", "Item");
    EXPECT_TRUE(t && *t == "Element") << order << ": plural forms cut at the NUL";
    // An empty context does not match an entry stored with a context.
    EXPECT_EQ(c.Find("", "Invalid tag"), nullptr) << order;
  }
}

TEST_F(MoCatalogueTest, DamagedCataloguesAreRejected)
{
  const std::string good = BuildMo(Sample);
  // Overwrites one little-endian word of the good catalogue. Offsets 0 to 16 are the magic,
  // revision, count and the two table offsets; 32 is the first key's string offset and 36 the
  // second key's length.
  auto patch = [&](size_t Offset, uint32_t Value) {
    std::string s = good;
    s.replace(Offset, 4, U32(Value, false));
    return s;
  };
  struct Row {
    const char* Name;
    std::string Bytes;
  };
  // The revision patch sets the upper 16 bits to 2. 0xFFFFFFF8 plus the 32 bytes of the table
  // wraps past 2^32. The text row is 39 bytes, long enough for a header, so only its content can
  // fail it.
  const Row rows[] = {
    {"empty", ""},
    {"shorter than the header", good.substr(0, 27)},
    {"wrong magic", patch(0, 0x950412df)},
    {"text file", std::string("msgid \"\"\nmsgstr \"\"\n") + std::string(20, ' ')},
    {"unknown major revision", patch(4, 0x00020000)},
    {"table past the end", patch(12, static_cast<uint32_t>(good.size()) - 8)},
    {"table offset overflows", patch(16, 0xFFFFFFF8)},
    {"string count past the end", patch(8, 0x10000000)},
    {"string offset past the end", patch(28 + 4, static_cast<uint32_t>(good.size()) + 1)},
    {"string length past the end", patch(28 + 8, 0xFFFFFFFF)},
    {"truncated strings", good.substr(0, good.size() - 6)},
  };
  for (const Row& r : rows) {
    TMoCatalogue c;
    // A good catalogue is loaded first to show that a failed load empties it instead of keeping
    // the earlier entries.
    c.LoadFromBytes(BuildMo(Sample));
    EXPECT_THROW(c.LoadFromBytes(r.Bytes), ECatalogueError) << r.Name;
    EXPECT_EQ(c.Count(), 0u) << r.Name;

    // Installed as a language, it leaves every text English.
    WriteFile(LangDir + "de.mo", r.Bytes);
    TLang::SetLanguage("de");
    EXPECT_EQ(LangText("lang.err_116"), "Invalid tag") << r.Name;
    EXPECT_EQ(MessageTable[16], "Invalid tag") << r.Name;
    // The code is still taken even though nothing could be loaded.
    EXPECT_EQ(TLang::CurrentLanguage(), "de") << r.Name;
  }
}

TEST_F(MoCatalogueTest, ByteBuiltCatalogueSwitchesTheLanguage)
{
  // The catalogue is big-endian, to show that this byte order also works through SetLanguage.
  WriteFile(LangDir + "de.mo", BuildMo(Sample, true));
  TLang::SetLanguage("de");
  EXPECT_EQ(MessageTable[16], "Ungültiges Tag");
}

// The shipped German catalogue translates every string: a typo in a context or in an
// English text would silently leave that string English.
TEST_F(MoCatalogueTest, ShippedGermanCatalogueCoversTheVocabulary)
{
  // Points the program folder at the build output, where the shipped Lang/de.mo lives.
  SetProgramFolderForTesting(testenv::BinDir());
  const std::vector<std::string> languages = TLang::GetAvailableLanguages();
  ASSERT_NE(std::find(languages.begin(), languages.end(), "de=German"), languages.end());

  TMoCatalogue c;
  c.LoadFromFile(testenv::BinDir() + "/Lang/de.mo");
  // Each vocabulary entry is looked up with its name as context and its English text as key.
  for (const TTranslatableString& s : TranslatableStrings())
    EXPECT_NE(c.Find(s.Name, s.English), nullptr) << s.Name;
  TLang::SetLanguage("de");
  EXPECT_EQ(LangText("column.columnnamesize"), "Größe");
  EXPECT_EQ(MessageTable[8], "Dateiname nicht angegeben");
}

} // namespace
