#pragma once
#include "metadata/MetaData.h"
#include "util/DateTime.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TRenInfo;

// A sequence of items that someone else owns (a list's items, a run's work list).
using TRenInfoList = std::vector<TRenInfo*>;

// A handler that the batch runner installs on an item for the length of one run.
using TRenInfoHandler = std::function<void(TRenInfo&)>;

// One file or folder of an item list: where it is, what the methods make of it, what the
// disk and its metadata say about it, and its status.
//
// Dates are TDateTime values (days since 1899-12-30, local time; 0 = no date). Names are the
// bytes the file system gave; the path delimiter is "/". Filename must not change while the
// item is in a list: the list's index is keyed by it.
class TRenInfo {
public:
  // Never fails for a path that does not exist: the item then reads as "not found".
  TRenInfo(const std::string& FileName, bool IsFile);
  ~TRenInfo();
  TRenInfo(const TRenInfo&) = delete;
  TRenInfo& operator=(const TRenInfo&) = delete;

  // Identity, set at creation.
  std::string Filename;
  std::string Name;         // a file's name without extension; a folder's whole last element
  std::string Path;         // the folder part of Filename, with its trailing "/"
  std::string Extension;    // with its dot, as spelled on disk; "" when none
  std::string LowerCaseExt; // Extension lower-cased
  std::string ShortFilename; // always "": Linux has no 8.3 names
  bool isFile = true;

  // Result of a run, reset by every run.
  std::string NewName;         // with extension; a folder's whole new name
  std::string NewPath;         // with or without a trailing "/"
  std::string NewNameOverride; // typed by the user in the grid; "" = none
  std::string ErrorMessage;
  bool Checked = true;
  int32_t Index = 0;
  bool Duplicate = false;
  std::string ScriptLog;

  // Attributes and times. On Linux the attribute bits are synthesized from the disk entry.
  int32_t Attrib = 0;
  int32_t NewAttrib = 0;
  TDateTime CreatedDate = 0, NewCreatedDate = 0;
  TDateTime ModifiedDate = 0, NewModifiedDate = 0;
  TDateTime AccessedDate = 0, NewAccessedDate = 0;
  // -1 at creation and for folders; 0 when the path was not found when it was read.
  int64_t Size = -1;

  // File and media values.
  int32_t Width = 0, Height = 0, DPI = 0;
  TDateTime MediaDate = 0;
  int32_t Subsecond = 0;
  std::string VideoFrameRate;
  int32_t Track = 0, TrackCount = 0, Disc = 0, DiscCount = 0;
  std::string id3Year;
  int32_t FilesInDir = 0, DirsInDir = 0;
  bool IsImage = false, IsVideo = false, IsAudio = false, IsDocument = false;

  // GPS values; the place names are behind GpsCity() and its siblings.
  double GpsLatitudeDegrees = 0, GpsLatitudeMinutes = 0, GpsLatitudeSeconds = 0;
  double GpsLongitudeDegrees = 0, GpsLongitudeMinutes = 0, GpsLongitudeSeconds = 0;
  double GpsAltitude = 0;
  std::string GpsLatitudeDirection, GpsLongitudeDirection;
  bool GpsExists = false;
  bool GpsLocationFetched = false;
  // Why a lookup that ended (GpsLocationFetched) gave no place names: 119 or 120; 0 when it
  // gave them. Runs reset the status, so the place-name tags set it again from here.
  int32_t GpsLocationStatus = 0;
  bool GpsInfoRead = false;

  // Owned objects and hooks.
  std::unique_ptr<TMetaData> MetaData; // none when the factory knows no reader
  std::unique_ptr<TMetaDataDictionary> ExifToolValues;
  bool ExifToolFetched = false;
  std::unique_ptr<std::vector<std::string>> CsvValues; // an imported CSV row, or none
  const TRenInfoList* OwnerItems = nullptr;            // the items of the list it was added to
  TRenInfoHandler OnLocationRequest;
  TRenInfoHandler OnExifToolRequest;
  int32_t IconIndex = -1;

  // What the file tags keep so that they read the file only when their parameters change.
  std::string FileContentCache, FileContentParams;
  std::string FileLineCache, FileLineParams;

  // The file whose metadata the item uses: itself for a file, for a folder the first file
  // found in it ("" when it holds none).
  const std::string& MetaSourceFile() const { return isFile ? Filename : FolderMetaSource; }

  // Status.
  int32_t ErrorCode() const { return FErrorCode; }
  void SetErrorCode(int32_t Code); // 100 also empties ErrorMessage
  std::string GetErrorText() const;

  // Texts of values, formatted when asked for.
  std::string SizeText() const; // "" for folders and sizes below 0
  std::string CreatedDateText() const;
  std::string NewCreatedDateText() const;
  std::string ModifiedDateText() const;
  std::string NewModifiedDateText() const;

  // Computed on each read.
  bool IsMedia() const { return IsImage || IsVideo || IsAudio; }
  std::string NewExt() const;      // the extension of NewName, with its dot
  std::string NewBasename() const; // NewName without its extension

  std::string GetNewFullName() const;
  bool IsChanged() const;
  std::string GetPathPart(int32_t Index) const;
  std::string GetCsvValue(int32_t Column) const;
  std::string GetMetaValue(const std::string& Key) const;
  int32_t GetMetaValueInt(const std::string& Key) const;

  // File information and the values behind it (ItemFileInfo.cpp).
  void ReadFileInfo(); // never throws
  std::string LatitudeStr() const;
  std::string LongitudeStr() const;
  void EnsureGpsLocation();
  const std::string& GpsCity();
  const std::string& GpsState();
  const std::string& GpsStateShort();
  const std::string& GpsCountry();
  const std::string& GpsCountryShort();
  void SetGpsCity(std::string Value) { FGpsCity = std::move(Value); }
  void SetGpsState(std::string Value) { FGpsState = std::move(Value); }
  void SetGpsStateShort(std::string Value) { FGpsStateShort = std::move(Value); }
  void SetGpsCountry(std::string Value) { FGpsCountry = std::move(Value); }
  void SetGpsCountryShort(std::string Value) { FGpsCountryShort = std::move(Value); }
  TMetaDataDictionary& GetExifToolMeta();
  std::string ExifToolValue(const std::string& Tag);
  void LoadExifTool();
  void ReloadExifTool();
  const std::string& Md5();
  const std::string& Sha1();
  const std::string& FileTypeDescription();

private:
  int32_t FErrorCode = 100;
  std::string FolderMetaSource;
  std::string FGpsCity, FGpsState, FGpsStateShort, FGpsCountry, FGpsCountryShort;
  std::string Md5Cache, Sha1Cache, TypeNameCache;

  void ReadDiskEntry();
  void ReadFolderCounts();
  void LoadMetaData();
  void ReadFrameSize(const std::vector<std::string>& WidthKeys, const std::vector<std::string>& HeightKeys);
  void ReadImageValues();
  void ReadVideoValues();
  void ReadAudioValues();
  void ReadDocumentValue();
  void ReadGpsValues();
};

// The parts of a name as the item splits them; "/" is the only delimiter. The extension
// starts at the last dot of the last path element, but leading dots do not start one: a
// dot at the start of a name marks a hidden file on Linux (".bashrc" has no extension).
std::string_view ExtractItemPath(std::string_view FileName);      // up to and with the last "/"
std::string_view ExtractItemName(std::string_view FileName);      // the last path element
std::string_view ExtractItemExt(std::string_view FileName);       // with its dot
std::string_view RemoveItemExt(std::string_view FileName);        // FileName without it
