/*
 * Tests how GetAppPath resolves each path kind against the fixture's program folder (Bin) and
 * per-user data folder, and how the globalsettings file beside the program switches to a portable
 * data folder. The data folder is cached, so after changing the setting each test calls
 * ForgetDataFolder before expecting the new folder. Further cases cover how an install location is
 * judged unchangeable and how CopyFolderContents copies a tree.
 */
#include "SettingsFixture.h"

#include "util/AtomicFile.h"
#include "util/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testenv::ReadFile;
using testenv::WriteFile;

namespace {

class AppPathTest : public SettingsFixture {};

// Prepends the little-endian mark and follows each byte with a zero byte, which is UTF-16LE only
// for ASCII input.
std::string Utf16LE(const std::string& ascii)
{
  std::string out("\xFF\xFE", 2);
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

TEST_F(AppPathTest, PerUserFolderIsPrivateAndComplete)
{
  EXPECT_EQ(GetAppPath(apkDataFolder), DataFolder());
  // Resolving the data folder creates it with owner-only permissions, 0700.
  struct stat st{};
  ASSERT_EQ(::stat(DataFolder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(GetAppPath(apkUndoFolder), DataFolder() + "UndoLists/");
  EXPECT_EQ(GetAppPath(apkConfigFile), DataFolder() + "config.json");
  EXPECT_EQ(GetAppPath(apkMethodList), DataFolder() + "methods.tolv");
  EXPECT_EQ(GetAppPath(apkUpdateIni), DataFolder() + "update");
  EXPECT_EQ(GetAppPath(apkProgramFolder), Bin + "/");
  EXPECT_EQ(GetAppPath(apkGlobalSettings), Bin + "/globalsettings");
  // The test relies on TMPDIR being set in the environment.
  EXPECT_EQ(GetAppPath(apkTempFolder), std::string(std::getenv("TMPDIR")) + "/");
  EXPECT_THROW(
    {
      try {
        GetAppPath(static_cast<TAppPathKind>(99));
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown file type");
        throw;
      }
    },
    std::runtime_error);
  EXPECT_FALSE(Config.IsPortable());
  EXPECT_FALSE(Config.CanChangeLocation());
}

TEST_F(AppPathTest, ResourcesBesideTheProgramOrInShare)
{
  // With no Lang folder beside the program, the share folder under the program folder's parent is
  // used; once one exists beside the program, it wins.
  EXPECT_EQ(GetAppPath(apkLangFolder), Bin.substr(0, Bin.rfind('/')) + "/share/tolvane/Lang/");
  ForceDirectories(Bin + "/Lang");
  EXPECT_EQ(GetAppPath(apkLangFolder), Bin + "/Lang/");
  EXPECT_EQ(GetAppPath(apkPresetFolder), Bin + "/BatchMethods/");
  EXPECT_EQ(GetAppPath(apkWritableTags), Bin + "/writeable.txt");
}

TEST_F(AppPathTest, PortableFromUtf16AndUtf8Files)
{
  // Both encodings and line endings give location 1: a data folder beside the program, created
  // when resolved, and a location that can be changed.
  for (const std::string& bytes : {Utf16LE("[globalsettings]\r\nlocation=1\r\n"),
                                   std::string("[globalsettings]\nlocation=1\n")}) {
    WriteFile(Bin + "/globalsettings", bytes);
    ForgetDataFolder();
    EXPECT_TRUE(Config.IsPortable());
    EXPECT_EQ(GetAppPath(apkDataFolder), Bin + "/ZemData/");
    EXPECT_TRUE(PathExists(Bin + "/ZemData"));
    EXPECT_TRUE(Config.CanChangeLocation());
  }
  // Location 2 is not portable, so the per-user folder returns.
  WriteFile(Bin + "/globalsettings", "[globalsettings]\nlocation=2\n");
  ForgetDataFolder();
  EXPECT_FALSE(Config.IsPortable());
  EXPECT_EQ(GetAppPath(apkDataFolder), DataFolder());
}

TEST_F(AppPathTest, SetLocationKeepsEncodingAndOtherKeys)
{
  WriteFile(Bin + "/globalsettings", Utf16LE("[other]\r\nkey=value\r\n[globalsettings]\r\nlocation=0\r\n"));
  EXPECT_EQ(GetAppPath(apkDataFolder), DataFolder());
  // Rewrites the file in its UTF-16 encoding with CRLF endings, changing only the location value
  // and keeping the other section.
  Config.SetSettingsLocation(1);
  EXPECT_EQ(ReadFile(Bin + "/globalsettings"), Utf16LE("[other]\r\nkey=value\r\n[globalsettings]\r\nlocation=1\r\n"));
  // The cached folder stays until it is forgotten.
  EXPECT_EQ(GetAppPath(apkDataFolder), DataFolder());
  ForgetDataFolder();
  EXPECT_EQ(GetAppPath(apkDataFolder), Bin + "/ZemData/");
}

TEST_F(AppPathTest, GlobalSettingsKindLeavesTheDataFolderAlone)
{
  // Resolving the global settings path must not create the data folder, while the language folder
  // kind does.
  GetAppPath(apkGlobalSettings);
  EXPECT_FALSE(PathExists(DataFolder()));
  GetAppPath(apkLangFolder);
  EXPECT_TRUE(PathExists(DataFolder()));
}

TEST_F(AppPathTest, ProgramFilesPrefixes)
{
  WriteFile(Bin + "/globalsettings", "[globalsettings]\nlocation=1\n");
  EXPECT_FALSE(Config.IsInProgramFiles());
  // Even with location 1, a program under these system prefixes counts as installed and cannot
  // change location.
  for (const char* dir : {"/usr/lib/tolvane", "/opt/tolvane", "/snap/tolvane/1"}) {
    SetProgramFolderForTesting(dir);
    EXPECT_TRUE(Config.IsInProgramFiles()) << dir;
    EXPECT_FALSE(Config.CanChangeLocation()) << dir;
  }
  SetProgramFolderForTesting("/proc/self"); // not writable, even for root
  EXPECT_TRUE(Config.IsInProgramFiles());
}

TEST_F(AppPathTest, CopyFolderContentsSkipsHiddenAndOutsideLinks)
{
  std::string src = testenv::MakeTempDir("src"), dst = testenv::MakeTempDir("dst") + "/new";
  std::string outside = testenv::MakeTempDir("outside");
  WriteFile(src + "/config.json", "{}");
  WriteFile(src + "/UndoLists/1.json", "u");
  WriteFile(src + "/.hidden", "h");
  WriteFile(src + "/.dotfolder/x", "x");
  WriteFile(outside + "/secret", "s");
  // Three links: to a file outside the source, to a file inside it, and back to the source folder
  // itself.
  ASSERT_EQ(::symlink((outside + "/secret").c_str(), (src + "/out-link").c_str()), 0);
  ASSERT_EQ(::symlink((src + "/config.json").c_str(), (src + "/in-link").c_str()), 0);
  ASSERT_EQ(::symlink(src.c_str(), (src + "/loop").c_str()), 0);
  WriteFile(dst + "/config.json", "old");
  // Leaves the access time alone and sets the modification time, to check that the copy keeps it
  // to the nanosecond.
  struct timespec ts[2] = {{0, UTIME_OMIT}, {1000000000, 123456789}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (src + "/config.json").c_str(), ts, 0), 0);

  // The destination's existing config.json is overwritten with the source's contents.
  CopyFolderContents(src, dst, false);
  EXPECT_EQ(ReadFile(dst + "/config.json"), "{}");
  EXPECT_EQ(ReadFile(dst + "/UndoLists/1.json"), "u");
  // The inside link arrives as its target's contents; outside links, the loop and dot entries are
  // left out.
  EXPECT_EQ(ReadFile(dst + "/in-link"), "{}");
  EXPECT_FALSE(PathExists(dst + "/.hidden"));
  EXPECT_FALSE(PathExists(dst + "/.dotfolder"));
  EXPECT_FALSE(PathExists(dst + "/out-link"));
  EXPECT_FALSE(PathExists(dst + "/loop"));
  struct stat st{};
  ASSERT_EQ(::stat((dst + "/config.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 123456789);
}

} // namespace
