/*
 * Keeps a name part with a table of character start offsets, so that 1-based character or byte
 * positions become byte ranges for copy, delete and insert. Span clips a run and Boundary maps
 * each end to a character start; every edit rebuilds the table.
 */
#include "engine/methods/PositionedText.h"

#include "util/Utf8Case.h"

#include <algorithm>

TPositionedText::TPositionedText(std::string Text, bool Bytes) : FText(std::move(Text)), FBytes(Bytes)
{
  Index();
}

void TPositionedText::Index()
{
  FStarts.clear();
  for (size_t pos = 0; pos < FText.size();) {
    FStarts.push_back(pos);
    NextUtf8CodePoint(FText, pos);
  }
  // The final size entry maps offset Length() to the end and keeps lower_bound inside the table.
  FStarts.push_back(FText.size());
}

int64_t TPositionedText::Length() const
{
  return FBytes ? static_cast<int64_t>(FText.size()) : Characters();
}

size_t TPositionedText::Boundary(int64_t Offset, bool Forward) const
{
  // Offset is a 0-based unit offset within [0, Length()].
  if (!FBytes) return FStarts[static_cast<size_t>(Offset)];
  const auto byte = static_cast<size_t>(Offset);
  auto it = std::lower_bound(FStarts.begin(), FStarts.end(), byte);
  // Inside "é" (FStarts {0, 2}), offset 1 maps back to 0, or forward to 2.
  if (*it != byte && !Forward) --it;
  return *it;
}

void TPositionedText::Span(int64_t Start, int64_t Count, size_t& Begin, size_t& End) const
{
  const int64_t length = Length();
  // [first, last) as 0-based unit offsets, in 64 bits so Start + Count cannot overflow.
  const int64_t first = std::clamp<int64_t>(Start - 1, 0, length);
  const int64_t last = Count <= 0 || Start - 1 >= length ? first
                       : std::clamp<int64_t>(Start - 1 + std::min<int64_t>(Count, length + 1), first, length);
  Begin = Boundary(first, false);
  End = std::max(Begin, Boundary(last, true));
}

std::string TPositionedText::Copy(int64_t Start, int64_t Count) const
{
  size_t begin = 0, end = 0;
  Span(Start, Count, begin, end);
  return FText.substr(begin, end - begin);
}

void TPositionedText::Delete(int64_t Start, int64_t Count)
{
  size_t begin = 0, end = 0;
  Span(Start, Count, begin, end);
  if (begin == end) return;
  FText.erase(begin, end - begin);
  Index();
}

void TPositionedText::Insert(int64_t Pos, std::string_view Piece)
{
  const size_t at = Boundary(std::clamp<int64_t>(Pos - 1, 0, Length()), false);
  FText.insert(at, Piece);
  Index();
}
