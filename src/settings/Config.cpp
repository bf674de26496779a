/*
 * Loads and saves the program's settings as one JSON object in the data folder, held in the global
 * Config. Plain values go through the Keys table, whose member pointers let ReadKey and WriteKey
 * treat strings, booleans and integers alike. Column layouts and other nested settings go through
 * SubStores, and lists of strings through StringLists. Load reads over the current values and then
 * corrects some keys; a sub-store that cannot be parsed is kept as raw JSON in UnreadSubStores,
 * and Save writes it back unchanged. Save reads the file again first, so keys outside these tables
 * survive.
 */
#include "settings/Config.h"

#include "settings/AppPath.h"
#include "settings/ContextMenu.h"
#include "settings/FileAssociation.h"
#include "util/AtomicFile.h"
#include "util/Identity.h"
#include "util/IniFile.h"
#include "util/JsonValue.h"
#include "util/TextUtils.h"

#include <cstdio>
#include <stdexcept>
#include <unistd.h>
#include <variant>

using json = nlohmann::ordered_json;

TConfig Config;

namespace {

using TField = std::variant<std::string TConfig::*, bool TConfig::*, int32_t TConfig::*>;
// One plain key: its JSON name and the TConfig member it maps to. The variant's alternative
// decides how the value is read and checked.
struct TKey {
  const char* Name;
  TField Field;
};

// The plain keys in the order they are read and written.
const TKey Keys[] = {
  {"language", &TConfig::Language},
  {"rename.replacechar", &TConfig::RenameReplaceChar},
  {"rename.incnr.zeropadding", &TConfig::RenameIncNrZeroPadding},
  {"rename.incnr.skipunchecked", &TConfig::RenameIncNrSkipUnchecked},
  {"rename.wordseparator", &TConfig::RenameWordSeparator},
  {"rename.pairrename", &TConfig::RenamePairRename},
  {"main.list.grid", &TConfig::MainListGrid},
  {"main.list.limit", &TConfig::MainListLimit},
  {"main.helpgettingstarted", &TConfig::MainHelpGettingStarted},
  {"main.checkforupdates", &TConfig::MainCheckForUpdates},
  {"main.methodquickadd", &TConfig::MainMethodQuickAdd},
  {"main.startbuttonleft", &TConfig::MainStartButtonLeft},
  {"main.skipprerenaming", &TConfig::MainSkipPreRenaming},
  {"main.addfilesafterbatch", &TConfig::MainAddFilesAfterBatch},
  {"main.dragdrop.sort", &TConfig::MainDragDropSort},
  {"main.menu.groupnames", &TConfig::MainMenuGroupNames},
  {"main.menu.position", &TConfig::MainMenuPosition},
  {"main.menu.sizing", &TConfig::MainMenuSizing},
  {"main.menu.sizing2", &TConfig::MainMenuSizing2},
  {"main.leftpanel.width", &TConfig::MainLeftPanelWidth},
  {"main.foldermode", &TConfig::MainFolderMode},
  {"main.methods.folder", &TConfig::MainMethodsFolder},
  {"main.folderpanel.path", &TConfig::MainFolderPanelPath},
  {"main.folderpanel.showfiles", &TConfig::MainFolderPanelShowFiles},
  {"main.extensionchangewarning", &TConfig::MainExtensionChangeWarning},
  {"main.userguide.site", &TConfig::MainUserGuideSite},
  {"colormode", &TConfig::ColorMode},
  {"script.editor.tabsize", &TConfig::ScriptEditorTabSize},
  {"script.editor.fontsize", &TConfig::ScriptEditorFontSize},
  {"script.editor.scrollpasteol", &TConfig::ScriptEditorScrollPastEol},
  {"image.datefield", static_cast<std::string TConfig::*>(nullptr)}, // an enumeration, handled apart
  {"image.dontanalyze", &TConfig::ImageDontAnalyze},
  {"video.dontanalyze", &TConfig::VideoDontAnalyze},
  {"music.dontanalyze", &TConfig::MusicDontAnalyze},
  {"document.dontanalyze", &TConfig::DocumentDontAnalyze},
  {"image.gps.population.min", &TConfig::ImageGpsPopulationMin},
  {"image.gps.geoserver", &TConfig::ImageGpsGeoServer},
  {"adddir.subfolders", &TConfig::AddDirSubfolders},
  {"adddir.path", &TConfig::AddDirPath},
  {"adddir.mask", &TConfig::AddDirMask},
  {"adddir.regex", &TConfig::AddDirRegex},
  {"adddir.notmatching", &TConfig::AddDirNotMatching},
  {"inserttag.pageindex", &TConfig::InsertTagPageIndex},
  {"undo.listview.columns.width", &TConfig::UndoListviewColumnsWidth},
  {"addfolderchoice.files", &TConfig::AddFolderChoiceFiles},
  {"addfolderchoice.subfolders", &TConfig::AddFolderChoiceSubfolders},
  {"addfolderchoice.mask", &TConfig::AddFolderChoiceMask},
  {"addfolderchoice.regex", &TConfig::AddFolderChoiceRegex},
  {"addfolderchoice.notmatching", &TConfig::AddFolderChoiceNotMatching},
  {"addfolderchoice.addrootfolders", &TConfig::AddFolderChoiceAddRootFolders},
  {"addfolderchoice.addsubfolders", &TConfig::AddFolderChoiceAddSubfolders},
  {"csvimport.basefolder", &TConfig::CsvImportBaseFolder},
  {"csvimport.separator", &TConfig::CsvImportSeparator},
  {"csvimport.header", &TConfig::CsvImportHeader},
  {"csvimport.column.original", &TConfig::CsvImportColumnOriginal},
  {"csvimport.column.new", &TConfig::CsvImportColumnNew},
  {"csvimport.encoding", &TConfig::CsvImportEncoding},
  {"csvsettings.encoding", &TConfig::CsvSettingsEncoding},
  {"csvsettings.separator", &TConfig::CsvSettingsSeparator},
  {"csvsettings.header", &TConfig::CsvSettingsHeader},
  {"csvsettings.quote", &TConfig::CsvSettingsQuote},
  {"csvsettings.quoteall", &TConfig::CsvSettingsQuoteAll},
  {"jsconsole.filter.index", &TConfig::JsConsoleFilterIndex},
  {"jsconsole.filter.match", &TConfig::JsConsoleFilterMatch},
  {"jsconsole.filter.matchindex", &TConfig::JsConsoleFilterMatchIndex},
};

// Read apart, so a layout that fails half-way leaves the current one whole.
void ReadLayout(TColumnList& Layout, const json& Value)
{
  TColumnList l;
  l.LoadFromJSON(&Value);
  Layout = std::move(l);
}

// The sub-stores, each read and written by its own type.
struct TSubStore {
  const char* Name;
  // Read may raise EColumnError or ESubStoreError for a value it cannot parse; Load then keeps
  // that value raw.
  void (*Read)(TConfig&, const json&);
  json (*Write)(const TConfig&);
};
const TSubStore SubStores[] = {
  {"columns.files", [](TConfig& c, const json& v) { ReadLayout(c.ColumnsFiles, v); },
   [](const TConfig& c) { return c.ColumnsFiles.SaveToJSON(); }},
  {"columns.folders", [](TConfig& c, const json& v) { ReadLayout(c.ColumnsFolders, v); },
   [](const TConfig& c) { return c.ColumnsFolders.SaveToJSON(); }},
  {"windowsizes", [](TConfig& c, const json& v) { c.WindowSizes.LoadFromJSON(&v); },
   [](const TConfig& c) { return c.WindowSizes.SaveToJSON(); }},
  {"methods.defaults", [](TConfig& c, const json& v) { c.MethodDefaults.LoadFromJSON(&v); },
   [](const TConfig& c) { return c.MethodDefaults.SaveToJSON(); }},
};

struct TStringList {
  const char* Name;
  std::vector<std::string> TConfig::*Field;
};
// Each list is replaced on Load, not merged, so a missing key leaves the list empty.
const TStringList StringLists[] = {
  {"methods.recent", &TConfig::MethodsRecent},
  {"patterns", &TConfig::Patterns},
  {"fav_tags", &TConfig::FavTags},
};

// Several names may map to one value, but DateFieldToName writes one name per value. For example,
// "timedigitized" is read as idfDateDigitized and saved back as "datedigitized".
const struct {
  const char* Name;
  TImageDateField Value;
} DateFieldNames[] = {
  {"datetaken", idfDateTaken},
  {"datedigitized", idfDateDigitized},
  {"timedigitized", idfDateDigitized},
  {"datetimeoriginal", idfDateTimeOriginal},
  {"dateoriginal", idfDateTimeOriginal},
  {"exiftool_datetimeoriginal", idfDateTimeOriginal},
  {"gpsdatetime", idfGpsDateTime},
  {"exiftool_gpsdatetime", idfGpsDateTime},
  {"modifydate", idfModifyDate},
  {"datecreated", idfDateCreated},
  {"createdate", idfCreateDate},
};

// Sets the field only when the JSON value has the field's type; a missing key or a value of
// another type leaves the current value. Must never receive the image.datefield entry, whose
// member pointer is null: Load and Save test for that name before calling.
void ReadKey(TConfig& c, const json& obj, const TKey& key)
{
  auto it = obj.find(key.Name);
  if (it == obj.end()) return;
  const json& v = *it;
  std::visit(
    [&](auto field) {
      using T = std::remove_reference_t<decltype(c.*field)>;
      if constexpr (std::is_same_v<T, std::string>) {
        if (v.is_string()) c.*field = v.get<std::string>();
      } else if constexpr (std::is_same_v<T, bool>) {
        if (v.is_boolean()) c.*field = v.get<bool>();
      } else {
        // Read into a local, so the field changes only when JsonToInt32 accepts the value.
        int32_t i = 0;
        if (JsonToInt32(v, i)) c.*field = i;
      }
    },
    key.Field);
}

void WriteKey(const TConfig& c, json& obj, const TKey& key)
{
  // Each alternative is written as its JSON type: string, boolean or number.
  std::visit([&](auto field) { obj[key.Name] = c.*field; }, key.Field);
}

// Indented by two spaces, with non-ASCII text kept as UTF-8, invalid UTF-8 replaced by U+FFFD
// instead of raising, and a closing newline.
std::string Dump(const json& j) { return j.dump(2, ' ', false, json::error_handler_t::replace) + "\n"; }

} // namespace

