#pragma once
#include <string>
#include <vector>

// The list saved as text: UTF-8, one full path per line, each line ended by LF.

// The text of Paths in order. A path holding a line break could not be read back as one
// line, so it is left out and appended to Skipped.
std::string FileListToText(const std::vector<std::string>& Paths, std::vector<std::string>& Skipped);

// The paths of a list text. Lines may end in LF, CR LF or CR (lists made on other systems);
// a leading UTF-8 byte-order mark and blank lines are skipped. A line that is no absolute
// path names no file for certain, so it goes to Rejected instead.
std::vector<std::string> FileListFromText(const std::string& Text, std::vector<std::string>& Rejected);
