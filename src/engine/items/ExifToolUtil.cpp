#include "engine/items/ExifToolUtil.h"

#include "engine/items/ItemFileInfo.h"
#include "metadata/MetaRead.h"
#include "metadata/formats/ExifToolMeta.h"
#include "settings/AppPath.h"
#include "util/AtomicFile.h"
#include "util/FileLauncher.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>

std::string ExifToolVersion;
std::vector<std::string> ExifToolReadableExts;
std::vector<std::string> ExifToolWritableExts;
TExifToolTimeLimits ExifToolTimeLimits;

namespace {

// Above this many characters (one argument a line) the file list goes into an argument file.
constexpr size_t MaxCommandLine = 32000;
constexpr char ArgumentFileName[] = "tolvexiftool.tmp";
constexpr char OutputFileName[] = "tolvexiftoolout.tmp";

bool IsExecutableFile(const std::string& Path)
{
  struct stat st{};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(Path.c_str(), X_OK) == 0;
}

std::string FindOnPath(const std::string& Name)
{
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string_view rest(path);
  while (!rest.empty()) {
    const size_t colon = rest.find(':');
    const std::string_view folder = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    // An empty entry would mean the current folder, which is nobody's choice of program here.
    if (folder.empty() || folder.front() != '/') continue;
    std::string candidate(folder);
    candidate += '/';
    candidate += Name;
    if (IsExecutableFile(candidate)) return candidate;
  }
  return {};
}

bool HasControlChar(std::string_view Text)
{
  return std::any_of(Text.begin(), Text.end(), [](char C) { return static_cast<unsigned char>(C) < 32 || C == 127; });
}

// exiftool writes values in the file's own encoding at times; a line that is not UTF-8 is
// read as Latin-1, so one odd value does not garble the names of every other file.
std::vector<std::string> OutputLines(const std::string& Text)
{
  std::vector<std::string> lines = StringsToArray(Text);
  for (std::string& line : lines)
    if (!IsValidUtf8(line)) line = MetaCodePageLatin1.ToUTF8(line);
  return lines;
}

// A private folder for the argument and output files: in the shared temporary folder, fixed
// names could be taken over by another user. Its path holds no "%", which exiftool's output
// name pattern would read as a code.
class TPrivateFolder {
public:
  TPrivateFolder()
  {
    std::string base = GetAppPath(apkTempFolder);
    if (base.find('%') != std::string::npos) base = "/tmp/";
    std::string pattern = base + "tolvane-exiftool-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("Cannot create a temporary folder in " + base + ": " + std::strerror(errno));
    FPath = pattern + "/";
  }
  ~TPrivateFolder()
  {
    ::unlink((FPath + ArgumentFileName).c_str());
    ::unlink((FPath + OutputFileName).c_str());
    ::rmdir(FPath.c_str());
  }
  TPrivateFolder(const TPrivateFolder&) = delete;
  TPrivateFolder& operator=(const TPrivateFolder&) = delete;
  const std::string& Path() const { return FPath; }

private:
  std::string FPath;
};

void WriteNewFile(const std::string& Path, const std::string& Text)
{
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  const bool written = fd >= 0 && WriteAll(fd, Text);
  const int error = errno;
  if (fd >= 0) ::close(fd);
  if (!written) throw std::runtime_error("Cannot write " + Path + ": " + std::strerror(error));
}

// The lines after Header that begin with two blanks, split at blanks: ".jpg" for "JPG".
std::vector<std::string> ExtensionsAfter(const std::vector<std::string>& Lines, const std::string& Header)
{
  std::vector<std::string> exts;
  auto it = std::find(Lines.begin(), Lines.end(), Header);
  if (it == Lines.end()) return exts;
  for (++it; it != Lines.end() && it->compare(0, 2, "  ") == 0; ++it) {
    const std::string words = LowerAscii(*it);
    size_t pos = 0;
    while ((pos = words.find_first_not_of(" \t", pos)) != std::string::npos) {
      const size_t end = std::min(words.find_first_of(" \t", pos), words.size());
      exts.emplace_back(".").append(words, pos, end - pos);
      pos = end;
    }
  }
  std::sort(exts.begin(), exts.end());
  exts.erase(std::unique(exts.begin(), exts.end()), exts.end());
  return exts;
}

// A tag exiftool reads as a name and nothing else: no "<" (copy from), "+"/"-" (add,
// remove), "#" (raw value), "*" or "=".
bool IsPlainTagName(const std::string& Tag)
{
  if (Tag.empty() || !std::isalpha(static_cast<unsigned char>(Tag.front()))) return false;
  return std::all_of(Tag.begin(), Tag.end(), [](char C) {
    return std::isalnum(static_cast<unsigned char>(C)) || C == '_' || C == '-' || C == ':';
  });
}

} // namespace

