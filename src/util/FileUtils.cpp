/*
 * Lists, counts and reads files with POSIX calls. A search compiles each mask once, folds each
 * entry name to code points (adding a dot when it has none) and keeps a file when a mask fits and
 * the optional expression agrees with Invert. Each folder's kept names are sorted by a folded key
 * before its real subfolders are searched. ForEachEntry skips dot names and tells folders, links
 * to folders and files apart. The chunk and line readers open through OpenRegularFile and give ""
 * on any failure.
 */
#include "util/FileUtils.h"

#include "util/AtomicFile.h"
#include "util/Regex.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// In this file only ClearNameCounts touches it.
std::unordered_map<std::string, TItemCount> NameCounts;

namespace {

// ---- Masks ----

// A mask compiled once per search: literals are case-folded, as the names it is tried on.
class TMask {
public:
  explicit TMask(std::string_view Mask);
  bool Matches(const std::vector<uint32_t>& Name) const;

private:
  enum class TKind { Literal, Any, Star, Set };
  struct TToken {
    explicit TToken(TKind K) : Kind(K) {}
    TKind Kind;
    // Used by Literal tokens only.
    uint32_t Char = 0;
    bool Negated = false;
    // Inclusive pairs of folded code points, low first: "[c-a]" is stored as (a, c).
    std::vector<std::pair<uint32_t, uint32_t>> Ranges;
  };
  bool TokenMatches(const TToken& T, uint32_t C) const;
  std::vector<TToken> FTokens;
};

// Pos is moved past the character read, which the loops calling this rely on to end.
uint32_t FoldedCodePoint(std::string_view Text, size_t& Pos) { return FoldCodePoint(NextUtf8CodePoint(Text, Pos)); }

// Name as folded code points, in a buffer reused from name to name.
void FoldToCodePoints(std::string_view Name, std::vector<uint32_t>& Out)
{
  Out.clear();
  for (size_t i = 0; i < Name.size();) Out.push_back(FoldedCodePoint(Name, i));
}

TMask::TMask(std::string_view Mask)
{
  size_t i = 0;
  while (i < Mask.size()) {
    char c = Mask[i];
    if (c == '*') {
      // Runs of stars collapse into one token, so "**" behaves as "*".
      if (FTokens.empty() || FTokens.back().Kind != TKind::Star) FTokens.emplace_back(TKind::Star);
      ++i;
      continue;
    }
    if (c == '?') {
      FTokens.emplace_back(TKind::Any);
      ++i;
      continue;
    }
    if (c == '[') {
      size_t j = i + 1;
      bool negated = j < Mask.size() && Mask[j] == '!';
      if (negated) ++j;
      // A "]" right after the opening is a member; the set ends at the next one.
      size_t close = Mask.find(']', j < Mask.size() ? j + 1 : j);
      // With "[!]a]" the search starts after the "]", so the body is "]a".
      if (close != std::string_view::npos) {
        TToken set(TKind::Set);
        set.Negated = negated;
        std::string_view body = Mask.substr(j, close - j);
        for (size_t k = 0; k < body.size();) {
          uint32_t from = FoldedCodePoint(body, k);
          uint32_t to = from;
          // A "-" counts as a range only when a character follows it, so in "[a-]" it is a member
          // itself.
          if (k + 1 < body.size() && body[k] == '-') {
            ++k;
            to = FoldedCodePoint(body, k);
          }
          set.Ranges.emplace_back(std::min(from, to), std::max(from, to));
        }
        FTokens.push_back(std::move(set));
        i = close + 1;
        continue;
      }
      // An unclosed "[" is an ordinary character.
    }
    TToken lit(TKind::Literal);
    lit.Char = FoldedCodePoint(Mask, i);
    FTokens.push_back(lit);
  }
}

bool TMask::TokenMatches(const TToken& T, uint32_t C) const
{
  switch (T.Kind) {
  case TKind::Literal: return C == T.Char;
  case TKind::Any: return true;
  case TKind::Set: {
    bool in = std::any_of(T.Ranges.begin(), T.Ranges.end(), [C](auto& r) { return C >= r.first && C <= r.second; });
    // Flipped by "!": a negated set fits any character outside all ranges.
    return in != T.Negated;
  }
  // A star never fits one character here; Matches handles it by backtracking.
  case TKind::Star: break;
  }
  return false;
}

bool TMask::Matches(const std::vector<uint32_t>& Name) const
{
  // Greedy walk that, on a mismatch, lets the last star take one more character.
  size_t t = 0, n = 0;
  size_t starToken = std::string::npos, starName = 0;
  while (n < Name.size()) {
    if (t < FTokens.size() && FTokens[t].Kind == TKind::Star) {
      starToken = t++;
      starName = n;
    } else if (t < FTokens.size() && TokenMatches(FTokens[t], Name[n])) {
      ++t;
      ++n;
    } else if (starToken != std::string::npos) {
      // The star takes one more character and matching resumes after it. Example: "*.txt" on
      // "a.txt" fails "." against "a", retries from name index 1 and then fits ".txt".
      t = starToken + 1;
      n = ++starName;
    } else {
      return false;
    }
  }
  while (t < FTokens.size() && FTokens[t].Kind == TKind::Star) ++t;
  return t == FTokens.size();
}

// ---- Folder entries ----

enum class TEntryKind { File, Folder, FolderLink };

// Also skips "." and "..", so a walk never revisits a folder or its parent.
bool IsHidden(const char* Name) { return Name[0] == '.'; }

// With DT_UNKNOWN the kind comes from lstat, and an entry lstat cannot read counts as a file. A
// link counts as FolderLink only when stat shows its target is a folder; a broken link, or a link
// to a file, is a File.
TEntryKind KindOf(const std::string& Path, unsigned char DType)
{
  struct stat st{};
  if (DType == DT_UNKNOWN) {
    if (::lstat(Path.c_str(), &st) != 0) return TEntryKind::File;
    DType = S_ISDIR(st.st_mode) ? DT_DIR : S_ISLNK(st.st_mode) ? DT_LNK : DT_REG;
  }
  if (DType == DT_DIR) return TEntryKind::Folder;
  if (DType == DT_LNK && ::stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return TEntryKind::FolderLink;
  return TEntryKind::File;
}

// Calls Visit(name, kind) for every entry of Folder (ending in "/") that is not hidden, in
// the order the file system lists them.
template <class TVisit>
void ForEachEntry(const std::string& Folder, TVisit Visit)
{
  // The folder is closed on every return. A folder that cannot be opened yields no entries and no
  // error.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.c_str()), ::closedir);
  if (!dir) return;
  while (dirent* e = ::readdir(dir.get())) {
    if (IsHidden(e->d_name)) continue;
    Visit(e->d_name, KindOf(Folder + e->d_name, e->d_type));
  }
}

std::string WithSlash(const std::string& Folder)
{
  // "a" and "a/" both give "a/".
  return !Folder.empty() && Folder.back() == '/' ? Folder : Folder + "/";
}

struct TSearch {
  std::vector<TMask> Masks;
  std::unique_ptr<TRegex> Expression;
  bool Invert = false;
  bool Recursive = false;
  // Reused from name to name by Takes.
  std::vector<uint32_t> Buffer;

  bool Takes(const std::string& Name)
  {
    FoldToCodePoints(Name, Buffer);
    // A name without a dot is tested with one added, so "README" is tried as its folded code
    // points plus "." and fits "*.*".
    if (Name.find('.') == std::string::npos) Buffer.push_back('.');
    for (const TMask& m : Masks) {
      if (!m.Matches(Buffer)) continue;
      // The first mask that fits decides. The expression runs on the unfolded name; with Invert a
      // file is kept only when it finds no match.
      return !Expression || Expression->Exec(Name) != Invert;
    }
    return false;
  }

  // A FolderLink is neither listed nor searched. Each folder's files come before any of its
  // subfolders, and the subfolders are taken in the order the file system lists them.
  void Run(const std::string& Folder, std::vector<std::string>& Result)
  {
    const std::string base = WithSlash(Folder);
    struct TTaken {
      std::string Key, Name;
    };
    std::vector<TTaken> taken;
    std::vector<std::string> subfolders;
    ForEachEntry(base, [&](const char* name, TEntryKind kind) {
      if (kind == TEntryKind::Folder) {
        if (Recursive) subfolders.push_back(base + name);
      } else if (kind == TEntryKind::File && Takes(name)) {
        TTaken t{{}, name};
        // Key holds the folded bytes of the name, so names that differ only by case sort together.
        AppendFoldedUtf8(t.Name, t.Key);
        taken.push_back(std::move(t));
      }
    });
    // Without regard to case; names equal but for case keep a fixed order by their bytes.
    std::sort(taken.begin(), taken.end(),
              [](const TTaken& a, const TTaken& b) { return a.Key != b.Key ? a.Key < b.Key : a.Name < b.Name; });
    for (TTaken& t : taken) Result.push_back(base + t.Name);
    for (const std::string& sub : subfolders) Run(sub, Result);
  }
};

} // namespace

bool MatchesMask(const std::string& Name, const std::string& Mask)
{
  std::vector<uint32_t> name;
  FoldToCodePoints(Name, name);
  return TMask(Mask).Matches(name);
}

void FindFilesEx(const std::string& Folder, bool Recursive, std::vector<std::string>& Result,
                 const std::vector<std::string>& Masks, const std::string& Expression, bool Invert)
{
  TSearch search;
  for (const std::string& m : Masks) search.Masks.emplace_back(m);
  if (!Expression.empty()) {
    // Compiled before the folder is opened, so anything Compile raises comes before Result is
    // changed.
    search.Expression = std::make_unique<TRegex>(Expression);
    search.Expression->SetUseJit(true);
    search.Expression->Compile();
  }
  search.Invert = Invert;
  search.Recursive = Recursive;
  search.Run(Folder, Result);
}

void FindFiles(const std::string& Folder, bool Recursive, std::vector<std::string>& Result, const std::string& Mask,
               const std::string& Expression, bool Invert)
{
  FindFilesEx(Folder, Recursive, Result, {Mask}, Expression, Invert);
}

std::string GetFirstFile(const std::string& Folder)
{
  std::vector<std::string> files;
  // The first file in the sorted order of the top folder only, not in file system order.
  FindFiles(Folder, false, files, "*", "", false);
  return files.empty() ? std::string() : files.front();
}

void GetSubFolders(const std::string& Folder, std::vector<std::string>& Result, bool Recursive)
{
  const std::string base = WithSlash(Folder);
  ForEachEntry(base, [&](const char* name, TEntryKind kind) {
    // Links to folders are listed, but only real folders are searched into.
    if (kind == TEntryKind::File) return;
    Result.push_back(base + name);
    if (Recursive && kind == TEntryKind::Folder) GetSubFolders(base + name, Result, true);
  });
}

void CountFolderEntries(const std::string& Folder, int32_t& Files, int32_t& Folders)
{
  // Reset first, so a folder that cannot be opened gives 0 and 0. Links to folders count as
  // folders.
  Files = 0;
  Folders = 0;
  ForEachEntry(WithSlash(Folder), [&](const char*, TEntryKind kind) {
    if (kind == TEntryKind::File)
      ++Files;
    else
      ++Folders;
  });
}

void ClearNameCounts() { NameCounts.clear(); }

std::string ReadFileChunk(const std::string& FileName, int64_t Position, int64_t Count)
{
  // A negative Position or a Count of zero or less gives "" without opening the file.
  if (Position < 0 || Count <= 0) return {};
  struct stat st{};
  int fd = OpenRegularFile(FileName, st);
  if (fd < 0) return {};
  std::string out;
  // A request past the end gives nothing; checking first spares allocating a huge Count.
  if (Position <= st.st_size && Count <= st.st_size - Position) {
    out.resize(static_cast<size_t>(Count));
    size_t done = 0;
    while (done < out.size()) {
      ssize_t n = ::pread(fd, out.data() + done, out.size() - done, static_cast<off_t>(Position + done));
      if (n < 0 && errno == EINTR) continue;
      // An end of file before Count bytes (the file shrank) stops the loop, and the short result
      // is dropped.
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    if (done != out.size()) out.clear();
  }
  ::close(fd);
  return out;
}

std::string ReadFileLine(const std::string& FileName, int64_t Line)
{
  if (Line < 0) return {};
  struct stat st{};
  int fd = OpenRegularFile(FileName, st);
  if (fd < 0) return {};
  std::string line;
  int64_t number = 0;
  bool afterCR = false, done = false;
  // A 64 KiB buffer on the stack, read block by block.
  char buf[1 << 16];
  while (!done) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    // A read error gives "" even when part of the line was gathered.
    if (n < 0) {
      line.clear();
      break;
    }
    if (n == 0) break; // a last line without an end counts as it stands
    for (ssize_t i = 0; i < n && !done; ++i) {
      char c = buf[i];
      // afterCR survives between blocks, so a CR LF split across two reads still ends one line.
      if (c == '\n' && afterCR) {
        afterCR = false;
        continue;
      }
      afterCR = c == '\r';
      if (c == '\r' || c == '\n') {
        done = number == Line;
        ++number;
      } else if (number == Line) {
        line.push_back(c);
      }
    }
  }
  ::close(fd);
  return line;
}

std::string MakeUniqueFileName(const std::string& FileName)
{
  // Anything lstat finds, including a broken link, blocks the name unless stat shows it is a
  // folder. A folder with that name does not block it.
  auto isFile = [](const std::string& p) {
    struct stat st{};
    if (::lstat(p.c_str(), &st) != 0) return false;
    return !(::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
  };
  if (!isFile(FileName)) return FileName;
  size_t slash = FileName.find_last_of('/');
  size_t dot = FileName.find_last_of('.');
  // A dot before the last slash belongs to a folder name, so "x.d/name" gives "x.d/name2", while
  // "a/b.txt" gives "a/b2.txt".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) dot = FileName.size();
  const std::string base = FileName.substr(0, dot), ext = FileName.substr(dot);
  for (unsigned long n = 2;; ++n) {
    std::string candidate = base + std::to_string(n) + ext;
    if (!isFile(candidate)) return candidate;
  }
}

bool IsRenamableStatus(int Code)
{
  switch (Code) {
  case 100:
  case 115:
  case 122:
  case 125:
  case 127:
  case 128:
  case 129:
  case 130: return true;
  default: return false;
  }
}

// Each of these codes is also renamable.
bool IsOkVariantStatus(int Code) { return Code == 128 || Code == 129 || Code == 130; }
