/*
 * Finds the previous major version's files and imports what the new version lacks. GetOldPath
 * works out the old data folder once, from the "location" value in the old global ini, and caches
 * it until ClearCache. FindOldSettings decides whether an import applies. ImportOldSettings takes
 * the patterns, the method list and the settings, each only where nothing of our own exists.
 * ImportSettings maps the old ini keys onto Config, replacing invalid values with defaults, and
 * saves it.
 */
#include "settings/VersionConvert.h"

#include "settings/AppPath.h"
#include "settings/Config.h"
#include "util/AtomicFile.h"
#include "util/Identity.h"
#include "util/IniFile.h"
#include "util/TextUtils.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

// Shared by all instances and empty until GetOldPath first needs the data folder.
std::optional<std::string> g_OldDataFolder;

std::string WithSlash(std::string Path)
{
  // "a/b" becomes "a/b/", and "" becomes "/".
  if (Path.empty() || Path.back() != '/') Path += '/';
  return Path;
}

// Where the old version kept its per-user data: the user's data home, as it stood for the
// roaming application data.
std::string UserDataHome()
{
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // Only an absolute XDG_DATA_HOME is used; a relative one falls back to HOME. An unset or empty
  // HOME gives "/.local/share/".
  if (xdg && xdg[0] == '/') return WithSlash(xdg);
  const char* home = std::getenv("HOME");
  return WithSlash(home && *home ? home : "/") + ".local/share/";
}

TIniFile ReadOldIni(const std::string& Path)
{
  TIniFile ini;
  // The old version's ini files are read as UTF-16.
  ini.LoadFromUtf16File(Path);
  return ini;
}

// Copies Source to Dest only when Dest does not exist; never overwrites, never reports.
void CopyWithoutOverwrite(const std::string& Source, const std::string& Dest)
{
  std::string bytes;
  if (!ReadFileBytes(Source, bytes)) return;
  // O_EXCL makes the open fail when Dest already exists, even if it appeared after the caller's
  // check, so nothing is ever overwritten.
  const int fd = ::open(Dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const bool written = WriteAll(fd, bytes);
  const bool closed = ::close(fd) == 0;
  // A half copy would be read as a damaged method list at every start.
  if (!written || !closed) ::unlink(Dest.c_str());
}

std::vector<std::string> TextLines(const std::string& Text)
{
  std::vector<std::string> lines;
  size_t pos = Text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  while (pos < Text.size()) {
    size_t end = Text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = Text.size();
    // CR, LF and CRLF each end a line, and empty lines are dropped: "a\r\n\r\nb" gives ["a", "b"].
    if (end > pos) lines.push_back(Text.substr(pos, end - pos));
    pos = end;
    if (pos < Text.size() && Text[pos] == '\r') ++pos;
    if (pos < Text.size() && Text[pos] == '\n') ++pos;
  }
  return lines;
}

} // namespace

TVersionConvert::TVersionConvert(bool ConfigExisted) : FConfigExisted(ConfigExisted) {}

void TVersionConvert::ClearCache() { g_OldDataFolder.reset(); }

std::string TVersionConvert::GetOldPath(int Kind)
{
  // The global settings do not depend on the data folder, so the recursive call below returns here
  // at once instead of looping.
  if (Kind == opkGlobalSettings) return ProgramFolder() + "globalsettings.ini";
  if (!g_OldDataFolder) {
    // A location of 1 means the "Data/" folder beside the program; any other value, including a
    // missing one, means the user's data home.
    const int location = ReadOldIni(GetOldPath(opkGlobalSettings)).ReadInteger("globalsettings", "location", 0);
    g_OldDataFolder = location == 1 ? ProgramFolder() + "Data/" : UserDataHome() + "Quorbit/Tolvane 3/Data/";
  }
  switch (Kind) {
  case opkDataFolder: return *g_OldDataFolder;
  case opkMethodList: return *g_OldDataFolder + "methods.ini";
  case opkSettings: return *g_OldDataFolder + "settings.ini";
  case opkPatternList: return *g_OldDataFolder + "paternlist.dat";
  default: throw std::invalid_argument("FileIndex key not supported");
  }
}

bool TVersionConvert::FindOldSettings(std::string& VersionText)
{
  VersionText.clear();
  // The recorded state, not the file: the language chosen at the first start has saved it since.
  if (FConfigExisted) return false;
  const std::string path = GetOldPath(opkSettings);
  if (!PathExists(path)) return false;
  // A missing "ver" reads as 0, which sets VersionText from 0 and returns false.
  const int32_t version = ReadOldIni(path).ReadInteger("Tolvane", "ver", 0);
  VersionText = VersionToStr(version);
  // 3880000 is accepted, and 4000000 or more is not.
  return version >= 3880000 && version < 4000000;
}