TExifToolUtil::TExifToolUtil()
{
  const std::string bundled = ProgramFolder() + "exiftool";
  if (IsExecutableFile(bundled)) {
    ExePath = bundled;
    return;
  }
  ExePath = FindOnPath("exiftool");
  if (ExePath.empty()) ExePath = bundled;
}

bool TExifToolUtil::Exists() const { return IsExecutableFile(ExePath); }

void TExifToolUtil::RaiseIfMissing() const
{
  if (!Exists()) throw EExifToolError("ExifTool not found (" + ExePath + ")");
}

void TExifToolUtil::LoadInfo()
{
  Timeout = ExifToolTimeLimits.Info;
  TProcessTimeout process;
  process.Executable = ExePath;
  process.Parameters = {"-ver", "-listf", "-listwf"};
  process.TimeLimit = Timeout;
  if (!Exists() || !process.Execute() || process.TimedOut || process.OutputOverflow) return;
  const std::vector<std::string> lines = StringsToArray(process.Output);
  if (lines.size() < 3) return;
  if (lines[0].size() == 5 && lines[0][2] == '.') ExifToolVersion = lines[0];
  ExifToolReadableExts = ExtensionsAfter(lines, "Supported file extensions:");
  ExifToolWritableExts = ExtensionsAfter(lines, "Writable file extensions:");
}

bool TExifToolUtil::CanRead(const TRenInfo& Item) const
{
  if (!Item.isFile || Item.Size <= 0 || Item.LowerCaseExt.empty()) return false;
  if (!std::binary_search(ExifToolReadableExts.begin(), ExifToolReadableExts.end(), Item.LowerCaseExt)) return false;
  const std::string_view name = ExtractItemName(Item.Filename);
  if (name.empty() || name.front() == '-' || name.front() == '.') return false;
  return !HasControlChar(Item.Filename);
}

void TExifToolUtil::ReadItems(const TRenInfoList& Items)
{
  RaiseIfMissing();
  TRenInfoList toRead;
  for (TRenInfo* item : Items) {
    if (item->ExifToolFetched) continue;
    if (CanRead(*item))
      toRead.push_back(item);
    else
      item->ExifToolFetched = true;
  }
  Timeout = ExifToolTimeLimits.ReadBase + ExifToolTimeLimits.ReadPerFile * static_cast<int64_t>(toRead.size());
  if (toRead.empty()) return;

  // Full paths: Linux has no short names.
  std::vector<std::string> arguments = {"-args", "-fast", "--UserComment", "-api", "LargeFileSupport"};
  for (const TRenInfo* item : toRead) arguments.push_back(item->Filename);
  size_t length = 0;
  for (const std::string& argument : arguments) length += argument.size() + 1;
  if (length <= MaxCommandLine) {
    Run(arguments, toRead, {});
    return;
  }
  const TPrivateFolder folder;
  // The options of the command line with the output file after "-fast", then one file a line.
  std::string list = "-args\n-fast\n-w+!\n" + folder.Path() + "%0f" + OutputFileName + "\n";
  for (size_t i = 2; i < arguments.size(); ++i) list += arguments[i] + "\n";
  const std::string argumentFile = folder.Path() + ArgumentFileName;
  WriteNewFile(argumentFile, list);
  Run({"-@", argumentFile}, toRead, folder.Path() + OutputFileName);
}

void TExifToolUtil::ReadItem(TRenInfo& Item) { ReadItems(TRenInfoList{&Item}); }

void TExifToolUtil::Run(const std::vector<std::string>& Arguments, const TRenInfoList& Items,
                        const std::string& OutputFile)
{
  TProcessTimeout process;
  process.Executable = ExePath;
  process.Parameters = Arguments;
  process.TimeLimit = Timeout;
  // A file exiftool could not read makes it end with 1 (and a crash with more); what it wrote
  // for the other files still counts. Only a program that never ran, or was stopped, says
  // nothing of any file.
  if (!process.Execute() || process.TimedOut || process.OutputOverflow)
    throw EFileLauncherException("Failed to open: " + ExePath);
  std::string text;
  if (OutputFile.empty() || !ReadFileBytes(OutputFile, text)) text = std::move(process.Output);
  const std::vector<std::string> lines = OutputLines(text);
  if (!lines.empty()) ParseOutput(lines, Items);
  for (TRenInfo* item : Items) {
    if (item->ExifToolFetched) continue;
    item->ExifToolFetched = true;
    if (item->ErrorCode() == 100) item->SetErrorCode(125);
  }
}

