#pragma once
// Real mounts inside the test's temporary folder, for tests of what a batch and its undo do on
// file systems other than the one the tests run on: FUSE (bindfs, NTFS through ntfs-3g, exFAT
// through exfat-fuse), overlay, tmpfs, and ext4, XFS and btrfs on loop devices. Only root may
// make them, so each maker returns "" and tells why in Missing where it cannot; Clear, which the
// fixture's TearDown calls, undoes every mount, waits for its FUSE daemon to end and detaches its
// loop device.
#include "common/TestEnv.h"

#include <cerrno>
#include <csignal>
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

// The file systems TTestMounts::Mount makes afresh.
enum class TFs { Bindfs, Ext4, Ntfs, Exfat, Xfs, Btrfs };

class TTestMounts {
public:
  TTestMounts() = default;
  TTestMounts(const TTestMounts&) = delete;
  TTestMounts& operator=(const TTestMounts&) = delete;
  ~TTestMounts() { Clear(); }

  // Why the last maker returned "".
  std::string Missing;

  static std::string FsName(TFs Fs) { return Kinds()[static_cast<size_t>(Fs)].Name; }

  // A fresh empty mount of Fs at a fresh folder; see Kinds for how each is made.
  std::string Mount(TFs Fs)
  {
    const TKind& kind = Kinds()[static_cast<size_t>(Fs)];
    // Every program is looked for first, so that a missing one is told before anything is made.
    std::vector<std::string> mkfs = kind.Mkfs, daemon = kind.Daemon;
    for (std::vector<std::string>* args : {&mkfs, &daemon})
      if (!args->empty() && (args->front() = Tool(args->front())).empty()) return "";
    const std::string truncate = kind.Size ? Tool("truncate") : "", losetup = kind.Loop ? Tool("losetup") : "";
    if ((kind.Size && truncate.empty()) || (kind.Loop && losetup.empty())) return "";
    const std::string folder = testenv::MakeTempDir(kind.Name);
    // Noted at once, so that Clear undoes whatever of it was made when a step below fails.
    FMounts.push_back({folder, "", "", kind.Type ? kind.Type : "", 0});
    TMount& mount = FMounts.back();
    std::string source;
    if (!kind.Size) {
      source = testenv::MakeTempDir("source");
    } else {
      mount.Image = testenv::MakeTempDir("image") + "/" + kind.Name + ".img";
      if (!Run({truncate, "-s", kind.Size, mount.Image})) return "";
      if (kind.Loop && !Run({losetup, "-f", "--show", mount.Image}, &mount.Loop)) return "";
      source = kind.Loop ? mount.Loop : mount.Image;
      mkfs.push_back(source);
      if (!Run(mkfs)) return "";
    }
    if (kind.Type) {
      if (::mount(source.c_str(), folder.c_str(), kind.Type, 0, nullptr) != 0)
        return Fail(std::string("no ") + kind.Name + " image can be mounted here: " + std::strerror(errno));
      return folder;
    }
    daemon.push_back(source);
    daemon.push_back(folder);
    const std::string log = testenv::MakeTempDir("daemon") + "/output";
    mount.Daemon = Start(daemon, log);
    if (mount.Daemon < 0) return Fail("cannot start " + daemon.front());
    // The daemon mounts once it has read its disk: a bounded look, which ends early if it gave up.
    for (int i = 0; i < 1000 && !MountedAt(folder); ++i) {
      if (::waitpid(mount.Daemon, nullptr, WNOHANG) == mount.Daemon) {
        mount.Daemon = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!MountedAt(folder)) {
      if (mount.Daemon > 0) ::kill(mount.Daemon, SIGKILL);
      return Fail(daemon.front() + " did not mount " + folder + ": " + testenv::ReadFile(log));
    }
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
    FMounts.push_back({folder, "", "", "overlay", 0});
    return folder;
  }

  // A small tmpfs, which a test may take away with Unmount.
  std::string Tmpfs(const char* Size = "4m")
  {
    if (!Root()) return "";
    const std::string folder = testenv::MakeTempDir("tmpfs");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + Size).c_str()) != 0)
      return Fail("no tmpfs can be mounted here: " + std::string(std::strerror(errno)));
    FMounts.push_back({folder, "", "", "tmpfs", 0});
    return folder;
  }

  // Unmounts the image at Folder, which the kernel mounted, and mounts it there again from
  // another loop device, as a disk plugged in again gets another device number. False, with
  // Missing telling why, when that failed.
  bool MountAgainFromAnotherLoop(const std::string& Folder)
  {
    TMount* mount = Find(Folder);
    if (!mount || mount->Loop.empty() || mount->Daemon) return Refuse(Folder + " is no image the kernel mounted");
    const std::string losetup = Tool("losetup");
    if (losetup.empty() || ::umount2(Folder.c_str(), 0) != 0) return Refuse("cannot unmount " + Folder);
    // The first device stays attached while the next is found, so the next is another one.
    std::string loop;
    const bool attached = Run({losetup, "-f", "--show", mount->Image}, &loop);
    Run({losetup, "-d", mount->Loop});
    mount->Loop = attached ? loop : "";
    if (!attached) return false;
    if (::mount(loop.c_str(), Folder.c_str(), mount->Type.c_str(), 0, nullptr) != 0)
      return Refuse("cannot mount " + loop + ": " + std::strerror(errno));
    return true;
  }

  // Takes the mount at Folder away at once, busy or not; its folder stays, empty.
  bool Unmount(const std::string& Folder)
  {
    for (auto it = FMounts.begin(); it != FMounts.end(); ++it) {
      if (it->Folder != Folder) continue;
      const bool gone = ::umount2(Folder.c_str(), MNT_DETACH) == 0;
      // A FUSE daemon writes its disk out after the unmount: it must be done before the image goes.
      if (it->Daemon > 0) Reap(it->Daemon);
      if (!it->Loop.empty()) Run({Tool("losetup"), "-d", it->Loop});
      FMounts.erase(it);
      return gone;
    }
    return false;
  }

  // Undoes every mount, the last first, waits for its daemon and detaches its loop device.
  void Clear()
  {
    while (!FMounts.empty()) Unmount(FMounts.back().Folder);
  }

