/*
 * Tests how an item reads facts about its own file: size, attribute flags and times, entry counts
 * for its folder, the file a folder takes metadata from, cached digests, GPS coordinates as
 * decimal text, and the hooks that supply place names, exiftool values and icons. Each test builds
 * its files in a fresh temporary folder, constructs a TRenInfo for a path, and calls ReadFileInfo
 * before it checks the values that call fills. Tests that change shared state put it back before
 * they end. That state is the per-folder count cache and ItemFileInfoHooks().
 */
#include "engine/items/ItemFileInfo.h"

#include "common/TestEnv.h"
#include "util/FileUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Sets a file's modification and access time to a local calendar time.
void SetLocalTimes(const std::string& Path, int Year, int Month, int Day, int Hour, int Minute, int Second)
{
  std::tm tm{};
  // tm_year counts from 1900 and tm_mon from zero, so 2021-07-04 is stored as 121, month 6, day 4.
  tm.tm_year = Year - 1900;
  tm.tm_mon = Month - 1;
  tm.tm_mday = Day;
  tm.tm_hour = Hour;
  tm.tm_min = Minute;
  tm.tm_sec = Second;
  // -1 lets mktime work out whether summer time applies, so the stored instant matches the local
  // wall clock the test later expects back.
  tm.tm_isdst = -1;
  // The first entry is the access time and the second the modification time for utimensat. mktime
  // normalises tm in place, so both calls give the same instant.
  const timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
  // A failed ASSERT inside a void helper returns only from this helper. The calling test still
  // records the failure and carries on.
  ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), times, 0), 0) << Path;
}

// The read-only file comes from mode 0444, and the hidden one from its leading dot.
TEST(ItemFileInfoTest, ReadsSizeTimesAndAttributes)
{
  const std::string dir = testenv::MakeTempDir("info");
  testenv::WriteFile(dir + "/plain.txt", "12345");
  testenv::WriteFile(dir + "/.hidden", "x");
  testenv::WriteFile(dir + "/locked.txt", "x");
  ::chmod((dir + "/locked.txt").c_str(), 0444);
  ::mkdir((dir + "/sub.d").c_str(), 0755);
  SetLocalTimes(dir + "/plain.txt", 2021, 7, 4, 13, 5, 59);

  struct Row {
    const char* Case;
    std::string Name;
    bool IsFile;
    int64_t Size;
    int32_t Attrib;
  };
  // Each case expects exactly one attribute flag. The folder's Size stays -1, the value an unread
  // item starts with, so reading a folder leaves Size alone.
  const Row rows[] = {
      {"plain file", "plain.txt", true, 5, 0x80},
      {"hidden file", ".hidden", true, 1, 0x02},
      {"read-only file", "locked.txt", true, 1, 0x01},
      {"folder", "sub.d", false, -1, 0x10},
  };
  for (const Row& r : rows) {
    TRenInfo item(dir + "/" + r.Name, r.IsFile);
    // The planted value shows that reading leaves the planned attributes alone. Each New date, by
    // contrast, is reset to the date just read.
    item.NewAttrib = 0x1234;
    item.ReadFileInfo();
    EXPECT_EQ(item.Size, r.Size) << r.Case;
    EXPECT_EQ(item.Attrib, r.Attrib) << r.Case;
    EXPECT_EQ(item.NewAttrib, 0x1234) << r.Case << ": the new attributes are the run's";
    // Only a lower bound is checked, because the creation time is whenever the test ran.
    EXPECT_GT(item.CreatedDate, 40000) << r.Case;
    EXPECT_EQ(item.NewCreatedDate, item.CreatedDate) << r.Case;
    EXPECT_EQ(item.NewAccessedDate, item.AccessedDate) << r.Case;
    EXPECT_EQ(item.NewModifiedDate, item.ModifiedDate) << r.Case;
  }
  TRenInfo plain(dir + "/plain.txt", true);
  plain.ReadFileInfo();
  // The time set by SetLocalTimes comes back as the same local calendar time, with no time-zone
  // shift.
  EXPECT_EQ(plain.ModifiedDate, EncodeDateTime(2021, 7, 4, 13, 5, 59, 0));
  EXPECT_EQ(plain.AccessedDate, EncodeDateTime(2021, 7, 4, 13, 5, 59, 0));
}

