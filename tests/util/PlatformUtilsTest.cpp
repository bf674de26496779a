/*
 * Tests platform helpers against controlled inputs. Download is run against a loopback HTTP server
 * whose answers are chosen by path. Other tests cover the ignored-path check, converting, setting
 * and reading file times, and dark-theme detection from a portal hook, KDE and GTK settings files
 * and a theme-name hook. The file-time fixture sets TZ in SetUp and restores it in TearDown, so
 * each of its tests sees the same fixed rule.
 */
#include "util/PlatformUtils.h"

#include "common/LoopbackServer.h"
#include "common/TestEnv.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using testenv::TLoopbackConnection;
using testenv::TLoopbackServer;

// The answers of the download test server, by path.
void Answer(const std::string& Path, TLoopbackConnection& C)
{
  // Each path makes the server behave one way: a body, an error status, or a redirect to a good
  // path, to itself or to another scheme. Others give no answer or an oversized stream, and any
  // other path gets a 404.
  if (Path == "/body") {
    C.Send(TLoopbackServer::Response(200, "hello\x01\xff world"));
  } else if (Path == "/empty") {
    C.Send(TLoopbackServer::Response(200, ""));
  } else if (Path == "/error") {
    C.Send(TLoopbackServer::Response(500, "oops"));
  } else if (Path == "/redirect") {
    C.Send(TLoopbackServer::Response(302, "", "Location: /body\r\n"));
  } else if (Path == "/loop") {
    C.Send(TLoopbackServer::Response(302, "", "Location: /loop\r\n"));
  } else if (Path == "/to-file") {
    C.Send(TLoopbackServer::Response(302, "", "Location: file:///etc/hostname\r\n"));
  } else if (Path == "/silent") {
    // Keeping the connection open without sending anything leaves the client waiting until its
    // total time-out.
    C.KeepOpen = true; // never answered
  } else if (Path == "/huge" || Path == "/endless") {
    // Announces 5 GB, or nothing, and streams until the client gives up (at most 64 MiB).
    std::string head = "HTTP/1.1 200 OK\r\nConnection: close\r\n";
    if (Path == "/huge") head += "Content-Length: 5000000000\r\n";
    // Sending stops as soon as a Send fails, which happens once the client has closed the
    // connection.
    if (!C.Send(head + "\r\n")) return;
    std::string chunk(1 << 16, 'z');
    // 1024 chunks of 64 KiB make 64 MiB, far past the 1 MiB MaxSize the test sets, so a client
    // that stops at its limit ends this loop through a failed Send.
    for (int i = 0; i < 1024 && C.Send(chunk); ++i) {
    }
  } else {
    C.Send(TLoopbackServer::Response(404, ""));
  }
}

TEST(PlatformUtilsTest, DownloadGivesTheBodyOrNothing)
{
  TLoopbackServer server(&Answer);
  struct Row {
    const char* name;
    std::string url;
    std::string expected;
    bool shortTimeout = false; // only the silent server needs the time-out to end
  } rows[] = {
      {"body byte for byte", server.Url("/body"), std::string("hello\x01\xff world")},
      {"empty body", server.Url("/empty"), ""},
      {"server error", server.Url("/error"), ""},
      {"not found", server.Url("/missing"), ""},
      {"one redirect", server.Url("/redirect"), std::string("hello\x01\xff world")},
      {"redirect loop", server.Url("/loop"), ""},
      {"redirect to a file", server.Url("/to-file"), ""},
      {"silent server", server.Url("/silent"), "", true},
      {"announced 5 GB", server.Url("/huge"), ""},
      {"endless body", server.Url("/endless"), ""},
      {"refused connection", "http://127.0.0.1:1/", ""},
      {"other scheme", "file:///etc/hostname", ""},
      {"not a URL", "no url at all", ""},
      {"empty", "", ""},
  };
  for (const auto& r : rows) {
    TDownloadLimits limits;
    limits.ConnectTimeoutMs = 2000;
    // Only the silent row uses 300 ms; the others get 20 s so that a slow machine does not turn a
    // real answer into an empty result.
    limits.TotalTimeoutMs = r.shortTimeout ? 300 : 20000;
    // 1 << 20 is 1 MiB, so both the announced 5 GB and the endless stream are over the limit and
    // must give an empty result.
    limits.MaxSize = 1 << 20;
    // An empty string is the expected result for every failure, so here an empty body cannot be
    // told apart from an error.
    EXPECT_EQ(TWinDownloadFile::Download(r.url, limits), r.expected) << r.name;
  }
}

