/*
 * Tests how an item fills its typed fields and named values from a metadata reader. It covers
 * which key wins when several hold a value, how the image date setting picks MediaDate, and how
 * track texts split. It also covers what a failure or a switched-off kind leaves behind, and how
 * readers, kinds and exiftool batching follow from the extension. Most tests swap the factory's
 * reader for a TPresetReader with fixed pairs, so only the copying is exercised. A few write real
 * MP4, PSD or SVG bytes and go through the factory's reader. The fixture resets Config and
 * MetaKeyRegistry() around each test, and tests that install hooks remove them before returning.
 */
#include "engine/items/BatchList.h"
#include "engine/items/ItemFileInfo.h"

#include "common/TestEnv.h"
#include "metadata/formats/QtffBytes.h"
#include "metadata/formats/ExifToolMeta.h"
#include "metadata/MetaFileFactory.h"
#include "metadata/MetaKeyRegistry.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

// A reader whose file holds the given pairs; with Fail it raises after storing them, as a
// reader does on a truncated file.
class TPresetReader : public TMetaData {
public:
  std::vector<std::pair<std::string, std::string>> Pairs;
  bool Fail = false;
  int Loads = 0;
  // Loads counts calls so a test can prove the reader was never asked. The pairs are added before
  // the optional throw, so a failed load still leaves them among the reader's values.
  void LoadFromFile(const std::string&) override
  {
    ++Loads;
    for (const auto& [key, value] : Pairs) AddValue(key, value);
    if (Fail) throw std::runtime_error("truncated");
  }
};

// Bit flags combined with | for the Kinds argument of Item.
enum Kind : uint8_t { Image = 1, Video = 2, Audio = 4, Document = 8 };

// Every test here touches the settings and the key registry, and gives both back clean.
class ItemMetaValuesTest : public testing::Test {
protected:
  std::string Dir;
  void SetUp() override
  {
    Config.SetDefaults();
    MetaKeyRegistry().Clear();
    // A fresh folder per test keeps the real files written here apart.
    Dir = testenv::MakeTempDir("meta");
  }
  void TearDown() override
  {
    Config.SetDefaults();
    MetaKeyRegistry().Clear();
  }

  // An item of a real file whose reader holds Pairs.
  std::unique_ptr<TRenInfo> Item(const std::vector<std::pair<std::string, std::string>>& Pairs, uint8_t Kinds,
                                 bool Fail = false)
  {
    // A real file is written so ReadFileInfo finds the entry. Its content does not matter, because
    // the preset reader ignores the path.
    testenv::WriteFile(Dir + "/item.bin", "content");
    auto item = std::make_unique<TRenInfo>(Dir + "/item.bin", true);
    auto reader = std::make_unique<TPresetReader>();
    reader->Pairs = Pairs;
    reader->Fail = Fail;
    // The item takes ownership of the preset reader, replacing whatever the factory chose for
    // .bin.
    item->MetaData = std::move(reader);
    // Kinds are set by hand, overriding whatever the extension gave at construction.
    item->IsImage = Kinds & Image;
    item->IsVideo = Kinds & Video;
    item->IsAudio = Kinds & Audio;
    item->IsDocument = Kinds & Document;
    return item;
  }
};

