// Reads arbitrary bytes with the plain JSON reader and with the library's own SAX parser. The
// plain reader may decline any text, but a text it takes must be valid JSON and must give
// exactly the library's events; what it feeds before declining must be where the library starts
// too; and it must never read past the text (ASan).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "util/PlainJsonSax.h"

namespace {

using TJson = nlohmann::ordered_json;

// Every event as a line, values included; the container sizes too, as the plain reader must
// pass the library's "unknown".
struct TRecorder : nlohmann::json_sax<TJson> {
  std::vector<std::string> Events;
  bool null() override { return Add("null"); }
  bool boolean(bool Value) override { return Add(Value ? "true" : "false"); }
  bool number_integer(number_integer_t Value) override { return Add("int " + std::to_string(Value)); }
  bool number_unsigned(number_unsigned_t Value) override { return Add("uint " + std::to_string(Value)); }
  bool number_float(number_float_t, const string_t& Text) override { return Add("float " + Text); }
  bool string(string_t& Value) override { return Add("string " + Value); }
  bool binary(binary_t&) override { return Add("binary"); }
  bool start_object(std::size_t Size) override { return Add("start_object " + std::to_string(Size)); }
  bool key(string_t& Value) override { return Add("key " + Value); }
  bool end_object() override { return Add("end_object"); }
  bool start_array(std::size_t Size) override { return Add("start_array " + std::to_string(Size)); }
  bool end_array() override { return Add("end_array"); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override
  {
    Events.emplace_back("error");
    return false;
  }

private:
  bool Add(std::string Line)
  {
    Events.push_back(std::move(Line));
    return true;
  }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
  const std::string_view text(reinterpret_cast<const char*>(Data), Size);
  TRecorder plain;
  const bool taken = SaxParsePlainJson(text, plain);
  TRecorder library;
  const bool parsed = TJson::sax_parse(text, &library);
  // Taken, yet not JSON.
  if (taken && !parsed) __builtin_trap();
  // Taken, but told differently.
  if (taken && plain.Events != library.Events) __builtin_trap();
  // Declined after events the library would not feed: a handler that throws on one of them
  // would raise its own error where the library raises a parse error.
  if (!taken && (plain.Events.size() > library.Events.size() ||
                 !std::equal(plain.Events.begin(), plain.Events.end(), library.Events.begin())))
    __builtin_trap();
  return 0;
}