TConfig::TConfig() { SetDefaults(); }

// Language, ColorMode, Patterns and FavTags are not set here; Load gives the first two their
// fallbacks when the file lacks them.
void TConfig::SetDefaults()
{
  RenameReplaceChar = "-";
  RenameIncNrZeroPadding = true;
  RenameIncNrSkipUnchecked = false;
  RenameWordSeparator = " .,_-()[]{}!";
  RenamePairRename = true;
  MainListGrid = false;
  MainListLimit = 25000;
  MainHelpGettingStarted = true;
  MainCheckForUpdates = true;
  MainMethodQuickAdd = true;
  MainStartButtonLeft = false;
  MainSkipPreRenaming = false;
  MainAddFilesAfterBatch = 0;
  MainDragDropSort = true;
  MainMenuGroupNames = true;
  MainMenuPosition = "auto";
  MainMenuSizing = "compact";
  MainMenuSizing2 = "compact";
  MainLeftPanelWidth = 360;
  MainFolderMode = false;
  MainFolderPanelPath.clear();
  MainFolderPanelShowFiles = false;
  MainExtensionChangeWarning = true;
  MainUserGuideSite.clear();
  ScriptEditorTabSize = 2;
  ScriptEditorFontSize = 10;
  ScriptEditorScrollPastEol = true;
  ImageDateField = idfDateTaken;
  ImageDontAnalyze = VideoDontAnalyze = MusicDontAnalyze = DocumentDontAnalyze = false;
  ImageGpsPopulationMin = 1000;
  ImageGpsGeoServer.clear();
  AddDirSubfolders = true;
  AddDirPath.clear();
  AddDirMask = "*.*";
  AddDirRegex.clear();
  AddDirNotMatching = false;
  InsertTagPageIndex = 1;
  UndoListviewColumnsWidth.clear();
  AddFolderChoiceFiles = "files";
  AddFolderChoiceSubfolders = true;
  AddFolderChoiceMask = "*.*";
  AddFolderChoiceRegex.clear();
  AddFolderChoiceNotMatching = false;
  AddFolderChoiceAddRootFolders = true;
  AddFolderChoiceAddSubfolders = false;
  CsvImportBaseFolder.clear();
  CsvImportSeparator = ";";
  CsvImportHeader = false;
  CsvImportColumnOriginal = 1;
  CsvImportColumnNew = 2;
  CsvImportEncoding = 0;
  CsvSettingsEncoding = 0;
  CsvSettingsSeparator = ";";
  CsvSettingsHeader = true;
  CsvSettingsQuote = "\"";
  CsvSettingsQuoteAll = false;
  JsConsoleFilterIndex = 0;
  JsConsoleFilterMatch.clear();
  JsConsoleFilterMatchIndex = 1;
  ColumnsFiles.ResetToDefault();
  ColumnsFolders.ResetToDefault();
  WindowSizes.Clear();
  MethodDefaults.Clear();
  UnreadSubStores.clear();
  MethodsRecent.clear();
}

