#pragma once
// Real mounts inside the test's temporary folder, for tests of what a batch and its undo do on
// file systems other than the one the tests run on: FUSE (bindfs), overlay, tmpfs and ext4 on a
// loop device. Only root may make them, so each maker returns "" and tells why in Missing where
// it cannot; Clear, which the fixture's TearDown calls, undoes every mount and loop device.
#include "common/TestEnv.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Writes out what the page cache holds and drops it, with the kernel's caches of names and
// inodes: what a FUSE mount remembers of its files is gone, as after a long while. False
// unless root.
inline bool DropCaches()
{
  ::sync();
  const int fd = ::open("/proc/sys/vm/drop_caches", O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = ::write(fd, "3", 1) == 1;
  ::close(fd);
  return written;
}

class TTestMounts {
public:
  TTestMounts() = default;
  TTestMounts(const TTestMounts&) = delete;
  TTestMounts& operator=(const TTestMounts&) = delete;
  ~TTestMounts() { Clear(); }

  // Why the last maker returned "".
  std::string Missing;

  // A fresh empty folder seen through bindfs, a FUSE file system.
  std::string Bindfs()
  {
    const std::string tool = Tool("bindfs");
    if (tool.empty()) return "";
    const std::string source = testenv::MakeTempDir("fuse-source"), folder = testenv::MakeTempDir("fuse");
    if (!Run({tool, source, folder})) return "";
    // bindfs goes to the background once mounted; a bounded look in case it did so before.
    for (int i = 0; i < 500 && !MountedAt(folder); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!MountedAt(folder)) return Fail("bindfs did not mount " + folder);
    FMounts.push_back({folder, "", ""});
    return folder;
  }

  // An overlay whose lower layer holds the files Lower (each holding its name), its upper layer
  // empty: the files are copied up at the first change.
  std::string Overlay(const std::vector<std::string>& Lower)
  {
    if (!Root()) return "";
    const std::string lower = testenv::MakeTempDir("lower"), upper = testenv::MakeTempDir("upper");
    const std::string work = testenv::MakeTempDir("work"), folder = testenv::MakeTempDir("overlay");
    for (const std::string& name : Lower) testenv::WriteFile(lower + "/" + name, name);
    const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    if (::mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) != 0)
      return Fail("no overlay can be mounted here: " + std::string(std::strerror(errno)));
    FMounts.push_back({folder, "", ""});
    return folder;
  }

  // A small tmpfs, which a test may take away with Unmount.
  std::string Tmpfs(const char* Size = "4m")
  {
    if (!Root()) return "";
    const std::string folder = testenv::MakeTempDir("tmpfs");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + Size).c_str()) != 0)
      return Fail("no tmpfs can be mounted here: " + std::string(std::strerror(errno)));
    FMounts.push_back({folder, "", ""});
    return folder;
  }

  // A fresh 16 MiB ext4 image on a loop device.
  std::string Ext4()
  {
    const std::string mkfs = Tool("mkfs.ext4"), losetup = Tool("losetup"), truncate = Tool("truncate");
    if (mkfs.empty() || losetup.empty() || truncate.empty()) return "";
    const std::string image = testenv::MakeTempDir("image") + "/ext4.img", folder = testenv::MakeTempDir("ext4");
    if (!Run({truncate, "-s", "16M", image}) || !Run({mkfs, "-q", "-F", image})) return "";
    std::string loop;
    if (!Run({losetup, "-f", "--show", image}, &loop)) return "";
    FMounts.push_back({folder, loop, image});
    if (::mount(loop.c_str(), folder.c_str(), "ext4", 0, nullptr) != 0) {
      const int err = errno;
      Run({losetup, "-d", loop});
      FMounts.pop_back();
      return Fail("no ext4 image can be mounted here: " + std::string(std::strerror(err)));
    }
    return folder;
  }

  // Unmounts the ext4 image at Folder and mounts it there again from another loop device, as a
  // disk plugged in again gets another device number. False, with Missing telling why, when that
  // failed.
  bool MountAgainFromAnotherLoop(const std::string& Folder)
  {
    TMount* mount = Find(Folder);
    if (!mount || mount->Loop.empty()) return Refuse(Folder + " is no image of ours");
    const std::string losetup = Tool("losetup");
    if (losetup.empty() || ::umount2(Folder.c_str(), 0) != 0) return Refuse("cannot unmount " + Folder);
    // The first device stays attached while the next is found, so the next is another one.
    std::string loop;
    const bool attached = Run({losetup, "-f", "--show", mount->Image}, &loop);
    Run({losetup, "-d", mount->Loop});
    mount->Loop = attached ? loop : "";
    if (!attached) return false;
    if (::mount(loop.c_str(), Folder.c_str(), "ext4", 0, nullptr) != 0)
      return Refuse("cannot mount " + loop + ": " + std::strerror(errno));
    return true;
  }

  // Takes the mount at Folder away at once, busy or not; its folder stays, empty.
  bool Unmount(const std::string& Folder)
  {
    for (auto it = FMounts.begin(); it != FMounts.end(); ++it) {
      if (it->Folder != Folder) continue;
      const bool gone = ::umount2(Folder.c_str(), MNT_DETACH) == 0;
      if (!it->Loop.empty()) Run({Tool("losetup"), "-d", it->Loop});
      FMounts.erase(it);
      return gone;
    }
    return false;
  }

  // Undoes every mount, the last first, and detaches its loop device.
  void Clear()
  {
    while (!FMounts.empty()) Unmount(FMounts.back().Folder);
  }

