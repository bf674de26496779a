/*
 * Tests the test-environment helpers. RemoveTree must delete a tree holding links, locked folders
 * and mounts without touching what the links or bind mounts point at. A forked child ending
 * through exit must not remove the shared root. A whole test program run with TOLVANE_TEST_TMP set
 * must leave that base folder empty when it ends.
 */
#include "common/TestEnv.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

bool Exists(const std::string& Path)
{
  struct stat st{};
  // Uses lstat, so a link counts as existing even when its target is gone.
  return ::lstat(Path.c_str(), &st) == 0;
}

int EntryCount(const std::string& Folder)
{
  DIR* d = ::opendir(Folder.c_str());
  if (!d) return -1;
  int n = 0;
  while (const dirent* e = ::readdir(d))
    if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
  ::closedir(d);
  return n;
}

std::string Mounts()
{
  // mountinfo lists the mounts this process sees, which shows whether any mount under the tree is
  // left.
  std::ifstream f("/proc/self/mountinfo");
  std::ostringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

TEST(TestEnvTest, RemoveTreeRemovesLinksButNotWhatTheyPointAt)
{
  const std::string outside = testenv::MakeTempDir("outside");
  testenv::WriteFile(outside + "/kept", "K");
  const std::string tree = testenv::MakeTempDir("tree");
  testenv::WriteFile(tree + "/a/b/c/file", "F");
  testenv::WriteFile(tree + "/top", "T");
  // Links to a folder outside, to a file outside and to nowhere: RemoveTree must delete the links
  // and not follow them.
  ASSERT_EQ(::symlink(outside.c_str(), (tree + "/a/to-folder").c_str()), 0);
  ASSERT_EQ(::symlink((outside + "/kept").c_str(), (tree + "/a/b/to-file").c_str()), 0);
  ASSERT_EQ(::symlink("/nowhere/at/all", (tree + "/dangling").c_str()), 0);
  // Folders closed to everyone: root passes them anyway, anyone else has to open them up.
  testenv::WriteFile(tree + "/locked/inner/file", "L");
  // inner gets no permissions and locked gets only read and search, so removing inner needs write
  // permission on locked, which it lacks.
  ASSERT_EQ(::chmod((tree + "/locked/inner").c_str(), 0), 0);
  ASSERT_EQ(::chmod((tree + "/locked").c_str(), 0500), 0);

  EXPECT_TRUE(testenv::RemoveTree(tree));
  EXPECT_FALSE(Exists(tree));
  EXPECT_EQ(testenv::ReadFile(outside + "/kept"), "K");
  EXPECT_EQ(EntryCount(outside), 1);

  // A link given itself goes, and only the link.
  const std::string link = outside + "-link";
  ASSERT_EQ(::symlink(outside.c_str(), link.c_str()), 0);
  EXPECT_TRUE(testenv::RemoveTree(link));
  EXPECT_FALSE(Exists(link));
  EXPECT_EQ(EntryCount(outside), 1);

  EXPECT_TRUE(testenv::RemoveTree(tree)) << "what is gone already is no failure";
}

TEST(TestEnvTest, RemoveTreeDetachesWhatIsMountedInside)
{
  const std::string outside = testenv::MakeTempDir("outside");
  testenv::WriteFile(outside + "/kept", "K");
  const std::string tree = testenv::MakeTempDir("tree");
  testenv::WriteFile(tree + "/deep/er/file", "F");
  ASSERT_EQ(::mkdir((tree + "/small").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((tree + "/deep/er/bound").c_str(), 0700), 0);
  // tmpfs with a size of 1 MiB is a separate file system with its own device, unlike the bind
  // mount below.
  if (::mount("tmpfs", (tree + "/small").c_str(), "tmpfs", 0, "size=1m") != 0)
    GTEST_SKIP() << "mounting needs root";
  testenv::WriteFile(tree + "/small/file", "S");
  // A bind mount has the device of what it shows: only its mount tells it apart.
  ASSERT_EQ(::mount(outside.c_str(), (tree + "/deep/er/bound").c_str(), nullptr, MS_BIND, nullptr), 0);
  ASSERT_EQ(testenv::ReadFile(tree + "/deep/er/bound/kept"), "K");

  EXPECT_TRUE(testenv::RemoveTree(tree));
  EXPECT_FALSE(Exists(tree));
  EXPECT_EQ(testenv::ReadFile(outside + "/kept"), "K");
  // RemoveTree must have detached both mounts, so no line of mountinfo may name the tree.
  EXPECT_EQ(Mounts().find(tree), std::string::npos) << Mounts();
  ::umount2((tree + "/deep/er/bound").c_str(), MNT_DETACH);
  ::umount2((tree + "/small").c_str(), MNT_DETACH);
}

TEST(TestEnvTest, AForkedChildEndingThroughExitLeavesTheRootAlone)
{
  const std::string mark = testenv::Root() + "/mark";
  testenv::WriteFile(mark, "M");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through exit, so exit handlers and static destructors run in it; the root and
  // its mark file must still be there for the parent.
  if (child == 0) std::exit(0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(testenv::ReadFile(mark), "M");
  ::unlink(mark.c_str());
}

TEST(TestEnvTest, ATestProgramRemovesItsRootWhenItEnds)
{
  const std::string base = testenv::MakeTempDir("base");
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The child program writes to /dev/null so that its test report does not mix with this one's.
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    ::setenv("TOLVANE_TEST_TMP", base.c_str(), 1);
    // A test that leaves files, a link out and what it links to in its root.
    ::execl("/proc/self/exe", "tolv_base_tests", "--gtest_filter=TestEnvTest.RemoveTreeRemovesLinksButNotWhatTheyPointAt",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The program's own root was made under base, so an empty base means the program removed that
  // root with everything the chosen test left in it.
  EXPECT_EQ(EntryCount(base), 0);
}

} // namespace
