#pragma once
// Real mounts inside the test's temporary folder, for tests of what a batch and its undo do on
// file systems other than the one the tests run on: FUSE (bindfs, unionfs-fuse, fuse-overlayfs,
// and NTFS through ntfs-3g and exFAT through exfat-fuse on loop devices), overlay, tmpfs, and
// ext4, XFS and btrfs on loop devices. A disk on a loop device may be mounted again from another
// one, as a disk plugged in again, or have its image swapped for another, as a card reader
// another card. Only root may make them, so each maker returns ""/false and tells why in Missing
// where it cannot; Clear, which the fixture's TearDown calls, undoes every mount, waits for its
// FUSE daemon to end and detaches its loop device.
#include "common/TestEnv.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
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
enum class TFs { Bindfs, Ext4, Ntfs, Exfat, Xfs, Btrfs, Ext4Inode128 };

class TTestMounts {
public:
  TTestMounts() = default;
  TTestMounts(const TTestMounts&) = delete;
  TTestMounts& operator=(const TTestMounts&) = delete;
  ~TTestMounts() { Clear(); }

  // Why the last maker returned ""/false.
  std::string Missing;

  static std::string FsName(TFs Fs) { return Kinds()[static_cast<size_t>(Fs)].Name; }

  // A fresh empty mount of Fs at a fresh folder; see Kinds for how each is made.
  std::string Mount(TFs Fs)
  {
    const TKind& kind = Kinds()[static_cast<size_t>(Fs)];
    // Every program is looked for first, so that a missing one is told before anything is made.
    for (const std::vector<std::string>& args : {kind.Mkfs, kind.Serial, kind.Daemon})
      if (!args.empty() && Tool(args.front()).empty()) return "";
    if (kind.Size && (Tool("truncate").empty() || Tool("losetup").empty())) return "";
    const std::string folder = testenv::MakeTempDir(kind.Name);
    // Noted at once, so that Clear undoes whatever of it was made when a step below fails.
    FMounts.push_back({folder, &kind, "", "", "", 0});
    TMount& mount = FMounts.back();
    if (!kind.Size) {
      const std::string source = testenv::MakeTempDir("source");
      return StartDaemon(mount, Command(kind.Daemon, {source, folder})) ? folder : "";
    }
    std::string loop;
    const std::string image = FreshImage(kind);
    if (image.empty() || !Attach(image, &loop)) return "";
    mount.Loop = loop;
    mount.Image = image;
    return Format(kind, loop) && MountLoop(mount) ? folder : "";
  }

  // An overlay whose lower layer holds the files Lower (each holding its name), its upper layer
  // empty: the files are copied up at the first change.
  // More: further options ("uuid=off": as every overlay before Linux 6.6, one without a uuid of
  // its own).
  std::string Overlay(const std::vector<std::string>& Lower, const std::string& More = "")
  {
    if (!Root()) return "";
    const std::string lower = LowerLayer(Lower), upper = testenv::MakeTempDir("upper");
    const std::string work = testenv::MakeTempDir("work"), folder = testenv::MakeTempDir("overlay");
    const std::string options =
        "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work + (More.empty() ? "" : "," + More);
    if (::mount("overlay", folder.c_str(), "overlay", 0, options.c_str()) != 0)
      return Fail("no overlay can be mounted here: " + std::string(std::strerror(errno)));
    FMounts.push_back({folder, nullptr, "", "", "", 0});
    return folder;
  }

  // The same through FUSE: unionfs-fuse, which copies a lower file up (cow) into its upper
  // branch at the first change. hide_meta_files keeps the folder where it notes removed lower
  // files (".unionfs-fuse") out of listings, as overlay's whiteouts are.
  std::string Unionfs(const std::vector<std::string>& Lower)
  {
    const std::string unionfs = Tool("unionfs");
    if (unionfs.empty()) return "";
    const std::string lower = LowerLayer(Lower), upper = testenv::MakeTempDir("upper");
    const std::string folder = testenv::MakeTempDir("unionfs");
    FMounts.push_back({folder, nullptr, "", "", "", 0});
    const std::string branches = upper + "=RW:" + lower + "=RO";
    return StartDaemon(FMounts.back(), {unionfs, "-f", "-o", "cow,hide_meta_files", branches, folder}) ? folder : "";
  }

