#pragma once
#include <cstdint>
#include <string_view>

// The program's identity, written into every JSON file it saves and shown in captions.
inline constexpr std::string_view ProductName = "Tolvane";
inline constexpr std::string_view ProductTitle = "Tolvane 4.03";
inline constexpr int32_t BuildNumber = 4030000;

// The nine characters a new name may not hold, in this order. Linux would accept all but
// "/", but names stay portable to the Windows file systems users copy their files to.
inline constexpr std::string_view InvalidFileNameChars = "<>:\"/\\|*?";
