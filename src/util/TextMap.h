#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

// A hash map keyed by text that a string_view looks up as well: a lookup by a part of a path
// builds no string of its own.
struct TTextHash {
  using is_transparent = void;
  size_t operator()(std::string_view Text) const noexcept { return std::hash<std::string_view>{}(Text); }
};

template <class T>
using TTextMap = std::unordered_map<std::string, T, TTextHash, std::equal_to<>>;