TEST(ItemFileInfoTest, FolderCountsComeFromThePerFolderCache)
{
  // Counts are cached per folder across all items, so counts left by earlier tests must be dropped
  // first.
  ClearNameCounts();
  const std::string dir = testenv::MakeTempDir("counts");
  testenv::WriteFile(dir + "/a.txt", "a");
  testenv::WriteFile(dir + "/b.txt", "b");
  testenv::WriteFile(dir + "/.hidden", "h");
  testenv::WriteFile(dir + "/sub/inner.txt", "i");
  TRenInfo file(dir + "/a.txt", true), folder(dir + "/sub", false);
  file.ReadFileInfo();
  folder.ReadFileInfo();
  // The folder holds a.txt, b.txt, .hidden and sub. A count of 2 files means the hidden file is
  // left out, and sub is the one folder.
  EXPECT_EQ(file.FilesInDir, 2);
  EXPECT_EQ(file.DirsInDir, 1);
  // A folder item counts what is inside itself, here only inner.txt, not the entries of its
  // parent.
  EXPECT_EQ(folder.FilesInDir, 1);
  EXPECT_EQ(folder.DirsInDir, 0);

  // c.txt is added after the counts were cached, so the next read must not see it.
  testenv::WriteFile(dir + "/c.txt", "c");
  file.ReadFileInfo();
  EXPECT_EQ(file.FilesInDir, 2) << "counted once until the cache is cleared";
  ClearNameCounts();
  file.ReadFileInfo();
  EXPECT_EQ(file.FilesInDir, 3);

  // A path below a regular file is no folder. Its counts come back as zero rather than as an
  // error.
  TRenInfo notAFolder(dir + "/a.txt/x", false);
  notAFolder.ReadFileInfo();
  EXPECT_EQ(notAFolder.FilesInDir, 0);
  EXPECT_EQ(notAFolder.DirsInDir, 0);
  // Cleared again so later tests do not inherit these counts.
  ClearNameCounts();
}

TEST(ItemFileInfoTest, AFolderTakesItsMetadataFromItsFirstFile)
{
  const std::string dir = testenv::MakeTempDir("first");
  testenv::WriteFile(dir + "/set.old/b.jpg", "b");
  // A.txt is written after b.jpg yet is chosen, so the first file is picked by name, not by
  // creation order.
  testenv::WriteFile(dir + "/set.old/A.txt", "a");
  testenv::WriteFile(dir + "/empty/.hidden", "h");
  testenv::WriteFile(dir + "/file", "f");
  EXPECT_EQ(TRenInfo(dir + "/set.old", false).MetaSourceFile(), dir + "/set.old/A.txt");
  // A folder that holds only a hidden file has no source file.
  EXPECT_EQ(TRenInfo(dir + "/empty", false).MetaSourceFile(), "");
  // A regular file constructed as a folder has no source file either.
  EXPECT_EQ(TRenInfo(dir + "/file", false).MetaSourceFile(), "");
  // A file item is its own source.
  EXPECT_EQ(TRenInfo(dir + "/set.old/b.jpg", true).MetaSourceFile(), dir + "/set.old/b.jpg");
}

TEST(ItemFileInfoTest, MissingOrUnusableEntriesReadAsNotFound)
{
  const std::string dir = testenv::MakeTempDir("gone");
  testenv::WriteFile(dir + "/file.txt", "abc");
  struct Row {
    const char* Case;
    std::string FileName;
    bool IsFile;
  };
  // Every case must read as not found: all values are zero, not the -1 of an unread item. The
  // embedded-zero name is 11 bytes long, so it goes on past file.txt and must not be cut at the
  // zero and mistaken for that file.
  const Row rows[] = {
      {"never existed", dir + "/none.txt", true},
      {"below a regular file", dir + "/file.txt/inner.txt", true},
      {"folder below a regular file", dir + "/file.txt/sub", false},
      {"embedded zero byte", dir + std::string("/file.txt\0x", 11), true},
      {"empty name", "", true},
  };
  for (const Row& r : rows) {
    TRenInfo item(r.FileName, r.IsFile);
    item.ReadFileInfo();
    EXPECT_EQ(item.Size, 0) << r.Case;
    EXPECT_EQ(item.Attrib, 0) << r.Case;
    EXPECT_EQ(item.ModifiedDate, 0) << r.Case;
    EXPECT_EQ(item.CreatedDate, 0) << r.Case;
    EXPECT_EQ(item.NewAccessedDate, 0) << r.Case;
  }
}

TEST(ItemFileInfoTest, AFileThatVanishesAfterAReadIsReadAgainAsNotFound)
{
  const std::string dir = testenv::MakeTempDir("vanish");
  testenv::WriteFile(dir + "/v.txt", "content");
  TRenInfo item(dir + "/v.txt", true);
  item.ReadFileInfo();
  EXPECT_EQ(item.Size, 7);
  ASSERT_EQ(std::remove((dir + "/v.txt").c_str()), 0);
  // The second read on the same item must reset everything, not keep the earlier size or digest.
  item.ReadFileInfo();
  EXPECT_EQ(item.Size, 0);
  EXPECT_EQ(item.ModifiedDate, 0);
  EXPECT_EQ(item.Md5(), "");
}

