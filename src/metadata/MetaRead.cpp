/*
 * Decodes file texts to UTF-8 and formats numbers for the metadata readers. Each decoding path
 * ends in UCharsToUTF8: ICU converters, the local ISO-8859-16 table and the UTF-16 readers all
 * first produce UTF-16 units. The length-based and zero-terminated readers pull bytes through
 * TMetaStream and pass them to a TMetaCodePage. The system ANSI converter is chosen lazily from
 * the locale's codeset and kept in file-level state. MetaFloatToStr rebuilds a general-format
 * number from a 15-digit scientific form.
 */
#include "metadata/MetaRead.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <langinfo.h>
#include <unicode/ucnv.h>
#include <unicode/ustring.h>
#include <vector>

#include "util/FormatSettings.h"

namespace {

// A byte at 0x80 or above ends the check, so any non-ASCII text goes through full conversion.
bool IsAscii(std::string_view Bytes)
{
  for (unsigned char c : Bytes)
    if (c >= 0x80)
      return false;
  return true;
}

// The output buffer is sized for the worst case and then cut to the real length. Two units that
// need 2 and 3 bytes reserve 6 bytes and keep 5. Unpaired surrogates become U+FFFD, and any ICU
// failure gives "".
std::string UCharsToUTF8(const UChar* Units, int32_t Count)
{
  // A UTF-16 unit never needs more than three UTF-8 bytes.
  std::string out(static_cast<size_t>(Count) * 3, '\0');
  int32_t len = 0;
  UErrorCode err = U_ZERO_ERROR;
  // The product Count * 3 must fit in int32_t, and the callers cap their unit counts to keep it
  // so.
  u_strToUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &len, Units, Count, 0xFFFD, nullptr, &err);
  if (U_FAILURE(err))
    return std::string();
  out.resize(static_cast<size_t>(len));
  return out;
}

// ICU's data has no ISO-8859-16 converter; its upper half, 0xA0 to 0xFF (below it is Latin-1).
const UChar Latin10High[96] = {
    0x00A0, 0x0104, 0x0105, 0x0141, 0x20AC, 0x201E, 0x0160, 0x00A7, 0x0161, 0x00A9, 0x0218, 0x00AB, 0x0179, 0x00AD,
    0x017A, 0x017B, 0x00B0, 0x00B1, 0x010C, 0x0142, 0x017D, 0x201D, 0x00B6, 0x00B7, 0x017E, 0x010D, 0x0219, 0x00BB,
    0x0152, 0x0153, 0x0178, 0x017C, 0x00C0, 0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0106, 0x00C6, 0x00C7, 0x00C8, 0x00C9,
    0x00CA, 0x00CB, 0x00CC, 0x00CD, 0x00CE, 0x00CF, 0x0110, 0x0143, 0x00D2, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x015A,
    0x0170, 0x00D9, 0x00DA, 0x00DB, 0x00DC, 0x0118, 0x021A, 0x00DF, 0x00E0, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x0107,
    0x00E6, 0x00E7, 0x00E8, 0x00E9, 0x00EA, 0x00EB, 0x00EC, 0x00ED, 0x00EE, 0x00EF, 0x0111, 0x0144, 0x00F2, 0x00F3,
    0x00F4, 0x0151, 0x00F6, 0x015B, 0x0171, 0x00F9, 0x00FA, 0x00FB, 0x00FC, 0x0119, 0x021B, 0x00FF};

// Bytes below 0xA0 keep their value as the code point. From 0xA0 up, the byte indexes the table at
// c - 0xA0, so 0xA4 reads entry 4.
std::string Latin10ToUTF8(std::string_view Bytes)
{
  std::vector<UChar> units;
  units.reserve(Bytes.size());
  for (unsigned char c : Bytes)
    units.push_back(c >= 0xA0 ? Latin10High[c - 0xA0] : static_cast<UChar>(c));
  return UCharsToUTF8(units.data(), static_cast<int32_t>(units.size()));
}