private:
  struct TMount {
    std::string Folder;
    std::string Loop; // for an image
    std::string Image;
  };
  std::vector<TMount> FMounts;

  TMount* Find(const std::string& Folder)
  {
    for (TMount& mount : FMounts)
      if (mount.Folder == Folder) return &mount;
    return nullptr;
  }
  std::string Fail(const std::string& Why)
  {
    Missing = Why;
    return "";
  }
  bool Refuse(const std::string& Why)
  {
    Missing = Why;
    return false;
  }
  bool Root() { return ::geteuid() == 0 || Refuse("only root may mount file systems"); }
  // The full path of the program Name, where root can run it.
  std::string Tool(const std::string& Name)
  {
    if (!Root()) return "";
    const char* path = std::getenv("PATH");
    const std::string dirs = std::string(path ? path : "") + ":/usr/sbin:/sbin:/usr/bin:/bin";
    for (size_t start = 0, end; start <= dirs.size(); start = end + 1) {
      end = dirs.find(':', start);
      if (end == std::string::npos) end = dirs.size();
      const std::string candidate = dirs.substr(start, end - start) + "/" + Name;
      if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return Fail(Name + " is not installed");
  }
  // Runs Args and waits for it; its first line of output goes to Out. False, with Missing
  // telling what it printed, when it failed. The output goes to a file rather than a pipe: a
  // program that leaves a daemon behind would keep a pipe open.
  bool Run(const std::vector<std::string>& Args, std::string* Out = nullptr)
  {
    const std::string log = testenv::MakeTempDir("run") + "/output";
    const pid_t child = ::fork();
    if (child < 0) return Refuse("cannot start " + Args[0]);
    if (child == 0) {
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      std::vector<char*> argv;
      for (const std::string& arg : Args) argv.push_back(const_cast<char*>(arg.c_str()));
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string output = testenv::ReadFile(log);
    const bool ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!ran) return Refuse(Args[0] + " failed: " + output);
    if (Out) *Out = output.substr(0, output.find('\n'));
    return true;
  }
  // Whether another file system is mounted at Folder than at its parent.
  static bool MountedAt(const std::string& Folder)
  {
    struct stat here{}, parent{};
    return ::stat(Folder.c_str(), &here) == 0 && ::stat((Folder + "/..").c_str(), &parent) == 0 &&
           here.st_dev != parent.st_dev;
  }
};
