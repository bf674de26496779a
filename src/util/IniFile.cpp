/*
 * Parses ini bytes into sections of raw lines and writes them back, changing only the lines that
 * were edited. LoadFromBytes detects a UTF-16 or UTF-8 byte-order mark and converts the text to
 * UTF-8. It then splits the text into sections, where each line keeps its raw Text plus a parsed
 * Key and Value. FSections[0] is a nameless section holding the lines before the first header, so
 * lookups start at index 1. Writes edit or insert TLine entries, and SaveToBytes rebuilds the file
 * from each line's Text, using the line end and encoding recorded at load.
 */
#include "util/IniFile.h"

#include "util/AtomicFile.h"

#include <charconv>
#include <cstddef>
#include <cstring>

namespace {

// Folds only ASCII A–Z by adding 32; any other byte, including every UTF-8 byte, must match
// exactly, so "É" and "é" differ.
bool SameText(const std::string& a, const std::string& b)
{
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 32;
    if (y >= 'A' && y <= 'Z') y += 32;
    if (x != y) return false;
  }
  return true;
}

// Strips only spaces and tabs; a string that is all blanks gives "".
std::string Trim(const std::string& s)
{
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Picks the byte count from the code point's range, e.g. U+00E9 gives 0xC3 0xA9.
void AppendUtf8(std::string& out, uint32_t cp)
{
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Reads two bytes per unit from start; an odd trailing byte is dropped by the loop bound.
std::string Utf16ToUtf8(const std::string& bytes, size_t start, bool bigEndian)
{
  std::string out;
  out.reserve(bytes.size() / 2);
  auto unit = [&](size_t i) -> uint32_t {
    auto b0 = static_cast<unsigned char>(bytes[i]), b1 = static_cast<unsigned char>(bytes[i + 1]);
    return bigEndian ? (b0 << 8 | b1) : (b1 << 8 | b0);
  };
  for (size_t i = start; i + 1 < bytes.size(); i += 2) {
    uint32_t u = unit(i);
    // A high surrogate followed by a low one forms one code point, e.g. 0xD83D, 0xDE00 gives
    // 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      uint32_t lo = unit(i + 2);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        i += 2;
        continue;
      }
    }
    // A surrogate without its partner becomes U+FFFD.
    if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
    AppendUtf8(out, u);
  }
  return out;
}

// Decodes UTF-8 leniently: a byte that does not start a valid sequence becomes U+FFFD.
std::u32string Utf8ToCodePoints(const std::string& s)
{
  std::u32string out;
  size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    // The lead byte's high bits give the length (110 → 2, 1110 → 3, 11110 → 4); a continuation
    // byte or 11111xxx gives 0 and so counts as invalid.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    // On failure only the lead byte is consumed, so the following bytes are tried again as leads.
    bool ok = len > 0 && i + len <= s.size();
    for (int k = 1; ok && k < len; ++k) {
      auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      out += U'\xFFFD';
      ++i;
      continue;
    }
    out += cp;
    i += len;
  }
  return out;
}

// Goes through code points, so invalid UTF-8 is written as U+FFFD, and code points from 0x10000 up
// become surrogate pairs.
std::string Utf8ToUtf16(const std::string& s, bool bigEndian)
{
  std::string out;
  auto put = [&](uint32_t u) {
    char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
    if (bigEndian) { out += hi; out += lo; } else { out += lo; out += hi; }
  };
  for (char32_t cp : Utf8ToCodePoints(s)) {
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(0xD800 + (cp >> 10));
      put(0xDC00 + (cp & 0x3FF));
    } else {
      put(cp);
    }
  }
  return out;
}

} // namespace

// The sign is taken first and applied after parsing into int64, so "-0x10" gives -16 and
// "-2147483648" fits even though its magnitude does not fit in int32.
bool TryParseInt32(const std::string& Text, int32_t& Value)
{
  std::string t = Trim(Text);
  if (t.empty()) return false;
  bool neg = false;
  size_t i = 0;
  if (t[0] == '+' || t[0] == '-') {
    neg = t[0] == '-';
    i = 1;
  }
  int base = 10;
  if (t.compare(i, 2, "0x") == 0 || t.compare(i, 2, "0X") == 0) {
    base = 16;
    i += 2;
  } else if (i < t.size() && t[i] == '$') {
    base = 16;
    i += 1;
  }
  // A bare sign or a bare "0x"/"$" fails here.
  if (i >= t.size()) return false;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(t.data() + i, t.data() + t.size(), v, base);
  // Trailing text after the digits fails instead of being ignored.
  if (ec != std::errc() || p != t.data() + t.size()) return false;
  if (neg) v = -v;
  // "$FFFFFFFF" parses to 4294967295, which is out of range, so the result is false rather than
  // -1.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = static_cast<int32_t>(v);
  return true;
}