TEST_F(ItemMetaValuesTest, ImageValuesTakeTheFirstKeyThatHoldsOne)
{
  auto item = Item({{"PixelXDimension", "4000"}, {"ImageHeight", "3000"}, {"Artist", "Ann"},
                    {"ImageDescription", "Harbour"}, {"DateTimeOriginal", "2021:07:04 13:05:59"},
                    {"SubSecDateTimeOriginal", "25"}},
                   Image);
  item->ReadFileInfo();
  // Width comes from PixelXDimension and Height from ImageHeight. With no resolution key, DPI
  // falls back to 72.
  EXPECT_EQ(item->Width, 4000);
  EXPECT_EQ(item->Height, 3000);
  EXPECT_EQ(item->DPI, 72);
  EXPECT_EQ(item->GetMetaValue("Width"), "4000");
  EXPECT_EQ(item->GetMetaValue("Author"), "Ann");
  EXPECT_EQ(item->GetMetaValue("Subject"), "Harbour");
  EXPECT_EQ(item->GetMetaValue("Title"), "Harbour");
  EXPECT_EQ(item->GetMetaValue("Copyright"), "");
  EXPECT_EQ(item->GetMetaValue("DateTaken"), "2021:07:04 13:05:59");
  EXPECT_EQ(item->MediaDate, EncodeDateTime(2021, 7, 4, 13, 5, 59, 0));
  // The sub-second value comes from the key paired with the chosen date.
  EXPECT_EQ(item->Subsecond, 25);
  // A lowercase lookup finds the key registered under its capitalised name.
  EXPECT_EQ(MetaKeyRegistry().Find("datetaken")->Name, "DateTaken");

  // Keys match in any case. The reader's own width of 640 wins over pixelxdimension, and
  // xresolution sets DPI to 300.
  auto own = Item({{"width", "640"}, {"pixelxdimension", "4000"}, {"xresolution", "300"}}, Image);
  own->ReadFileInfo();
  EXPECT_EQ(own->Width, 640);
  EXPECT_EQ(own->GetMetaValue("Width"), "640") << "a reader's own value stays";
  EXPECT_EQ(own->DPI, 300);
}

TEST_F(ItemMetaValuesTest, ImageDateFieldChoosesTheMediaDate)
{
  // Each date has its own month and day, so the key that was picked shows in MediaDate.
  const std::vector<std::pair<std::string, std::string>> pairs = {
      {"CreateDate", "2020:01:01 01:01:01"},        {"SubSecCreateDate", "11"},
      {"DateTimeDigitized", "2020:02:02 02:02:02"}, {"SubSecTimeDigitized", "22"},
      {"DateTimeOriginal", "2020:03:03 03:03:03"},  {"SubSecDateTimeOriginal", "33"},
      {"GPSDateTime", "2020:04:04 04:04:04"},       {"ModifyDate", "2020:05:05 05:05:05"},
      {"DateCreated", "2020:06:06"},
  };
  struct Row {
    TImageDateField Field;
    TDateTime Date;
    int32_t Subsecond;
  };
  // A field with no matching sub-second key sets Subsecond to 0, overwriting the planted 99.
  // DateCreated has no time, which gives midnight. idfCreateDate reads the same CreateDate key as
  // idfDateTaken.
  const Row rows[] = {
      {idfDateTaken, EncodeDateTime(2020, 1, 1, 1, 1, 1, 0), 11},
      {idfDateDigitized, EncodeDateTime(2020, 2, 2, 2, 2, 2, 0), 22},
      {idfDateTimeOriginal, EncodeDateTime(2020, 3, 3, 3, 3, 3, 0), 33},
      {idfGpsDateTime, EncodeDateTime(2020, 4, 4, 4, 4, 4, 0), 0},
      {idfModifyDate, EncodeDateTime(2020, 5, 5, 5, 5, 5, 0), 0},
      {idfDateCreated, EncodeDateTime(2020, 6, 6, 0, 0, 0, 0), 0},
      {idfCreateDate, EncodeDateTime(2020, 1, 1, 1, 1, 1, 0), 11},
  };
  for (const Row& r : rows) {
    Config.ImageDateField = r.Field;
    auto item = Item(pairs, Image);
    // Planted so each row shows whether the read overwrites Subsecond.
    item->Subsecond = 99;
    item->ReadFileInfo();
    EXPECT_EQ(item->MediaDate, r.Date) << "field " << r.Field;
    EXPECT_EQ(item->Subsecond, r.Subsecond) << "field " << r.Field;
  }

  // The setting points at ModifyDate, which the video below must ignore.
  Config.ImageDateField = idfModifyDate;
  auto video = Item({{"MediaCreateDate", "2019:09:09 09:09:09"}, {"ModifyDate", "2020:05:05 05:05:05"},
                     {"VideoFrameRate", "29.97"}, {"SourceImageWidth", "1920"}, {"Height", "1080"}},
                    Video);
  video->Subsecond = 7;
  video->ReadFileInfo();
  EXPECT_EQ(video->MediaDate, EncodeDateTime(2019, 9, 9, 9, 9, 9, 0)) << "the setting is for images";
  // The video path leaves Subsecond untouched, unlike the image rows above.
  EXPECT_EQ(video->Subsecond, 7);
  EXPECT_EQ(video->VideoFrameRate, "29.97");
  EXPECT_EQ(video->GetMetaValue("FrameRate"), "29.97");
  // SourceImageWidth supplies Width for a video.
  EXPECT_EQ(video->Width, 1920);
  EXPECT_EQ(video->Height, 1080);
}

