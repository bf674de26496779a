/*
 * Shared helpers for writing per-user desktop registration files. Locations come from the XDG
 * folders and the program path from /proc, and a path is checked once before any format tries to
 * hold it. Arguments are quoted for Desktop Entry Exec values or a POSIX shell, and
 * SplitDesktopExec reverses the Exec quoting in the opposite order. TKeyFileLines keeps a key file
 * as its raw lines, so single keys can be set or removed while comments, order and other groups
 * come back unchanged from Text. The file-system helpers turn every failure into
 * EDesktopFileError, so callers catch one exception type.
 */
#include "settings/DesktopFiles.h"

#include "util/AtomicFile.h"
#include "util/FileLauncher.h"
#include "util/Utf8Case.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Example: with XDG_CONFIG_HOME unset and HOME=/home/u/, the trailing slash is dropped and the
// result is /home/u/.config; an unset or empty HOME gives /.config.
std::string XdgFolder(const char* Name, const char* Fallback)
{
  const char* v = std::getenv(Name);
  // XDG variables must hold absolute paths; anything else is ignored.
  if (v && v[0] == '/') return v;
  const char* home = std::getenv("HOME");
  std::string h = home && *home ? home : "/";
  if (h.back() == '/') h.pop_back();
  return h + "/" + Fallback;
}

// Undoes the key file's escapes of string values (\s \n \t \r \\).
std::string UnescapeKeyValue(const std::string& V)
{
  std::string out;
  for (size_t i = 0; i < V.size(); ++i) {
    // A lone backslash at the very end is kept as it is; an unknown escape such as
    // backslash-semicolon gives just the semicolon.
    if (V[i] != '\\' || i + 1 == V.size()) {
      out += V[i];
      continue;
    }
    char c = V[++i];
    switch (c) {
    case 's': out += ' '; break;
    case 'n': out += '\n'; break;
    case 't': out += '\t'; break;
    case 'r': out += '\r'; break;
    default: out += c; break;
    }
  }
  return out;
}

std::string TrimLeft(const std::string& S)
{
  size_t p = S.find_first_not_of(" \t");
  return p == std::string::npos ? std::string() : S.substr(p);
}

std::string TrimRight(std::string S)
{
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t')) S.pop_back();
  return S;
}

bool IsGroupLine(const std::string& Line) { return Line.size() >= 2 && Line.front() == '[' && Line.back() == ']'; }

// The key of a "key=value" line (blanks around it dropped), or empty.
std::string KeyOf(const std::string& Line, std::string* Value = nullptr)
{
  std::string l = TrimLeft(Line);
  // Comments, group headers and lines without '=' have no key. Example: "  Exec = foo " gives key
  // Exec and value "foo ", whose end callers trim themselves.
  if (l.empty() || l[0] == '#' || l[0] == '[') return {};
  size_t eq = l.find('=');
  if (eq == std::string::npos) return {};
  if (Value) *Value = TrimLeft(l.substr(eq + 1));
  return TrimRight(l.substr(0, eq));
}

} // namespace

std::string XdgDataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }
std::string XdgConfigHome() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::string RunningProgramPath()
{
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.string();
}

void CheckCarriablePath(const std::string& Path)
{
  bool control = false;
  // Every byte is scanned, so a newline anywhere, which would end a key-file line, is caught too.
  for (unsigned char c : Path)
    if (c < 0x20 || c == 0x7F) control = true;
  if (control || !IsValidUtf8(Path) || Path.empty())
    throw EDesktopFileError("The program path cannot be written into a desktop file: \"" + Path + "\"");
}

std::string DesktopExecArgument(const std::string& Arg)
{
  // Example: the path a\b"c becomes "a\\b\"c" under Exec quoting, then the key-file pass doubles
  // each backslash, giving "a\\\\b\\"c" in the file; a % becomes %%.
  std::string quoted = "\"";
  for (char c : Arg) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\')
      out += "\\\\";
    else if (c == '%')
      out += "%%";
    else
      out += c;
  }
  return out;
}