TIniFile::TIniFile(const std::string& FileName) { LoadFromFile(FileName); }

bool TIniFile::LoadFromFile(const std::string& AFileName)
{
  FileName = AFileName;
  std::string bytes;
  // LoadFromBytes runs even when the read fails, so earlier content is replaced with whatever was
  // read.
  bool ok = ReadFileBytes(AFileName, bytes);
  LoadFromBytes(bytes);
  return ok;
}

bool TIniFile::LoadFromUtf16File(const std::string& AFileName)
{
  FileName = AFileName;
  std::string bytes;
  const bool ok = ReadFileBytes(AFileName, bytes);
  const bool marked = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF") || bytes.starts_with("\xEF\xBB\xBF");
  // With no mark, any zero byte marks the text as UTF-16 LE: prefixing FF FE routes it through the
  // LE branch and sets Encoding so that saving writes the mark.
  if (!marked && bytes.find('\0') != std::string::npos) bytes.insert(0, "\xFF\xFE");
  LoadFromBytes(bytes);
  return ok;
}

void TIniFile::LoadFromBytes(const std::string& Bytes)
{
  std::string text;
  if (Bytes.size() >= 2 && Bytes[0] == '\xFF' && Bytes[1] == '\xFE') {
    Encoding = TEncoding::Utf16LE;
    text = Utf16ToUtf8(Bytes, 2, false);
  } else if (Bytes.size() >= 2 && Bytes[0] == '\xFE' && Bytes[1] == '\xFF') {
    Encoding = TEncoding::Utf16BE;
    text = Utf16ToUtf8(Bytes, 2, true);
  } else if (Bytes.size() >= 3 && Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    Encoding = TEncoding::Utf8Bom;
    text = Bytes.substr(3);
  } else {
    Encoding = TEncoding::Utf8;
    text = Bytes;
  }
  // Chosen once for the whole text: a single CRLF makes every saved line end in CRLF.
  FLineEnd = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
  FSections.clear();
  // Section 0 collects the lines that come before any header.
  FSections.push_back(TSection{});
  size_t pos = 0;
  while (pos < text.size()) {
    // A lone CR, a lone LF or a CRLF each end a line.
    size_t eol = text.find_first_of("\r\n", pos);
    std::string line = text.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
    if (eol == std::string::npos) {
      pos = text.size();
    } else {
      pos = eol + 1;
      // CRLF is consumed as one break, so it yields no empty line between.
      if (text[eol] == '\r' && pos < text.size() && text[pos] == '\n') ++pos;
    }
    std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      // The header line itself is not stored; SaveToBytes rebuilds it from the trimmed Name, so "[
      // A ]" comes back as "[A]".
      FSections.push_back(TSection{Trim(t.substr(1, t.size() - 2)), {}});
      continue;
    }
    TLine l{line, {}, {}};
    // Comments, lines without '=', and lines starting with '=' keep an empty Key, so lookups skip
    // them but their Text is still saved.
    if (!t.empty() && t[0] != ';' && t[0] != '#') {
      size_t eq = t.find('=');
      if (eq != std::string::npos && eq > 0) {
        l.Key = Trim(t.substr(0, eq));
        l.Value = Trim(t.substr(eq + 1));
      }
    }
    FSections.back().Lines.push_back(std::move(l));
  }
}

std::string TIniFile::SaveToBytes() const
{
  std::string text;
  for (size_t s = 0; s < FSections.size(); ++s) {
    const TSection& sec = FSections[s];
    // Section 0 gets no header line.
    if (s > 0) text += "[" + sec.Name + "]" + FLineEnd;
    // Every line, the last included, is followed by FLineEnd, so a file without a final line break
    // gains one.
    for (const TLine& l : sec.Lines) text += l.Text + FLineEnd;
  }
  switch (Encoding) {
  case TEncoding::Utf16LE: return std::string("\xFF\xFE", 2) + Utf8ToUtf16(text, false);
  case TEncoding::Utf16BE: return std::string("\xFE\xFF", 2) + Utf8ToUtf16(text, true);
  case TEncoding::Utf8Bom: return "\xEF\xBB\xBF" + text;
  case TEncoding::Utf8: break;
  }
  return text;
}

void TIniFile::SaveToFile(const std::string& AFileName) const { WriteFileAtomic(AFileName, SaveToBytes()); }