// Holds the code page in use until the first MetaAnsiToUTF8 call replaces it; AnsiSelected records
// that the choice was made.
TMetaCodePage SelectedAnsi = MetaCodePageLatin1;
bool AnsiSelected = false;

} // namespace

// The steps run in a fixed order: the ASCII shortcut, the size cap, the local ISO-8859-16 table,
// and only then an ICU converter.
std::string TMetaCodePage::ToUTF8(std::string_view Bytes) const
{
  // Every character set offered here keeps ASCII as it is, which is most metadata text.
  if (IsAscii(Bytes))
    return std::string(Bytes);
  // The cap keeps the int32_t counts passed to ICU and to UCharsToUTF8 in range. Larger input
  // decodes to "".
  if (Bytes.size() > INT32_MAX / 4)
    return std::string();
  // The name is compared as text, so this only matches a code page built from exactly
  // "ISO-8859-16".
  if (std::string_view(FName) == "ISO-8859-16")
    return Latin10ToUTF8(Bytes);
  UErrorCode err = U_ZERO_ERROR;
  // A converter is opened and closed on every call. A name ICU does not know gives "".
  UConverter* conv = ucnv_open(FName, &err);
  if (U_FAILURE(err))
    return std::string();
  // One byte gives at most one unit, two at most a surrogate pair.
  std::vector<UChar> units(Bytes.size() + 1);
  // n is the number of UTF-16 units ICU wrote; only those are passed on.
  int32_t n = ucnv_toUChars(conv, units.data(), static_cast<int32_t>(units.size()), Bytes.data(),
                            static_cast<int32_t>(Bytes.size()), &err);
  ucnv_close(conv);
  if (U_FAILURE(err))
    return std::string();
  return UCharsToUTF8(units.data(), n);
}

// The name is normalized by dropping '-' and '_' and lowering ASCII. "ISO-8859-15" becomes
// "iso885915" and "CP1252" becomes "cp1252", and each matches a table row.
TMetaCodePage MetaAnsiConverterFor(std::string_view CharsetName)
{
  std::string name;
  for (char c : CharsetName)
    if (c != '-' && c != '_')
      name += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  static const struct {
    const char* Name;
    const char* Icu;
  } known[] = {{"iso88591", "ISO-8859-1"},   {"iso88592", "ISO-8859-2"},   {"iso88593", "ISO-8859-3"},
               {"iso88594", "ISO-8859-4"},   {"iso88595", "ISO-8859-5"},   {"iso88597", "ISO-8859-7"},
               {"iso88599", "ISO-8859-9"},   {"iso885910", "ISO-8859-10"}, {"iso885913", "ISO-8859-13"},
               {"iso885914", "ISO-8859-14"}, {"iso885915", "ISO-8859-15"}, {"iso885916", "ISO-8859-16"},
               {"cp1250", "windows-1250"},   {"cp1251", "windows-1251"},   {"cp1252", "windows-1252"},
               {"cp1253", "windows-1253"},   {"cp1254", "windows-1254"},   {"cp1255", "windows-1255"},
               {"cp1256", "windows-1256"},   {"cp1257", "windows-1257"},   {"cp1258", "windows-1258"},
               {"cp437", "ibm-437"},         {"cp850", "ibm-850"},         {"cp852", "ibm-852"},
               {"cp865", "ibm-865"},         {"cp866", "ibm-866"},         {"cp874", "windows-874"},
               {"cp936", "windows-936"},     {"cp950", "windows-950"},     {"cp949", "windows-949"},
               {"cp932", "windows-31j"},     {"koi8r", "KOI8-R"},          {"macintosh", "macintosh"}};
  // The match is exact and linear over the table.
  for (const auto& k : known)
    if (name == k.Name)
      return TMetaCodePage(k.Icu);
  // Names not in the table fall back to Latin-1. A "UTF-8" locale normalizes to "utf8", which is
  // not listed, so it gets Latin-1 too.
  return MetaCodePageLatin1;
}

