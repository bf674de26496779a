/*
 * Tests the timestamp method in three layers: how its settings read and write JSON and parameter
 * lists, how Apply fills an item's new created, accessed and modified times in a preview, and what
 * a real batch then writes to files on disk. The preview tests give every item fixed starting
 * times through the fixture's Add, so each expected time is either one of those three or a value
 * derived from the method's fields. The batch tests run a rename method before the stamp and check
 * file times with stat. They use a fixed time zone so that each date maps to known epoch seconds.
 */
#include "engine/methods/MethodTimestamp.h"

#include "engine/batch/BatchRunnerFixture.h"
#include "engine/methods/MethodTestSupport.h"
#include "util/LocaleScope.h"
#include "util/PlatformUtils.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

using json = nlohmann::ordered_json;

namespace {

using T = TBatchMethodTimestamp;

// Builds a TDateTime with zero milliseconds; hour, minute and second default to zero so a date
// alone means midnight.
TDateTime At(int Year, int Month, int Day, int Hour = 0, int Minute = 0, int Second = 0)
{
  return EncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0);
}

// ---- Stored form ----

TEST(MethodTimestampTest, StoredWords)
{
  // Each row is a JSON object and the fields it should load; keys that are missing or of the wrong
  // type leave the field at its default, as the last two rows show.
  struct Row {
    const char* name;
    const char* object;
    uint8_t applyTo;
    T::TChange change;
    int32_t year;
    const char* pattern;
  } rows[] = {
      {"all keys", R"({"applyto":"created,accessed,modified","change":"Relative","year":-1,"pattern":"<Day>"})",
       T::tkCreated | T::tkAccessed | T::tkModified, T::tcRelative, -1, "<Day>"},
      {"blanks and quotes separate", R"({"applyto":"MODIFIED \"accessed\"","change":"dirnamepattern"})",
       T::tkAccessed | T::tkModified, T::tcDirnamePattern, 0, "<Year>-<Month>-<Day>"},
      {"no keys", "{}", 0, T::tcAbsolute, 0, "<Year>-<Month>-<Day>"},
      {"other types", R"({"applyto":4,"change":2,"year":"2020","pattern":""})", 0, T::tcAbsolute, 0,
       "<Year>-<Month>-<Day>"},
  };
  // A fresh method per row, so nothing loaded by an earlier row carries over to the next.
  for (const Row& r : rows) {
    T method;
    method.LoadFromJSON(json::parse(r.object));
    EXPECT_EQ(method.ApplyTo, r.applyTo) << r.name;
    EXPECT_EQ(method.Change, r.change) << r.name;
    EXPECT_EQ(method.Year, r.year) << r.name;
    EXPECT_EQ(method.Pattern, r.pattern) << r.name;
  }
  // An unknown word in applyto or change raises, and the message carries the word lowercased, as
  // "Tomorrow" shows.
  EXPECT_EQ(RaisedMessage([] { T().LoadFromJSON(json::parse(R"({"applyto":"modified,changed"})")); }),
            "TimestanmpApplyTo not recognized (changed)");
  EXPECT_EQ(RaisedMessage([] { T().LoadFromJSON(json::parse(R"({"change":"Tomorrow"})")); }),
            "TimestanmpChnage not recognized (tomorrow)");
  T bad;
  // 8 sets no known key bit; the message reports 3, the position of that single set bit.
  bad.ApplyTo = 8;
  EXPECT_EQ(RaisedMessage([&] { bad.SaveToJSON(); }), "Unknown TimestanmpApplyTo (3)");
  bad.ApplyTo = 0;
  // A change value beyond the enumeration raises only when saving, with the raw number in the
  // message.
  bad.Change = static_cast<T::TChange>(9);
  EXPECT_EQ(RaisedMessage([&] { bad.SaveToJSON(); }), "Unknown TimestanmpChange (9)");
}

