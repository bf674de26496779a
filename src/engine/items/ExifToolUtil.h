#pragma once
#include "engine/items/RenInfo.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

// exiftool cannot be found: "ExifTool not found (<the path tried>)".
class EExifToolError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// What exiftool said of itself at start-up (TExifToolUtil::LoadInfo); empty until then, and
// empty for good when it could not be asked. Extensions are lower case with their dot, sorted.
extern std::string ExifToolVersion;
extern std::vector<std::string> ExifToolReadableExts;
extern std::vector<std::string> ExifToolWritableExts;

// How long exiftool may take, in milliseconds: a read is given a base plus a share per file.
// Tests shorten them.
struct TExifToolTimeLimits {
  int64_t Info = 5000;
  int64_t ReadBase = 7000;
  int64_t ReadPerFile = 750;
  int64_t Write = 5000;
};
extern TExifToolTimeLimits ExifToolTimeLimits;

// The one place that talks to the outside exiftool program. It is started with an argument
// vector (no shell) and a time limit; all items of a run are read by one start of it.
// Instances are short-lived: one per operation.
class TExifToolUtil {
public:
  // ExePath: "exiftool" in the program folder when it is an executable file there (a bundle),
  // else the first one on the PATH, else the program folder's (which then does not exist).
  TExifToolUtil();

  // Asks exiftool for its version and the extensions it reads and writes; never raises.
  void LoadInfo();
  // True for a file with content whose extension exiftool reads, and whose name exiftool can
  // neither take for an option (a leading "-" or ".") nor split apart (a control character:
  // it reads one argument per line and marks files by lines of their own).
  bool CanRead(const TRenInfo& Item) const;
  // Reads the values of every item still unread (ExifToolFetched false), in one start of
  // exiftool. Items it cannot read are marked read with no values. A file exiftool gives no
  // answer for (gone, unreadable) gets status 125 over 100 and no values; the others keep
  // their own values whatever order the answer comes in. Raises EExifToolError when
  // exiftool is missing and EFileLauncherException when it cannot start or runs out of time;
  // the items then stay unread.
  void ReadItems(const TRenInfoList& Items);
  void ReadItem(TRenInfo& Item);
  // Writes one field into one file (the original is replaced). Tag must be a plain tag name,
  // optionally with its group ("Title", "XMP-dc:Title"); anything else raises
  // std::invalid_argument, because exiftool would read it as an operation of its own. Raises
  // like ReadItems, and EFileLauncherException when exiftool reports a failure.
  void WriteTags(const std::string& FileName, const std::string& Tag, const std::string& Value);

  // The fields that may be written, one a line of "writeable.txt"; raises when it cannot be read.
  static std::vector<std::string> LoadWritableTags();
  static bool IsWritableExt(const std::string& Extension);
  // True when ExePath names an executable file.
  bool Exists() const;
  // Installs the bridge as the items' reader of exiftool values (file information and runs).
  static void InstallItemHooks();

  int64_t Timeout = 0; // milliseconds, set by each operation
  std::string ExePath;

private:
  void Run(const std::vector<std::string>& Arguments, const TRenInfoList& Items, const std::string& OutputFile);
  void ParseOutput(const std::vector<std::string>& Lines, const TRenInfoList& Items);
  void RaiseIfMissing() const;
};