private:
  struct TMount {
    std::string Folder;
    std::string Loop; // for an image
    std::string Image;
    std::string Type; // the kernel's, where the kernel mounted it
    pid_t Daemon;     // for FUSE: the daemon, our child while it runs
  };
  std::vector<TMount> FMounts;

  // How each file system of TFs is made and mounted: on a sparse image of Size, made by Mkfs (on
  // a loop device where Loop), then mounted by the kernel as Type or else by the FUSE Daemon,
  // whose options keep it in the foreground, our child until it ends. Bindfs shows a fresh
  // folder instead of an image.
  struct TKind {
    const char* Name;
    const char* Size;
    std::vector<std::string> Mkfs; // the program and its options; the image or device follows
    bool Loop;
    const char* Type;
    std::vector<std::string> Daemon; // the program and its options; the source and folder follow
  };
  static const std::vector<TKind>& Kinds()
  {
    // In the order of TFs. mkfs.xfs makes nothing under 300 MiB, mkfs.btrfs nothing under
    // 114 MiB; exfat-fuse reads only block devices.
    static const std::vector<TKind> kinds = {
        {"bindfs", nullptr, {}, false, nullptr, {"bindfs", "-f"}},
        {"ext4", "16M", {"mkfs.ext4", "-q", "-F"}, true, "ext4", {}},
        {"NTFS", "32M", {"mkntfs", "-F", "-q", "-Q"}, false, nullptr, {"ntfs-3g", "-o", "no_detach"}},
        {"exFAT", "32M", {"mkfs.exfat"}, true, nullptr, {"mount.exfat-fuse", "-d"}},
        {"XFS", "300M", {"mkfs.xfs", "-q"}, true, "xfs", {}},
        {"btrfs", "114M", {"mkfs.btrfs", "-q"}, true, "btrfs", {}},
    };
    return kinds;
  }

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
  // Starts Args with its output going to the file Log: a pipe would stay open in any daemon it
  // leaves behind. Its process id, or -1.
  static pid_t Start(const std::vector<std::string>& Args, const std::string& Log)
  {
    std::vector<char*> argv;
    for (const std::string& arg : Args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      const int fd = ::open(Log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    return child;
  }
  // Waits for the daemon Pid to end once its mount is gone; one held by a busy mount that was
  // only detached is killed after a while.
  static void Reap(pid_t Pid)
  {
    for (int i = 0; i < 1000; ++i) {
      const pid_t ended = ::waitpid(Pid, nullptr, WNOHANG);
      if (ended == Pid || (ended < 0 && errno != EINTR)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(Pid, SIGKILL);
    while (::waitpid(Pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  // Runs Args and waits for it; its first line of output goes to Out. False, with Missing
  // telling what it printed, when it failed.
  bool Run(const std::vector<std::string>& Args, std::string* Out = nullptr)
  {
    const std::string log = testenv::MakeTempDir("run") + "/output";
    const pid_t child = Start(Args, log);
    if (child < 0) return Refuse("cannot start " + Args[0]);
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