TEST(MethodTimestampTest, WritesTheDateOnlyForFixedAndShiftedTimes)
{
  T method;
  method.ApplyTo = T::tkModified | T::tkCreated;
  method.Change = T::tcAbsolute;
  method.Year = 2020;
  method.Hour = -1;
  // With an absolute change all six date and time fields are written, even the zero ones and the
  // -1 hour.
  EXPECT_EQ(method.SaveToJSON().dump(),
            R"({"methodname":"timestamp","active":true,"applyto":"created,modified","change":"absolute",)"
            R"("year":2020,"month":0,"day":0,"hour":-1,"minute":0,"second":0,"pattern":"<Year>-<Month>-<Day>"})");
  // An image change writes no date or time fields, only the keys, the change and the pattern.
  method.Change = T::tcImage;
  EXPECT_EQ(method.SaveToJSON().dump(),
            R"({"methodname":"timestamp","active":true,"applyto":"created,modified","change":"image",)"
            R"("pattern":"<Year>-<Month>-<Day>"})");
  // A round trip through a parameter list with a relative change must give back the same JSON, so
  // the shift fields survive it; the summary stays empty.
  TParamList params;
  method.Change = T::tcRelative;
  method.SaveToParams(params);
  T back;
  back.LoadFromParams(params);
  EXPECT_EQ(back.SaveToJSON().dump(), method.SaveToJSON().dump());
  EXPECT_EQ(back.GetSummary(), "");
}

// ---- New times in a preview ----

class MethodTimestampApplyTest : public MethodTest {
protected:
  // Gives each item distinct starting times a year apart and makes the new times equal to them, as
  // the runner leaves items before the first method.
  TRenInfo& Add(const std::string& Path, bool IsFile = true)
  {
    TRenInfo& item = Items.Add(Path, IsFile);
    item.CreatedDate = item.NewCreatedDate = At(2001, 1, 1, 1, 1, 1);
    item.AccessedDate = item.NewAccessedDate = At(2002, 2, 2, 2, 2, 2);
    item.ModifiedDate = item.NewModifiedDate = At(2003, 3, 3, 3, 3, 3);
    return item;
  }
  // Owns the list Apply works on; rows that need a clean list assign a fresh TTestItems before
  // adding.
  TTestItems Items;
  T Method;
};

TEST_F(MethodTimestampApplyTest, SourcesOfTheNewTime)
{
  struct Row {
    const char* name;
    T::TChange change;
    uint8_t applyTo;
    TDateTime accessed, modified; // expected new times
    int status;
  } rows[] = {
      {"created into modified", T::tcCreated, T::tkModified, At(2002, 2, 2, 2, 2, 2), At(2001, 1, 1, 1, 1, 1), 100},
      {"modified into both", T::tcModified, T::tkModified | T::tkAccessed, At(2003, 3, 3, 3, 3, 3),
       At(2003, 3, 3, 3, 3, 3), 100},
      {"accessed into modified", T::tcAccessed, T::tkModified, At(2002, 2, 2, 2, 2, 2), At(2002, 2, 2, 2, 2, 2), 100},
      {"created alone cannot change", T::tcAccessed, T::tkCreated, At(2002, 2, 2, 2, 2, 2), At(2003, 3, 3, 3, 3, 3),
       100},
      {"image date unknown", T::tcImage, T::tkModified, At(2002, 2, 2, 2, 2, 2), At(2003, 3, 3, 3, 3, 3), 100},
      {"absolute", T::tcAbsolute, T::tkModified, At(2002, 2, 2, 2, 2, 2), At(2020, 2, 28, 23, 59, 58), 100},
      {"relative", T::tcRelative, T::tkAccessed | T::tkModified, At(2002, 2, 3, 1, 2, 2), At(2003, 3, 4, 2, 3, 3),
       100},
  };
  // Items are rebuilt per row so each row starts from the three fixed times.
  for (const Row& r : rows) {
    Items = TTestItems();
    TRenInfo& item = Add("/p/a.jpg");
    T method;
    method.Change = r.change;
    method.ApplyTo = r.applyTo;
    // Only the absolute row uses the fixed date; the others carry a shift of one day minus one
    // hour, which only the relative row applies, so accessed 2002-02-02 02:02:02 becomes
    // 2002-02-03 01:02:02.
    if (r.change == T::tcAbsolute) {
      method.Year = 2020, method.Month = 2, method.Day = 28;
      method.Hour = 23, method.Minute = 59, method.Second = 58;
    } else {
      method.Day = 1, method.Hour = -1;
    }
    method.Apply(Items.List(), true);
    EXPECT_EQ(item.NewAccessedDate, r.accessed) << r.name;
    EXPECT_EQ(item.NewModifiedDate, r.modified) << r.name;
    EXPECT_EQ(item.NewCreatedDate, At(2001, 1, 1, 1, 1, 1)) << r.name << ": the creation time never changes";
    EXPECT_EQ(item.ErrorCode(), r.status) << r.name;
  }
}

