#pragma once
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Text encodings of CSV files, in the order the CSV windows offer them.
enum TCsvEncoding : int {
  ceUTF8 = 0,
  ceUTF16 = 1, // little-endian
  ceANSI = 2,  // see AnsiCharset
  ceASCII = 3,
};

// The most cells a line may have in the CSV data window.
constexpr size_t CsvMaxCells = 2048;

// The character set that "ANSI" means: Windows-1252 on UTF-8 or ASCII locales, where such
// files come from Western Windows systems; any other locale's own charset.
std::string AnsiCharset();

// A combo-box index as an encoding; anything out of range (or no selection) is UTF-8.
TCsvEncoding CsvEncodingFromIndex(int Index);

// UTF-8 text in the encoding, without a byte-order mark; characters it cannot hold become
// its substitute character. Raises std::runtime_error when no converter is available.
std::string EncodeCsvText(const std::string& Utf8, TCsvEncoding Encoding);
// Bytes in the encoding as UTF-8. A byte-order mark at the start is dropped only when it is
// the encoding's own; bytes the encoding cannot read become U+FFFD.
std::string DecodeCsvText(std::string_view Bytes, TCsvEncoding Encoding);

// Lines end at CR LF, CR or LF; a line break at the very end adds no line.
std::vector<std::string> SplitCsvLines(std::string_view Text);
// Cells of one line, cut at every Delimiter (";" when empty). A cell that begins with a double
// quote runs to the next double quote that is not doubled ("" inside stands for one); what
// follows the closing quote up to the next delimiter is a further cell; an unclosed quote runs
// to the end of the line. A trailing delimiter gives an empty last cell; an empty line none.
std::vector<std::string> SplitCsvCells(std::string_view Line, std::string_view Delimiter);

// The lines of a whole file read with the encoding. Raises std::runtime_error when the file
// cannot be read.
std::vector<std::string> ReadCsvLines(const std::string& FileName, TCsvEncoding Encoding);