void SelectMetaAnsiConverter()
{
  // nl_langinfo reports the current LC_CTYPE, so the choice reflects the locale only if setlocale
  // ran before. A null result is treated as an empty name, which gives Latin-1.
  const char* codeset = nl_langinfo(CODESET);
  SelectedAnsi = MetaAnsiConverterFor(codeset ? codeset : "");
  AnsiSelected = true;
}

// The first call selects the converter unless SelectMetaAnsiConverter already ran. Later calls
// return the stored choice.
const TMetaCodePage& MetaAnsiToUTF8()
{
  if (!AnsiSelected)
    SelectMetaAnsiConverter();
  return SelectedAnsi;
}

// A negative offset moves back; MetaReadUTF16 relies on this to undo a byte-order mark read that
// did not match.
void MetaSkip(TMetaStream& Stream, int64_t Offset)
{
  if (Offset != 0)
    Stream.SetPosition(Stream.Position() + Offset);
}

bool MetaAtEnd(const TMetaStream& Stream) { return Stream.Position() >= Stream.Size(); }

// ReadString never returns more bytes than remain, so near the end the text is shorter than Count
// rather than an error.
void MetaReadAnsiString(TMetaStream& Stream, std::string& Text, uint32_t Count)
{
  Text = MetaAnsiToUTF8().ToUTF8(Stream.ReadString(Count));
}

void MetaReadRawString(TMetaStream& Stream, std::string& Text, uint32_t Count) { Text = Stream.ReadString(Count); }

void MetaReadMacString(TMetaStream& Stream, std::string& Text, uint32_t Count)
{
  Text = MetaCodePageMacRoman.ToUTF8(Stream.ReadString(Count));
}

// "ab\0cd" gives "ab", and a text without a zero comes back whole.
std::string MetaCutAtZero(std::string Text)
{
  size_t zero = Text.find('\0');
  if (zero != std::string::npos)
    Text.resize(zero);
  return Text;
}

std::string MetaUTF16ToUTF8(std::string_view Bytes, bool BigEndian)
{
  // The bytes are taken in pairs, so an odd last byte is dropped. The cap at INT32_MAX / 3 keeps
  // the three-bytes-per-unit buffer in UCharsToUTF8 within int32_t.
  size_t n = std::min<size_t>(Bytes.size() / 2, INT32_MAX / 3);
  std::vector<UChar> units(n);
  for (size_t i = 0; i < n; ++i) {
    // The byte order decides which byte of the pair is high: bytes 00 41 give U+0041 as big-endian
    // and U+4100 as little-endian.
    auto hi = static_cast<unsigned char>(Bytes[2 * i + (BigEndian ? 0 : 1)]);
    auto lo = static_cast<unsigned char>(Bytes[2 * i + (BigEndian ? 1 : 0)]);
    units[i] = static_cast<UChar>(hi << 8 | lo);
  }
  return UCharsToUTF8(units.data(), static_cast<int32_t>(n));
}

void MetaReadUTF16LE(TMetaStream& Stream, std::string& Text, uint32_t ByteCount)
{
  Text = MetaUTF16ToUTF8(Stream.ReadString(ByteCount), false);
}

void MetaReadUTF16BE(TMetaStream& Stream, std::string& Text, uint32_t ByteCount)
{
  Text = MetaUTF16ToUTF8(Stream.ReadString(ByteCount), true);
}

