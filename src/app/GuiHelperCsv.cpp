// The CSV export of the item list.
#include "GuiHelper.h"
#include "main/ItemsListHelper.h"
#include "engine/items/BatchList.h"
#include "settings/ColumnList.h"
#include "util/AtomicFile.h"
#include "util/CsvFile.h"

#include <algorithm>

namespace {

// The first character of a UTF-8 text (all its bytes), or "" for an empty text.
std::string FirstChar(const std::string& Text)
{
  if (Text.empty()) return {};
  const auto lead = static_cast<unsigned char>(Text[0]);
  // The lead byte gives the sequence length: 110xxxxx is 2, 1110xxxx is 3, 11110xxx is 4, anything
  // else 1. "é" starts with 0xC3, whose top three bits are 110, so it takes 2 bytes. The min keeps
  // a cut-off sequence inside the text.
  size_t len = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  return Text.substr(0, std::min(len, Text.size()));
}

bool NeedsQuotes(const std::string& Cell, const std::string& Quote, const std::string& Delimiter)
{
  for (char c : Cell)
    if (static_cast<unsigned char>(c) <= 32) return true;
  return Cell.find(Quote) != std::string::npos || Cell.find(Delimiter) != std::string::npos;
}

std::string Quoted(const std::string& Cell, const std::string& Quote)
{
  std::string out = Quote;
  for (size_t pos = 0; pos < Cell.size();) {
    // Each quote inside is doubled: with quote " the cell a"b becomes "a""b".
    if (Cell.compare(pos, Quote.size(), Quote) == 0) {
      out += Quote + Quote;
      pos += Quote.size();
    } else {
      out += Cell[pos++];
    }
  }
  return out + Quote;
}

} // namespace

std::string TAppGuiHelper::CsvLine(const std::vector<std::string>& Cells, const std::string& Delimiter,
                                   const std::string& Quote, bool QuoteAll)
{
  // An empty delimiter falls back to ";", and a longer one keeps only its first character. An
  // empty quote turns quoting off below.
  const std::string delim = Delimiter.empty() ? std::string(";") : FirstChar(Delimiter);
  const std::string quote = FirstChar(Quote);
  // A row of one empty cell would otherwise be an empty line; it becomes two quotes instead, or
  // stays empty when no quote is set.
  if (Cells.size() == 1 && Cells[0].empty()) return quote + quote;
  std::string line;
  for (size_t i = 0; i < Cells.size(); ++i) {
    if (i > 0) line += delim;
    const std::string& cell = Cells[i];
    if (!quote.empty() && (QuoteAll || NeedsQuotes(cell, quote, delim)))
      line += Quoted(cell, quote);
    else
      line += cell;
  }
  return line;
}

std::string TAppGuiHelper::EncodeCsv(const std::vector<std::string>& Lines, TCsvEncoding Encoding)
{
  std::string text;
  for (const std::string& line : Lines) text += line + "\r\n";
  return EncodeCsvText(text, Encoding);
}

void TAppGuiHelper::WriteListToCSV(const TItemsListHelper& Helper, const std::string& FileName, TCsvEncoding Encoding,
                                   const std::string& Delimiter, const std::string& Quote, bool Header, bool QuoteAll)
{
  static const TColumnList NoColumns;
  // Without a column list every row has no cells, so each item gives an empty line.
  const TColumnList& columns = Helper.Columns() ? *Helper.Columns() : NoColumns;
  std::vector<std::string> lines, cells(columns.Count());
  if (Header) {
    for (size_t c = 0; c < columns.Count(); ++c) cells[c] = columns[c].Caption();
    lines.push_back(CsvLine(cells, Delimiter, Quote, QuoteAll));
  }
  if (const TBatchList* items = Helper.Items()) {
    for (int32_t i = 0; i < items->Count(); ++i) {
      for (size_t c = 0; c < columns.Count(); ++c) cells[c] = GetColumnText(columns[c], items->GetItem(i));
      lines.push_back(CsvLine(cells, Delimiter, Quote, QuoteAll));
    }
  }
  // The whole file is built in memory and written in one call.
  WriteFileAtomic(FileName, EncodeCsv(lines, Encoding));
}
