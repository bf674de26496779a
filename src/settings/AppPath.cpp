/*
 * Computes the paths of the program's own files and folders, and copies folder trees. The program
 * folder comes from /proc/self/exe and the data folder from the location in the global settings.
 * Both are cached in file-level optionals, so later changes take effect only after
 * SetProgramFolderForTesting or ForgetDataFolder. Resource and temporary paths are worked out
 * again on each call. CopyFolderContents resolves the source root once, then CopyTree walks the
 * tree recursively and copies each file with CopyOneFile.
 */
#include "settings/AppPath.h"

#include "settings/GlobalSettings.h"
#include "util/AtomicFile.h"
#include "util/FileOperation.h"

#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::optional<std::string> g_ProgramFolder;
std::optional<std::string> g_DataFolder;

// An empty path becomes "/".
std::string WithSlash(std::string p)
{
  if (p.empty() || p.back() != '/') p += '/';
  return p;
}

// An unset, empty or relative value gives fallback. For example, XDG_DATA_HOME=data is ignored.
std::string EnvOr(const char* name, const std::string& fallback)
{
  const char* v = std::getenv(name);
  // XDG variables must hold absolute paths; anything else is ignored.
  if (v && v[0] == '/') return v;
  return fallback;
}

std::string HomeFolder()
{
  const char* h = std::getenv("HOME");
  // An unset or empty HOME gives "/", so the data folder then lies under "/.local/share".
  return h && *h ? h : "/";
}

bool IsDir(const std::string& p)
{
  struct stat st{};
  return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Copies one regular file over Target through a temporary file, keeping the mtime unless NoTimes.
bool CopyOneFile(const std::string& Source, const std::string& Target, bool NoTimes)
{
  struct stat st{};
  int in = OpenRegularFile(Source, st);
  if (in < 0) return false;
  // The temporary file sits beside Target, so the final rename stays on one file system and
  // replaces Target in one step. mkostemp fills in the six X.
  std::string tmp = Target + ".tmpXXXXXX";
  int out = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (out < 0) {
    ::close(in);
    return false;
  }
  bool ok = CopyFileData(in, out);
  ::fchmod(out, st.st_mode & 0777);
  if (ok && !NoTimes) {
    // UTIME_OMIT leaves the access time as it is; only the source's modification time is applied.
    struct timespec ts[2] = {{0, UTIME_OMIT}, st.st_mtim};
    ::futimens(out, ts);
  }
  ok = ok && ::fsync(out) == 0;
  // close runs even when an earlier step failed, and a failed close also fails the copy.
  ok = ::close(out) == 0 && ok;
  ::close(in);
  // The rename happens only after the data reached the disk. On any failure the temporary file is
  // removed and Target keeps its old content.
  ok = ok && ::rename(tmp.c_str(), Target.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Source and Target must end in "/", because names are appended to them directly. Root is the
// resolved source root, ending in "/", and link targets are checked against it. A file that fails
// to copy is ignored and the walk goes on.
void CopyTree(const std::string& Source, const std::string& Target, bool NoTimes, const std::string& Root)
{
  ForceDirectories(Target);
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Source.c_str()), ::closedir);
  if (!dir) return;
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    // A leading dot means hidden: such files and folders are not copied (nor "." and "..").
    if (name.empty() || name[0] == '.') continue;
    std::string src = Source + name;
    struct stat lst{};
    if (::lstat(src.c_str(), &lst) != 0) continue;
    if (S_ISLNK(lst.st_mode)) {
      // A link is followed only to a file inside the source tree: never out of it, never a folder.
      char real[PATH_MAX];
      if (!::realpath(src.c_str(), real)) continue;
      std::string r = real;
      struct stat st{};
      // Root ends in "/", so the prefix test keeps out a sibling such as /a/bc/f when the root is
      // /a/b/.
      if (r.compare(0, Root.size(), Root) != 0 || ::stat(real, &st) != 0 || !S_ISREG(st.st_mode)) continue;
      CopyOneFile(src, Target + name, NoTimes);
    } else if (S_ISDIR(lst.st_mode)) {
      CopyTree(src + "/", Target + name + "/", NoTimes, Root);
    } else if (S_ISREG(lst.st_mode)) {
      CopyOneFile(src, Target + name, NoTimes);
    }
  }
}

} // namespace

