#pragma once
#include <string>

enum TAppPathKind {
  apkDataFolder,
  apkUndoFolder,
  apkLangFolder,
  apkGlobalSettings,
  apkPresetFolder,
  apkMethodList,
  apkUpdateIni,
  apkWritableTags,
  apkProgramFolder,
  apkTempFolder,
  apkConfigFile,
};

// The path of one of the program's own files or folders. Folders end in "/".
// Raises "Unknown file type" for a value that is not a kind.
std::string GetAppPath(TAppPathKind Kind);
// Reads the location from "globalsettings", builds the data folder and creates it.
std::string GetDataFolder();
// The data folder a location selects (1 portable, anything else per user); touches no disk.
std::string BuildDataFolderPath(int Location);
void ForgetDataFolder();
// Copies a folder tree, skipping hidden entries; files replace files of the same name.
void CopyFolderContents(const std::string& Source, const std::string& Target, bool NoTimes);

// The folder of the running program (binDir) and the folder of its shipped resources
// (resDir: binDir when it holds "Lang", else binDir/../share/tolvane/), both ending in "/".
std::string ProgramFolder();
std::string ResourceFolder();
// Tests point the program folder at a fake tree; an empty value returns to /proc/self/exe.
void SetProgramFolderForTesting(const std::string& Folder);
