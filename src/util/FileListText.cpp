/*
 * Turns a path list into text and back: writing puts each path on its own LF-ended line and skips
 * paths holding CR or LF; reading drops a UTF-8 byte-order mark and blank lines, and keeps only
 * lines starting with '/'.
 */
#include "util/FileListText.h"

std::string FileListToText(const std::vector<std::string>& Paths, std::vector<std::string>& Skipped)
{
  std::string text;
  for (const std::string& path : Paths) {
    if (path.find_first_of("\r\n") != std::string::npos) {
      Skipped.push_back(path);
      continue;
    }
    text += path;
    text += '\n';
  }
  return text;
}

std::vector<std::string> FileListFromText(const std::string& Text, std::vector<std::string>& Rejected)
{
  std::vector<std::string> paths;
  size_t pos = Text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < Text.size()) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = Text.size();
    std::string line = Text.substr(pos, end - pos);
    pos = end;
    // A CR directly followed by LF is one break; a lone CR or LF ends a line by itself.
    if (pos < Text.size() && Text[pos] == '\r') ++pos;
    if (pos < Text.size() && Text[pos] == '\n') ++pos;
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    if (line.front() == '/')
      paths.push_back(std::move(line));
    else
      Rejected.push_back(std::move(line));
  }
  return paths;
}