const TIniFile::TSection* TIniFile::FindSection(const std::string& Name) const
{
  // Starts at 1 so the nameless section 0 is never returned; with repeated names the first wins.
  for (size_t s = 1; s < FSections.size(); ++s)
    if (SameText(FSections[s].Name, Name)) return &FSections[s];
  return nullptr;
}

TIniFile::TSection* TIniFile::FindSection(const std::string& Name)
{
  // Delegates to the const overload so the search exists once.
  return const_cast<TSection*>(static_cast<const TIniFile*>(this)->FindSection(Name));
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key, const std::string& Default) const
{
  if (const TSection* sec = FindSection(Section))
    for (const TLine& l : sec->Lines)
      if (!l.Key.empty() && SameText(l.Key, Key)) return l.Value;
  return Default;
}

int32_t TIniFile::ReadInteger(const std::string& Section, const std::string& Key, int32_t Default) const
{
  int32_t v = 0;
  // A missing key reads as "", which fails to parse, so it gives Default just as a malformed value
  // does.
  return TryParseInt32(ReadString(Section, Key, ""), v) ? v : Default;
}

bool TIniFile::ReadBool(const std::string& Section, const std::string& Key, bool Default) const
{
  // Any nonzero integer is true; text like "true" does not parse and gives Default.
  return ReadInteger(Section, Key, Default ? 1 : 0) != 0;
}

void TIniFile::WriteString(const std::string& Section, const std::string& Key, const std::string& Value)
{
  // Covers an object that never loaded anything.
  if (FSections.empty()) FSections.push_back(TSection{});
  TSection* sec = FindSection(Section);
  if (!sec) {
    // A new section follows a blank line when the file already has content.
    TSection& last = FSections.back();
    // A blank separator is added only when the document has content and its last line is not
    // already blank.
    if (FSections.size() > 1 || !last.Lines.empty())
      if (last.Lines.empty() || !Trim(last.Lines.back().Text).empty()) last.Lines.push_back(TLine{});
    FSections.push_back(TSection{Section, {}});
    sec = &FSections.back();
  }
  for (TLine& l : sec->Lines)
    if (!l.Key.empty() && SameText(l.Key, Key)) {
      l.Value = Value;
      // The line is rebuilt from the stored key's spelling, dropping the original spacing; only
      // the first of repeated keys changes.
      l.Text = l.Key + "=" + Value;
      return;
    }
  // Insert after the last non-blank line of the section, so blank separators stay last.
  size_t at = sec->Lines.size();
  while (at > 0 && Trim(sec->Lines[at - 1].Text).empty()) --at;
  // With Lines "a=1", "", "", at becomes 1, so the new key goes right after "a=1".
  sec->Lines.insert(sec->Lines.begin() + static_cast<std::ptrdiff_t>(at), TLine{Key + "=" + Value, Key, Value});
}

void TIniFile::WriteInteger(const std::string& Section, const std::string& Key, int32_t Value)
{
  WriteString(Section, Key, std::to_string(Value));
}

void TIniFile::WriteBool(const std::string& Section, const std::string& Key, bool Value)
{
  WriteString(Section, Key, Value ? "1" : "0");
}

bool TIniFile::SectionExists(const std::string& Section) const { return FindSection(Section) != nullptr; }

bool TIniFile::ValueExists(const std::string& Section, const std::string& Key) const
{
  if (const TSection* sec = FindSection(Section))
    for (const TLine& l : sec->Lines)
      if (!l.Key.empty() && SameText(l.Key, Key)) return true;
  return false;
}

std::vector<std::string> TIniFile::ReadSections() const
{
  std::vector<std::string> out;
  // Lists names in file order, repeats included.
  for (size_t s = 1; s < FSections.size(); ++s) out.push_back(FSections[s].Name);
  return out;
}

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const
{
  std::vector<std::string> out;
  if (const TSection* sec = FindSection(Section))
    for (const TLine& l : sec->Lines)
      if (!l.Key.empty()) out.push_back(l.Key);
  return out;
}

void TIniFile::DeleteKey(const std::string& Section, const std::string& Key)
{
  if (TSection* sec = FindSection(Section))
    std::erase_if(sec->Lines, [&](const TLine& l) { return !l.Key.empty() && SameText(l.Key, Key); });
}

void TIniFile::EraseSection(const std::string& Section)
{
  for (size_t s = 1; s < FSections.size(); ++s)
    if (SameText(FSections[s].Name, Section)) {
      // Only the first matching section is removed; later ones with the same name stay.
      FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(s));
      return;
    }
}
