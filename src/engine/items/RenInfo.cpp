/*
 * Builds an item's identity from its file name and turns its stored values into the texts and
 * derived values that other code reads: name parts, date and size texts, the new full name,
 * whether anything changed, a folder element by position, a CSV column and metadata values. The
 * name helpers split only on "/" and return views into their argument, so the string they were
 * given must outlive the result. The constructor derives the name fields from Filename, then picks
 * a metadata reader for the file itself or for a folder's first file.
 */
#include "engine/items/RenInfo.h"

#include "metadata/MetaFileFactory.h"
#include "strings/Lang.h"
#include "util/DateFormat.h"
#include "util/FileUtils.h"
#include "util/TextUtils.h"


std::string_view ExtractItemPath(std::string_view FileName)
{
  // "/a/b.txt" gives "/a/"; a name without any "/" gives an empty path.
  const auto slash = FileName.rfind('/');
  return slash == std::string_view::npos ? std::string_view() : FileName.substr(0, slash + 1);
}

std::string_view ExtractItemName(std::string_view FileName)
{
  const auto slash = FileName.rfind('/');
  return slash == std::string_view::npos ? FileName : FileName.substr(slash + 1);
}

std::string_view ExtractItemExt(std::string_view FileName)
{
  // ExtensionDot gives the position of the extension's dot, or npos when there is none.
  const std::size_t dot = ExtensionDot(FileName);
  return dot == std::string_view::npos ? std::string_view() : FileName.substr(dot);
}

std::string_view RemoveItemExt(std::string_view FileName)
{
  // The extension is always a suffix, so cutting its length off the end removes it: "/a/b.txt"
  // gives "/a/b".
  return FileName.substr(0, FileName.size() - ExtractItemExt(FileName).size());
}

namespace {

// Short date and long time, the time left out at midnight; no text for "no date".
std::string DateText(TDateTime Value)
{
  return Value == 0 ? std::string() : FormatDateTime("c", Value);
}

} // namespace

TRenInfo::TRenInfo(const std::string& FileName, bool IsFile)
  : Filename(FileName), isFile(IsFile)
{
  // Created first and never left empty, so GetExifToolMeta and ReloadExifTool can dereference it
  // without a check.
  ExifToolValues = std::make_unique<TMetaDataDictionary>();
  Path = ExtractItemPath(Filename);
  Extension = ExtractItemExt(Filename);
  LowerCaseExt = MetaLowerKey(Extension);
  // For a file the extension is cut before the last element is taken ("/a/b.txt" gives "b"); a
  // folder "/a/b.d" keeps "b.d".
  Name = IsFile ? ExtractItemName(RemoveItemExt(Filename)) : ExtractItemName(Filename);
  // Must come before the next line, because for a folder MetaSourceFile() returns this field; a
  // folder that holds no file gets no reader.
  if (!IsFile) FolderMetaSource = GetFirstFile(Filename);
  if (!MetaSourceFile().empty()) MetaData = TMetaFileFactory::CreateMetaForFile(MetaSourceFile());
  if (MetaData) {
    IsImage = MetaData->FileTypes.Contains(mftImage);
    IsAudio = MetaData->FileTypes.Contains(mftAudio);
    IsVideo = MetaData->FileTypes.Contains(mftVideo);
    IsDocument = MetaData->FileTypes.Contains(mftDocument);
  }
}

TRenInfo::~TRenInfo() = default;

void TRenInfo::SetErrorCode(int32_t Code)
{
  FErrorCode = Code;
  // 100 is also the starting value of FErrorCode; setting it drops any earlier message.
  if (Code == 100) ErrorMessage.clear();
}

std::string TRenInfo::GetErrorText() const
{
  return StatusText(FErrorCode, ErrorMessage);
}

std::string TRenInfo::SizeText() const
{
  // Size starts at -1, so an item that was never read shows no size, while a path that was not
  // found reads as 0.
  return isFile && Size >= 0 ? FormatFileSize(Size) : std::string();
}

std::string TRenInfo::CreatedDateText() const { return DateText(CreatedDate); }
std::string TRenInfo::NewCreatedDateText() const { return DateText(NewCreatedDate); }
std::string TRenInfo::ModifiedDateText() const { return DateText(ModifiedDate); }
std::string TRenInfo::NewModifiedDateText() const { return DateText(NewModifiedDate); }

std::string TRenInfo::NewExt() const
{
  return std::string(ExtractItemExt(NewName));
}

std::string TRenInfo::NewBasename() const
{
  return std::string(RemoveItemExt(NewName));
}

std::string TRenInfo::GetNewFullName() const
{
  std::string full;
  full.reserve(NewPath.size() + 1 + NewName.size());
  full = NewPath;
  // NewPath may lack its trailing "/": "/a" and "/a/" both give "/a/x".
  if (full.empty() || full.back() != '/') full += '/';
  return full += NewName;
}

bool TRenInfo::IsChanged() const
{
  return GetNewFullName() != Filename || Path != NewPath || Attrib != NewAttrib ||
         NewCreatedDate != CreatedDate || NewModifiedDate != ModifiedDate ||
         NewAccessedDate != AccessedDate;
}

std::string TRenInfo::GetPathPart(int32_t Index) const
{
  // The trailing "/" is dropped so that the last element is the item's own folder;
  // "/home/u/p/a.jpg" splits into "", "home", "u", "p".
  std::string_view folder = ExtractItemPath(Filename);
  if (!folder.empty()) folder.remove_suffix(1);
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const auto slash = folder.find('/', start);
    parts.push_back(folder.substr(start, slash == std::string_view::npos ? slash : slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  const int64_t count = static_cast<int64_t>(parts.size());
  // A positive Index counts from the end and a negative one from the start; with those four parts,
  // 1 gives "p", -2 gives "home", and 0 or any index out of range falls back to the last element.
  int64_t pos = Index < 0 ? -static_cast<int64_t>(Index) - 1 : count - Index;
  if (pos < 0 || pos >= count) pos = count - 1;
  return std::string(parts[static_cast<size_t>(pos)]);
}

std::string TRenInfo::GetCsvValue(int32_t Column) const
{
  // Columns are 1-based; 0, a negative column, one past the row or no imported row give "".
  if (!CsvValues || Column < 1 || static_cast<size_t>(Column) > CsvValues->size()) return {};
  return (*CsvValues)[static_cast<size_t>(Column - 1)];
}

std::string TRenInfo::GetMetaValue(const std::string& Key) const
{
  // Without a metadata reader every key reads as "" or 0.
  return MetaData ? MetaData->GetValue(Key) : std::string();
}

int32_t TRenInfo::GetMetaValueInt(const std::string& Key) const
{
  return MetaData ? MetaData->GetInteger(Key) : 0;
}
