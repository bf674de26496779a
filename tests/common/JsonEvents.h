#pragma once
// Records what a JSON reader feeds its SAX handler, every event as a line with its value, and
// the container sizes too (the plain reader must pass the library's "unknown"): two readers
// agree when their lines do.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

struct TJsonEvents : nlohmann::json_sax<nlohmann::ordered_json> {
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

} // namespace testenv