TEST(ItemFileInfoTest, SpecialFilesAndOddNamesNeitherHangNorFail)
{
  const std::string dir = testenv::MakeTempDir("special");
  ASSERT_EQ(::mkfifo((dir + "/pipe.jpg").c_str(), 0644), 0);
  // Binding the socket creates the socket file that the row below reads.
  const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // addr is zero-filled, and the length check leaves at least one zero byte after the path. This
  // matters because copy writes no terminator.
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sockPath = dir + "/s.sock";
  ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
  sockPath.copy(addr.sun_path, sockPath.size());
  ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A single name at the usual 255-byte limit.
  const std::string longName(255, 'n');
  testenv::WriteFile(dir + "/" + longName, "ab");
  testenv::WriteFile(dir + "/bad\xff\xfe.txt", "abc");
  // The link points at a target that does not exist.
  ASSERT_EQ(::symlink((dir + "/nothing").c_str(), (dir + "/dangling.lnk").c_str()), 0);

  struct Row {
    const char* Case;
    std::string FileName;
    int64_t Size;
  };
  // Each entry must read without blocking or failing. The dangling link still expects a
  // modification time, so the link itself is read, not its missing target.
  const Row rows[] = {
      {"fifo", dir + "/pipe.jpg", 0},
      {"socket", dir + "/s.sock", 0},
      {"character device", "/dev/null", 0},
      {"file under /proc", "/proc/self/status", 0},
      {"name at the length limit", dir + "/" + longName, 2},
      {"invalid UTF-8 name", dir + "/bad\xff\xfe.txt", 3},
      {"dangling link", dir + "/dangling.lnk", 0},
  };
  for (const Row& r : rows) {
    TRenInfo item(r.FileName, true);
    item.ReadFileInfo();
    EXPECT_EQ(item.Size, r.Size) << r.Case;
    EXPECT_GT(item.ModifiedDate, 0) << r.Case;
    // Digests are checked only where the size is zero. A FIFO or socket must give an empty digest
    // rather than be opened and read.
    if (r.Size == 0) {
      EXPECT_EQ(item.Md5(), "") << r.Case;
    }
  }
  // The invalid UTF-8 name is opened byte for byte. The digest is that of its content, abc.
  TRenInfo bad(dir + "/bad\xff\xfe.txt", true);
  bad.ReadFileInfo();
  EXPECT_EQ(bad.Md5(), "900150983cd24fb0d6963f7d28e17f72");
  ::close(sock);
}

