#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "metadata/MetaStream.h"

// A character set that texts in files are written in, decoded to UTF-8 (invalid bytes become
// U+FFFD). Instances are cheap values naming an ICU converter.
class TMetaCodePage {
public:
  explicit constexpr TMetaCodePage(const char* IcuName) : FName(IcuName) {}
  const char* Name() const { return FName; }
  std::string ToUTF8(std::string_view Bytes) const;

private:
  const char* FName;
};

inline constexpr TMetaCodePage MetaCodePageASCII{"US-ASCII"}; // Windows code page 20127
inline constexpr TMetaCodePage MetaCodePageUTF8{"UTF-8"};
inline constexpr TMetaCodePage MetaCodePageLatin1{"ISO-8859-1"};
inline constexpr TMetaCodePage MetaCodePageMacRoman{"macintosh"};

// The converter from the system's 8-bit character set to UTF-8; chosen on first use (after
// the program has set its locale) unless SelectMetaAnsiConverter ran before.
const TMetaCodePage& MetaAnsiToUTF8();
// Chooses MetaAnsiToUTF8 from the locale's character set.
void SelectMetaAnsiConverter();
// The converter for a character-set name as the platform spells it ("UTF-8", "CP1252",
// "ISO-8859-15"): the listed 8-bit and East Asian sets, else ISO-8859-1.
TMetaCodePage MetaAnsiConverterFor(std::string_view CharsetName);

// Moves the position by Offset; moving past the end is allowed.
void MetaSkip(TMetaStream& Stream, int64_t Offset);
bool MetaAtEnd(const TMetaStream& Stream);

// Texts of a given length: plain reads, cut to the bytes the stream still has.
void MetaReadAnsiString(TMetaStream& Stream, std::string& Text, uint32_t Count);
void MetaReadRawString(TMetaStream& Stream, std::string& Text, uint32_t Count);
void MetaReadMacString(TMetaStream& Stream, std::string& Text, uint32_t Count);
void MetaReadUTF16LE(TMetaStream& Stream, std::string& Text, uint32_t ByteCount);
void MetaReadUTF16BE(TMetaStream& Stream, std::string& Text, uint32_t ByteCount);
// UTF-16 with an optional byte-order mark; little-endian without one.
void MetaReadUTF16(TMetaStream& Stream, std::string& Text, uint32_t ByteCount);

// Text up to the next zero byte or the end; the position ends after the zero byte. At the very
// end of the stream it raises the stream read error.
void MetaReadZString(TMetaStream& Stream, std::string& Text, const TMetaCodePage& Encoding);
void MetaReadZStringUTF8(TMetaStream& Stream, std::string& Text);
void MetaReadZStringASCII(TMetaStream& Stream, std::string& Text);

// The text before its first zero character: a zero is a terminator in every format read, and
// would cut a new name short at the rename.
std::string MetaCutAtZero(std::string Text);

// UTF-16 code units in the given byte order to UTF-8 (an odd last byte is ignored).
std::string MetaUTF16ToUTF8(std::string_view Bytes, bool BigEndian);

// A floating-point number in the general format: up to 15 significant digits, the regional
// decimal separator, no thousands separator (2.8, 0.004, 72, 1E-7); "+Inf", "-Inf" and "Nan"
// for the results of a zero denominator.
std::string MetaFloatToStr(double Value);
