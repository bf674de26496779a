#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>

// Typed reads from JSON: a value is taken only when it is a whole number that fits.
bool JsonToInt32(const nlohmann::ordered_json& Value, int32_t& Out);
// Whole numbers beyond the 64-bit range give its nearest end.
bool JsonToInt64(const nlohmann::ordered_json& Value, int64_t& Out);
// Sets Field from Object[Key] when that member exists and is such a number.
void ReadJsonInt32(const nlohmann::ordered_json& Object, const char* Key, int32_t& Field);