std::string ShellArgument(const std::string& Arg)
{
  std::string out = "'";
  for (char c : Arg) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::vector<std::string> SplitDesktopExec(const std::string& Value)
{
  // Key-file escapes are undone first, then Exec quoting, then the "%%" pairs, the reverse of
  // DesktopExecArgument. Example: "a\\\\b" in the file becomes "a\\b", then the argument a\b.
  const std::string v = UnescapeKeyValue(Value);
  std::vector<std::string> args;
  std::string cur;
  bool have = false, quoted = false;
  for (size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (quoted) {
      // Inside quotes a backslash escapes only the four characters DesktopExecArgument escapes;
      // before any other character it stays literal.
      if (c == '\\' && i + 1 < v.size() && std::strchr("\"`$\\", v[i + 1])) {
        cur += v[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        cur += c;
      }
    } else if (c == '"') {
      // have is set here so that a quoted empty string "" still yields an empty argument.
      quoted = have = true;
    } else if (c == ' ') {
      // Only spaces separate arguments, and runs of spaces give no empty ones.
      if (have) args.push_back(cur);
      cur.clear();
      have = false;
    } else {
      cur += c;
      have = true;
    }
  }
  if (quoted) throw EDesktopFileError("Unterminated quote in \"" + Value + "\"");
  if (have) args.push_back(cur);
  for (std::string& a : args) {
    std::string plain;
    for (size_t i = 0; i < a.size(); ++i) {
      plain += a[i];
      // Example: 50%%x becomes 50%x, while a single % as in %F is kept, so field codes come back
      // unchanged.
      if (a[i] == '%' && i + 1 < a.size() && a[i + 1] == '%') ++i;
    }
    a = plain;
  }
  return args;
}

void TKeyFileLines::Load(const std::string& Path)
{
  // Cleared first, so a missing file leaves no lines rather than those of an earlier Load.
  FLines.clear();
  std::string data;
  if (!ReadFileBytes(Path, data)) {
    if (errno == ENOENT) return;
    throw EDesktopFileError("Cannot read \"" + Path + "\": " + std::strerror(errno));
  }
  // A NUL byte marks a binary file, which must not be rewritten as lines.
  if (data.find('\0') != std::string::npos)
    throw EDesktopFileError("Cannot parse \"" + Path + "\": it is not a text file");
  size_t start = 0;
  while (start < data.size()) {
    size_t end = data.find('\n', start);
    // A last line without a newline is still read and a final newline adds no empty line, so Text
    // gives back the file apart from stripped carriage returns and a final newline it always adds.
    if (end == std::string::npos) end = data.size();
    std::string line = data.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::string l = TrimLeft(line);
    // The line number is 1-based: the lines kept so far plus this one.
    if (!l.empty() && l[0] != '#' && !IsGroupLine(TrimRight(l)) && l.find('=') == std::string::npos)
      throw EDesktopFileError("Cannot parse \"" + Path + "\": line " + std::to_string(FLines.size() + 1));
    FLines.push_back(line);
    start = end + 1;
  }
}

std::optional<std::string> TKeyFileLines::Find(const std::string& Group, const std::string& Key) const
{
  bool in = false;
  for (const std::string& line : FLines) {
    std::string l = TrimRight(TrimLeft(line));
    if (IsGroupLine(l)) {
      in = l == "[" + Group + "]";
      continue;
    }
    // Keys before any group header are never matched, and only the first matching key of the group
    // counts.
    if (!in) continue;
    std::string value;
    if (KeyOf(line, &value) == Key) return TrimRight(value);
  }
  return std::nullopt;
}

void TKeyFileLines::Set(const std::string& Group, const std::string& Key, const std::string& Value)
{
  const std::string entry = Key + "=" + Value;
  bool in = false;
  size_t insertAt = std::string::npos;
  for (size_t i = 0; i < FLines.size(); ++i) {
    std::string l = TrimRight(TrimLeft(FLines[i]));
    if (IsGroupLine(l)) {
      // Stopping at the next header means only the first copy of a repeated group is edited.
      if (in) break;
      in = l == "[" + Group + "]";
      // insertAt starts right after the header, so an empty group gets the key as its first line.
      if (in) insertAt = i + 1;
      continue;
    }
    if (!in) continue;
    if (KeyOf(FLines[i]) == Key) {
      FLines[i] = entry;
      return;
    }
    // New keys go after the group's last key, before the blank lines that end it.
    if (!l.empty()) insertAt = i + 1;
  }
  // Example: lines "[A]", "x=1", "", "[B]" with Set("A", "y", "2") give insertAt 2, so y=2 lands
  // after x=1 and the blank line before [B] stays.
  if (insertAt != std::string::npos) {
    FLines.insert(FLines.begin() + static_cast<long>(insertAt), entry);
    return;
  }
  // A missing group goes at the end, after a blank separator unless the file already ends in a
  // blank line.
  if (!FLines.empty() && !TrimLeft(FLines.back()).empty()) FLines.push_back("");
  FLines.push_back("[" + Group + "]");
  FLines.push_back(entry);
}

bool TKeyFileLines::RemoveIf(const std::string& Group, const std::string& Key, const std::string& Value)
{
  bool in = false, removed = false;
  for (size_t i = 0; i < FLines.size();) {
    std::string l = TrimRight(TrimLeft(FLines[i]));
    // Unlike Set, the scan covers the whole file, so matches in every copy of a repeated group go;
    // after an erase the index stays put to test the line that moved into it.
    if (IsGroupLine(l)) in = l == "[" + Group + "]";
    std::string value;
    if (in && !IsGroupLine(l) && KeyOf(FLines[i], &value) == Key && TrimRight(value) == Value) {
      FLines.erase(FLines.begin() + static_cast<long>(i));
      removed = true;
      continue;
    }
    ++i;
  }
  return removed;
}

std::string TKeyFileLines::Text() const
{
  std::string out;
  for (const std::string& l : FLines) out += l + "\n";
  return out;
}

bool TKeyFileLines::Empty() const
{
  for (const std::string& l : FLines)
    if (!TrimLeft(l).empty()) return false;
  return true;
}

void WriteDesktopFile(const std::string& Path, const std::string& Data, unsigned Mode)
{
  // The folder is everything before the last slash of Path.
  const std::string folder = Path.substr(0, Path.rfind('/'));
  if (!ForceDirectories(folder))
    throw EDesktopFileError("Cannot create folder \"" + folder + "\": " + std::strerror(errno));
  try {
    // Failures of the atomic write become EDesktopFileError so callers handle one exception type.
    WriteFileAtomic(Path, Data);
  } catch (const std::runtime_error& e) {
    throw EDesktopFileError(e.what());
  }
  // The mode is applied after the write, to the file now at Path.
  if (Mode != 0 && ::chmod(Path.c_str(), Mode) != 0)
    throw EDesktopFileError("Cannot set the mode of \"" + Path + "\": " + std::strerror(errno));
}

void RemoveDesktopFile(const std::string& Path)
{
  // A file that is already missing counts as removed.
  if (::unlink(Path.c_str()) != 0 && errno != ENOENT)
    throw EDesktopFileError("Cannot delete \"" + Path + "\": " + std::strerror(errno));
}

namespace {

bool InPath(const std::string& Program)
{
  const char* path = std::getenv("PATH");
  // Without PATH a common default search path is used; empty entries are skipped instead of
  // meaning the current folder.
  std::string p = path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t start = 0;
  // The <= lets the entry after the last colon be checked as well.
  while (start <= p.size()) {
    size_t end = p.find(':', start);
    if (end == std::string::npos) end = p.size();
    std::string dir = p.substr(start, end - start);
    if (!dir.empty() && ::access((dir + "/" + Program).c_str(), X_OK) == 0) return true;
    start = end + 1;
  }
  return false;
}

} // namespace

void RunCacheUpdater(const std::string& Program, const std::string& Folder, bool Optional)
{
  // Nothing was ever registered there: there is no cache to bring up to date.
  struct stat st{};
  // A missing folder, or a path that is not a folder, returns quietly whatever Optional says.
  if (::stat(Folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // An optional updater not found in PATH is skipped; a required one is always run.
  if (Optional && !InPath(Program)) return;
  try {
    TFileLauncher::RunWithTimeout(Program, {Folder}, 30000, false);
  } catch (const EFileLauncherException& e) {
    // Any launcher failure is reported as EDesktopFileError naming the program and the folder.
    throw EDesktopFileError(Program + " failed on \"" + Folder + "\"");
  }
}
