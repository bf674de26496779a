#pragma once
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

// Feeds Text to Sax (a nlohmann::json_sax handler) as the library's own sax_parse would, several
// times faster, for the plain JSON this program writes: strings without escapes and whole
// numbers. On anything else (an escape, a fraction or exponent, a number beyond 64 bits, a
// byte-order mark, invalid UTF-8, any error) it stops and answers false, having fed Sax part of
// the text: the caller then reads the text again with a fresh handler through the library, which
// takes every JSON text and raises its own errors. What Sax raises goes out as it is; what its
// callbacks answer is not asked (a handler that stops by answering false is not for this reader).
template <typename TSax>
bool SaxParsePlainJson(std::string_view Text, TSax& Sax)
{
  const char* p = Text.data();
  const char* const end = p + Text.size();
  auto skipSpace = [&] {
    while (p != end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) ++p;
  };
  // A string from the quote at p on, without escapes and in valid UTF-8; false otherwise.
  std::string text;
  auto readString = [&]() -> bool {
    const char* start = ++p;
    while (p != end) {
      const auto c = static_cast<unsigned char>(*p);
      if (c == '"') break;
      if (c == '\\' || c < 0x20) return false;
      if (c < 0x80) {
        ++p;
        continue;
      }
      // One sequence of UTF-8, as the library checks it: no overlong forms, no surrogates,
      // nothing beyond U+10FFFF.
      const int more = c >= 0xC2 && c <= 0xDF ? 1 : c >= 0xE0 && c <= 0xEF ? 2 : c >= 0xF0 && c <= 0xF4 ? 3 : -1;
      if (more < 0 || end - p <= more) return false;
      const auto second = static_cast<unsigned char>(p[1]);
      const unsigned char low = c == 0xE0 ? 0xA0 : c == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = c == 0xED ? 0x9F : c == 0xF4 ? 0x8F : 0xBF;
      if (second < low || second > high) return false;
      for (int i = 2; i <= more; ++i)
        if ((static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return false;
      p += more + 1;
    }
    if (p == end) return false;
    text.assign(start, p);
    ++p;
    return true;
  };
  // A value that opens no container; false where it is not plain.
  auto readScalar = [&]() -> bool {
    switch (*p) {
    case '"':
      if (!readString()) return false;
      Sax.string(text);
      return true;
    case 't':
    case 'f':
    case 'n': {
      for (const std::string_view word : {"true", "false", "null"})
        if (static_cast<size_t>(end - p) >= word.size() && std::string_view(p, word.size()) == word) {
          p += word.size();
          if (word == "null") Sax.null();
          else Sax.boolean(word == "true");
          return true;
        }
      return false;
    }
    default: {
      const bool negative = *p == '-';
      if (negative) ++p;
      if (p == end || *p < '0' || *p > '9') return false;
      // A leading zero stands alone.
      if (*p == '0' && p + 1 != end && p[1] >= '0' && p[1] <= '9') return false;
      uint64_t value = 0;
      for (; p != end && *p >= '0' && *p <= '9'; ++p) {
        const auto digit = static_cast<uint64_t>(*p - '0');
        if (value > (std::numeric_limits<uint64_t>::max() - digit) / 10) return false;
        value = value * 10 + digit;
      }
      if (p != end && (*p == '.' || *p == 'e' || *p == 'E')) return false;
      if (!negative) {
        Sax.number_unsigned(value);
        return true;
      }
      if (value > uint64_t{1} << 63) return false;
      Sax.number_integer(value == uint64_t{1} << 63 ? std::numeric_limits<int64_t>::min()
                                                    : -static_cast<int64_t>(value));
      return true;
    }
    }
  };
  // The open containers: true for an object.
  std::vector<bool> open;
  constexpr auto unknown = static_cast<std::size_t>(-1);
  auto close = [&] {
    ++p;
    if (open.back()) Sax.end_object();
    else Sax.end_array();
    open.pop_back();
  };
  // A member's key and its colon, up to its value; false where that is not plain.
  auto readKey = [&]() -> bool {
    if (*p != '"' || !readString()) return false;
    Sax.key(text);
    skipSpace();
    if (p == end || *p++ != ':') return false;
    skipSpace();
    return p != end;
  };
  skipSpace();
  if (p == end) return false;
  for (;;) {
    // A value, at p.
    if (*p == '{' || *p == '[') {
      const bool object = *p == '{';
      ++p;
      if (object) Sax.start_object(unknown);
      else Sax.start_array(unknown);
      open.push_back(object);
      skipSpace();
      if (p == end) return false;
      if (*p == (object ? '}' : ']')) close();
      else if (!object || readKey()) continue;
      else return false;
    } else if (!readScalar()) {
      return false;
    }
    // After a value: the next one of its container, or the container's end.
    for (;;) {
      skipSpace();
      if (open.empty()) return p == end;
      if (p == end) return false;
      const bool object = open.back();
      if (*p == (object ? '}' : ']')) {
        close();
        continue;
      }
      if (*p++ != ',') return false;
      skipSpace();
      if (p == end || (object && !readKey())) return false;
      break;
    }
  }
}