// Videos have their date from the movie header, or from the camera's own creation date.
TEST_F(ItemMetaValuesTest, VideoDateOfABuiltMp4)
{
  using namespace qtffbytes;
  // A meta box whose keys list names the creation-date key, plus an ilst item carrying its text
  // with a +0200 offset.
  const std::string keys = Box("meta", Keys({"com.apple.quicktime.creationdate"}) +
                                           Box("ilst", IlstItem(U32be(1), 1, "2021-07-04T13:05:59+0200")));
  // A nonzero creation time in the movie header wins. With zero there, the keys' date is used at
  // its written clock time, with the offset not applied.
  struct Row {
    const char* Name;
    std::string Moov;
    TDateTime Date;
  } rows[] = {
      {"movie header", Mvhd(3600000000u, 0, 600, 6000) + keys, EncodeDateTime(2018, 1, 28, 16, 0, 0, 0)},
      {"creation date of the keys", Mvhd(0, 0, 600, 6000) + keys, EncodeDateTime(2021, 7, 4, 13, 5, 59, 0)},
  };
  for (const Row& r : rows) {
    // An ftyp box followed by moov, parsed by the reader the factory picks for .mp4.
    testenv::WriteFile(Dir + "/clip.mp4", Ftyp("mp42") + Box("moov", r.Moov));
    TRenInfo item(Dir + "/clip.mp4", true);
    // IsVideo comes from the extension at construction, before any read.
    ASSERT_TRUE(item.IsVideo) << r.Name;
    item.ReadFileInfo();
    EXPECT_EQ(item.MediaDate, r.Date) << r.Name;
  }
}

TEST_F(ItemMetaValuesTest, TrackAndDiscTextsSplitIntoNumberAndCount)
{
  struct Row {
    const char* Text;
    int32_t Track, TrackCount;
  };
  // 3/12, "3 of 12" and 3\12 all split into 3 and 12. A bare 7 keeps the preset count of 5. 1/2/3
  // keeps only the first number and leaves the count at 5. x/9 gives track 0 with count 9. An
  // empty text gives 0 and keeps 5.
  const Row rows[] = {
      {"3/12", 3, 12}, {"3 of 12", 3, 12}, {"3\\12", 3, 12}, {"7", 7, 5},
      {"1/2/3", 1, 5}, {"x/9", 0, 9},     {"", 0, 5},
  };
  for (const Row& r : rows) {
    auto item = Item({{"TrackNumber", r.Text}, {"Disc", r.Text}, {"Year", "1999"}}, Audio);
    // The preset 5 shows up wherever the text supplies no count.
    item->TrackCount = item->DiscCount = 5;
    item->ReadFileInfo();
    EXPECT_EQ(item->Track, r.Track) << r.Text;
    EXPECT_EQ(item->TrackCount, r.TrackCount) << r.Text;
    // Disc is split exactly like the track.
    EXPECT_EQ(item->Disc, r.Track) << r.Text;
    EXPECT_EQ(item->DiscCount, r.TrackCount) << r.Text;
    EXPECT_EQ(item->id3Year, "1999") << r.Text;
  }
  // Track is accepted as a key too, and its count is readable as the named value TrackCount.
  auto item = Item({{"Track", "4/10"}}, Audio);
  item->ReadFileInfo();
  EXPECT_EQ(item->GetMetaValue("TrackCount"), "10");
  // PageCount of a document is readable as Pages.
  auto doc = Item({{"PageCount", "12"}}, Document);
  doc->ReadFileInfo();
  EXPECT_EQ(doc->GetMetaValue("Pages"), "12");
}