TEST_F(MethodTimestampApplyTest, ImageDateAndUncheckedItems)
{
  TRenInfo& photo = Add("/p/a.jpg");
  photo.MediaDate = At(2019, 7, 4, 13, 5, 9);
  TRenInfo& unchecked = Add("/p/b.jpg");
  unchecked.Checked = false;
  unchecked.MediaDate = At(2018, 1, 1);
  // The image change copies each item's MediaDate, time of day included, into the chosen times.
  Method.Change = T::tcImage;
  Method.ApplyTo = T::tkModified | T::tkAccessed;
  Method.Apply(Items.List(), true);
  EXPECT_EQ(photo.NewModifiedDate, At(2019, 7, 4, 13, 5, 9));
  EXPECT_EQ(unchecked.NewModifiedDate, At(2018, 1, 1)) << "an unchecked item still shows its new times";
  EXPECT_EQ(unchecked.NewAccessedDate, At(2018, 1, 1));
}

TEST_F(MethodTimestampApplyTest, ShiftsAddUpAndStopAtTheEndOfTheCalendar)
{
  TRenInfo& a = Add("/p/a.jpg");
  TRenInfo& b = Add("/p/b.jpg");
  // The shift applies to the new time already set on the item, not to its original modified time.
  a.NewModifiedDate = At(2020, 1, 31, 12);
  b.NewModifiedDate = At(9999, 12, 1);
  Method.Change = T::tcRelative;
  Method.ApplyTo = T::tkModified;
  Method.Month = 1;
  Method.Apply(Items.List(), true);
  EXPECT_EQ(a.NewModifiedDate, At(2020, 2, 29, 12)) << "the 31st becomes the month's last day";
  // One month past 9999-12-01 leaves the calendar: the time stays as it was and the item gets
  // status 114.
  EXPECT_EQ(b.NewModifiedDate, At(9999, 12, 1));
  EXPECT_EQ(b.ErrorCode(), 114);
  // Method is reset to one day minus one hour and a second method shifts by -90 minutes; applied
  // in turn to c they add up, 2020-01-01 00:00 becoming 23:00 and then 21:30.
  Method.Month = 0;
  Method.Day = 1;
  Method.Hour = -1;
  TRenInfo& c = Add("/p/c.jpg");
  c.NewModifiedDate = At(2020, 1, 1);
  T second;
  second.Change = T::tcRelative;
  second.ApplyTo = T::tkModified;
  second.Minute = -90;
  Method.Apply({&c}, true);
  second.Apply({&c}, true);
  EXPECT_EQ(c.NewModifiedDate, At(2020, 1, 1, 21, 30));
}

