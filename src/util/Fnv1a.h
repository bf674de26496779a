#pragma once
#include <cstdint>
#include <string_view>

// FNV-1a over Bytes, going on from Hash: the same on every machine and in every run, as the names
// and ids made with it must be, since they are written to disk and looked for again.
constexpr uint64_t Fnv1aBasis = 14695981039346656037ull;
inline uint64_t Fnv1a(std::string_view Bytes, uint64_t Hash = Fnv1aBasis)
{
  for (const char byte : Bytes) Hash = (Hash ^ static_cast<unsigned char>(byte)) * 1099511628211ull;
  return Hash;
}
