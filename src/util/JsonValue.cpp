#include "util/JsonValue.h"

#include "util/AtomicFile.h"
#include "util/FileReadError.h"

#include <cerrno>
#include <cmath>
#include <cstring>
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

std::string JsonTextMember(const json& Object, const char* Key)
{
  auto it = Object.find(Key);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

namespace {

// The 1-based byte position where the nesting first goes deeper than MaxJsonDepth; 0 when it
// never does. Brackets inside strings do not count.
size_t DeepNestingAt(std::string_view Text)
{
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < Text.size(); ++i) {
    const char c = Text[i];
    if (inString) {
      if (c == '\\')
        ++i;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > MaxJsonDepth) return i + 1;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return 0;
}

// Line and column (both from 1) of the 1-based byte position Byte.
std::pair<size_t, size_t> LineAndColumn(std::string_view Text, size_t Byte)
{
  size_t line = 1, column = 1;
  for (size_t i = 0; i + 1 < Byte && i < Text.size(); ++i) {
    if (Text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// What is wrong with a text that does not parse, in words.
std::string ParseFailureReason(std::string_view Text, const json::parse_error& Error)
{
  if (Text.find_first_not_of(" \t\r\n") == std::string_view::npos) return FileReadReason("it is empty.");
  // The reader counts the end of the input as one byte past the last.
  if (Error.byte > Text.size()) return FileReadReason("it ends too early, as if it had been cut off.");
  const auto [line, column] = LineAndColumn(Text, Error.byte);
  return FileReadReason("it is not valid JSON (line %d, column %d).", {std::to_string(line), std::to_string(column)});
}

} // namespace

size_t JsonDeepNestingAt(std::string_view Text) { return DeepNestingAt(Text); }

json ParseJson(std::string_view Text)
{
  if (const size_t at = DeepNestingAt(Text))
    throw json::parse_error::create(101, at, "nesting deeper than " + std::to_string(MaxJsonDepth) + " levels", nullptr);
  return json::parse(Text);
}

json ReadJsonObjectFile(const std::string& Path)
{
  std::string text;
  if (!ReadFileBytes(Path, text)) throw EFileReadError(Path, std::strerror(errno));
  if (DeepNestingAt(text))
    throw EFileReadError(Path, FileReadReason("it is nested deeper than %d levels.", {std::to_string(MaxJsonDepth)}));
  json root;
  try {
    root = json::parse(text);
  } catch (const json::parse_error& e) {
    throw EFileReadError(Path, ParseFailureReason(text, e));
  }
  if (!root.is_object()) throw EFileReadError(Path, FileReadReason("it does not hold a JSON object."));
  return root;
}

void AppendJsonString(std::string& Out, std::string_view Text)
{
  // Plain ASCII, by far the common case, goes directly.
  for (unsigned char c : Text)
    if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') {
      Out += json(std::string(Text)).dump(); // escapes, and refuses what is not UTF-8
      return;
    }
  Out += '"';
  Out += Text;
  Out += '"';
}
