#pragma once
#include <stdexcept>
#include <string>
#include <vector>

// A file the program reads (settings, a preset, the kept method stack) holds something it
// cannot use. The message names the file and says in words, in the user's language, what
// is wrong, never a parser's own text.
class EFileReadError : public std::runtime_error {
public:
  EFileReadError(const std::string& Path, const std::string& Reason);

  std::string Path;
  std::string Reason;
};

// A reason of these messages in the current language, its "%d" and "%s" filled in order.
std::string FileReadReason(const char* English, const std::vector<std::string>& Args = {});