TEST_F(MethodTimestampApplyTest, ImpossibleFixedDatesAndBadPatterns)
{
  struct Row {
    const char* name;
    T::TChange change;
    const char* pattern;
    int status;
  } rows[] = {
      {"30 February", T::tcAbsolute, "", 114},
      {"unpaired bracket", T::tcFilenamePattern, "<Year>-<Month", 116},
  };
  // Both rows set 30 February, but only the absolute change uses it; the pattern row fails on its
  // unpaired bracket instead. Either way the new time stays and the already blocked item keeps
  // 105.
  for (const Row& r : rows) {
    Items = TTestItems();
    TRenInfo& a = Add("/p/2019-07-04.jpg");
    TRenInfo& blocked = Add("/p/2019-07-05.jpg");
    blocked.SetErrorCode(105);
    T method;
    method.Change = r.change;
    method.ApplyTo = T::tkModified;
    method.Year = 2020, method.Month = 2, method.Day = 30;
    method.Pattern = r.pattern;
    method.Apply(Items.List(), true);
    EXPECT_EQ(a.ErrorCode(), r.status) << r.name;
    EXPECT_EQ(a.NewModifiedDate, At(2003, 3, 3, 3, 3, 3)) << r.name;
    EXPECT_EQ(blocked.ErrorCode(), 105) << r.name << ": the first blocking status stays";
  }
}

TEST_F(MethodTimestampApplyTest, NumbersFromNames)
{
  // Each row names one item whose path holds, or lacks, the numbers the pattern asks for; fields
  // the pattern does not name keep the item's starting values, such as 03:03:03 in the first row.
  struct Row {
    const char* name;
    const char* path;
    bool isFile;
    T::TChange change;
    const char* pattern;
    TDateTime modified;
    int status;
  } rows[] = {
      {"default pattern", "/p/IMG 2019-07-04 x.jpg", true, T::tcFilenamePattern, "<Year>-<Month>-<Day>",
       At(2019, 7, 4, 3, 3, 3), 100},
      {"not found", "/p/holiday.jpg", true, T::tcFilenamePattern, "<Year>-<Month>-<Day>", At(2003, 3, 3, 3, 3, 3), 118},
      {"dots are literal", "/p/04.07.2019.jpg", true, T::tcFilenamePattern, "<Day>.<Month>.<Year>",
       At(2019, 7, 4, 3, 3, 3), 100},
      {"not any character", "/p/04x07x2019.jpg", true, T::tcFilenamePattern, "<Day>.<Month>.<Year>",
       At(2003, 3, 3, 3, 3, 3), 118},
      {"tags in any case, time too", "/p/shot_20190704-1305.jpg", true, T::tcFilenamePattern,
       "SHOT_<year><MONTH><Day>-<Hour><Min>", At(2019, 7, 4, 13, 5, 3), 100},
      {"other tags stand for their names", "/p/a name 2019.jpg", true, T::tcFilenamePattern, "<Name> <Year>",
       At(2019, 3, 3, 3, 3, 3), 100},
      {"no such date", "/p/2019-13-40.jpg", true, T::tcFilenamePattern, "<Year>-<Month>-<Day>",
       At(2003, 3, 3, 3, 3, 3), 114},
      {"folder of a file", "/p/2018-05-06/a.jpg", true, T::tcDirnamePattern, "<Year>-<Month>-<Day>",
       At(2018, 5, 6, 3, 3, 3), 100},
      {"folder of a folder", "/p/2017-01-02/sub", false, T::tcDirnamePattern, "<Year>-<Month>-<Day>",
       At(2017, 1, 2, 3, 3, 3), 100},
  };
  // In the time row the minute comes from <Min> while the second stays 03; a dot in a pattern
  // matches only a dot, as the 04x07x2019 row shows.
  for (const Row& r : rows) {
    Items = TTestItems();
    TRenInfo& item = Add(r.path, r.isFile);
    T method;
    method.Change = r.change;
    method.ApplyTo = T::tkModified;
    method.Pattern = r.pattern;
    method.Apply(Items.List(), true);
    EXPECT_EQ(item.NewModifiedDate, r.modified) << r.name;
    EXPECT_EQ(item.ErrorCode(), r.status) << r.name;
    // Only the impossible date, status 114, leaves a message on the item; a pattern that finds
    // nothing, 118, leaves it empty.
    EXPECT_EQ(item.ErrorMessage.empty(), r.status != 114) << r.name;
  }
}

