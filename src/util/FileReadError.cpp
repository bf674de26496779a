/*
 * Builds the exception's message from a catalogue text. FileReadReason takes the translation under
 * one context, or the English itself when the catalogue has none, and fills each "%d" or "%s" with
 * the next argument in order.
 */
#include "util/FileReadError.h"

#include "strings/Lang.h"

namespace {

// The catalogue's context of these texts.
constexpr const char* Context = "EFileReadError";

std::string Translated(const char* English)
{
  const std::string* text = TLang::Translate(Context, English);
  return text ? *text : std::string(English);
}

std::string Message(const std::string& Path, const std::string& Reason)
{
  return FileReadReason("The file \"%s\" cannot be read: %s", {Path, Reason});
}

} // namespace

EFileReadError::EFileReadError(const std::string& APath, const std::string& AReason)
    : std::runtime_error(Message(APath, AReason)), Path(APath), Reason(AReason)
{
}

std::string FileReadReason(const char* English, const std::vector<std::string>& Args)
{
  const std::string text = Translated(English);
  std::string result;
  size_t next = 0, from = 0;
  for (size_t at; (at = text.find('%', from)) != std::string::npos;) {
    const bool placeholder = at + 1 < text.size() && (text[at + 1] == 'd' || text[at + 1] == 's');
    // A "%" not followed by d or s is copied with the text before it. A placeholder left without
    // an argument stays in place, e.g. "%s of %s" with one argument "a" gives "a of %s".
    result.append(text, from, at + (placeholder ? 0 : 1) - from);
    from = at + (placeholder ? 2 : 1);
    if (placeholder) result += next < Args.size() ? Args[next++] : text.substr(at, 2);
  }
  return result + text.substr(from);
}
