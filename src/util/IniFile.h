#pragma once
#include <cstdint>
#include <string>
#include <vector>

// An ini file that keeps what it does not touch: the encoding and byte-order mark it was read
// with, its line ends, comments, and every other section and key. Section and key names
// compare without regard to ASCII case, as Windows ini files do.
class TIniFile {
public:
  enum class TEncoding { Utf8, Utf8Bom, Utf16LE, Utf16BE };

  TIniFile() = default;
  explicit TIniFile(const std::string& FileName);

  // Reads FileName; false when it does not exist or cannot be read (the object is then empty).
  bool LoadFromFile(const std::string& FileName);
  void LoadFromBytes(const std::string& Bytes);
  // Reads a file that Windows programs wrote as UTF-16 little-endian text: without a byte-order
  // mark, text holding zero bytes is read as UTF-16 LE, any other as UTF-8.
  bool LoadFromUtf16File(const std::string& FileName);
  // Writes the whole file atomically in the encoding it was read with (new files: UTF-8).
  void SaveToFile(const std::string& FileName) const;
  std::string SaveToBytes() const;

  std::string ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const;
  int32_t ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const;
  bool ReadBool(const std::string& Section, const std::string& Key, bool Default) const;
  void WriteString(const std::string& Section, const std::string& Key, const std::string& Value);
  void WriteInteger(const std::string& Section, const std::string& Key, int32_t Value);
  void WriteBool(const std::string& Section, const std::string& Key, bool Value);

  bool SectionExists(const std::string& Section) const;
  bool ValueExists(const std::string& Section, const std::string& Key) const;
  std::vector<std::string> ReadSections() const;
  std::vector<std::string> ReadSection(const std::string& Section) const; // key names in order
  void DeleteKey(const std::string& Section, const std::string& Key);
  void EraseSection(const std::string& Section);

  TEncoding Encoding = TEncoding::Utf8;
  std::string FileName;

private:
  struct TLine {
    std::string Text;  // the raw line, as read
    std::string Key;   // parsed key ("" for comments, blank lines and section headers)
    std::string Value; // parsed value
  };
  struct TSection {
    std::string Name; // "" for lines before the first section header
    std::vector<TLine> Lines;
  };
  const TSection* FindSection(const std::string& Name) const;
  TSection* FindSection(const std::string& Name);
  std::vector<TSection> FSections;
  std::string FLineEnd = "\n";
};

// Integer conversion shared by the ini reader: optional sign, decimal digits or "0x"/"$" hex.
bool TryParseInt32(const std::string& Text, int32_t& Value);
