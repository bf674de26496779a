/*
 * Reads and writes CSV text in four encodings through ICU converters, and splits it into lines and
 * cells. ReadCsvLines chains the steps: ReadFileBytes fetches the bytes, DecodeCsvText turns them
 * into UTF-8 after dropping the encoding's own byte-order mark, and SplitCsvLines cuts the result.
 * SplitCsvCells then works on one line at a time. EncodeCsvText goes the other way, for writing.
 */
#include "util/CsvFile.h"

#include "util/AtomicFile.h"

#include <langinfo.h>
#include <memory>
#include <stdexcept>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

namespace {

using TConverter = std::unique_ptr<UConverter, decltype(&ucnv_close)>;

// The unique_ptr closes the converter on every path, including the throws that follow.
TConverter OpenConverter(const std::string& Charset)
{
  UErrorCode status = U_ZERO_ERROR;
  TConverter conv(ucnv_open(Charset.c_str(), &status), &ucnv_close);
  if (U_FAILURE(status)) throw std::runtime_error("Unknown character set (" + Charset + ")");
  return conv;
}

std::string CharsetOf(TCsvEncoding Encoding)
{
  switch (Encoding) {
  case ceUTF16: return "UTF-16LE";
  case ceANSI: return AnsiCharset();
  case ceASCII: return "US-ASCII";
  case ceUTF8: break;
  }
  return "UTF-8";
}

std::string_view OwnByteOrderMark(TCsvEncoding Encoding)
{
  switch (Encoding) {
  case ceUTF8: return "\xEF\xBB\xBF";
  case ceUTF16: return "\xFF\xFE";
  default: return {};
  }
}

} // namespace

std::string AnsiCharset()
{
  const std::string codeset = nl_langinfo(CODESET);
  if (codeset == "UTF-8" || codeset == "utf8" || codeset == "ANSI_X3.4-1968" || codeset == "US-ASCII")
    return "windows-1252";
  return codeset;
}

TCsvEncoding CsvEncodingFromIndex(int Index)
{
  // Example: -1 (no selection) and 4 give ceUTF8; 2 gives ceANSI.
  return Index >= ceUTF8 && Index <= ceASCII ? static_cast<TCsvEncoding>(Index) : ceUTF8;
}

std::string EncodeCsvText(const std::string& Utf8, TCsvEncoding Encoding)
{
  if (Encoding == ceUTF8) return Utf8;
  const std::string charset = CharsetOf(Encoding);
  TConverter conv = OpenConverter(charset);
  UErrorCode status = U_ZERO_ERROR;
  // The substitute is "?" for every target encoding; status is reset before the conversion.
  ucnv_setSubstChars(conv.get(), "?", 1, &status);
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(Utf8);
  // The buffer is sized for the worst case, the text's UTF-16 length times the most bytes one
  // character takes, so one call converts everything; afterwards it is cut to the n bytes written.
  std::string out(static_cast<size_t>(UCNV_GET_MAX_BYTES_FOR_STRING(text.length(), ucnv_getMaxCharSize(conv.get()))),
                  '\0');
  status = U_ZERO_ERROR;
  const int32_t n = ucnv_fromUChars(conv.get(), out.data(), static_cast<int32_t>(out.size()), text.getBuffer(),
                                    text.length(), &status);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot convert text to " + charset);
  out.resize(static_cast<size_t>(n));
  return out;
}

std::string DecodeCsvText(std::string_view Bytes, TCsvEncoding Encoding)
{
  const std::string_view bom = OwnByteOrderMark(Encoding);
  // A mark that belongs to another encoding is kept and decoded as text.
  if (!bom.empty() && Bytes.substr(0, bom.size()) == bom) Bytes.remove_prefix(bom.size());
  if (Bytes.empty()) return {};
  // ICU also mends broken UTF-8, so every encoding goes through it.
  TConverter conv = OpenConverter(CharsetOf(Encoding));
  // Keeps the sizes within the int32_t lengths that ICU takes; the capacity allows one UTF-16 unit
  // per input byte, plus one.
  if (Bytes.size() > static_cast<size_t>(INT32_MAX / 2)) throw std::runtime_error("File too large");
  icu::UnicodeString text;
  const int32_t capacity = static_cast<int32_t>(Bytes.size()) + 1;
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = ucnv_toUChars(conv.get(), text.getBuffer(capacity), capacity, Bytes.data(),
                                  static_cast<int32_t>(Bytes.size()), &status);
  // On failure the string is released with length 0, so it is left empty before the throw.
  text.releaseBuffer(U_SUCCESS(status) ? n : 0);
  if (U_FAILURE(status)) throw std::runtime_error("Cannot read text as " + CharsetOf(Encoding));
  std::string out;
  text.toUTF8String(out);
  return out;
}

std::vector<std::string> SplitCsvLines(std::string_view Text)
{
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\r' && Text[i] != '\n') continue;
    lines.emplace_back(Text.substr(start, i - start));
    // CR LF counts as one break. Example: "a\r\nb\n\nc" gives "a", "b", "", "c"; a final break
    // leaves start at the end and adds no line.
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.emplace_back(Text.substr(start));
  return lines;
}

std::vector<std::string> SplitCsvCells(std::string_view Line, std::string_view Delimiter)
{
  const std::string_view delim = Delimiter.empty() ? std::string_view(";") : Delimiter;
  std::vector<std::string> cells;
  size_t pos = 0;
  while (pos < Line.size()) {
    std::string cell;
    if (Line[pos] == '"') {
      ++pos;
      for (;;) {
        const size_t quote = Line.find('"', pos);
        if (quote == std::string_view::npos) { // never closed: the rest of the line
          cell.append(Line.substr(pos));
          pos = Line.size();
          break;
        }
        cell.append(Line.substr(pos, quote - pos));
        pos = quote + 1;
        // A doubled quote yields one quote and scanning goes on: the line "a""b";c gives the cells
        // a"b and c.
        if (pos < Line.size() && Line[pos] == '"') {
          cell += '"';
          ++pos;
          continue;
        }
        break;
      }
      cells.push_back(std::move(cell));
      // What stands between the closing quote and the next delimiter is a cell of its own.
      if (pos >= Line.size()) break;
      // Text after the closing quote is not skipped; the loop restarts at it as a new cell, so
      // "a"x;y gives a, x and y.
      if (Line.substr(pos, delim.size()) != delim) continue;
    } else {
      const size_t next = Line.find(delim, pos);
      const size_t end = next == std::string_view::npos ? Line.size() : next;
      cells.emplace_back(Line.substr(pos, end - pos));
      pos = end;
      if (next == std::string_view::npos) break;
    }
    pos += delim.size();
    // Example: "a;" gives "a" and ""; the loop then ends because pos has reached the end of the
    // line.
    if (pos == Line.size()) cells.emplace_back(); // a trailing delimiter
  }
  return cells;
}

std::vector<std::string> ReadCsvLines(const std::string& FileName, TCsvEncoding Encoding)
{
  std::string bytes;
  if (!ReadFileBytes(FileName, bytes)) throw std::runtime_error("Cannot read file " + FileName);
  return SplitCsvLines(DecodeCsvText(bytes, Encoding));
}
