#include "util/JsonValue.h"

#include <cmath>
#include <limits>

using json = nlohmann::ordered_json;

bool JsonToInt64(const json& v, int64_t& out)
{
  constexpr int64_t Max = std::numeric_limits<int64_t>::max();
  constexpr int64_t Min = std::numeric_limits<int64_t>::min();
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    out = u > static_cast<uint64_t>(Max) ? Max : static_cast<int64_t>(u);
    return true;
  }
  if (v.is_number_integer()) {
    out = v.get<int64_t>();
    return true;
  }
  if (v.is_number_float()) {
    double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d)) return false;
    // 2^63 is exact as a double; anything at or beyond it is out of range.
    out = d >= 9223372036854775808.0 ? Max : d < -9223372036854775808.0 ? Min : static_cast<int64_t>(d);
    return true;
  }
  return false;
}

bool JsonToInt32(const json& v, int32_t& out)
{
  int64_t i = 0;
  if (!JsonToInt64(v, i) || i < std::numeric_limits<int32_t>::min() || i > std::numeric_limits<int32_t>::max())
    return false;
  out = static_cast<int32_t>(i);
  return true;
}

void ReadJsonInt32(const json& Object, const char* Key, int32_t& Field)
{
  auto it = Object.find(Key);
  int32_t v = 0;
  if (it != Object.end() && JsonToInt32(*it, v)) Field = v;
}
