#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// Typed reads from JSON: a value is taken only when it is a whole number that fits.
bool JsonToInt32(const nlohmann::ordered_json& Value, int32_t& Out);
// Whole numbers beyond the 64-bit range give its nearest end.
bool JsonToInt64(const nlohmann::ordered_json& Value, int64_t& Out);
// Sets Field from Object[Key] when that member exists and is such a number.
void ReadJsonInt32(const nlohmann::ordered_json& Object, const char* Key, int32_t& Field);
// The text of Object[Key] when that member exists and is a string, else "".
std::string JsonTextMember(const nlohmann::ordered_json& Object, const char* Key);

// The deepest nesting of arrays and objects that a JSON file of this program may hold.
// Writing, copying and comparing a document recurse once per level, so a deeper one is
// refused before anything is built from it.
constexpr int MaxJsonDepth = 64;

// The 1-based byte position where Text first nests deeper than MaxJsonDepth; 0 when it never
// does. For readers that parse without building a document and keep the same limit.
size_t JsonDeepNestingAt(std::string_view Text);

// Parses Text as one JSON document. Raises the JSON reader's parse_error, also for nesting
// deeper than MaxJsonDepth.
nlohmann::ordered_json ParseJson(std::string_view Text);

// Reads the file Path as one JSON object, with the nesting limit of ParseJson. Raises
// EFileReadError (util/FileReadError.h), which names the file and says what is wrong.
nlohmann::ordered_json ReadJsonObjectFile(const std::string& Path);

// Appends Text as the JSON writer writes a string. Raises the writer's type_error for text
// that is not UTF-8.
void AppendJsonString(std::string& Out, std::string_view Text);
