#include "engine/batch/UndoJournal.h"

#include "settings/AppPath.h"
#include "util/AtomicFile.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

constexpr std::string_view JournalExt = ".journal";

std::string UndoFolder(const std::string& Folder)
{
  std::string folder = Folder.empty() ? GetAppPath(apkUndoFolder) : Folder;
  if (folder.back() != '/') folder += '/';
  return folder;
}

std::runtime_error WriteError(const std::string& Path, int Err)
{
  return std::runtime_error("Cannot write file \"" + Path + "\": " + std::strerror(Err));
}

std::string TextMember(const json& Object, const char* Key)
{
  auto it = Object.find(Key);
  return it != Object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The record a journal stands for: its header and every complete line that names an
// operation. Raises when the header cannot be read.
TUndoList ReadJournal(const std::string& Text)
{
  TUndoList record;
  size_t start = 0;
  bool header = true;
  for (size_t end; (end = Text.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string_view line(Text.data() + start, end - start);
    if (header) {
      const json head = ParseJson(line);
      record.UndoType = TUndoList::StrToUndoType(TextMember(head, "undotype"));
      record.BatchMode = StrToBatchMode(TextMember(head, "batchmode"));
      header = false;
      continue;
    }
    // A line that a failing disk left garbled names no operation; the others still count.
    try {
      const json item = ParseJson(line);
      if (item.is_object()) record.Add(TextMember(item, "oldfilename"), TextMember(item, "newfilename"));
    } catch (const json::exception&) {
    } catch (const std::invalid_argument&) {
    }
  }
  // Without its first line it is a journal being started, or one whose batch ended before any
  // operation: there is nothing to record either way.
  if (header) throw std::runtime_error("The journal has no header");
  return record;
}

// One journal: none when a running batch holds it.
void RecoverJournal(const std::string& Folder, const std::string& Path, std::vector<std::string>& Records)
{
  const int fd = ::open(Path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct TClose {
    int Fd;
    ~TClose() { ::close(Fd); }
  } closer{fd};
  struct stat st{};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0) return;
  std::string text;
  if (!ReadFileBytes(Path, text)) return;
  try {
    TUndoList record = ReadJournal(text);
    if (record.Count() > 0) Records.push_back(record.SaveToNewFile(Folder, LocalWallClockSeconds(st.st_mtime)));
  } catch (const std::exception&) {
    return; // kept for the next time
  }
  ::unlink(Path.c_str());
}

} // namespace

TUndoJournal::~TUndoJournal()
{
  if (FFd >= 0) ::close(FFd);
}

void TUndoJournal::Open(const std::string& Folder, TUndoType UndoType, TBatchMode BatchMode)
{
  FFolder = UndoFolder(Folder);
  if (!ForceDirectories(FFolder, 0700)) throw WriteError(FFolder, errno);
  int fd = -1;
  FFileName = ClaimNumberedName(FFolder + std::to_string(LocalWallClockSeconds()), std::string(JournalExt),
                                [&](const std::string& Path) {
                                  fd = ::open(Path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
                                  return fd >= 0;
                                });
  std::string head = "{\"undotype\":";
  AppendJsonString(head, TUndoList::UndoTypeToStr(UndoType));
  head += ",\"batchmode\":";
  AppendJsonString(head, BatchModeToStr(BatchMode));
  head += "}\n";
  // A start-up that looks at the journal before its first line is written leaves it alone.
  if (::flock(fd, LOCK_EX) != 0 || !WriteAll(fd, head)) {
    const int err = errno;
    ::unlink(FFileName.c_str());
    ::close(fd);
    throw WriteError(FFileName, err);
  }
  FFd = fd;
}

bool TUndoJournal::Append(const std::string& OldFilename, const std::string& NewFilename)
{
  if (FFd < 0) return false;
  std::string line = "{\"oldfilename\":";
  AppendJsonString(line, OldFilename);
  line += ",\"newfilename\":";
  AppendJsonString(line, NewFilename);
  line += "}\n";
  return WriteAll(FFd, line);
}

std::string TUndoJournal::Finish(TUndoList& Record)
{
  // Should the record fail, the journal is then safe on disk for the next start.
  ::fsync(FFd);
  const std::string path = Record.SaveToNewFile(FFolder);
  ::unlink(FFileName.c_str());
  ::close(FFd);
  FFd = -1;
  return path;
}

std::vector<std::string> RecoverUndoJournals(const std::string& Folder)
{
  const std::string folder = UndoFolder(Folder);
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.size() > JournalExt.size() && name.substr(name.size() - JournalExt.size()) == JournalExt)
        names.emplace_back(name);
    }
    ::closedir(dir);
  }
  // Oldest first, so their records keep the order of the batches.
  std::sort(names.begin(), names.end());
  std::vector<std::string> records;
  for (const std::string& name : names) RecoverJournal(folder, folder + name, records);
  return records;
}