void TVersionConvert::ImportOldSettings()
{
  const std::string patterns = GetOldPath(opkPatternList);
  std::string text;
  // Patterns are taken only when Config has none, and a failed read leaves them empty.
  if (Config.Patterns.empty() && PathExists(patterns) && ReadFileBytes(patterns, text)) Config.Patterns = TextLines(text);
  const std::string methods = GetOldPath(opkMethodList);
  // The copy is tried only when our list is missing and the data folder exists or could be made.
  if (!PathExists(GetAppPath(apkMethodList)) && PathExists(methods) && ForceDirectories(GetAppPath(apkDataFolder)))
    CopyWithoutOverwrite(methods, GetAppPath(apkMethodList));
  if (!FConfigExisted && PathExists(GetOldPath(opkSettings)))
    ImportSettings();
}

void TVersionConvert::ImportSettings()
{
  const TIniFile ini = ReadOldIni(GetOldPath(opkSettings));
  const std::string s = "Tolvane";
  auto lower = [](const std::string& Value) { return LowerAscii(Value); };

  std::string replaceChar = ini.ReadString(s, "ReplaceChar", "_");
  // The whole value is searched for inside InvalidFileNameChars, so a single invalid character
  // becomes "_". An empty value does too, because find("") returns 0.
  if (InvalidFileNameChars.find(replaceChar) != std::string_view::npos) replaceChar = "_";
  Config.RenameReplaceChar = replaceChar;
  Config.MainListGrid = ini.ReadBool("wndset-Main", "ShowGrid", false);
  Config.MainHelpGettingStarted = ini.ReadBool(s, "ShowHelpGettingStarted", true);
  Config.RenameIncNrZeroPadding = ini.ReadBool(s, "UseZeroPadding", true);
  Config.MainCheckForUpdates = ini.ReadBool(s, "CheckForUpdatesAtStart", true);
  // Lowercased so that a value such as "DateTaken" still maps to a field.
  Config.ImageDateField = TConfig::NameToDateField(lower(ini.ReadString(s, "EXIFFieldForImageDate", "datetaken")));
  Config.MainMethodQuickAdd = ini.ReadBool(s, "ShowMethodButtonBar", true);
  Config.MainStartButtonLeft = ini.ReadBool(s, "StartButtonLeft", false);
  Config.MainSkipPreRenaming = ini.ReadBool(s, "SkipPreRenaming", false);
  Config.MainMenuGroupNames = ini.ReadBool(s, "MenuGroupNames", true);
  Config.RenameIncNrSkipUnchecked = ini.ReadBool(s, "CheckedAffectsIncNr", false);
  std::string separator = ini.ReadString(s, "WordSeparator", " .,_-()[]{}!");
  // Surrounding quotes are stripped, so "\" .,\"" becomes " .,". A lone '"' is kept because its
  // size is 1.
  if (separator.size() > 1 && separator.front() == '"' && separator.back() == '"')
    separator = separator.substr(1, separator.size() - 2);
  Config.RenameWordSeparator = separator;
  Config.RenamePairRename = ini.ReadBool(s, "PairRename", true);
  // Never below 25000: 10000 gives 25000, while 50000 is kept.
  Config.MainListLimit = std::max<int32_t>(25000, ini.ReadInteger(s, "FileListLimit", 25000));
  Config.ScriptEditorTabSize = ini.ReadInteger(s, "ScriptEditorTabIndentSize", 2);
  Config.ScriptEditorScrollPastEol = ini.ReadBool(s, "ScriptEditorScrollPastEOL", true);
  Config.VideoDontAnalyze = ini.ReadBool(s, "DontAnalyzeVideo", false);
  Config.MusicDontAnalyze = ini.ReadBool(s, "DontAnalyzeMusic", false);
  Config.ImageDontAnalyze = ini.ReadBool(s, "DontAnalyzeImage", false);
  Config.MainDragDropSort = ini.ReadBool(s, "DragDropSort", true);
  std::string position = lower(ini.ReadString(s, "MenuPosition", "auto"));
  // Any value other than the two accepted ones, compared after lowercasing, falls back to "auto".
  Config.MainMenuPosition = position == "top" || position == "list" ? position : "auto";
  std::string sizing = lower(ini.ReadString(s, "MenuSizing", "compact"));
  Config.SetMenuSizing(sizing == "normal" || sizing == "supercompact" ? sizing : "compact");
  const std::string sizing2 = lower(ini.ReadString(s, "MenuSizing2", "compact"));
  Config.MainMenuSizing2 = sizing2 == "normal" ? sizing2 : "compact";
  // The data folder is created before Save; the result of ForceDirectories is not checked.
  ForceDirectories(GetAppPath(apkDataFolder));
  Config.Save();
}
