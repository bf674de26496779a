#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Case handling of UTF-8 text that may hold invalid sequences (names on disk are bytes):
// a byte that does not start a valid sequence passes through unchanged, so the result of
// every routine here is as valid as its input.

// The code point at Pos, advancing Pos past it; an invalid byte gives InvalidUtf8Byte + byte
// and advances by one.
inline constexpr uint32_t InvalidUtf8Byte = 0x110000;
uint32_t NextUtf8CodePoint(std::string_view Text, size_t& Pos);
// Every code point of Text in order, as NextUtf8CodePoint gives them.
std::vector<uint32_t> Utf8CodePoints(std::string_view Text);

// True when every byte belongs to a well-formed sequence.
bool IsValidUtf8(std::string_view Text);

// Invert: a code point that its upper-case mapping leaves alone takes its lower-case form,
// any other its upper-case form ("Ⱥaẞ" gives "ⱥAß").
enum class TUtf8Case { Lower, Upper, Fold, Invert };

// The case-folded form of one code point as NextUtf8CodePoint gives it (invalid bytes stay).
uint32_t FoldCodePoint(uint32_t C);

// Maps every code point (simple one-to-one mapping, so lengths in characters stay).
std::string ChangeUtf8Case(std::string_view Text, TUtf8Case Case);
// Maps only the first code point and copies the rest.
std::string ChangeUtf8FirstCase(std::string_view Text, TUtf8Case Case);

// Appends the case-folded form of Text to Out: ASCII stays on a fast path.
void AppendFoldedUtf8(std::string_view Text, std::string& Out);
// True when A and B are equal after case folding.
bool SameTextIgnoringCase(std::string_view A, std::string_view B);