TEST_F(ItemMetaValuesTest, SwitchedOffKindsAreNotLoadedButStillCopied)
{
  Config.ImageDontAnalyze = true;
  auto item = Item({{"Width", "800"}}, Image);
  item->ReadFileInfo();
  // Zero loads proves the reader was never called for a switched-off image.
  EXPECT_EQ(static_cast<TPresetReader&>(*item->MetaData).Loads, 0);
  EXPECT_EQ(item->Width, 0);
  EXPECT_EQ(item->Height, 0);
  // DPI still becomes 72, so the copy step runs on empty values and applies its default.
  EXPECT_EQ(item->DPI, 72);

  auto audio = Item({{"Track", "2"}}, Audio);
  audio->ReadFileInfo();
  EXPECT_EQ(audio->Track, 2) << "only images are switched off";
}

TEST_F(ItemMetaValuesTest, AFailureKeepsWhatWasReadAndSkipsTheRest)
{
  auto broken = Item({{"Width", "800"}}, Image, true);
  broken->ReadFileInfo();
  // The value stored before the throw can still be looked up, in any case.
  EXPECT_EQ(broken->GetMetaValue("width"), "800") << "stored before the failure";
  EXPECT_EQ(broken->Width, 0) << "nothing copied after it";
  // DPI 0 rather than 72 shows the whole copy step was skipped, its default included.
  EXPECT_EQ(broken->DPI, 0);

  // Month 13 makes the date invalid. Fields copied before the date keep their values, but the GPS
  // step after it never runs.
  auto badDate = Item({{"Width", "800"}, {"DateTimeOriginal", "2021:13:04 10:00:00"},
                       {"GPSLatitude", "51 deg 30' 26.46\" N"}, {"GPSLongitude", "0 deg 7' 39.00\" W"}},
                      Image);
  badDate->ReadFileInfo();
  EXPECT_EQ(badDate->Width, 800);
  EXPECT_EQ(badDate->DPI, 72);
  EXPECT_FALSE(badDate->GpsInfoRead) << "the GPS step comes after the date";
  EXPECT_FALSE(badDate->GpsExists);
}

TEST_F(ItemMetaValuesTest, GpsValuesAreReadOnce)
{
  // The seconds use a comma as the decimal mark and still read as 26.46, giving 51.5074 as before.
  auto item = Item({{"GPSLatitude", "51 deg 30' 26,46\" N"}, {"GPSLongitude", "0 deg 7' 39.00\" W"},
                    {"GPSAltitude", "45.3 m"}},
                   Image);
  item->ReadFileInfo();
  EXPECT_TRUE(item->GpsExists);
  EXPECT_EQ(item->LatitudeStr(), "51.5074");
  EXPECT_EQ(item->LongitudeStr(), "-0.1275");
  EXPECT_EQ(item->GpsLatitudeDirection, "N");
  // The unit after the altitude is dropped, leaving 45.3.
  EXPECT_DOUBLE_EQ(item->GpsAltitude, 45.3);

  // Both the pairs and the stored values are emptied, so the second read finds no GPS keys at all.
  static_cast<TPresetReader&>(*item->MetaData).Pairs = {};
  item->MetaData->Values = TMetaDataDictionary();
  item->ReadFileInfo();
  EXPECT_TRUE(item->GpsExists) << "a refresh does not read the position again";

  // Only a latitude is present. The GPS step runs and marks GpsInfoRead, but finds no position.
  auto none = Item({{"GPSLatitude", "51 deg 30' 26.46\" N"}}, Video);
  none->ReadFileInfo();
  EXPECT_TRUE(none->GpsInfoRead);
  EXPECT_FALSE(none->GpsExists);
}