json TConfig::ReadJSONFile() const
{
  std::string path = GetAppPath(apkConfigFile);
  // A missing file reads as an empty object, so Load keeps every current value and Save starts
  // from nothing.
  if (!PathExists(path)) return json::object();
  return ReadJsonObjectFile(path);
}

void TConfig::WriteJSONFile(const std::string& Text) const
{
  if (Text.empty()) return;
  // An empty text writes nothing and leaves the file as it is.
  WriteFileAtomic(GetAppPath(apkConfigFile), Text);
}

void TConfig::Load()
{
  // The global settings come first, because the data folder path depends on their location. The
  // data and undo folders are created, private to the user, before anything is read.
  GlobalSettings.EnsureLoaded();
  ForceDirectories(GetAppPath(apkDataFolder), 0700);
  ForceDirectories(GetAppPath(apkUndoFolder), 0700);
  json obj = ReadJSONFile();

  for (const TKey& key : Keys) {
    // The date field is lowered and matched against DateFieldNames, so "DateTaken" also works; an
    // unknown name gives idfDateTaken.
    if (std::string_view(key.Name) == "image.datefield") {
      auto it = obj.find(key.Name);
      if (it != obj.end() && it->is_string()) ImageDateField = NameToDateField(LowerAscii(it->get<std::string>()));
      continue;
    }
    std::string_view name = key.Name;
    if (name == "main.menu.sizing") {
      // Goes through SetMenuSizing, which first keeps the current sizing to return to.
      auto it = obj.find(key.Name);
      if (it != obj.end() && it->is_string()) {
        std::string v = LowerAscii(it->get<std::string>());
        // Unknown sizings fall back to compact. For example, "SuperCompact" is lowered and kept as
        // "supercompact".
        if (v != "normal" && v != "supercompact") v = "compact";
        // With the current sizing compact and the file saying supercompact, MainMenuSizing2
        // becomes compact. Because main.menu.sizing2 comes later in Keys, a value stored in the
        // file still overrides it.
        SetMenuSizing(v);
      }
      continue;
    }
    ReadKey(*this, obj, key);
    if (name == "language") {
      auto it = obj.find("language");
      // A missing or non-string language always means "en", even over a value set before Load.
      if (it == obj.end() || !it->is_string()) Language = "en";
    } else if (name == "rename.replacechar") {
      // The test looks for the whole replacement text inside InvalidFileNameChars. For a single
      // character, it is replaced by "_" when that character is listed there.
      if (!RenameReplaceChar.empty() && InvalidFileNameChars.find(RenameReplaceChar) != std::string_view::npos)
        RenameReplaceChar = "_";
    } else if (name == "main.list.limit") {
      // 25000 is a floor: 0 or 10000 become 25000, and larger limits stay as they are.
      if (MainListLimit <= 25000) MainListLimit = 25000;
    } else if (name == "main.menu.position") {
      MainMenuPosition = LowerAscii(MainMenuPosition);
      if (MainMenuPosition != "top" && MainMenuPosition != "list") MainMenuPosition = "auto";
    } else if (name == "main.menu.sizing2") {
      MainMenuSizing2 = LowerAscii(MainMenuSizing2);
      // Only normal survives; anything else, supercompact included, becomes compact. This matches
      // SetMenuSizing, which stores only compact or normal here.
      if (MainMenuSizing2 != "normal") MainMenuSizing2 = "compact";
    } else if (name == "colormode") {
      auto it = obj.find("colormode");
      // Only the JSON type is checked; any string value is kept.
      if (it == obj.end() || !it->is_string()) ColorMode = "auto";
    } else if (name == "image.gps.population.min") {
      // For example, 50 becomes 1000 and 5000000 becomes 1000000.
      if (ImageGpsPopulationMin < 1000) ImageGpsPopulationMin = 1000;
      if (ImageGpsPopulationMin > 1000000) ImageGpsPopulationMin = 1000000;
    }
  }

  for (const TSubStore& s : SubStores) {
    auto it = obj.find(s.Name);
    if (it == obj.end()) continue;
    // On success, any raw copy left from an earlier load is dropped. On a parse error the raw JSON
    // is kept, so Save writes it back instead of the current state. A key absent from the file
    // leaves both the value and any raw copy as they were. Other exceptions leave Load.
    try {
      s.Read(*this, *it);
      UnreadSubStores.erase(s.Name);
    } catch (const EColumnError&) {
      UnreadSubStores[s.Name] = *it;
    } catch (const ESubStoreError&) {
      UnreadSubStores[s.Name] = *it;
    }
  }

  for (const TStringList& l : StringLists) {
    auto& list = this->*l.Field;
    list.clear();
    auto it = obj.find(l.Name);
    if (it == obj.end() || !it->is_array()) continue;
    // Non-string elements are dropped.
    for (const json& e : *it)
      if (e.is_string()) list.push_back(e.get<std::string>());
  }
}

