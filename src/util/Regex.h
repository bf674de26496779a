#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// An expression that does not compile, or a search that PCRE2 gives up (a runaway pattern
// past the match or depth limit). The message is PCRE2's own.
class ERegexError : public std::runtime_error {
public:
  ERegexError(const std::string& Message, size_t Offset) : std::runtime_error(Message), Offset(Offset) {}
  size_t Offset; // byte offset of a compile error in the expression; 0 for a search error
};

// A regular expression on PCRE2 in the dialect users' expressions rely on: Perl syntax,
// case-sensitive unless ModifierI is set or the expression says (?i), the dot matches line
// breaks, ^ and $ anchor at the ends of the whole text only. Texts are matched as bytes and
// positions are 1-based byte positions (0 when a group did not take part).
//
// The expression is compiled at the first search, so a bad one raises ERegexError there.
// Set UseJit when one instance runs over many names: it pays the JIT compile once.
class TRegex {
public:
  TRegex();
  explicit TRegex(const std::string& Expression, bool ModifierI = false);
  ~TRegex();
  TRegex(const TRegex&) = delete;
  TRegex& operator=(const TRegex&) = delete;

  const std::string& Expression() const { return FExpression; }
  void SetExpression(const std::string& Value);
  bool ModifierI() const { return FModifierI; }
  void SetModifierI(bool Value);
  bool UseJit() const { return FUseJit; }
  void SetUseJit(bool Value);

  // Compiles now; raises ERegexError with PCRE2's message.
  void Compile();
  // Expressions compiled by this process so far, for tests and benchmarks that check a pass
  // compiles each expression once.
  static uint64_t CompileCount();

  // The first match in Input; false when there is none. Input is copied.
  bool Exec(const std::string& Input);
  // The next match after the current one (an empty match moves one byte on).
  bool ExecNext();

  // Of the current match: group 0 is the whole match.
  int SubExprMatchCount() const; // number of capturing groups of the expression
  size_t MatchPos(int Group) const;
  size_t MatchLen(int Group) const;
  std::string Match(int Group) const;

  // Expands Template for the current match: $0-$9 and ${n} are groups, \n \t are a line
  // feed and a tab, \l \u \L \U change the case of the next piece, a backslash before any
  // other character gives that character, and any other dollar sign stays literal.
  std::string Substitute(const std::string& Template) const;

  // Replaces the match with the 0-based number N and nothing else.
  std::string ReplaceNthMatch(const std::string& Input, const std::string& Replacement, int N, bool UseSubstitution);
  // Replaces every match when N is 0, else the match with the 1-based number N. A template
  // that expands to exactly "$" (while the Replacement is not "$") replaces the match by nothing.
  std::string ReplaceMatches(const std::string& Input, const std::string& Replacement, bool UseSubstitution, int N);

private:
  bool Search(size_t Start);
  void Reset();
  template <class TWantMatch>
  std::string ReplaceCounted(const std::string& Input, const std::string& Replacement, bool UseSubstitution,
                             int FirstCount, TWantMatch Want, bool DropLoneDollar);

  struct TCompiled;
  std::string FExpression;
  bool FModifierI = false;
  bool FUseJit = false;
  std::unique_ptr<TCompiled> FCompiled;
  std::string FInput;
  bool FMatched = false;
};

// Turns every backslash directly followed by a digit into a dollar sign (\1 becomes $1); the
// last character of Text never starts a reference.
std::string ConvertGroupReferences(const std::string& Text);