std::string ProgramFolder()
{
  if (!g_ProgramFolder) {
    std::error_code ec;
    // Where /proc/self/exe cannot be read, the folder falls back to "./", the current folder.
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    g_ProgramFolder = ec ? std::string("./") : WithSlash(exe.parent_path().string());
  }
  return *g_ProgramFolder;
}

void SetProgramFolderForTesting(const std::string& Folder)
{
  if (Folder.empty())
    g_ProgramFolder.reset();
  else
    g_ProgramFolder = WithSlash(Folder);
}

std::string ResourceFolder()
{
  std::string bin = ProgramFolder();
  if (IsDir(bin + "Lang")) return bin;
  // For example, /opt/x/bin/ without a Lang folder gives /opt/x/share/tolvane/, with the ".."
  // folded away by lexically_normal.
  return WithSlash(std::filesystem::path(bin + "../share/tolvane").lexically_normal().string());
}

std::string BuildDataFolderPath(int Location)
{
  // Example with HOME=/home/u and no XDG_DATA_HOME: /home/u/.local/share/ followed by the fixed
  // subfolders ending in Data/.
  if (Location == 1) return ProgramFolder() + "ZemData/";
  std::string base = EnvOr("XDG_DATA_HOME", WithSlash(HomeFolder()) + ".local/share");
  return WithSlash(base) + "Quorbit/Tolvane 4/Data/";
}

std::string GetDataFolder()
{
  TGlobalSettings gs;
  gs.Load();
  std::string folder = BuildDataFolderPath(gs.Location);
  // The undo records list the user's file names: the folder is private to the user.
  ForceDirectories(folder, 0700);
  return folder;
}

void ForgetDataFolder() { g_DataFolder.reset(); }

std::string GetAppPath(TAppPathKind Kind)
{
  std::string bin = ProgramFolder();
  // The data folder is computed once and kept until ForgetDataFolder. Asking for the global
  // settings path never triggers this, so that path needs no settings loaded and creates no
  // folder.
  if (!g_DataFolder && Kind != apkGlobalSettings) g_DataFolder = GetDataFolder();
  switch (Kind) {
  case apkDataFolder: return *g_DataFolder;
  case apkUndoFolder: return *g_DataFolder + "UndoLists/";
  case apkLangFolder: return ResourceFolder() + "Lang/";
  case apkGlobalSettings: return bin + "globalsettings";
  case apkPresetFolder: return ResourceFolder() + "BatchMethods/";
  case apkMethodList: return *g_DataFolder + "methods.tolv";
  case apkUpdateIni: return *g_DataFolder + "update";
  case apkWritableTags: return ResourceFolder() + "writeable.txt";
  case apkProgramFolder: return bin;
  case apkTempFolder: return WithSlash(EnvOr("TMPDIR", "/tmp"));
  case apkConfigFile: return *g_DataFolder + "config.json";
  }
  // Reached only for a value outside the enumeration, since every kind returns above.
  throw std::runtime_error("Unknown file type");
}

void CopyFolderContents(const std::string& Source, const std::string& Target, bool NoTimes)
{
  std::string src = WithSlash(Source), dst = WithSlash(Target);
  char real[PATH_MAX];
  // The root is resolved so that link targets, also resolved by realpath, can be compared with it.
  // If the root cannot be resolved, the path is used as given.
  std::string root = ::realpath(src.c_str(), real) ? WithSlash(real) : src;
  CopyTree(src, dst, NoTimes, root);
}
