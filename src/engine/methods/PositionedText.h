#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A name part addressed the way the position methods count: 1-based positions of characters,
// or of bytes when the positions came from a regular expression. Positions may lie anywhere
// (64 bits, below 1, past the end); every operation clips them to the text. In byte mode a
// start or insertion point inside a character moves back to the character's start and the
// end of a run forward to its end, so no edit ever splits a character.
class TPositionedText {
public:
  TPositionedText(std::string Text, bool Bytes);

  const std::string& Text() const { return FText; }
  // Characters, or bytes in byte mode.
  int64_t Length() const;
  int64_t Characters() const { return static_cast<int64_t>(FStarts.size()) - 1; }
  // The run of Count units from Start; the part of it inside the text.
  std::string Copy(int64_t Start, int64_t Count) const;
  void Delete(int64_t Start, int64_t Count);
  // Piece goes before the unit at Pos; a Pos below 1 inserts at the start, one past the end appends.
  void Insert(int64_t Pos, std::string_view Piece);

private:
  // The byte offsets of the run [Start, Start + Count) clipped to the text, widened to whole
  // characters; Begin == End for an empty run.
  void Span(int64_t Start, int64_t Count, size_t& Begin, size_t& End) const;
  size_t Boundary(int64_t Offset, bool Forward) const;
  void Index();

  std::string FText;
  bool FBytes;
  std::vector<size_t> FStarts; // byte offset of every character, then the size of the text
};