TEST_F(ItemMetaValuesTest, ReadersAndKindsComeFromTheExtension)
{
  struct Row {
    const char* Name;
    bool Reader, Image, Video, Audio, Document;
  };
  // Extensions match in any case, and .MP4 counts as both video and audio. .txt and a name without
  // extension get no reader.
  const Row rows[] = {
      {"Photo.JPG", true, true, false, false, false}, {"clip.MP4", true, false, true, true, false},
      {"song.wav", true, false, false, true, false},  {"paper.docx", true, false, false, false, true},
      {"notes.txt", false, false, false, false, false}, {"README", false, false, false, false, false},
  };
  for (const Row& r : rows) {
    // Construction alone sets the reader and the kinds, without reading the file.
    const TRenInfo item(Dir + "/" + r.Name, true);
    EXPECT_EQ(item.MetaData != nullptr, r.Reader) << r.Name;
    EXPECT_EQ(item.IsImage, r.Image) << r.Name;
    EXPECT_EQ(item.IsVideo, r.Video) << r.Name;
    EXPECT_EQ(item.IsAudio, r.Audio) << r.Name;
    EXPECT_EQ(item.IsDocument, r.Document) << r.Name;
  }
  // The folder's kinds follow its first file, a .png whose content is never checked here.
  testenv::WriteFile(Dir + "/pics/a.png", "not a png");
  const TRenInfo folder(Dir + "/pics", false);
  EXPECT_TRUE(folder.IsImage) << "a folder is known by its first file";

  // The name index groups items by folder plus name without extension, so all three share one
  // entry. The asserted order is not the order they were added.
  TBatchList list;
  list.Add(std::make_unique<TRenInfo>(Dir + "/a.jpg", true));
  list.Add(std::make_unique<TRenInfo>(Dir + "/a.mov", true));
  list.Add(std::make_unique<TRenInfo>(Dir + "/a.wav", true));
  std::vector<std::string> group;
  for (const TRenInfo* r : list.NameIndex().at(Dir + "/a").Entries) group.push_back(r->Name + r->Extension);
  EXPECT_EQ(group, (std::vector<std::string>{"a.mov", "a.jpg", "a.wav"}));
}

TEST_F(ItemMetaValuesTest, ReaderFilesThatAreNoRegularFilesAreNeverOpened)
{
  ASSERT_EQ(::mkfifo((Dir + "/pipe.jpg").c_str(), 0644), 0);
  TRenInfo fifo(Dir + "/pipe.jpg", true);
  // The .jpg extension still gives the FIFO a reader.
  ASSERT_NE(fifo.MetaData, nullptr);
  fifo.ReadFileInfo(); // would wait for a writer if the reader opened it
  EXPECT_EQ(fifo.Width, 0);
  EXPECT_EQ(fifo.DPI, 0) << "the values are not copied after a file that cannot be read";

  ASSERT_EQ(::mkdir((Dir + "/pipes").c_str(), 0755), 0);
  ASSERT_EQ(::mkfifo((Dir + "/pipes/a.png").c_str(), 0644), 0);
  TRenInfo folder(Dir + "/pipes", false);
  // The FIFO is still chosen as the folder's source file.
  EXPECT_EQ(folder.MetaSourceFile(), Dir + "/pipes/a.png");
  folder.ReadFileInfo();
  // Its values are not copied either, as with the FIFO file above.
  EXPECT_EQ(folder.DPI, 0);

  testenv::WriteFile(Dir + "/junk.jpg", "no JPEG at all");
  TRenInfo junk(Dir + "/junk.jpg", true);
  junk.ReadFileInfo();
  // junk.jpg's wrong content still ends with DPI 72, so its values were copied, unlike the FIFO
  // cases.
  EXPECT_EQ(junk.DPI, 72) << "a wrong signature is no error";
}