void TConfig::SafeLoad()
{
  try {
    // An exception stops Load part-way: values read before it stay set, and the rest keep what
    // they held.
    Load();
  } catch (const std::exception&) {
    // A settings file that cannot be read leaves the defaults in force.
  }
}

void TConfig::Save()
{
  json obj;
  try {
    // The file is read again so that keys outside the tables below are kept.
    obj = ReadJSONFile();
  } catch (const std::exception&) {
    // One typo in a hand-edited file must not stop every later save: keep the unreadable
    // file beside the new one, so nothing the user wrote is lost.
    std::string path = GetAppPath(apkConfigFile);
    // std::rename replaces an older .bad file. If even the move fails, nothing is written.
    if (std::rename(path.c_str(), (path + ".bad").c_str()) != 0)
      throw std::runtime_error("Cannot write file \"" + path + "\": the existing file cannot be read or moved aside");
    obj = json::object();
  }
  // Stamped on every save.
  obj["program"] = std::string(ProductTitle);
  obj["version"] = BuildNumber;
  for (const TKey& key : Keys) {
    if (std::string_view(key.Name) == "image.datefield")
      obj[key.Name] = DateFieldToName(ImageDateField);
    else
      WriteKey(*this, obj, key);
  }
  for (const TSubStore& s : SubStores) {
    auto unread = UnreadSubStores.find(s.Name);
    // A sub-store that failed to read is written back as it was in the file, not from the current
    // values, until a later Load reads it.
    obj[s.Name] = unread != UnreadSubStores.end() ? unread->second : s.Write(*this);
  }
  for (const TStringList& l : StringLists) obj[l.Name] = this->*l.Field;
  // Dump of an object is never empty text, so the file is always written.
  WriteJSONFile(Dump(obj));
}