TEST(PlatformUtilsTest, IgnoredPaths)
{
  struct Row {
    const char* path;
    bool expected;
  } rows[] = {{"/proc", true}, {"/sys/", true}, {"/dev", true},     {"/proc/self", false},
              {"/", false},    {"", false},     {"/home", false},   {"proc", false}};
  // Only the three top-level folders count, with or without a trailing slash; a path below them, a
  // relative name, the root and the empty string do not.
  for (const auto& r : rows) EXPECT_EQ(TPlatformUtils::IsIgnoredPath(r.path), r.expected) << r.path;
}

class FileTimesTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    const char* tz = std::getenv("TZ");
    // Keeping an absent TZ apart from an empty one lets TearDown unset it again instead of leaving
    // it set but empty.
    oldTz = tz ? std::optional<std::string>(tz) : std::nullopt;
    // A POSIX rule, so the test needs no time-zone database: UTC+2 in May.
    ::setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    ::tzset();
    dir = testenv::MakeTempDir("times");
  }
  void TearDown() override
  {
    if (oldTz)
      ::setenv("TZ", oldTz->c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }
  static struct statx Stat(const std::string& Path)
  {
    // The mask asks for birth, modification and access times; callers test stx_mask for
    // STATX_BTIME because not every file system reports a birth time.
    struct statx st{};
    ::statx(AT_FDCWD, Path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &st);
    return st;
  }
  static void SetRaw(const std::string& Path, timespec Access, timespec Modify)
  {
    struct timespec t[2] = {Access, Modify};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), t, 0), 0);
  }
  std::optional<std::string> oldTz;
  std::string dir;
};

TEST_F(FileTimesTest, ConvertsLocalOrUniversalTimes)
{
  TDateTime t = EncodeDateTime(2020, 5, 17, 10, 20, 30, 456);
  timespec universal = TPlatformUtils::DateTimeToFileTime(t, false);
  // Read as UTC, the encoded time is 1589710830 seconds since the epoch, and its 456 ms become
  // 456000000 ns.
  EXPECT_EQ(universal.tv_sec, 1589710830);
  EXPECT_EQ(universal.tv_nsec, 456000000);
  timespec local = TPlatformUtils::DateTimeToFileTime(t, true);
  // Read as local summer time, UTC+2 under the rule from SetUp, the same clock time lies two hours
  // (7200 s) earlier.
  EXPECT_EQ(local.tv_sec, 1589710830 - 2 * 3600);
  EXPECT_EQ(local.tv_nsec, 456000000);
  // NaN, infinity and the two extreme values must each raise out_of_range instead of producing a
  // timespec.
  for (double bad : {double(NAN), double(INFINITY), 1e12, -1e7})
    EXPECT_THROW(TPlatformUtils::DateTimeToFileTime(bad, true), std::out_of_range) << bad;
}

