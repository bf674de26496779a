/*
 * Wraps PCRE2's 8-bit API in a regular-expression object that compiles lazily, searches a copy of
 * its input and reports 1-based byte positions. Compile builds a TCompiled holding the code, match
 * data sized to the pattern and a context carrying the match and depth limits; a setter that
 * changes an option drops it, so the next Exec compiles again. Exec and ExecNext drive Search, and
 * MatchPos, MatchLen, Match, Substitute and ReplaceCounted read its results until the next search.
 */
#include "util/Regex.h"

#include "util/Utf8Case.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <atomic>

namespace {

// A name is a few hundred bytes at most; these limits let every sane expression finish and make
// a catastrophic one fail in a fraction of a second instead of freezing the window.
constexpr uint32_t MatchLimit = 1000000;
constexpr uint32_t DepthLimit = 100000;

// pcre2_get_error_message returns a negative code for an unknown number or a short buffer; the
// number itself is then shown.
std::string PcreMessage(int Code)
{
  PCRE2_UCHAR buf[256];
  int n = pcre2_get_error_message(Code, buf, sizeof buf);
  if (n < 0) return "regular expression error " + std::to_string(Code);
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::atomic<uint64_t> Compiles{0};

} // namespace

// Owns the three PCRE2 objects of one compiled expression. PCRE2's free functions ignore null, so
// an instance dropped when Compile throws halfway is released the same way.
struct TRegex::TCompiled {
  pcre2_code* Code = nullptr;
  pcre2_match_data* Data = nullptr;
  pcre2_match_context* Context = nullptr;
  uint32_t Groups = 0;
  ~TCompiled()
  {
    pcre2_match_data_free(Data);
    pcre2_match_context_free(Context);
    pcre2_code_free(Code);
  }
};

TRegex::TRegex() = default;

TRegex::TRegex(const std::string& Expression, bool ModifierI) : FExpression(Expression), FModifierI(ModifierI) {}

TRegex::~TRegex() = default;

void TRegex::Reset()
{
  FCompiled.reset();
  FMatched = false;
}

void TRegex::SetExpression(const std::string& Value)
{
  FExpression = Value;
  Reset();
}

void TRegex::SetModifierI(bool Value)
{
  if (Value == FModifierI) return;
  FModifierI = Value;
  Reset();
}

void TRegex::SetUseJit(bool Value)
{
  if (Value == FUseJit) return;
  FUseJit = Value;
  Reset();
}

void TRegex::Compile()
{
  if (FCompiled) return;
  // UTF mode, so "." and classes take whole characters and a match never splits one; names
  // that are not valid UTF-8 are still searched (their bad bytes simply match nothing).
  uint32_t options = PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY | PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (FModifierI) options |= PCRE2_CASELESS;
  int err = 0;
  PCRE2_SIZE offset = 0;
  auto c = std::make_unique<TCompiled>();
  c->Code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(FExpression.data()), FExpression.size(), options, &err,
                          &offset, nullptr);
  if (!c->Code) throw ERegexError(PcreMessage(err), offset);
  ++Compiles;
  // Without JIT support (or memory for it) the interpreter runs the same expression.
  if (FUseJit) pcre2_jit_compile(c->Code, PCRE2_JIT_COMPLETE);
  pcre2_pattern_info(c->Code, PCRE2_INFO_CAPTURECOUNT, &c->Groups);
  c->Data = pcre2_match_data_create_from_pattern(c->Code, nullptr);
  c->Context = pcre2_match_context_create(nullptr);
  if (!c->Data || !c->Context) throw std::bad_alloc();
  pcre2_set_match_limit(c->Context, MatchLimit);
  pcre2_set_depth_limit(c->Context, DepthLimit);
  FCompiled = std::move(c);
}

uint64_t TRegex::CompileCount()
{
  return Compiles;
}

bool TRegex::Search(size_t Start)
{
  FMatched = false;
  // Start is a 0-based byte offset and may equal the size, so an empty match at the very end is
  // still found.
  if (Start > FInput.size()) return false;
  int rc = pcre2_match(FCompiled->Code, reinterpret_cast<PCRE2_SPTR>(FInput.data()), FInput.size(), Start, 0,
                       FCompiled->Data, FCompiled->Context);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  // Any other negative code, such as the match limit being hit, is an error rather than no match;
  // FMatched stays false.
  if (rc < 0) throw ERegexError(PcreMessage(rc), 0);
  FMatched = true;
  return true;
}

bool TRegex::Exec(const std::string& Input)
{
  Compile();
  FInput = Input;
  return Search(0);
}

bool TRegex::ExecNext()
{
  if (!FMatched) return false;
  // A 0-based offset just past the match: at position 3 with length 2, the next search starts at
  // offset 4. For an empty match at position 3 the offset would be 2, so it moves to 3 and then
  // past UTF-8 continuation bytes (10xxxxxx).
  size_t end = MatchPos(0) - 1 + MatchLen(0);
  // An empty match would be found again at the same place: move one character on.
  if (MatchLen(0) == 0) {
    ++end;
    while (end < FInput.size() && (static_cast<unsigned char>(FInput[end]) & 0xC0) == 0x80) ++end;
  }
  return Search(end);
}

int TRegex::SubExprMatchCount() const
{
  return FCompiled ? static_cast<int>(FCompiled->Groups) : 0;
}

