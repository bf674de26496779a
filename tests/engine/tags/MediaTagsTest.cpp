/*
 * Checks the media tags on bare items whose fields the tests set by hand: track and disc numbers,
 * year, picture size and DPI, media date, play time from metadata, GPS position, and ExifTool
 * values. ExpectAll expands each tag of a list against one item and labels any mismatch with the
 * tag. The ExifToolRunTest fixture replaces the hook that reads ExifTool values for the items of a
 * run. Its TearDown restores the saved hooks and a fresh tag parser. The last test runs a real
 * exiftool when one is installed and restores the global ExifTool info it loads.
 */
#include "engine/tags/TagFamilyFixture.h"

#include "engine/batch/BatchRunnerFixture.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/items/ItemFileInfo.h"
#include "engine/methods/MethodNewName.h"
#include "engine/tags/MediaTags.h"
#include "metadata/MetaBytes.h"
#include "util/FileLauncher.h"

namespace {

class MediaTagsTest : public TagFamilyTest {
protected:
  // An item with no file behind it and the values a test gives it.
  TRenInfo& Bare(const std::string& Name = "x.jpg")
  {
    // Items holds unique_ptr, so the returned reference stays valid even as later calls grow the
    // vector.
    Items.push_back(std::make_unique<TRenInfo>(Root + "/" + Name, true));
    return *Items.back();
  }
  struct Row {
    const char* tag;
    const char* value;
  };
  static void ExpectAll(TRenInfo& Item, std::initializer_list<Row> Rows, const char* What)
  {
    // Each tag is expanded on its own, so one wrong tag does not hide the others. What and the tag
    // name label a failure.
    for (const Row& r : Rows) EXPECT_EQ(Expand(r.tag, Item), r.value) << What << ": " << r.tag;
  }
};

TEST_F(MediaTagsTest, TrackAndDiscNumbers)
{
  TRenInfo& item = Bare();
  item.Track = 3;
  item.TrackCount = 12;
  item.Disc = 1;
  BatchItemCount = 150;
  // With padding on, the width follows the total. TrackCount 12 gives two digits (03). DiscCount
  // is 0, so the disc falls back to the batch's 150 items and gets three digits (001). A 0000
  // pattern sets four digits.
  ExpectAll(item, {{"<Audio Track>", "03"}, {"<ID3 Track>", "03"}, {"<Audio TrackCount>", "12"},
                   {"<Audio Disc>", "001"}, {"<Audio DiscCount>", "0"}, {"<Audio Disc:0000>", "0001"}},
            "padding on");
  item.TrackCount = 0;
  // Without a track total, the track also falls back to 150 items and gets three digits.
  ExpectAll(item, {{"<Audio Track>", "003"}}, "no total");
  Config.RenameIncNrZeroPadding = false;
  // Turning padding off drops the automatic zeros but keeps those of an explicit pattern.
  ExpectAll(item, {{"<Audio Track>", "3"}, {"<Audio Disc:0000>", "0001"}}, "padding off");
  item.Track = 0;
  // Track 0 counts as no track and gives empty text.
  ExpectAll(item, {{"<Audio Track>", ""}}, "no track");
}

TEST_F(MediaTagsTest, AudioYear)
{
  struct Case {
    const char* year;
    const char* full;
    const char* twoDigits;
  } cases[] = {{"2019", "2019", "19"}, {"", "", ""}, {"unknown", "0", ""}};
  for (const Case& c : cases) {
    TRenInfo& item = Bare();
    item.id3Year = c.year;
    ExpectAll(item, {{"<Audio Year>", c.full}, {"<ID3 Year:yy>", c.twoDigits}}, c.year);
  }
}

TEST_F(MediaTagsTest, PictureSizes)
{
  TRenInfo& item = Bare();
  // Width 0 means unknown: empty even with a unit.
  ExpectAll(item, {{"<Img Width>", ""}, {"<Img Width::cm>", ""}}, "unknown size");
  item.Width = 1200;
  item.Height = 800;
  // Without a DPI, no unit can be applied, so the pixel count comes back.
  ExpectAll(item, {{"<Img Width::cm>", "1200"}, {"<Img Width>", "1200"}}, "unknown resolution");
  item.DPI = 300;
  // At 300 DPI, 1200 px is 4 inches: 10.16 cm shown as 10.2, 101.6 mm and 4.0 inch. The 800 px
  // height is 2.667 inches, 6.77 cm, shown as 6.8. The px unit and a digit pattern keep the pixel
  // count. Upper-case MM is accepted, and Width, Video Width and Img Width read the same value.
  ExpectAll(item, {{"<Img Width::cm>", "10.2"}, {"<Width::MM>", "101.6"}, {"<Video Width::inch>", "4.0"},
                   {"<Img Height::cm>", "6.8"}, {"<Img Width::px>", "1200"}, {"<Img Width:000000>", "001200"},
                   {"<Img DPI>", "300"}, {"<DPI:0000>", "0300"}},
            "300 DPI");
}

TEST_F(MediaTagsTest, MediaDateParts)
{
  TRenInfo& item = Bare();
  // While MediaDate is unset, every part and both Video forms are empty.
  ExpectAll(item, {{"<Img Year>", ""}, {"<Img Day>", ""}, {"<Video Date>", ""}, {"<Video Date Sec>", ""}},
            "no media date");
  item.MediaDate = EncodeDateTime(2019, 7, 4, 13, 5, 9, 0);
  // Subsecond 5 is shown padded to 05.
  item.Subsecond = 5;
  ExpectAll(item, {{"<Img Year>", "2019"}, {"<Img Year:yy>", "19"}, {"<Img Month>", "07"}, {"<Img Day>", "04"},
                   {"<Img Hour>", "13"}, {"<Img Min>", "05"}, {"<Img Sec:s>", "9"}, {"<Img SubSec>", "05"},
                   {"<Video Date>", "2019-07-04"}, {"<Video Time>", "13-05-09"}, {"<Video Date:dd.mm.yy>", "04.07.19"},
                   {"<Video Date Month:Xxx>", "Jul"}},
            "4 July 2019");
}

TEST_F(MediaTagsTest, PlayTime)
{
  TRenInfo& item = Bare("v.mp4");
  item.MetaData = std::make_unique<TMetaData>();
  // 3725 seconds is 1 h 2 min 5 s, which gives Min 02, Hour:1 as 1 and Sec 05.
  item.MetaData->AddValue("duration", "3725");
  ExpectAll(item, {{"<Duration Min>", "02"}, {"<Duration Hour:1>", "1"}, {"<Video Sec>", "05"},
                   {"<Video Duration>", "1hr, 2min, 5sec"}},
            "3725 seconds");
}

TEST_F(MediaTagsTest, GpsValues)
{
  TRenInfo& none = Bare();
  // With GpsExists false, the latitude prints 0.0000 and status 100 becomes 122.
  EXPECT_EQ(Expand("<GPS Lat>", none), "0.0000");
  EXPECT_EQ(none.ErrorCode(), 122) << "no position: marked, still renamable";
  TRenInfo& failed = Bare();
  // An item already at 116 keeps it after a GPS tag.
  failed.SetErrorCode(116);
  Expand("<GPS Lng>", failed);
  EXPECT_EQ(failed.ErrorCode(), 116) << "only over status 100";

  TRenInfo& item = Bare();
  item.GpsExists = true;
  item.GpsLatitudeDegrees = 51;
  item.GpsLatitudeMinutes = 30;
  item.GpsLatitudeSeconds = 26.456;
  item.GpsLatitudeDirection = "N";
  item.GpsLongitudeDegrees = 0.5;
  item.GpsLongitudeMinutes = 7.5;
  item.GpsLongitudeSeconds = 39;
  item.GpsLongitudeDirection = "W";
  item.GpsAltitude = 1024.6;
  // Latitude: 51 + 30/60 + 26.456/3600 = 51.50735, shown as 51.5073. Longitude: 0.5 + 7.5/60 +
  // 39/3600 = 0.63583, negated for W to -0.6358. The parts are rounded on their own: 0.5 shows as
  // 0 and 7.5 as 8, as rounding half to even gives. The altitude 1024.6 shows as 1025.
  ExpectAll(item, {{"<GPS Lat>", "51.5073"}, {"<GPS Lat Deg>", "51"}, {"<GPS Lat Min>", "30"},
                   {"<GPS Lat Sec>", "26.46"}, {"<GPS Lat Dir>", "N"}, {"<GPS Lng>", "-0.6358"},
                   {"<GPS Lng Deg>", "0"}, {"<GPS Lng Min>", "8"}, {"<GPS Lng Sec>", "39.00"}, {"<GPS Lng Dir>", "W"},
                   {"<GPS Alt>", "1025"}},
            "a position");
  EXPECT_EQ(item.ErrorCode(), 100);
}

TEST_F(MediaTagsTest, ExifToolFields)
{
  TRenInfo& item = Bare();
  // ExifToolFetched set means the values below are used as already read, so no program runs.
  item.ExifToolFetched = true;
  item.ExifToolValues->AddValue("Model", "EOS 5D/IV");
  item.ExifToolValues->AddValue("CreateDate", "2021:07:04 13:05:59");
  // A slash in a value comes out as a dash, and field names match without regard to case. No name,
  // or a name with no value, gives empty text. CreateDate in its yyyy:mm:dd hh:nn:ss form feeds
  // the Img DateCreate and TimeCreate tags.
  ExpectAll(item, {{"<ExifTool:Model>", "EOS 5D-IV"}, {"<ExifTool:model>", "EOS 5D-IV"}, {"<ExifTool>", ""},
                   {"<ExifTool:Lens>", ""}, {"<Img DateCreate>", "2021-07-04"}, {"<Img TimeCreate:hh.nn>", "13.05"},
                   {"<Img DateOriginal>", ""}},
            "values read");
  EXPECT_EQ(item.ErrorCode(), 100);
}

TEST_F(MediaTagsTest, WithoutExifTool)
{
  TRenInfo& item = Bare();
  // When values are requested, the hook throws. EExifToolError leaves the tag empty, sets status
  // 125 and stores the message.
  item.OnExifToolRequest = [](TRenInfo&) { throw EExifToolError("ExifTool not found (/opt/exiftool)"); };
  EXPECT_EQ(Expand("a<ExifTool:Model>b", item), "ab");
  EXPECT_EQ(item.ErrorCode(), 125);
  EXPECT_EQ(item.ErrorMessage, "ExifTool not found (/opt/exiftool)");
  TRenInfo& date = Bare();
  date.OnExifToolRequest = item.OnExifToolRequest;
  // A date tag fed by ExifTool fails differently: it stays as its own lower-case text with status
  // 116.
  EXPECT_EQ(Expand("<Img TimeCreate>", date), "<img timecreate>");
  EXPECT_EQ(date.ErrorCode(), 116);
  TRenInfo& broken = Bare();
  // EFileLauncherException stands for a launch that failed.
  broken.OnExifToolRequest = [](TRenInfo&) { throw EFileLauncherException("Failed to open: exiftool"); };
  Expand("<ExifTool:Model>", broken);
  EXPECT_EQ(broken.ErrorCode(), 116) << "a run that failed is no missing program";
}

// ---- exiftool values in runs ----

class ExifToolRunTest : public BatchRunnerFixture {
protected:
  void SetUp() override
  {
    BatchRunnerFixture::SetUp();
    // Every item's name needs an ExifTool value, so every run asks for them.
    mask.Mask = "<ExifTool:Model>_<Name>";
    runner.Methods = {&mask};
    // The hooks are saved here so TearDown can restore whatever a test replaces.
    Saved = ItemFileInfoHooks();
  }
  void TearDown() override
  {
    ItemFileInfoHooks() = Saved;
    // A fresh parser keeps anything these runs left in the global parser from reaching later
    // tests.
    TagParser = TTagParser();
    BatchRunnerFixture::TearDown();
  }
  TBatchMethodNewName mask;
  TItemFileInfoHooks Saved;
};

TEST_F(ExifToolRunTest, AFailedReadFailsEveryItemOfTheRunWithoutAnotherStart)
{
  AddFiles({"a.jpg", "b.jpg", "c.jpg"});
  struct Row {
    const char* name;
    std::function<void()> fail;
    int status;
  } rows[] = {
      {"exiftool missing", [] { throw EExifToolError("ExifTool not found (/x/exiftool)"); }, 125},
      {"exiftool failing", [] { throw EFileLauncherException("Failed to open: /x/exiftool"); }, 116},
  };
  for (const Row& r : rows) {
    int starts = 0;
    // The hook reads the values of all items of a run in one call. Counting its calls shows that
    // three items cost one start, and that its failure reaches all three statuses.
    ItemFileInfoHooks().ExifToolReadItems = [&](const TRenInfoList&) {
      ++starts;
      r.fail();
    };
    runner.Execute(true);
    EXPECT_EQ(starts, 1) << r.name;
    EXPECT_EQ(Statuses(), (std::vector<int>{r.status, r.status, r.status})) << r.name;
    // The failure is not remembered across runs: the next run starts the read again.
    runner.Execute(true);
    EXPECT_EQ(starts, 2) << r.name << ": the next run tries again";
  }
}

TEST_F(ExifToolRunTest, ModelsFillAPreviewAndABatch)
{
  if (!TExifToolUtil().Exists()) GTEST_SKIP() << "exiftool is not installed";
  // LoadInfo overwrites these globals, so they are kept here and put back at the end.
  const auto version = ExifToolVersion;
  const auto readable = ExifToolReadableExts;
  const auto writable = ExifToolWritableExts;
  TExifToolUtil().LoadInfo();
  // From here on, item reads go through the installed exiftool.
  TExifToolUtil::InstallItemHooks();
  AddFiles({"a.jpg", "b.jpg"});
  for (const char* name : {"a.jpg", "b.jpg"}) {
    // A small image file is built with the metabytes helpers so that exiftool can write a Model
    // tag into it.
    testenv::WriteFile(P(name), metabytes::Bytes(metabytes::Lit("\xFF\xD8"), metabytes::Sof(0xC0, 16, 8),
                                                 metabytes::Segment(0xDA, metabytes::Lit("\x01\x01\x00\x00\x3F\x00")),
                                                 metabytes::Lit("\x00\xFF\xD9")));
    TExifToolUtil().WriteTags(P(name), "Model", std::string("Cam ") + name[0]);
  }
  // Only b.jpg gets an original date, so only its new name gains a year.
  TExifToolUtil().WriteTags(P("b.jpg"), "DateTimeOriginal", "2019:07:04 13:05:09");
  for (const char* name : {"a.jpg", "b.jpg"}) Item(name).ReadFileInfo();
  mask.Mask = "<ExifTool:Model>_<Img Year><Name>";
  // Execute(true) fills NewName, as the checks show. Execute(false) then renames the files on
  // disk.
  runner.Execute(true);
  EXPECT_EQ(Item("a.jpg").NewName, "Cam a_a.jpg");
  EXPECT_EQ(Item("b.jpg").NewName, "Cam b_2019b.jpg");
  runner.Execute(false);
  EXPECT_EQ(FolderEntries(dir), (std::vector<std::string>{"Cam a_a.jpg", "Cam b_2019b.jpg"}));
  ExifToolVersion = version;
  ExifToolReadableExts = readable;
  ExifToolWritableExts = writable;
}

} // namespace