TEST_F(ItemMetaValuesTest, ExifToolReadersAreReadTogetherFromTheOwnerList)
{
  TBatchList list;
  // Every item's OwnerItems points at the list, which lets the first read gather all unread
  // exiftool items.
  for (const char* name : {"a.ogg", "b.txt", "c.pdf", "d.ogg"})
    list.Add(std::make_unique<TRenInfo>(Dir + "/" + name, true)).OwnerItems = &list.Items();
  // An .ogg item gets the exiftool-backed reader.
  ASSERT_TRUE(dynamic_cast<TExifToolMeta*>(list.GetItem(0).MetaData.get()));
  // Pre-marked, so d must be left out of the batch.
  list.GetItem(3).ExifToolFetched = true;
  std::vector<std::vector<std::string>> runs;
  // The hook marks each item fetched, so c does not start a second run when its own read comes.
  ItemFileInfoHooks().ExifToolReadItems = [&](const TRenInfoList& items) {
    runs.emplace_back();
    for (TRenInfo* r : items) {
      runs.back().push_back(r->Name);
      r->ExifToolFetched = true;
    }
  };
  for (TRenInfo* item : list.Items()) item->ReadFileInfo();
  ItemFileInfoHooks().ExifToolReadItems = nullptr;
  // One run holds a and c. b.txt has no reader, and d was already fetched.
  EXPECT_EQ(runs, (std::vector<std::vector<std::string>>{{"a", "c"}}));
}

TEST_F(ItemMetaValuesTest, WithoutExifToolNoItemGathersTheUnreadOnes)
{
  TBatchList list;
  for (const char* name : {"a.ogg", "b.ogg"})
    list.Add(std::make_unique<TRenInfo>(Dir + "/" + name, true)).OwnerItems = &list.Items();
  int runs = 0, asked = 0;
  ItemFileInfoHooks().ExifToolReadItems = [&](const TRenInfoList&) { ++runs; };
  // Reports exiftool as missing, so no batch may run.
  ItemFileInfoHooks().ExifToolAvailable = [&] {
    ++asked;
    return false;
  };
  for (TRenInfo* item : list.Items()) item->ReadFileInfo();
  // Assigning a default-constructed value removes every hook at once.
  ItemFileInfoHooks() = TItemFileInfoHooks();
  EXPECT_EQ(runs, 0);
  // Each item's read asks about exiftool on its own, and neither starts a run.
  EXPECT_EQ(asked, 2);
  EXPECT_FALSE(list.GetItem(0).ExifToolFetched) << "a run asks again, and marks them when exiftool is missing";
}

TEST_F(ItemMetaValuesTest, TypeDescriptionAsksTheDesktopOnce)
{
  // English is set so the folder's description reads as Folder.
  TLang::SetLanguage("en");
  TRenInfo folder(Dir, false), jpg(Dir + "/x.zzz9", true), bare(Dir + "/README", true);
  EXPECT_EQ(folder.FileTypeDescription(), "Folder");
  // Without a type-name hook, an unknown extension is shown upper-cased. A name with no extension
  // gives empty text.
  EXPECT_EQ(jpg.FileTypeDescription(), ".ZZZ9");
  EXPECT_EQ(bare.FileTypeDescription(), "");
  int asked = 0;
  // The comma expression counts the call and then yields the fixed name.
  TMetaFileFactory::SetFileTypeNameHook([&](const std::string&) { return ++asked, std::string("Nine file"); });
  TRenInfo named(Dir + "/y.zzz9", true);
  EXPECT_EQ(named.FileTypeDescription(), "Nine file");
  EXPECT_EQ(named.FileTypeDescription(), "Nine file");
  EXPECT_EQ(jpg.FileTypeDescription(), ".ZZZ9") << "kept for the life of the item";
  TMetaFileFactory::SetFileTypeNameHook(nullptr);
  ResetLanguageForTesting();
  // One call in all: named cached its answer, and jpg reused the text it already held.
  EXPECT_EQ(asked, 1);
}

} // namespace