// A byte-order mark is consumed and counted against ByteCount, so the text itself is ByteCount - 2
// bytes, or none when ByteCount is below 2.
void MetaReadUTF16(TMetaStream& Stream, std::string& Text, uint32_t ByteCount)
{
  std::string mark = Stream.ReadString(2);
  if (mark == "\xFE\xFF")
    MetaReadUTF16BE(Stream, Text, ByteCount < 2 ? 0 : ByteCount - 2);
  else if (mark == "\xFF\xFE")
    MetaReadUTF16LE(Stream, Text, ByteCount < 2 ? 0 : ByteCount - 2);
  else {
    // Without a mark the position steps back by the bytes actually read, which is fewer than 2 at
    // the end of the stream. All of ByteCount is then read as little-endian.
    MetaSkip(Stream, -static_cast<int64_t>(mark.size()));
    MetaReadUTF16LE(Stream, Text, ByteCount);
  }
}

// The error is raised only when the reading starts at the end. A text that runs to the end without
// a zero byte is returned as read.
void MetaReadZString(TMetaStream& Stream, std::string& Text, const TMetaCodePage& Encoding)
{
  if (MetaAtEnd(Stream))
    Stream.RaiseReadError();
  std::string bytes;
  char c;
  // Bytes are read one at a time. The zero is consumed but not stored, so a zero right at the
  // position gives "" and moves one byte on.
  while (Stream.Read(&c, 1) == 1 && c != '\0')
    bytes += c;
  Text = Encoding.ToUTF8(bytes);
}

void MetaReadZStringUTF8(TMetaStream& Stream, std::string& Text) { MetaReadZString(Stream, Text, MetaCodePageUTF8); }

void MetaReadZStringASCII(TMetaStream& Stream, std::string& Text)
{
  MetaReadZString(Stream, Text, MetaCodePageASCII);
}

// Example: 2.8 becomes "2.80000000000000e+00", its digits are trimmed to "28" with exponent 0, and
// the result is "2" + separator + "8".
std::string MetaFloatToStr(double Value)
{
  if (std::isnan(Value))
    return "Nan";
  if (std::isinf(Value))
    return Value > 0 ? "+Inf" : "-Inf";
  if (Value == 0)
    return "0";
  // 15 significant digits in scientific form, then laid out as fixed or scientific.
  char buf[64];
  // A precision of 14 after the point gives 15 significant digits in all.
  auto res = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  std::string sci(buf, res.ptr);
  size_t e = sci.find('e');
  // std::stoi accepts the signed exponent forms that to_chars writes, such as "+01" and "-03".
  int exponent = std::stoi(sci.substr(e + 1));
  bool negative = sci[0] == '-';
  std::string digits;
  for (size_t i = negative ? 1 : 0; i < e; ++i)
    if (sci[i] != '.')
      digits += sci[i];
  // Trailing zeros are dropped but one digit always stays, so 1500 keeps the digits "15".
  while (digits.size() > 1 && digits.back() == '0')
    digits.pop_back();
  const std::string& sep = DefaultFormatSettings().DecimalSeparator;
  std::string out = negative ? "-" : "";
  // An exponent below -5 or of 15 and above switches to scientific form. 0.00001 (exponent -5)
  // prints as "0.00001", while 0.000001 prints as "1E-6".
  if (exponent < -5 || exponent >= 15) {
    out += digits[0];
    if (digits.size() > 1) {
      out += sep;
      out.append(digits, 1);
    }
    out += 'E';
    out += std::to_string(exponent);
  } else if (exponent < 0) {
    // For 0.004 the exponent is -3, so the output is "0" + separator + two zeros + "4".
    out += '0';
    out += sep;
    out.append(static_cast<size_t>(-exponent - 1), '0');
    out += digits;
  } else {
    // With exponent 3 and digits "15" the whole part needs 4 digits, so the result is padded to
    // "1500". With digits "123456" and exponent 2 the result is "123" + separator + "456".
    size_t whole = static_cast<size_t>(exponent) + 1;
    if (digits.size() <= whole)
      out += digits + std::string(whole - digits.size(), '0');
    else
      out += digits.substr(0, whole) + sep + digits.substr(whole);
  }
  return out;
}