// ---- New times written by a real batch ----

class TimestampBatchTest : public BatchRunnerFixture {
protected:
  // Runs the names method first and then the stamp, which writes a fixed modified time of
  // 2020-01-02 03:04:05.
  void SetUp() override
  {
    BatchRunnerFixture::SetUp();
    stamp.Change = T::tcAbsolute;
    stamp.ApplyTo = T::tkModified;
    stamp.Year = 2020, stamp.Month = 1, stamp.Day = 2, stamp.Hour = 3, stamp.Minute = 4, stamp.Second = 5;
    runner.Methods = {&names, &stamp};
  }
  void TearDown() override
  {
    // Passes an empty function to SetSetTimesFunc so a function set by one test is not left in
    // place for the next.
    SetSetTimesFunc({});
    BatchRunnerFixture::TearDown();
  }
  // Files with known times, read as a list does.
  void AddTimedFiles(std::initializer_list<const char*> Names)
  {
    for (const char* name : Names) {
      testenv::WriteFile(P(name), name);
      // utimensat takes the access time first and the modification time second, so each file
      // starts at 1400000000 seconds with 111 and 222 nanoseconds; the item then reads those times
      // back.
      const timespec times[2] = {{1400000000, 111}, {1400000000, 222}};
      ASSERT_EQ(::utimensat(AT_FDCWD, P(name).c_str(), times, 0), 0);
      list.Add(std::make_unique<TRenInfo>(P(name), true)).ReadFileInfo();
    }
  }
  // A failed stat leaves the zeroed struct, so a missing file never counts as untouched.
  static struct stat Stat(const std::string& Path)
  {
    struct stat st{};
    ::stat(Path.c_str(), &st);
    return st;
  }
  // The distinct nanoseconds show that neither time was rewritten, since a written time here has
  // zero nanoseconds.
  static bool Untouched(const std::string& Path)
  {
    const struct stat st = Stat(Path);
    return st.st_mtim.tv_sec == 1400000000 && st.st_mtim.tv_nsec == 222 && st.st_atim.tv_nsec == 111;
  }

  // UTC with no daylight saving, so 2020-01-02 03:04:05 is 1577934245 seconds since the epoch.
  TTimeZoneScope zone{"UTC0"};
  T stamp;
};

TEST_F(TimestampBatchTest, OnlyModifiedIsWrittenAndOnlyToProcessedFiles)
{
  AddTimedFiles({"a.txt", "b.txt", "c.txt", "d.txt"});
  testenv::WriteFile(P("taken.txt"), "not in the list");
  TNameCollisionRuleIgnore ignore; // leaves the clash to the existence test: 105
  runner.NameCollisionRule = &ignore;
  Item("b.txt").Checked = false;
  names.Names = {{"a.txt", "x.txt"}, {"c.txt", "taken.txt"}};
  // A preview run fills the new time on the item but must leave the file on disk alone.
  runner.Execute(true);
  EXPECT_EQ(Item("a.txt").NewModifiedDate, At(2020, 1, 2, 3, 4, 5));
  EXPECT_TRUE(Untouched(P("a.txt"))) << "a preview writes nothing";

  // The real run: a.txt has become x.txt and got the stamped modified time with zero nanoseconds.
  runner.Execute(false);
  const struct stat x = Stat(P("x.txt"));
  EXPECT_EQ(x.st_mtim.tv_sec, 1577934245);
  EXPECT_EQ(x.st_mtim.tv_nsec, 0);
  EXPECT_EQ(x.st_atim.tv_sec, 1400000000) << "the accessed time is left to the nanosecond";
  EXPECT_EQ(x.st_atim.tv_nsec, 111);
  EXPECT_TRUE(Untouched(P("b.txt"))) << "unchecked";
  // c.txt's rename onto the existing taken.txt is blocked with 105, and its time is not written
  // either.
  EXPECT_EQ(Item("c.txt").ErrorCode(), 105);
  EXPECT_TRUE(Untouched(P("c.txt"))) << "blocked";
  EXPECT_EQ(Stat(P("d.txt")).st_mtim.tv_sec, 1577934245) << "unchanged names get their new times too";
}

