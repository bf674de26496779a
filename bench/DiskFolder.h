#pragma once
// A private folder on disk for the benches that time real file operations, with the program's
// data folder inside it so the undo records of a bench never reach the user's own. It lies
// under /var/tmp (or TOLVANE_BENCH_TMP), which must be a disk file system, not tmpfs.
#include "settings/AppPath.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <sys/vfs.h>

inline double Seconds(std::chrono::steady_clock::time_point Since)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Since).count();
}

inline void RemoveTree(const std::string& Path)
{
  const std::string cmd = "rm -rf '" + Path + "'";
  if (std::system(cmd.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", Path.c_str());
}

class TDiskFolder {
public:
  explicit TDiskFolder(const char* Prefix)
  {
    const char* base = std::getenv("TOLVANE_BENCH_TMP");
    std::string tmpl = std::string(base && *base ? base : "/var/tmp") + "/" + Prefix + ".XXXXXX";
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    Root = tmpl;
    struct statfs fs{};
    if (::statfs(Root.c_str(), &fs) == 0 && fs.f_type == 0x01021994) // TMPFS_MAGIC
      std::fprintf(stderr, "warning: %s is tmpfs; the numbers do not stand for a disk\n", Root.c_str());
    ::setenv("XDG_DATA_HOME", (Root + "/data").c_str(), 1);
    ForgetDataFolder();
  }
  ~TDiskFolder() { RemoveTree(Root); }
  TDiskFolder(const TDiskFolder&) = delete;
  TDiskFolder& operator=(const TDiskFolder&) = delete;

  void ClearUndo() const { RemoveTree(GetAppPath(apkUndoFolder)); }

  std::string Root;
};
