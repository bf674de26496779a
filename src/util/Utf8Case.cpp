/*
 * Changes the case of UTF-8 text one code point at a time, using ICU's tables beyond ASCII.
 * NextUtf8CodePoint decodes each code point. A byte that starts no valid sequence comes back as
 * InvalidUtf8Byte plus that byte. MapCodePoint leaves such markers alone, and AppendCodePoint
 * writes them back as the same byte, so 0xFF comes out as 0xFF.
 */
#include "util/Utf8Case.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace {

uint32_t MapCodePoint(uint32_t C, TUtf8Case Case)
{
  // Markers for invalid bytes are returned unchanged, whatever the mode.
  if (C >= InvalidUtf8Byte) return C;
  if (Case == TUtf8Case::Invert) {
    // Invert tries the upper-case form first: 'a' gives 'A', while 'A', which Upper leaves alone,
    // falls through to Lower and gives 'a'.
    const uint32_t upper = MapCodePoint(C, TUtf8Case::Upper);
    return upper == C ? MapCodePoint(C, TUtf8Case::Lower) : upper;
  }
  if (C < 0x80) {
    switch (Case) {
    case TUtf8Case::Upper: return (C >= 'a' && C <= 'z') ? C - 32 : C;
    case TUtf8Case::Lower:
    case TUtf8Case::Fold: return (C >= 'A' && C <= 'Z') ? C + 32 : C;
    case TUtf8Case::Invert: break;
    }
  }
  switch (Case) {
  case TUtf8Case::Upper: return static_cast<uint32_t>(u_toupper(static_cast<UChar32>(C)));
  case TUtf8Case::Lower: return static_cast<uint32_t>(u_tolower(static_cast<UChar32>(C)));
  case TUtf8Case::Fold: return static_cast<uint32_t>(u_foldCase(static_cast<UChar32>(C), U_FOLD_CASE_DEFAULT));
  case TUtf8Case::Invert: break;
  }
  return C;
}

void AppendCodePoint(uint32_t C, std::string& Out)
{
  if (C >= InvalidUtf8Byte) {
    // Subtracting the marker base gives back the byte that NextUtf8CodePoint could not decode.
    Out.push_back(static_cast<char>(C - InvalidUtf8Byte));
    return;
  }
  char buf[4];
  int32_t len = 0;
  U8_APPEND_UNSAFE(reinterpret_cast<uint8_t*>(buf), len, static_cast<UChar32>(C));
  Out.append(buf, static_cast<size_t>(len));
}

} // namespace

uint32_t FoldCodePoint(uint32_t C) { return MapCodePoint(C, TUtf8Case::Fold); }

uint32_t NextUtf8CodePoint(std::string_view Text, size_t& Pos)
{
  const auto* s = reinterpret_cast<const uint8_t*>(Text.data());
  // Pos must be below Text.size(); every caller here loops only while that holds.
  uint8_t first = s[Pos];
  if (first < 0x80) {
    ++Pos;
    return first;
  }
  int32_t i = static_cast<int32_t>(Pos);
  UChar32 c = 0;
  U8_NEXT(s, i, static_cast<int32_t>(Text.size()), c);
  // A negative result means an ill-formed sequence; only its first byte is consumed, so decoding
  // resumes at the next byte.
  if (c < 0) {
    ++Pos;
    return InvalidUtf8Byte + first;
  }
  Pos = static_cast<size_t>(i);
  return static_cast<uint32_t>(c);
}

std::vector<uint32_t> Utf8CodePoints(std::string_view Text)
{
  std::vector<uint32_t> points;
  for (size_t pos = 0; pos < Text.size();) points.push_back(NextUtf8CodePoint(Text, pos));
  return points;
}

bool IsValidUtf8(std::string_view Text)
{
  for (size_t i = 0; i < Text.size();)
    if (NextUtf8CodePoint(Text, i) >= InvalidUtf8Byte) return false;
  return true;
}

std::string ChangeUtf8Case(std::string_view Text, TUtf8Case Case)
{
  std::string out;
  out.reserve(Text.size());
  for (size_t i = 0; i < Text.size();) AppendCodePoint(MapCodePoint(NextUtf8CodePoint(Text, i), Case), out);
  return out;
}

std::string ChangeUtf8FirstCase(std::string_view Text, TUtf8Case Case)
{
  if (Text.empty()) return {};
  size_t i = 0;
  std::string out;
  AppendCodePoint(MapCodePoint(NextUtf8CodePoint(Text, i), Case), out);
  // Everything after the first code point is copied byte for byte, invalid bytes included.
  out.append(Text.substr(i));
  return out;
}

void AppendFoldedUtf8(std::string_view Text, std::string& Out)
{
  for (size_t i = 0; i < Text.size();) {
    auto b = static_cast<unsigned char>(Text[i]);
    if (b < 0x80) {
      // For ASCII this gives what MapCodePoint with Fold gives, without the decode and encode
      // round trip.
      Out.push_back(static_cast<char>(b >= 'A' && b <= 'Z' ? b + 32 : b));
      ++i;
    } else {
      AppendCodePoint(MapCodePoint(NextUtf8CodePoint(Text, i), TUtf8Case::Fold), Out);
    }
  }
}

bool SameTextIgnoringCase(std::string_view A, std::string_view B)
{
  // Both sides are folded into fresh strings and compared byte for byte, so an invalid byte
  // matches only the same byte.
  std::string a, b;
  AppendFoldedUtf8(A, a);
  AppendFoldedUtf8(B, b);
  return a == b;
}