void TConfig::SetMenuSizing(const std::string& Value)
{
  // Only compact and normal are remembered here. Going from supercompact to normal keeps the
  // earlier MainMenuSizing2.
  if (MainMenuSizing == "compact" || MainMenuSizing == "normal") MainMenuSizing2 = MainMenuSizing;
  MainMenuSizing = Value;
}

std::string TConfig::DateFieldToName(TImageDateField Value)
{
  switch (Value) {
  case idfDateTaken: return "datetaken";
  case idfDateDigitized: return "datedigitized";
  case idfDateTimeOriginal: return "datetimeoriginal";
  case idfGpsDateTime: return "gpsdatetime";
  case idfModifyDate: return "modifydate";
  case idfDateCreated: return "datecreated";
  case idfCreateDate: return "createdate";
  }
  // Reached only for a value outside the enumeration.
  return "datetaken";
}

TImageDateField TConfig::NameToDateField(const std::string& Name)
{
  for (const auto& d : DateFieldNames)
    if (Name == d.Name) return d.Value;
  // Name must already be lower case; Load lowers it before the call.
  return idfDateTaken;
}

int32_t TConfig::GetSettingsLocation()
{
  GlobalSettings.EnsureLoaded();
  return GlobalSettings.Location;
}

// Location 1 is the portable one, as in BuildDataFolderPath.
bool TConfig::IsPortable() { return GetSettingsLocation() == 1; }