TEST_F(FileTimesTest, SetsOnlyTheGivenTimes)
{
  struct Row {
    const char* name;
    std::string path;
    bool folder;
  } rows[] = {
      {"file", dir + "/plain.txt", false},
      {"folder", dir + "/folder", true},
      {"name outside Latin-1", dir + "/\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1 \xd1\x84\xd0\xb0\xd0\xb9\xd0\xbb", false},
  };
  TDateTime t = EncodeDateTime(2020, 5, 17, 10, 20, 30, 456);
  for (const auto& r : rows) {
    if (r.folder)
      ASSERT_EQ(::mkdir(r.path.c_str(), 0700), 0);
    else
      testenv::WriteFile(r.path, "x");
    // Distinct nanoseconds for access and modification show afterwards whether each time was left
    // alone or replaced.
    SetRaw(r.path, {1400000000, 111111111}, {1400000000, 222222222});
    struct statx before = Stat(r.path);

    // Only the first and third times are given. The modification time must become t read as UTC
    // and the access time must keep its raw value. Where a birth time exists, it must not move.
    TPlatformUtils::SetFileTimes(r.path, t, std::nullopt, t, false);
    struct statx after = Stat(r.path);
    EXPECT_EQ(after.stx_mtime.tv_sec, 1589710830) << r.name;
    EXPECT_EQ(after.stx_mtime.tv_nsec, 456000000u) << r.name;
    EXPECT_EQ(after.stx_atime.tv_sec, 1400000000) << r.name;
    EXPECT_EQ(after.stx_atime.tv_nsec, 111111111u) << r.name;
    if (before.stx_mask & STATX_BTIME) {
      EXPECT_EQ(after.stx_btime.tv_sec, before.stx_btime.tv_sec) << r.name;
      EXPECT_EQ(after.stx_btime.tv_nsec, before.stx_btime.tv_nsec) << r.name;
    }

    // Now only the second time is given, with local set. The access time becomes t read as summer
    // time, two hours earlier, and the modification time set just before stays.
    TPlatformUtils::SetFileTimes(r.path, std::nullopt, t, std::nullopt, true);
    after = Stat(r.path);
    EXPECT_EQ(after.stx_atime.tv_sec, 1589710830 - 2 * 3600) << r.name;
    EXPECT_EQ(after.stx_mtime.tv_sec, 1589710830) << r.name;
  }
}

TEST_F(FileTimesTest, BadTimesRaiseBeforeAnythingChanges)
{
  std::string f = dir + "/f";
  testenv::WriteFile(f, "");
  SetRaw(f, {1400000000, 0}, {1400000000, 0});
  // NaN in one time must raise before any time is applied, so the valid third time must not reach
  // the file either.
  EXPECT_THROW(TPlatformUtils::SetFileTimes(f, NAN, std::nullopt, EncodeDate(2020, 1, 1), true), std::out_of_range);
  EXPECT_EQ(Stat(f).stx_mtime.tv_sec, 1400000000);
  // A refusal is reported with the system's error number, not raised.
  EXPECT_EQ(TPlatformUtils::SetFileTimes(dir + "/missing", std::nullopt, std::nullopt, EncodeDate(2020, 1, 1), true),
            ENOENT);
  // With no time given there is nothing to do, and the result is 0, the same as success.
  EXPECT_EQ(TPlatformUtils::SetFileTimes(f, std::nullopt, std::nullopt, std::nullopt, true), 0) << "nothing to set";
}

TEST_F(FileTimesTest, ReadsTimesAsLocalDateTimes)
{
  std::string f = dir + "/f";
  testenv::WriteFile(f, "");
  // Access is set to 1589710830 and modification to one minute and half a second later, so the
  // decoded parts of the two differ.
  SetRaw(f, {1589710830, 0}, {1589710830 + 60, 500000000});
  TFileTimes times;
  ASSERT_TRUE(TPlatformUtils::GetFileTimes(f, times));
  TDateTimeParts m = DecodeDateTime(times.Modified);
  EXPECT_EQ(m.Hour, 12); // 10:21 UTC is 12:21 summer time
  EXPECT_EQ(m.Minute, 21);
  EXPECT_EQ(m.MilliSecond, 500);
  TDateTimeParts a = DecodeDateTime(times.Accessed);
  EXPECT_EQ(a.Minute, 20);
  // Created is the birth time: not the modification time set into the past above.
  if (Stat(f).stx_mask & STATX_BTIME) {
    EXPECT_GT(times.Created, times.Modified);
  }
  EXPECT_FALSE(TPlatformUtils::GetFileTimes(dir + "/missing", times));
}