  // And through fuse-overlayfs, which copies up as the kernel's overlay does.
  std::string FuseOverlayfs(const std::vector<std::string>& Lower)
  {
    const std::string overlayfs = Tool("fuse-overlayfs");
    if (overlayfs.empty()) return "";
    const std::string lower = LowerLayer(Lower), upper = testenv::MakeTempDir("upper");
    const std::string work = testenv::MakeTempDir("work"), folder = testenv::MakeTempDir("fuse-overlayfs");
    FMounts.push_back({folder, nullptr, "", "", "", 0});
    const std::string options = "lowerdir=" + lower + ",upperdir=" + upper + ",workdir=" + work;
    return StartDaemon(FMounts.back(), {overlayfs, "-f", "-o", options, folder}) ? folder : "";
  }

  // A small tmpfs, which a test may take away with Unmount.
  std::string Tmpfs(const char* Size = "4m")
  {
    if (!Root()) return "";
    const std::string folder = testenv::MakeTempDir("tmpfs");
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, (std::string("size=") + Size).c_str()) != 0)
      return Fail("no tmpfs can be mounted here: " + std::string(std::strerror(errno)));
    FMounts.push_back({folder, nullptr, "", "", "", 0});
    return folder;
  }

  // Unmounts the image at Folder, mounted by the kernel or a FUSE daemon from a loop device, and
  // mounts it there again from another loop device, as a disk plugged in again gets another
  // device number. False, with Missing telling why, when that failed.
  bool MountAgainFromAnotherLoop(const std::string& Folder)
  {
    TMount* mount = Find(Folder);
    if (!mount || mount->Loop.empty()) return Refuse(Folder + " is no image on a loop device");
    if (!TakeDown(*mount)) return false;
    // The first device stays attached while the next is found, so the next is another one.
    std::string loop;
    const bool attached = Attach(mount->Image, &loop);
    Detach(mount->Loop);
    mount->Loop = attached ? loop : "";
    return attached && MountLoop(*mount);
  }

  // Unmounts the image at Folder and puts a fresh image of the same size and file system (made
  // anew, so of another UUID or serial) in on the same loop device, mounted at the same folder:
  // another camera card of the same layout in the same reader, with the same device number and
  // mount point. The image taken out stays, for SwapBack. False, with Missing telling why, when
  // that failed.
  bool SwapImage(const std::string& Folder) { return PutIn(Folder, ""); }

  // Puts the image the last swap at Folder took out back in the same way; the one taken out now
  // is what the next SwapBack puts in.
  bool SwapBack(const std::string& Folder)
  {
    const TMount* mount = Find(Folder);
    if (!mount || mount->Out.empty()) return Refuse("no image was swapped out at " + Folder);
    return PutIn(Folder, mount->Out);
  }

  // Takes the disk of the image at Folder away at once, busy or not, as a stick pulled out: its
  // folder stays, empty, and its image and loop device stay for PlugIn.
  bool Pull(const std::string& Folder)
  {
    if (!Find(Folder)) return Refuse(Folder + " is no mount of these");
    if (::umount2(Folder.c_str(), MNT_DETACH) == 0) return true;
    return Refuse("cannot unmount " + Folder + ": " + std::strerror(errno));
  }

  // Plugs the disk Pull took away in again at its folder, once whatever still used it let go
  // (its FUSE daemon ends then, having written the disk out).
  bool PlugIn(const std::string& Folder)
  {
    TMount* mount = Find(Folder);
    if (!mount || mount->Loop.empty()) return Refuse(Folder + " is no image on a loop device");
    if (mount->Daemon > 0) Reap(mount->Daemon);
    mount->Daemon = 0;
    return MountLoop(*mount);
  }

  // Takes the mount at Folder away at once, busy or not; its folder stays, empty.
  bool Unmount(const std::string& Folder)
  {
    for (auto it = FMounts.begin(); it != FMounts.end(); ++it) {
      if (it->Folder != Folder) continue;
      const bool gone = ::umount2(Folder.c_str(), MNT_DETACH) == 0;
      // A FUSE daemon writes its disk out after the unmount: it must be done before the image goes.
      if (it->Daemon > 0) Reap(it->Daemon);
      if (!it->Loop.empty()) Detach(it->Loop);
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
  // How each file system of TFs is made and mounted: on a sparse image of Size on a loop device,
  // made by Mkfs (and given a fresh serial number by Serial), then mounted by the kernel as Type
  // or else by the FUSE Daemon, whose options keep it in the foreground, our child until it
  // ends. Bindfs shows a fresh folder instead of an image.
  struct TKind {
    const char* Name;
    const char* Size;
    std::vector<std::string> Mkfs;   // the program and its options; the device follows
    std::vector<std::string> Serial; // the same, where Mkfs may give two images the same serial
    const char* Type;
    std::vector<std::string> Daemon; // the program and its options; the source and folder follow
  };
  static const std::vector<TKind>& Kinds()
  {
    // In the order of TFs. mkfs.xfs makes nothing under 300 MiB, mkfs.btrfs nothing under
    // 114 MiB. On a block device ntfs-3g and exfat-fuse (which reads nothing else) mount as
    // "fuseblk", the loop device their source and its number their st_dev, as a kernel's does.
    // mkntfs draws its serial from the clock's second: two images made within one would match.
    static const std::vector<TKind> kinds = {
        {"bindfs", nullptr, {}, {}, nullptr, {"bindfs", "-f"}},
        {"ext4", "16M", {"mkfs.ext4", "-q", "-F"}, {}, "ext4", {}},
        {"NTFS", "32M", {"mkntfs", "-F", "-q", "-Q"}, {"ntfslabel", "--new-serial"}, nullptr,
         {"ntfs-3g", "-o", "no_detach"}},
        {"exFAT", "32M", {"mkfs.exfat"}, {}, nullptr, {"mount.exfat-fuse", "-d"}},
        {"XFS", "300M", {"mkfs.xfs", "-q"}, {}, "xfs", {}},
        {"btrfs", "114M", {"mkfs.btrfs", "-q"}, {}, "btrfs", {}},
        // Small inodes keep no birth time, and times in whole seconds.
        {"ext4 with 128-byte inodes", "16M", {"mkfs.ext4", "-q", "-F", "-I", "128"}, {}, "ext4", {}},
    };
    return kinds;
  }

  // Held while a loop device is taken or given back. Shared by every test process, as the
  // devices are: a swap gives its device back and takes it again at once, and a test that took
  // a free device in between would get that one.
  class TLoopLock {
  public:
    TLoopLock() : FFd(::open("/tmp/tolvane-test-loops.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
      while (FFd >= 0 && ::flock(FFd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
    ~TLoopLock()
    {
      if (FFd >= 0) ::close(FFd);
    }
    TLoopLock(const TLoopLock&) = delete;
    TLoopLock& operator=(const TLoopLock&) = delete;

  private:
    int FFd;
  };

  struct TMount {
    std::string Folder;
    const TKind* Kind; // for a mount of TFs
    std::string Loop;  // the loop device, for an image
    std::string Image; // the image on it
    std::string Out;   // the image the last swap took out
    pid_t Daemon;      // for FUSE: the daemon, our child while it runs
  };
  std::vector<TMount> FMounts;

  TMount* Find(const std::string& Folder)
  {
    for (TMount& mount : FMounts)
      if (mount.Folder == Folder) return &mount;
    return nullptr;
  }
  // A fresh folder holding the files Names, each holding its name: the lower layer of an overlay.
  static std::string LowerLayer(const std::vector<std::string>& Names)
  {
    const std::string lower = testenv::MakeTempDir("lower");
    for (const std::string& name : Names) testenv::WriteFile(lower + "/" + name, name);
    return lower;
  }
  // A fresh sparse image of Kind's size, not made into a file system yet; "" when that failed.
  std::string FreshImage(const TKind& Kind)
  {
    const std::string image = testenv::MakeTempDir("image") + "/" + Kind.Name + ".img";
    return Run({Tool("truncate"), "-s", Kind.Size, image}) ? image : "";
  }
  // Puts Image on a free loop device, named in Loop.
  bool Attach(const std::string& Image, std::string* Loop)
  {
    const TLoopLock lock;
    return Run({Tool("losetup"), "-f", "--show", Image}, Loop);
  }
  void Detach(const std::string& Loop)
  {
    const TLoopLock lock;
    Run({Tool("losetup"), "-d", Loop});
  }
  // Makes a fresh file system of Kind on the device Loop.
  bool Format(const TKind& Kind, const std::string& Loop)
  {
    return Run(Command(Kind.Mkfs, {Loop})) && (Kind.Serial.empty() || Run(Command(Kind.Serial, {Loop})));
  }
  // Mounts the loop device of Mount at its folder, as its kind does.
  bool MountLoop(TMount& Mount)
  {
    if (!Mount.Kind->Type) return StartDaemon(Mount, Command(Mount.Kind->Daemon, {Mount.Loop, Mount.Folder}));
    if (::mount(Mount.Loop.c_str(), Mount.Folder.c_str(), Mount.Kind->Type, 0, nullptr) == 0) return true;
    return Refuse(std::string("no ") + Mount.Kind->Name + " image can be mounted here: " + std::strerror(errno));
  }
  // Unmounts Mount, not just detached, and waits for its daemon: its disk is written out and
  // its loop device free.
  bool TakeDown(TMount& Mount)
  {
    if (::umount2(Mount.Folder.c_str(), 0) != 0)
      return Refuse("cannot unmount " + Mount.Folder + ": " + std::strerror(errno));
    if (Mount.Daemon > 0) Reap(Mount.Daemon);
    Mount.Daemon = 0;
    return true;
  }
  // Takes the image of the mount at Folder off its loop device, puts Image (or a fresh one where
  // "") on the same device, and mounts it at Folder again.
  bool PutIn(const std::string& Folder, std::string Image)
  {
    TMount* mount = Find(Folder);
    if (!mount || mount->Loop.empty()) return Refuse(Folder + " is no image on a loop device");
    const bool fresh = Image.empty();
    if (fresh && (Image = FreshImage(*mount->Kind)).empty()) return false;
    if (!TakeDown(*mount)) return false;
    // Taken off and put on by the device's name, under the lock, so that no other test takes it
    // in between. The kernel frees a device only once its last opener (udev's probe of a disk
    // just unmounted) lets go, so the attach is tried again for a while.
    const std::string losetup = Tool("losetup"), loop = mount->Loop;
    {
      const TLoopLock lock;
      if (!Run({losetup, "-d", loop})) return false;
      mount->Loop = "";
      mount->Out = mount->Image;
      mount->Image = Image;
      bool attached = false;
      for (int i = 0; i < 300 && !(attached = Run({losetup, loop, Image})); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!attached) return false;
    }
    mount->Loop = loop;
    return (!fresh || Format(*mount->Kind, loop)) && MountLoop(*mount);
  }
  // Starts the FUSE daemon Args for Mount and waits until it has mounted its folder.
  bool StartDaemon(TMount& Mount, const std::vector<std::string>& Args)
  {
    const std::string log = testenv::MakeTempDir("daemon") + "/output";
    Mount.Daemon = Start(Args, log);
    if (Mount.Daemon < 0) return Refuse("cannot start " + Args.front());
    // The daemon mounts once it has read its disk: a bounded look, which ends early if it gave up.
    for (int i = 0; i < 1000 && !MountedAt(Mount.Folder); ++i) {
      if (::waitpid(Mount.Daemon, nullptr, WNOHANG) == Mount.Daemon) {
        Mount.Daemon = 0;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (MountedAt(Mount.Folder)) return true;
    if (Mount.Daemon > 0) ::kill(Mount.Daemon, SIGKILL);
    return Refuse(Args.front() + " did not mount " + Mount.Folder + ": " + testenv::ReadFile(log));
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
  // Args, the program's full path first, with More after them.
  std::vector<std::string> Command(std::vector<std::string> Args, const std::vector<std::string>& More)
  {
    Args.front() = Tool(Args.front());
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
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