TEST_F(TimestampBatchTest, ANoWritesNothing)
{
  AddTimedFiles({"a.txt", "b.txt"});
  // b.txt gets status 116 from the first method; with AnswerErrors false the test expects no file,
  // not even the error-free a.txt, to get new times.
  TSetStatus failing;
  failing.Codes = {{"b.txt", 116}};
  runner.Methods = {&failing, &stamp};
  runner.AnswerErrors = false;
  runner.Execute(false);
  EXPECT_TRUE(Untouched(P("a.txt")));
  EXPECT_TRUE(Untouched(P("b.txt")));
}

TEST_F(TimestampBatchTest, PairFollowersTakeTheirLeadersTimes)
{
  // With pair renaming, clip.jpg follows clip.mov's rename to holiday, and both leader and
  // follower must get the stamped time.
  Config.RenamePairRename = true;
  AddTimedFiles({"clip.mov", "clip.jpg"});
  names.Names = {{"clip.mov", "holiday.mov"}};
  runner.Execute(false);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"holiday.jpg", "holiday.mov"}));
  EXPECT_EQ(Stat(P("holiday.jpg")).st_mtim.tv_sec, 1577934245);
  EXPECT_EQ(Stat(P("holiday.mov")).st_mtim.tv_sec, 1577934245);
}

TEST_F(TimestampBatchTest, ARefusedWriteFailsTheItemAndKeepsItsRename)
{
  AddTimedFiles({"a.txt", "b.txt"});
  names.Names = {{"a.txt", "x.txt"}};
  // The time writer fails only for the renamed x.txt, with EPERM, whose text becomes the item's
  // message.
  SetSetTimesFunc([&](const char* Path, const timespec*) { return std::string(Path) == P("x.txt") ? EPERM : 0; });
  runner.Execute(false);
  EXPECT_EQ(Item("a.txt").ErrorCode(), 101);
  EXPECT_EQ(Item("a.txt").ErrorMessage, "Operation not permitted");
  EXPECT_EQ(Item("b.txt").ErrorCode(), 100);
  // The undo record still lists both items, a.txt under its new name, so the rename stands
  // although its time write failed.
  const auto record = nlohmann::json::parse(testenv::ReadFile(runner.UndoFileName));
  ASSERT_EQ(record["files"].size(), 2u);
  EXPECT_EQ(record["files"][0]["newfilename"], P("x.txt"));
}

TEST_F(TimestampBatchTest, ALocalTimeInTheSpringGapIsWrittenAnHourLater)
{
  // CET with summer time from the last Sunday of March; on 2024-03-31 the clock jumps from 02:00
  // to 03:00, so 02:30 local time does not exist.
  TTimeZoneScope berlin("CET-1CEST,M3.5.0,M10.5.0/3");
  AddTimedFiles({"a.txt"});
  stamp.Year = 2024, stamp.Month = 3, stamp.Day = 31, stamp.Hour = 2, stamp.Minute = 30, stamp.Second = 0;
  // The stamp must still succeed: 1711848600 is 01:30 UTC, which is 03:30 summer time.
  runner.Execute(false);
  EXPECT_EQ(Item("a.txt").ErrorCode(), 100);
  EXPECT_EQ(Stat(P("a.txt")).st_mtim.tv_sec, 1711848600) << "03:30 summer time";
}

} // namespace
