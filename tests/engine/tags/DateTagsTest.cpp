/*
 * Checks the date and time tags by expanding templates against items whose moments the fixture
 * fixes. The batch moment BatchDateTime feeds the plain tags. The Modified and Created variants
 * take the file's own time unless NewModifiedDate or NewCreatedDate has been set on the item. Each
 * expansion also checks the item's status. Further tests cover missing files and folders, moments
 * beyond the calendar that fail the tag with status 116, how the time zone affects the Unix
 * timestamp, a language catalogue that translates only the x-forms, and the range checks of the
 * name lookups.
 */
#include "engine/tags/TagFamilyFixture.h"

#include "engine/tags/DateTags.h"
#include "strings/Lang.h"
#include "util/DateTime.h"

#include <cmath>
#include <limits>

namespace {

class DateTagsTest : public TagFamilyTest {
protected:
  void SetUp() override
  {
    TagFamilyTest::SetUp();
    // A Tuesday; the file was last written on Monday 2023-01-02 at 03:04:05.
    BatchDateTime = EncodeDateTime(2024, 5, 7, 7, 8, 9, 0);
    // The folder gets the same seconds as the file, so MissingFilesAndFolders can expect the same
    // 2023-01-02 03:04:05 from it.
    File = MakeFile("photo.jpg", "x", 1672628645);
    Folder = MakeFolder("album", 1672628645);
  }
  std::string File, Folder;
};

TEST_F(DateTagsTest, EveryTagOfTheFamilyByTemplate)
{
  // Row notes: <UnixTimestamp> gives 1715065689, which is 2024-05-07 07:08:09 counted as if it
  // were UTC. Slashes and quoted colons in a pattern come out as dashes. A one-digit parameter
  // such as <Hour:1> or <Month:0> drops the zero padding. The mmmm and dddd patterns use the
  // system's names, while the x-forms of Month and Day take their case from their letters.
  struct Row {
    const char* Case;
    std::string Template, Expected;
  } rows[] = {
    {"run date", "<Date>", "2024-05-07"},
    {"run time", "<Time>", "07-08-09"},
    {"pattern", "<Date:dd.mm.yyyy>", "07.05.2024"},
    {"date separator replaced", "<Date:yyyy/mm/dd>", "2024-05-07"},
    {"blank pattern is the default", "<Date: >", "2024-05-07"},
    {"pattern in capitals", "<Date:YYYY-MM-DD>", "2024-05-07"},
    {"month name from the system", "<Date:mmmm>", "May"},
    {"weekday name from the system", "<Date:dddd ddd>", "Tuesday Tue"},
    {"quoted pattern with a colon", "<Time:\"hh:nn\">", "07-08"},
    {"12-hour clock", "<Time:h AM/PM>", "7 am"},
    {"hour", "<Hour>", "07"},
    {"hour in one digit", "<Hour:h>", "7"},
    {"hour padded to one", "<Hour:1>", "7"},
    {"minute", "<Min>", "08"},
    {"second", "<Sec>", "09"},
    {"year", "<Year>", "2024"},
    {"two-digit year", "<Year:yy>", "24"},
    {"month", "<Month>", "05"},
    {"month without zero", "<Month:0>", "5"},
    {"month name lower", "<Month:xxxx>", "may"},
    {"month name upper", "<Month:XXXX>", "MAY"},
    {"month name as written", "<Month:x>", "May"},
    {"unknown month form", "[<Month:abc>]", "[]"},
    {"day", "<Day>", "07"},
    {"day without zero", "<Day:0>", "7"},
    {"weekday lower", "<Day:xxxx>", "tuesday"},
    {"weekday short capitalised", "<Day:Xxx>", "Tue"},
    {"weekday upper", "<Day:XXXX>", "TUESDAY"},
    {"weekday as written", "<Day:xXxx>", "Tuesday"},
    {"run moment in seconds", "<UnixTimestamp>", "1715065689"},
    {"modified date", "<Date Modified>", "2023-01-02"},
    {"modified time", "<Time Modified>", "03-04-05"},
    {"modified pattern", "<Date Modified:yymmdd>", "230102"},
    {"modified hour", "<Hour Modified>", "03"},
    {"modified minute", "<Min Modified>", "04"},
    {"modified second", "<Sec Modified:s>", "5"},
    {"modified year", "<Year Modified>", "2023"},
    {"modified month short", "<Month Modified:Xxx>", "Jan"},
    {"modified month long", "<Month Modified:Xxxx>", "January"},
    {"modified weekday", "<Day Modified:xxxx>", "monday"},
    {"modified in seconds", "<UnixTimestamp Modified>", "1672628645"},
  };
  // One item serves every row, so a row that changed the status would also fail the status check
  // of every later row.
  TRenInfo& Item = AddItem(File);
  for (const Row& r : rows) {
    EXPECT_EQ(Expand(r.Template, Item), r.Expected) << r.Case;
    EXPECT_EQ(Item.ErrorCode(), 100) << r.Case;
  }
}

TEST_F(DateTagsTest, CreatedTimesAreTheItemsNewOnes)
{
  // 2020-02-29 checks a leap day, and 23:59:58 checks that the created time is not rounded into
  // the next day.
  TRenInfo& Item = AddItem(File);
  // As an earlier Timestamp method would leave it.
  Item.NewCreatedDate = EncodeDateTime(2020, 2, 29, 23, 59, 58, 0);
  EXPECT_EQ(Expand("<Date Created>_<Time Created>", Item), "2020-02-29_23-59-58");
  EXPECT_EQ(Expand("<Year Created:yy><Month Created><Day Created>", Item), "200229");
  EXPECT_EQ(Expand("<Hour Created>.<Min Created>.<Sec Created>", Item), "23.59.58");
  EXPECT_EQ(Expand("<Day Created:Xxxx> <Month Created:xxx>", Item), "Saturday feb");
  // 1583020798 is the same moment read as UTC seconds.
  EXPECT_EQ(Expand("<UnixTimestamp Created>", Item), "1583020798");
  // Setting NewModifiedDate replaces the file's own modification time for the Modified tags.
  Item.NewModifiedDate = EncodeDateTime(2021, 12, 31, 0, 0, 0, 0);
  EXPECT_EQ(Expand("<Date Modified>", Item), "2021-12-31");
}

TEST_F(DateTagsTest, MissingFilesAndFolders)
{
  // No file exists at gone.jpg, so there is no created moment. The date text is empty, but the
  // hour part still prints 00.
  TRenInfo& Missing = AddItem(Root + "/gone.jpg");
  EXPECT_EQ(Expand("[<Date Created>]", Missing), "[]");
  EXPECT_EQ(Expand("<Hour Created>", Missing), "00");

  // A folder item is made with false as the second argument. Its single-part Modified tags come
  // out empty, while date, time and Unix seconds still come from the folder's time.
  TRenInfo& Album = AddItem(Folder, false);
  EXPECT_EQ(Expand("[<Hour Modified><Year Modified><Month Modified><Day Modified>]", Album), "[]");
  EXPECT_EQ(Expand("<Date Modified>|<Time Modified>", Album), "2023-01-02|03-04-05");
  EXPECT_EQ(Expand("<UnixTimestamp Modified>", Album), "1672628645");
}

TEST_F(DateTagsTest, DatesOutOfRangeFailTheTag)
{
  struct Row {
    const char* Case;
    TDateTime Moment;
    std::string Template, Expected;
    int32_t Status;
  } rows[] = {
    {"after the year 9999", 3.0e6, "<Date Modified>", "<date modified>", 116},
    {"parts after 9999", 3.0e6, "<Hour Modified>", "<hour modified>", 116},
    {"far beyond any calendar", 1.0e300, "<Day Modified>", "<day modified>", 116},
    {"not a number", std::nan(""), "<Date Modified>", "<date modified>", 116},
    {"infinite", std::numeric_limits<double>::infinity(), "<UnixTimestamp Modified>", "<unixtimestamp modified>",
     116},
    {"before 1899 has no date text", -1000.5, "[<Date Modified>]", "[]", 100},
    {"but has its parts", -1000.5, "<Year Modified>-<Hour Modified>", "1897-12", 100},
    {"the last day", 2958465.5, "<Date Modified>", "9999-12-31", 100},
  };
  for (const Row& r : rows) {
    // A fresh item per row keeps one row's 116 from carrying into the next row's status.
    TRenInfo& Item = AddItem(File);
    Item.NewModifiedDate = r.Moment;
    EXPECT_EQ(Expand(r.Template, Item), r.Expected) << r.Case;
    EXPECT_EQ(Item.ErrorCode(), r.Status) << r.Case;
  }
}

TEST_F(DateTagsTest, UnixTimestampTakesTheWallClockAsItStands)
{
  // The zone is one hour east of UTC. An expected 3600 for 01:00 shows that the wall clock is
  // counted as UTC and not converted to 00:00 UTC.
  TTimeZoneScope Berlin("CET-1");
  TRenInfo& Item = AddItem(File);
  BatchDateTime = EncodeDateTime(1970, 1, 1, 1, 0, 0, 0);
  EXPECT_EQ(Expand("<UnixTimestamp>", Item), "3600");
  // 1.6 seconds past midnight rounds to 2, not down to 1.
  BatchDateTime = EncodeDateTime(1970, 1, 1, 0, 0, 1, 600);
  EXPECT_EQ(Expand("<UnixTimestamp>", Item), "2") << "rounded to the nearest second";
}

TEST_F(DateTagsTest, TheLanguageNamesOnlyTheXForms)
{
  // The catalogue translates May, Tue and March in German only, so any name the expansion shows in
  // German came from the language.
  CompileCatalogue(R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgctxt "lang.month_05_long"
msgid "May"
msgstr "Mai"

msgctxt "lang.day_short_2"
msgid "Tue"
msgstr "Di."

msgctxt "lang.month_03_long"
msgid "March"
msgstr "März"
)",
                   LangDir + "de.mo");
  TRenInfo& Item = AddItem(File);
  // Before SetLanguage, both forms give the English name.
  EXPECT_EQ(Expand("<Month:xxxx>|<Date:mmmm>", Item), "may|May");
  TLang::SetLanguage("de");
  // After switching to German, the x-forms use the catalogue's Mai, while the mmmm date pattern
  // keeps the system name May.
  EXPECT_EQ(Expand("<Month:xxxx>|<Month:XXXX>|<Date:mmmm>", Item), "mai|MAI|May");
  EXPECT_EQ(Expand("<Day:Xxx>|<Date:ddd>", Item), "Di.|Tue");
  // March tests upper-casing beyond ASCII: März must become MÄRZ.
  BatchDateTime = EncodeDateTime(2024, 3, 1, 0, 0, 0, 0);
  EXPECT_EQ(Expand("<Month:XXXX>|<Month:Xxxx>", Item), "MÄRZ|März");
}

TEST_F(DateTagsTest, NamesOutsideTheirRangeAreEmpty)
{
  // Months run 1 to 12. Days run 1 for Monday to 7 for Sunday. Any number outside those ranges
  // gives an empty string.
  EXPECT_EQ(MonthLongName(1), "January");
  EXPECT_EQ(MonthShortName(12), "Dec");
  EXPECT_EQ(DayLongName(7), "Sunday");
  EXPECT_EQ(DayShortName(1), "Mon");
  for (int Bad : {0, 13, -1}) EXPECT_EQ(MonthLongName(Bad), "") << Bad;
  for (int Bad : {0, 8}) EXPECT_EQ(DayShortName(Bad), "") << Bad;
}

} // namespace
