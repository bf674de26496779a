#pragma once
#include <cstdint>
#include <string>

class TRegexCache;
class TRenInfo;

// A position setting is a number ("3") or a text to look for ("(", "'-'", "<Inc Nr>"), found
// from the left, from the right or as a regular expression. The result is a 1-based position
// in Text, or with CountMode a number of characters counted from Start; 0 is "not found".
// Positions count UTF-8 characters, except by regular expression, where they count bytes.
// A number too large for 32 bits raises EConvertError; an expression that does not compile
// raises the expression's error: callers turn either into the item's status. A caller that
// resolves for many items passes a Cache that ignores case, so each expression is compiled once.
int32_t ResolvePosition(const std::string& Text, const std::string& Setting, int32_t Index, int32_t Start,
                        TRenInfo& Item, bool CountMode, bool Backwards, bool RegEx, TRegexCache* Cache = nullptr);

int32_t ResolvePositionFromLeft(const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode);
int32_t ResolvePositionFromRight(const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode);
int32_t ResolvePositionByRegex(const std::string& Text, const std::string& Setting, int32_t Start, bool CountMode,
                               TRegexCache* Cache = nullptr);

// The text between a matching pair of single or double quotes; otherwise S itself.
std::string StripQuotes(const std::string& S);
