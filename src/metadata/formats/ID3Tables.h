#pragma once
#include <cstdint>
#include <string>
#include <unordered_map>

// Frame identifier (3 characters in version 2.2, 4 in 2.3 and 2.4, case counts) to key name,
// built on first use and kept for the process.
const std::unordered_map<std::string, const char*>& ID3FrameNames();
// The name of an ID3 version 1 genre number with the Winamp extensions (0 to 191), else null.
const char* ID3GenreName(uint64_t Number);
