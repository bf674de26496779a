#pragma once
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// What the per-user desktop registrations (the ".tolv" association and the file-manager
// entries) share: the XDG folders, quoting by each file format's rules, and the key files.

// A registration step that failed: a file that cannot be read, parsed or written, a cache
// updater that failed, or a program path that a format cannot carry exactly.
class EDesktopFileError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME and $XDG_CONFIG_HOME (absolute values only; else ~/.local/share and
// ~/.config), without a trailing slash.
std::string XdgDataHome();
std::string XdgConfigHome();

// The full path of the running program (/proc/self/exe).
std::string RunningProgramPath();

// Raises EDesktopFileError unless Path is valid UTF-8 without control characters: no format
// here can carry those exactly.
void CheckCarriablePath(const std::string& Path);

// One argument of a Desktop Entry "Exec" value, as written in the file: in double quotes with
// '"', '`', '$' and '\' escaped, then the key file's own backslash escape, and "%" as "%%".
std::string DesktopExecArgument(const std::string& Arg);
// The same argument for a POSIX shell: in single quotes.
std::string ShellArgument(const std::string& Arg);
// Splits an "Exec" value as written in a key file into its arguments (field codes stay).
// Raises EDesktopFileError for an unterminated quote.
std::vector<std::string> SplitDesktopExec(const std::string& Value);

// A key file (".desktop", "mimeapps.list") as lines, for editing one key and keeping the rest.
class TKeyFileLines {
public:
  // Reads Path; a missing or empty file gives no lines. Raises EDesktopFileError when the
  // file cannot be read or holds a line that is no group, key, comment or blank line.
  void Load(const std::string& Path);
  // The raw (still escaped) value of Key in Group, if there is one.
  std::optional<std::string> Find(const std::string& Group, const std::string& Key) const;
  // Sets Key in Group, replacing its first line or appending it to the group (appended to
  // the file when the group is missing).
  void Set(const std::string& Group, const std::string& Key, const std::string& Value);
  // Removes every line of Key in Group whose value is Value; true when one was removed.
  bool RemoveIf(const std::string& Group, const std::string& Key, const std::string& Value);
  std::string Text() const;
  bool Empty() const;

private:
  std::vector<std::string> FLines;
};

// Writes Data whole (atomic write), creating the folders; a Mode other than 0 is given to
// the file (otherwise a replaced file keeps its own).
void WriteDesktopFile(const std::string& Path, const std::string& Data, unsigned Mode = 0);
// Deletes Path when it exists; raises EDesktopFileError when it cannot.
void RemoveDesktopFile(const std::string& Path);

// Runs a desktop cache updater (update-mime-database, update-desktop-database) on Folder.
// A folder that does not exist is passed over (nothing to update), and so is a program that is
// not installed when Optional; a failing run raises.
void RunCacheUpdater(const std::string& Program, const std::string& Folder, bool Optional);
