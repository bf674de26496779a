#pragma once
#include "settings/ColumnList.h"
#include "settings/GlobalSettings.h"
#include "settings/MethodDefaults.h"
#include "settings/WindowSizeList.h"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <map>
#include <string>
#include <vector>

// Which date an image date operation uses.
enum TImageDateField : int32_t {
  idfDateTaken = 0,
  idfDateDigitized = 1,
  idfDateTimeOriginal = 2,
  idfGpsDateTime = 3,
  idfModifyDate = 4,
  idfDateCreated = 5,
  idfCreateDate = 6,
};

// Every user setting, kept in "config.json" in the data folder. One instance: `Config`.
class TConfig {
public:
  TConfig();

  void SetDefaults();
  void Load();
  void SafeLoad();
  void Save();
  nlohmann::ordered_json ReadJSONFile() const;
  void WriteJSONFile(const std::string& Text) const;
  void SetMenuSizing(const std::string& Value);
  static std::string DateFieldToName(TImageDateField Value);
  static TImageDateField NameToDateField(const std::string& Name);

  int32_t GetSettingsLocation();
  bool IsPortable();
  void SetSettingsLocation(int32_t Value);
  bool CanChangeLocation();
  bool IsInProgramFiles() const;

  // The preset-file association and the file managers' context-menu entry, per user and in
  // this process (no elevated copy is needed). The setters raise EDesktopFileError.
  bool IsFileAssociated() const;
  void SetFileAssociation(bool Associate);
  bool IsContextMenuRegistered() const;
  void RegisterContextMenu(bool Register);

  // The placement stored under a window's name; a new one is stored when there is none.
  TWindowSize& GetWindowSize(const std::string& Name) { return WindowSizes.Get(Name); }
  // The stored defaults of a method identifier (owned by the store), or nullptr.
  const nlohmann::ordered_json* GetMethodDefaults(const std::string& Identifier) const
  {
    return MethodDefaults.Get(Identifier);
  }
  void SetMethodDefaults(const std::string& Identifier, nlohmann::ordered_json Settings)
  {
    MethodDefaults.Set(Identifier, std::move(Settings));
  }

  std::string Language;
  std::string RenameReplaceChar;
  bool RenameIncNrZeroPadding = true;
  bool RenameIncNrSkipUnchecked = false;
  std::string RenameWordSeparator;
  bool RenamePairRename = true;
  bool MainListGrid = false;
  int32_t MainListLimit = 25000;
  bool MainHelpGettingStarted = true;
  bool MainCheckForUpdates = true;
  bool MainMethodQuickAdd = true;
  bool MainStartButtonLeft = false;
  bool MainSkipPreRenaming = false;
  int32_t MainAddFilesAfterBatch = 0;
  bool MainDragDropSort = true;
  bool MainMenuGroupNames = true;
  std::string MainMenuPosition;
  std::string MainMenuSizing;
  std::string MainMenuSizing2;
  int32_t MainLeftPanelWidth = 360;
  bool MainFolderMode = false;
  std::string MainMethodsFolder;
  std::string MainFolderPanelPath;
  bool MainFolderPanelShowFiles = false;
  bool MainExtensionChangeWarning = true;
  // The user guide's site ("https://..."); empty: no guide, so help opens nothing.
  std::string MainUserGuideSite;
  std::string ColorMode;
  int32_t ScriptEditorTabSize = 2;
  int32_t ScriptEditorFontSize = 10;
  bool ScriptEditorScrollPastEol = true;
  TImageDateField ImageDateField = idfDateTaken;
  bool ImageDontAnalyze = false;
  bool VideoDontAnalyze = false;
  bool MusicDontAnalyze = false;
  bool DocumentDontAnalyze = false;
  int32_t ImageGpsPopulationMin = 1000;
  // The base address of the reverse-geocoding service; empty, so no position leaves the
  // machine until the user names one.
  std::string ImageGpsGeoServer;
  bool AddDirSubfolders = true;
  std::string AddDirPath;
  std::string AddDirMask;
  std::string AddDirRegex;
  bool AddDirNotMatching = false;
  int32_t InsertTagPageIndex = 1;
  std::string UndoListviewColumnsWidth;
  std::string AddFolderChoiceFiles;
  bool AddFolderChoiceSubfolders = true;
  std::string AddFolderChoiceMask;
  std::string AddFolderChoiceRegex;
  bool AddFolderChoiceNotMatching = false;
  bool AddFolderChoiceAddRootFolders = true;
  bool AddFolderChoiceAddSubfolders = false;
  std::string CsvImportBaseFolder;
  std::string CsvImportSeparator;
  bool CsvImportHeader = false;
  int32_t CsvImportColumnOriginal = 1;
  int32_t CsvImportColumnNew = 2;
  int32_t CsvImportEncoding = 0;
  int32_t CsvSettingsEncoding = 0;
  std::string CsvSettingsSeparator;
  bool CsvSettingsHeader = true;
  std::string CsvSettingsQuote;
  bool CsvSettingsQuoteAll = false;
  int32_t JsConsoleFilterIndex = 0;
  std::string JsConsoleFilterMatch;
  int32_t JsConsoleFilterMatchIndex = 1;

  TColumnList ColumnsFiles;
  TColumnList ColumnsFolders;
  TWindowSizeList WindowSizes;
  TMethodDefaults MethodDefaults;

  std::vector<std::string> MethodsRecent; // newest first; lookups ignore case
  std::vector<std::string> Patterns;
  std::vector<std::string> FavTags;

  TGlobalSettings GlobalSettings;

private:
  // Sub-stores whose JSON could not be read, by key: they keep their defaults, and the
  // JSON is written back as it was, so a save never wipes what the user had.
  std::map<std::string, nlohmann::ordered_json> UnreadSubStores;
};

extern TConfig Config;