void TConfig::SetSettingsLocation(int32_t Value)
{
  // Rewrites only the location key of the globalsettings file in the program folder, then reloads
  // the file. The data folder cached by GetAppPath keeps its old path until ForgetDataFolder.
  std::string path = GetAppPath(apkGlobalSettings);
  TIniFile ini;
  ini.LoadFromFile(path);
  ini.WriteInteger("globalsettings", "location", Value);
  ini.SaveToFile(path);
  GlobalSettings.Load();
}

// A missing globalsettings file also fixes the location.
bool TConfig::CanChangeLocation() { return PathExists(GetAppPath(apkGlobalSettings)) && !IsInProgramFiles(); }

bool TConfig::IsInProgramFiles() const
{
  // Installed system-wide, or in a folder this user cannot write: the location is fixed.
  std::string bin = ProgramFolder();
  // The folder ends in "/", so a folder such as /usrx/ does not match the prefix /usr/.
  for (const char* prefix : {"/usr/", "/opt/", "/snap/"})
    if (bin.compare(0, std::string_view(prefix).size(), prefix) == 0) return true;
  // access checks the real user's rights, not the effective ones.
  return ::access(bin.c_str(), W_OK) != 0;
}

bool TConfig::IsFileAssociated() const { return TFileAssociation().IsAssociated(); }

void TConfig::SetFileAssociation(bool Associate)
{
  TFileAssociation association;
  if (Associate)
    association.Associate();
  else
    association.Unassociate();
}

bool TConfig::IsContextMenuRegistered() const { return TContextMenu::IsRegistered(); }

void TConfig::RegisterContextMenu(bool Register)
{
  TContextMenu menu;
  if (Register)
    menu.RegisterContextMenuHandler();
  else
    menu.UnregisterContextMenuHandler();
}
