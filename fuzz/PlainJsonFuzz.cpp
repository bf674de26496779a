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

#include "common/JsonEvents.h"
#include "util/PlainJsonSax.h"

using TJson = nlohmann::ordered_json;
using TRecorder = testenv::TJsonEvents;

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
