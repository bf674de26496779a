#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct TFormatSettings;

// Text routines on UTF-8 byte strings. Positions are 1-based byte positions and 0 means
// "not found"; case-insensitive forms fold the ASCII letters A to Z only, so every position
// in a folded text is the same position in the original.

// ---- Numbers ----

// Digits of Value (taken as unsigned) written in Base, at least 1. Raises std::invalid_argument
// for a Base below 2.
int CountDigits(int32_t Value, int32_t Base);
// |Value| as an unsigned number, so the most negative value has one too.
uint64_t IntegerMagnitude(int64_t Value);
// The digits of |Value| in Base (2 to 16), at least 1: -120 has 3, not the count of the huge
// unsigned number its bits would make.
int MagnitudeDigits(int64_t Value, unsigned Base = 10);
// Value in Base (2 to 16, lower-case letters) with zeros in front up to Width digits; a minus
// sign goes before the zeros.
std::string ZeroFilledInteger(int64_t Value, size_t Width, unsigned Base = 10);
// True for a non-empty text of ASCII digits only.
bool IsNumeric(std::string_view Text);
// Greedy Roman numeral (4 gives IV, 4000 MMMM); 0 and negative values give "".
std::string IntToRoman(int32_t Value);
// Bijective base 26 (1 A, 26 Z, 27 AA); 0 and negative values give "".
std::string NumberToLetters(int64_t Value, bool LowerCase);
// The inverse of NumberToLetters; characters other than ASCII letters are skipped. Raises
// EConvertError when the letters stand for a number beyond 64 bits.
int64_t LettersToNumber(std::string_view Text, bool LowerCase);
// A build number as "major.minor": 4030000 gives "4.03".
std::string VersionToStr(int32_t Version);

// Value with exactly Decimals digits after DecimalSeparator, whatever the C locale says
// ("10.2" for 10.16 and 1 digit).
std::string FormatFixed(double Value, int Decimals, std::string_view DecimalSeparator = ".");

// ---- Sizes and durations ----

// Units of SizeToUnit; any other value means bytes.
enum : int { suKB = 1, suMB = 2, suGB = 3, suTB = 4 };
double SizeToUnit(int64_t Size, int Unit);
// One decimal with the regional decimal separator ("1.5").
std::string FormatSizeInUnit(int64_t Size, int Unit);
std::string FormatSizeInUnit(int64_t Size, int Unit, const TFormatSettings& Settings);
// "512 b", "1.5 kb", "1.0 gb" ...
std::string FormatFileSize(int64_t Size);
std::string FormatFileSize(int64_t Size, const TFormatSettings& Settings);

void MsToHMS(int32_t Milliseconds, int& Hours, int& Minutes, int& Seconds);
// "5secs", "2mins, 5sec", "1hr, 0min, 7sec"; all zero gives "".
std::string FormatDuration(int Hours, int Minutes, int Seconds);

// ---- Search and replace ----

// Text with the ASCII letters A to Z lowered; every other byte stays.
std::string LowerAscii(std::string_view Text);
int PosChar(std::string_view Text, char Character, int Offset = 1);
int PosCharNoCase(std::string_view Text, char Character, int Offset = 1);
int PosText(std::string_view Text, std::string_view Sub, int Offset = 1);
int PosTextNoCase(std::string_view Text, std::string_view Sub, int Offset = 1);
// Note the order: the searched-for text first.
int PosTextCase(std::string_view Sub, std::string_view Text, bool CaseSensitive, int Offset = 1);
// Non-overlapping occurrences of Sub (as given) in the lower-cased Text.
int CountOccurrences(std::string_view Text, std::string_view Sub);
// Occurrence 0 replaces every occurrence, n > 0 only the n-th from the left.
std::string ReplaceText(std::string_view Text, std::string_view Old, std::string_view New, bool CaseSensitive,
                        int Occurrence);
// Replaces the span from Pattern's prefix (before its first "*") through its suffix (after it).
std::string ReplaceWildcardSpan(std::string_view Text, std::string_view Pattern, std::string_view Replacement,
                                bool CaseSensitive);
// The lines of a text, split at CR LF, LF or CR; a final line break starts no further line.
std::vector<std::string> StringsToArray(std::string_view Text);
// The text of a list of lines as the older files and the summaries store it: every line
// followed by CR LF.
std::string StringsToText(const std::vector<std::string>& Lines);
// Pieces of delimited text as the older lists store them: Delimiter between pieces, '"' as
// quote; outside quotes a blank or control character also ends a piece, a quoted piece keeps
// its blanks and delimiters, and a doubled quote inside it stands for one. A delimiter at the
// very end leaves an empty last piece.
std::vector<std::string> SplitDelimitedText(std::string_view Text, char Delimiter);

// ---- Names ----

// Negative: A sorts first; 0: equal; positive: B first. Runs of digits at the same place after
// the same text compare as numbers (img2 before img10); otherwise the texts compare without
// regard to ASCII case. Not a strict weak ordering in every case (x10 > x9, x9 == X9, yet
// X9 > x10), so sort with std::stable_sort, which stays inside the range whatever the
// comparator says.
int NaturalCompare(std::string_view A, std::string_view B);
// NaturalCompare of two lines of List (0-based); raises std::out_of_range for a bad index.
int NaturalCompareStrings(const std::vector<std::string>& List, std::size_t Index1, std::size_t Index2);
// Removes the dots at the end, then every control character (below 32) anywhere.
std::string TrimTrailingDots(std::string_view Name);
// Replaces the extension (from the last "." of the name part) and puts a "." before Extension
// when it has none; a name without extension gets it appended.
// The index of the "." that starts the extension of the last path element, or npos. One rule
// for every part of the program: leading dots make a name hidden and never start an extension.
std::size_t ExtensionDot(std::string_view FileName);
std::string ChangeFileExtDot(std::string_view FileName, std::string_view Extension);
std::string ExtractFileExtNoDot(std::string_view FileName);
bool IsShortcutFile(std::string_view FileName);