namespace {

// Big-endian encoders: Be16(3) gives the bytes 00 03, and Be32 joins a high and a low Be16.
std::string Be16(unsigned V) { return std::string{static_cast<char>(V >> 8), static_cast<char>(V & 0xFF)}; }
std::string Be32(uint32_t V) { return Be16(V >> 16) + Be16(V & 0xFFFF); }

// Files of the photo formats, read through the reader the factory gives their items, fill
// the values a new name such as <Keywords>_<City>_<Title> takes.
TEST_F(ItemMetaValuesTest, PhotoFilesFillNewNameValues)
{
  // Each record is a three-byte marker, a two-byte length and the text. The three records are 8, 8
  // and 9 bytes, 25 in all.
  const std::string iptc = std::string("\x1C\x02\x19", 3) + Be16(3) + "sun" +
                           std::string("\x1C\x02\x19", 3) + Be16(3) + "sea" +
                           std::string("\x1C\x02\x5A", 3) + Be16(4) + "Oslo";
  const std::string xmp = "<x:xmpmeta><rdf:RDF><rdf:Description xmlns:dc=\"dc\"><dc:title>Poster</dc:title>"
                          "<dc:creator><rdf:Seq><rdf:li>Ann Lee</rdf:li></rdf:Seq></dc:creator>"
                          "</rdf:Description></rdf:RDF></x:xmpmeta>";
  // Each image resource is a signature, an ID, an empty name, a length and the data. The 25-byte
  // block is odd in length, hence the padding byte after it.
  const std::string resources = "8BIM" + Be16(0x0404) + Be16(0) + Be32(static_cast<uint32_t>(iptc.size())) + iptc + std::string(1, '\0') +  // pad to even
                                "8BIM" + Be16(0x0424) + Be16(0) + Be32(static_cast<uint32_t>(xmp.size())) + xmp;
  // The header stores height before width, so Be32(2000) then Be32(3000) makes an image 3000 wide
  // and 2000 high.
  const std::string psd = "8BPS" + Be16(1) + std::string(6, '\0') +
                          Be16(3) +                      // channels
                          Be32(2000) + Be32(3000) +      // height, width
                          Be16(8) + Be16(3) +            // depth, RGB
                          Be32(0) +                      // colour mode data
                          Be32(static_cast<uint32_t>(resources.size())) + resources;
  // The height carries a px unit that must be dropped to give 600.
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"800\" height=\"600px\">"
                          "<title>Map</title></svg>";
  struct Row {
    const char* File;
    std::string Bytes;
    const char* Keywords;
    const char* City;
    const char* Title;
    const char* Creator;
    int32_t Width;
    int32_t Height;
  } rows[] = {
      {"poster.psd", psd, "sun, sea", "Oslo", "Poster", "Ann Lee", 3000, 2000},
      {"map.svg", svg, "", "", "Map", "", 800, 600},
  };
  // Each file is read through the reader the factory gives its extension.
  for (const Row& r : rows) {
    testenv::WriteFile(Dir + "/" + r.File, r.Bytes);
    TRenInfo item(Dir + "/" + r.File, true);
    item.ReadFileInfo();
    EXPECT_TRUE(item.IsImage) << r.File;
    EXPECT_EQ(item.GetMetaValue("Keywords"), r.Keywords) << r.File;
    EXPECT_EQ(item.GetMetaValue("City"), r.City) << r.File;
    EXPECT_EQ(item.GetMetaValue("Title"), r.Title) << r.File;
    EXPECT_EQ(item.GetMetaValue("Creator"), r.Creator) << r.File;
    EXPECT_EQ(item.Width, r.Width) << r.File;
    EXPECT_EQ(item.Height, r.Height) << r.File;
  }
}

} // namespace