size_t TRegex::MatchPos(int Group) const
{
  // A group past the count, or no current match, gives 0. PCRE2_UNSET marks a group that took no
  // part, and the +1 makes positions 1-based so that 0 stays free for "none".
  if (!FMatched || Group < 0 || static_cast<uint32_t>(Group) > FCompiled->Groups) return 0;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FCompiled->Data);
  if (ov[2 * Group] == PCRE2_UNSET) return 0;
  return ov[2 * Group] + 1;
}

size_t TRegex::MatchLen(int Group) const
{
  if (MatchPos(Group) == 0) return 0;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(FCompiled->Data);
  return ov[2 * Group + 1] > ov[2 * Group] ? ov[2 * Group + 1] - ov[2 * Group] : 0;
}

std::string TRegex::Match(int Group) const
{
  size_t pos = MatchPos(Group);
  return pos == 0 ? std::string() : FInput.substr(pos - 1, MatchLen(Group));
}

std::string TRegex::Substitute(const std::string& Template) const
{
  std::string out;
  // Only the piece emitted next is changed, whether that is a group's text, an escaped character
  // or a literal one; a second case escape before it replaces the first.
  char pending = 0; // l, u, L or U: applies to the next piece
  auto emit = [&](std::string_view piece) {
    switch (pending) {
    case 'l': out += ChangeUtf8FirstCase(piece, TUtf8Case::Lower); break;
    case 'u': out += ChangeUtf8FirstCase(piece, TUtf8Case::Upper); break;
    case 'L': out += ChangeUtf8Case(piece, TUtf8Case::Lower); break;
    case 'U': out += ChangeUtf8Case(piece, TUtf8Case::Upper); break;
    default: out.append(piece); break;
    }
    pending = 0;
  };
  // One character of the template as a piece: a whole UTF-8 sequence, so case changes keep it valid.
  auto charAt = [&](size_t i) {
    size_t next = i;
    NextUtf8CodePoint(Template, next);
    return std::string_view(Template).substr(i, next - i);
  };
  const size_t n = Template.size();
  size_t i = 0;
  while (i < n) {
    char c = Template[i];
    if (c == '\\' && i + 1 < n) {
      char e = Template[i + 1];
      if (e == 'n') {
        emit("\n");
      } else if (e == 't') {
        emit("\t");
      } else if (e == 'l' || e == 'u' || e == 'L' || e == 'U') {
        pending = e;
      } else {
        std::string_view ch = charAt(i + 1);
        emit(ch);
        // Together with the +2 below, this steps over the whole escape: "\é" (three bytes)
        // advances i by 3.
        i += ch.size() - 1;
      }
      i += 2;
      continue;
    }
    // A bare $ takes one digit, so "$12" is group 1 followed by "2", while ${n} takes several
    // digits. "${}" or an unclosed "${1" is no reference, and the $ is copied literally.
    if (c == '$' && i + 1 < n) {
      long group = -1;
      size_t next = i;
      if (IsDigit(Template[i + 1])) {
        group = Template[i + 1] - '0';
        next = i + 2;
      } else if (Template[i + 1] == '{') {
        size_t j = i + 2;
        long value = 0;
        while (j < n && IsDigit(Template[j]) && value < 100000) value = value * 10 + (Template[j++] - '0');
        if (j > i + 2 && j < n && Template[j] == '}') {
          group = value;
          next = j + 1;
        }
      }
      if (group >= 0) {
        emit(group <= SubExprMatchCount() ? Match(static_cast<int>(group)) : std::string());
        i = next;
        continue;
      }
    }
    std::string_view ch = charAt(i);
    emit(ch);
    i += ch.size();
  }
  return out;
}

// Walks every match with ExecNext, numbering the matches from FirstCount, and replaces those that
// Want accepts; the text between them is copied from the input. Example: ReplaceMatches on "a1b2"
// with the expression \d, replacement "#" and N 2 skips "1" as match 1 and gives "a1b#".
template <class TWantMatch>
std::string TRegex::ReplaceCounted(const std::string& Input, const std::string& Replacement, bool UseSubstitution,
                                   int FirstCount, TWantMatch Want, bool DropLoneDollar)
{
  std::string result;
  size_t copyFrom = 0; // 0-based
  if (Exec(Input)) {
    int count = FirstCount;
    do {
      if (Want(count)) {
        size_t pos = MatchPos(0) - 1;
        result.append(FInput, copyFrom, pos - copyFrom);
        if (UseSubstitution) {
          std::string expanded = Substitute(Replacement);
          // With DropLoneDollar, the template "\$" expands to "$" and removes the match, while a
          // Replacement of "$" itself is kept as "$".
          if (!(DropLoneDollar && expanded == "$" && Replacement != "$")) result += expanded;
        } else {
          result += Replacement;
        }
        copyFrom = pos + MatchLen(0);
      }
      ++count;
    } while (ExecNext());
  }
  result.append(Input, copyFrom, std::string::npos);
  return result;
}

std::string TRegex::ReplaceNthMatch(const std::string& Input, const std::string& Replacement, int N,
                                    bool UseSubstitution)
{
  // Counting starts at 0 here, so N 0 is the first match; the lone-dollar rule is off.
  return ReplaceCounted(Input, Replacement, UseSubstitution, 0, [N](int Count) { return Count == N; }, false);
}

std::string TRegex::ReplaceMatches(const std::string& Input, const std::string& Replacement, bool UseSubstitution,
                                   int N)
{
  return ReplaceCounted(
      Input, Replacement, UseSubstitution, 1, [N](int Count) { return N == 0 || Count == N; }, true);
}

std::string ConvertGroupReferences(const std::string& Text)
{
  std::string out = Text;
  for (size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i] == '\\' && IsDigit(out[i + 1])) out[i] = '$';
  return out;
}