TEST(PlatformUtilsTest, DarkThemeSourcesInOrder)
{
  std::string home = testenv::MakeTempDir("config");
  testenv::WriteFile(home + "/kde-dark/kdeglobals", "[General]\nColorScheme=BreezeDark\n");
  testenv::WriteFile(home + "/kde-light/kdeglobals", "[General]\nColorScheme=BreezeClassic\n");
  testenv::WriteFile(home + "/gtk-prefer/gtk-3.0/settings.ini", "[Settings]\ngtk-application-prefer-dark-theme=1\n");
  testenv::WriteFile(home + "/gtk-name/gtk-3.0/settings.ini", "[Settings]\ngtk-theme-name=Adwaita-Dark\n");
  testenv::WriteFile(home + "/gtk-light/gtk-3.0/settings.ini",
                     "[Settings]\ngtk-application-prefer-dark-theme=0\ngtk-theme-name=Adwaita\n");
  struct Row {
    const char* name;
    int portal; // 0: no hook
    const char* folder;
    const char* gsettings;
    bool expected;
  } rows[] = {
      {"nothing anywhere", 0, "none", "", false},
      {"portal says dark", 1, "none", "", true},
      {"portal says light over a dark KDE scheme", 2, "kde-dark", "", false},
      {"portal has no preference", 3, "kde-dark", "", true},
      {"KDE dark scheme", 0, "kde-dark", "", true},
      {"KDE light scheme", 0, "kde-light", "", false},
      {"GNOME dark theme", 0, "none", "'Adwaita-dark'\n", true},
      {"GNOME light theme", 0, "none", "'Adwaita'\n", false},
      {"GTK prefers dark", 0, "gtk-prefer", "", true},
      {"GTK dark theme name", 0, "gtk-name", "", true},
      {"GTK light", 0, "gtk-light", "'Adwaita'\n", false},
  };
  // The row order shows the precedence. A portal answer of 1 or 2 decides on its own, while 3
  // falls through to the KDE file. Either a GTK dark preference or a dark GTK theme name counts as
  // dark.
  for (const auto& r : rows) {
    TDarkThemeSources s;
    // Rows with portal 0 leave the hook empty, so the file and theme-name sources are tested on
    // their own.
    if (r.portal) s.ColorScheme = [&r] { return r.portal; };
    s.ConfigHome = home + "/" + r.folder;
    std::string names = r.gsettings;
    s.GtkThemeName = [names] { return names; };
    EXPECT_EQ(ReadSystemDarkTheme(s), r.expected) << r.name;
  }
}

TEST(PlatformUtilsTest, DarkThemeIsReadOnceAndAgainForANewHook)
{
  int calls = 0;
  // The comma expression counts the call and then returns 1, the value the table above treats as
  // dark.
  SetColorSchemeHook([&] { return ++calls, 1; });
  EXPECT_TRUE(IsSystemDarkTheme());
  EXPECT_TRUE(IsSystemDarkTheme());
  // Two queries but only one call: the answer read the first time is kept.
  EXPECT_EQ(calls, 1);
  SetColorSchemeHook([] { return 2; });
  // Installing a new hook drops the kept answer, so 2 is read and the theme is light.
  EXPECT_FALSE(IsSystemDarkTheme());
  // An empty hook is installed at the end so that later tests do not see this one.
  SetColorSchemeHook({});
}

TEST(PlatformUtilsTest, DefaultSourcesFollowXdgConfigHome)
{
  EXPECT_EQ(DefaultDarkThemeSources().ConfigHome, std::getenv("XDG_CONFIG_HOME"));
}

} // namespace