// exiftool answers with one block per file it read:
//   -ExifToolVersion=12.57   starts the block
//   -FileName=a.jpg          the file's name ...
//   -Directory=/photos       ... and folder, which tell whose block it is
//   -Field=Value             one line per field
// Blocks are matched to the items by path, not by their order, which a file left out breaks.
void TExifToolUtil::ParseOutput(const std::vector<std::string>& Lines, const TRenInfoList& Items)
{
  std::unordered_map<std::string_view, TRenInfo*> byPath;
  for (TRenInfo* item : Items) byPath.emplace(item->Filename, item);
  std::unordered_set<TRenInfo*> matched;
  struct TBlock {
    bool Open = false;
    std::optional<std::string> FileName, Directory;
    std::vector<std::pair<std::string, std::string>> Values;
  } block;
  auto finish = [&] {
    if (!block.Open || !block.FileName || !block.Directory) return;
    std::string path = *block.Directory;
    if (path.empty() || path.back() != '/') path += '/';
    path += *block.FileName;
    const auto found = byPath.find(path);
    if (found == byPath.end() || !matched.insert(found->second).second) return;
    TRenInfo& item = *found->second;
    item.ExifToolFetched = true;
    const TMetaFileTypes types = item.ExifToolValues->FileTypes;
    *item.ExifToolValues = TMetaDataDictionary();
    item.ExifToolValues->FileTypes = types;
    auto* reader = dynamic_cast<TExifToolMeta*>(item.MetaData.get());
    for (const auto& [field, value] : block.Values) {
      item.ExifToolValues->AddValue(field, value);
      if (reader) reader->AddValue(field, value);
    }
  };
  for (const std::string& line : Lines) {
    if (line.compare(0, 17, "-ExifToolVersion=") == 0) {
      finish();
      block = TBlock();
      block.Open = true;
      continue;
    }
    const size_t equals = line.find('=', 1);
    if (!block.Open || line.empty() || line.front() != '-' || equals == std::string::npos) continue;
    if (line.find("use -b option to extract") != std::string::npos) continue;
    block.Values.emplace_back(line.substr(1, equals - 1), line.substr(equals + 1));
    const auto& [field, value] = block.Values.back();
    if (field == "FileName" && !block.FileName) block.FileName = value;
    if (field == "Directory" && !block.Directory) block.Directory = value;
  }
  finish();
}

void TExifToolUtil::WriteTags(const std::string& FileName, const std::string& Tag, const std::string& Value)
{
  RaiseIfMissing();
  if (!IsPlainTagName(Tag)) throw std::invalid_argument("Not a tag name (" + Tag + ")");
  Timeout = ExifToolTimeLimits.Write;
  TProcessTimeout process;
  process.Executable = ExePath;
  // One argument each: no quotes, no escapes, the value exactly as given.
  process.Parameters = {"-overwrite_original", "-" + Tag + "=" + Value, FileName};
  process.TimeLimit = Timeout;
  if (!process.Execute() || process.TimedOut || process.OutputOverflow || process.ExitCode != 0)
    throw EFileLauncherException("Failed to open: " + ExePath);
}

std::vector<std::string> TExifToolUtil::LoadWritableTags()
{
  const std::string path = GetAppPath(apkWritableTags);
  std::string text;
  if (!ReadFileBytes(path, text)) throw std::runtime_error("Cannot open file \"" + path + "\"");
  return StringsToArray(text);
}

bool TExifToolUtil::IsWritableExt(const std::string& Extension)
{
  return std::binary_search(ExifToolWritableExts.begin(), ExifToolWritableExts.end(), LowerAscii(Extension));
}

void TExifToolUtil::InstallItemHooks()
{
  TItemFileInfoHooks& hooks = ItemFileInfoHooks();
  hooks.ExifToolReadItems = [](const TRenInfoList& Items) { TExifToolUtil().ReadItems(Items); };
  hooks.ExifToolAvailable = [] { return TExifToolUtil().Exists(); };
}