TEST(ItemFileInfoTest, DigestsAreComputedOnceAndOnlyForReadableContent)
{
  const std::string dir = testenv::MakeTempDir("digest");
  testenv::WriteFile(dir + "/abc.txt", "abc");
  testenv::WriteFile(dir + "/empty.txt", "");

  TRenInfo abc(dir + "/abc.txt", true);
  // Digests need ReadFileInfo first. Before it the item reports none.
  EXPECT_EQ(abc.Md5(), "") << "information not read yet";
  abc.ReadFileInfo();
  EXPECT_EQ(abc.Md5(), "900150983cd24fb0d6963f7d28e17f72");
  // Md5 comes back as lower-case hex and Sha1 as upper-case hex.
  EXPECT_EQ(abc.Sha1(), "A9993E364706816ABA3E25717850C26C9CD0D89D");
  testenv::WriteFile(dir + "/abc.txt", "changed");
  EXPECT_EQ(abc.Md5(), "900150983cd24fb0d6963f7d28e17f72") << "kept for the life of the item";

  TRenInfo empty(dir + "/empty.txt", true);
  empty.ReadFileInfo();
  // An empty file yields no digest at all, not the digest of empty input.
  EXPECT_EQ(empty.Md5(), "");
  EXPECT_EQ(empty.Sha1(), "");

  // A folder has no content to digest.
  TRenInfo folder(dir, false);
  folder.ReadFileInfo();
  EXPECT_EQ(folder.Md5(), "");

  // Content that cannot be read gives no digest, and a later request reads again.
  testenv::WriteFile(dir + "/swap.txt", "abc");
  TRenInfo swap(dir + "/swap.txt", true);
  swap.ReadFileInfo();
  ASSERT_EQ(std::remove((dir + "/swap.txt").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/swap.txt").c_str(), 0755), 0);
  // The path is now a folder, so reading fails. The empty result must not be cached.
  EXPECT_EQ(swap.Md5(), "");
  EXPECT_EQ(swap.Sha1(), "");
  ASSERT_EQ(::rmdir((dir + "/swap.txt").c_str()), 0);
  ASSERT_EQ(::mkfifo((dir + "/swap.txt").c_str(), 0644), 0);
  EXPECT_EQ(swap.Md5(), "") << "a FIFO is never read";
  ASSERT_EQ(std::remove((dir + "/swap.txt").c_str()), 0);
  testenv::WriteFile(dir + "/swap.txt", "abc");
  // Because failed attempts were not cached, the request made once a regular file is back computes
  // the digest.
  EXPECT_EQ(swap.Md5(), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(ItemFileInfoTest, DecimalCoordinatesUseAPointAndFourDecimals)
{
  TRenInfo item("/p/x.jpg", true);
  item.GpsLatitudeDegrees = 51;
  item.GpsLatitudeMinutes = 30;
  item.GpsLatitudeSeconds = 26.46;
  item.GpsLatitudeDirection = "N";
  item.GpsLongitudeDegrees = 0;
  item.GpsLongitudeMinutes = 7;
  item.GpsLongitudeSeconds = 39;
  item.GpsLongitudeDirection = "W";
  // 51 + 30/60 + 26.46/3600 = 51.50735, shown with four decimals and a point as 51.5074.
  EXPECT_EQ(item.LatitudeStr(), "51.5074");
  // 0 + 7/60 + 39/3600 = 0.1275, made negative by the capital W.
  EXPECT_EQ(item.LongitudeStr(), "-0.1275");
  item.GpsLongitudeDirection = "w";
  EXPECT_EQ(item.LongitudeStr(), "0.1275") << "only the capital letters turn the sign";
}

TEST(ItemFileInfoTest, PlaceNamesAndExifToolValuesAskTheRunOnlyWhenNeeded)
{
  TRenInfo item("/p/x.jpg", true);
  int locationCalls = 0, exifCalls = 0;
  // The hook sets GpsLocationFetched, which stops later getters from asking again.
  item.OnLocationRequest = [&](TRenInfo& r) {
    ++locationCalls;
    r.GpsLocationFetched = true;
    r.SetGpsCity("Bergen");
  };
  item.OnExifToolRequest = [&](TRenInfo& r) {
    ++exifCalls;
    r.ExifToolFetched = true;
  };
  // Without GpsExists the getter returns empty and never calls the hook.
  EXPECT_EQ(item.GpsCity(), "") << "no position, no request";
  item.GpsExists = true;
  // GpsCountry starts the single request. The hook sets only the city, so the country stays empty
  // and GpsCity then answers from the stored value.
  EXPECT_EQ(item.GpsCountry(), "");
  EXPECT_EQ(item.GpsCity(), "Bergen");
  EXPECT_EQ(locationCalls, 1);

  item.GetExifToolMeta();
  item.ExifToolValue("Artist");
  // The first accessor's request set ExifToolFetched, so the second accessor does not ask again.
  EXPECT_EQ(exifCalls, 1);
}

TEST(ItemFileInfoTest, ExifToolRunsForTheOwnerListOrTheItemAlone)
{
  TRenInfo a("/p/a.ogg", true), b("/p/b.ogg", true);
  TRenInfoList owner{&a, &b};
  std::vector<size_t> runs;
  // Records the size of each batch handed to exiftool.
  ItemFileInfoHooks().ExifToolReadItems = [&](const TRenInfoList& items) { runs.push_back(items.size()); };
  // a has no OwnerItems, so it is read on its own: a run of one.
  a.LoadExifTool();
  b.OwnerItems = &owner;
  b.ExifToolFetched = true;
  // ReloadExifTool clears ExifToolFetched and reads the whole owner list: a run of two.
  b.ReloadExifTool();
  EXPECT_FALSE(b.ExifToolFetched);
  ItemFileInfoHooks().ExifToolReadItems = nullptr;
  a.LoadExifTool(); // without the bridge nothing happens
  EXPECT_EQ(runs, (std::vector<size_t>{1, 2}));
}

TEST(ItemFileInfoTest, IconComesFromTheInstalledHook)
{
  const std::string dir = testenv::MakeTempDir("icon");
  TRenInfo folder(dir, false), file(dir + "/a.txt", true);
  folder.ReadFileInfo();
  // With no icon hook installed, the index keeps its initial -1.
  EXPECT_EQ(folder.IconIndex, -1);
  ItemFileInfoHooks().IconIndex = [](const std::string&, bool IsFolder) { return IsFolder ? 7 : 3; };
  folder.ReadFileInfo();
  file.ReadFileInfo();
  // The indexes were stored by ReadFileInfo, so removing the hook afterwards leaves them as they
  // are.
  ItemFileInfoHooks().IconIndex = nullptr;
  EXPECT_EQ(folder.IconIndex, 7);
  EXPECT_EQ(file.IconIndex, 3);
}

} // namespace
