#pragma once
#include <string>

// The files of the previous major version.
enum TOldPathKind { opkGlobalSettings, opkDataFolder, opkMethodList, opkSettings, opkPatternList };

// Finds the previous major version's settings and imports what the new version has not got
// yet. Used once at a start without settings of our own.
class TVersionConvert {
public:
  // ConfigExisted: whether "config.json" existed when the program started, recorded before
  // anything could save it (the language window at the first start does). It stands for the
  // file in every question below.
  explicit TVersionConvert(bool ConfigExisted);

  // The old path of a kind. Raises std::invalid_argument "FileIndex key not supported" for
  // any other kind.
  std::string GetOldPath(int Kind);
  // True when there were no settings of our own and the old settings are of a 3.88 or later
  // 3.x build; VersionText is the old build as "3.88" whenever it could be read.
  bool FindOldSettings(std::string& VersionText);
  // The old patterns, method list and settings, each only where we have none.
  void ImportOldSettings();
  // Reads the old settings into Config and saves it.
  void ImportSettings();

  // Forgets the old data folder computed so far (tests change the environment).
  static void ClearCache();

private:
  bool FConfigExisted;
};
