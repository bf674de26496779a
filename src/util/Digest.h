#pragma once
#include <string>
#include <string_view>

enum class TDigestKind { Md5, Sha1 };

// The digest of some bytes as hexadecimal digits (lower-case unless asked otherwise).
std::string DigestHex(TDigestKind Kind, std::string_view Data, bool UpperCase = false);

// The digest of a regular file's content as hexadecimal digits; "" when it cannot be read.
// Only a regular file is opened, so a FIFO put in its place never hangs the program.
std::string FileDigestHex(TDigestKind Kind, const std::string& Path, bool UpperCase = false);
