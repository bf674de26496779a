/*
 * Checks the QuickTime, MP4 and HEIF reader on files assembled from boxes with the qtffbytes
 * builders. The cases cover movie and track headers, user-data texts, keys with item lists, ISO
 * 6709 locations, HEIF item information, item locations, image properties, and XMP. Movie puts an
 * ftyp box before a moov holding the given children, and Heif lays out ftyp, a meta box, and an
 * mdat holding item bytes at the offsets its location box states. Most tests run table rows into a
 * fresh TQtffMeta and compare through ExpectValues, which names the row and key of any mismatch.
 */
#include "metadata/formats/QtffMeta.h"

#include <unistd.h>
#include <vector>
#include <gtest/gtest.h>

#include "common/TestEnv.h"
#include "metadata/MetaFileFactory.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/QtffBytes.h"

using namespace qtffbytes;

namespace {

class QtffMetaTest : public MetaValuesTest {
protected:
  struct TExpected {
    const char* Key;
    const char* Value;
  };
  // An empty expected value means the key must read as empty.
  static void ExpectValues(const TQtffMeta& Meta, std::initializer_list<TExpected> Rows, const std::string& Name)
  {
    for (const TExpected& r : Rows)
      EXPECT_EQ(Meta.GetValue(r.Key), r.Value) << Name << ": " << r.Key;
  }
};

std::string Movie(const std::string& Children) { return Ftyp("mp42") + Box("moov", Children); }

// A version 1 movie header: 64-bit times and duration.
std::string Mvhd1(uint64_t Created, uint32_t TimeScale, uint64_t Duration)
{
  // Each 64-bit field is written as its high then its low 32-bit half, and the modification time
  // is zero.
  return FullBox("mvhd", 1, Bytes(U32be(Created >> 32), U32be(static_cast<uint32_t>(Created)),
                                  U32be(0), U32be(0),          // modification time
                                  U32be(TimeScale),
                                  U32be(Duration >> 32), U32be(static_cast<uint32_t>(Duration)),
                                  std::string(80, '\0')));
}

TEST_F(QtffMetaTest, MovieHeaderGivesDurationAndTimes)
{
  // Duration is units over time scale, rounded half to even: 1500/600 = 2.5 gives 2, 7/2 = 3.5
  // gives 4, and 1000/600 = 1.67 gives 2. Times count seconds from 1904-01-01, so 86400 gives the
  // next day. A time of 0, a time scale of 0, or a date past the year 9999 store nothing.
  struct Row {
    const char* Name;
    std::string Mvhd;
    // Whole seconds as text: for example, 5000000000 units at time scale 1000 give 5000000.
    const char* Duration;
    const char* CreationTime;
    const char* ModifyTime;
  } rows[] = {
      {"2.5 s rounds to even", Mvhd(86400, 0, 600, 1500), "2", "1904-01-02 00:00:00", ""},
      {"1.67 s", Mvhd(3600000000u, 3600000100u, 600, 1000), "2", "2018-01-28 16:00:00", "2018-01-28 16:01:40"},
      {"3.5 s rounds to even", Mvhd(0, 0, 2, 7), "4", "", ""},
      {"time scale 0", Mvhd(0, 0, 0, 1500), "", "", ""},
      {"last 32-bit second", Mvhd(0xFFFFFFFFu, 0, 1, 1), "1", "2040-02-06 06:28:15", ""},
      {"version 1, 64-bit values", Mvhd1(5000000000ull, 1000, 5000000000ull), "5000000", "2062-06-10 08:53:20", ""},
      {"version 1, last second of 9999", Mvhd1(255485145599ull, 1, 1), "1", "9999-12-31 23:59:59", ""},
      {"version 1, past 9999", Mvhd1(255485145600ull, 1, 1), "1", "", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, Movie(r.Mvhd)), "") << r.Name;
    ExpectValues(meta, {{"Duration", r.Duration}, {"CreationTime", r.CreationTime}, {"ModifyTime", r.ModifyTime}},
                 r.Name);
  }
}

TEST_F(QtffMetaTest, FirstBoxDecides)
{
  // Only the first box decides. An ftyp gives the brand with its trailing blanks removed, a moov
  // first is read without a brand, and a wide or mdat first stops the reading. A size of 1 takes
  // the 64-bit size after the type: 16 header bytes plus the 108-byte mvhd give 124. A size of 0
  // does not skip its box, so the mvhd behind the free header is read as the next box. A size of
  // 4, below the 8-byte header, ends the walk.
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* HeaderFileType;
    const char* Duration;
  } rows[] = {
      {"brand with blanks", Box("ftyp", "qt  " + U32be(0)) + Box("moov", Mvhd(0, 0, 1, 3)), "qt", "3"},
      {"movie box first", Box("moov", Mvhd(0, 0, 1, 3)), "", "3"},
      {"64-bit size of the movie box", Bytes(U32be(1), "moov", U32be(0), U32be(124), Mvhd(0, 0, 1, 3)), "", "3"},
      {"wide first", Box("wide", "") + Box("moov", Mvhd(0, 0, 1, 3)), "", ""},
      {"mdat first", Box("mdat", "xx") + Box("moov", Mvhd(0, 0, 1, 3)), "", ""},
      {"too short for a header", "ftyp", "", ""},
      {"size 0 box walks into its content", Bytes(Ftyp("isom"), U32be(0), "free", Mvhd(0, 0, 1, 9)), "isom", "9"},
      {"box smaller than its header ends the walk", Bytes(Ftyp("isom"), U32be(4), "free", Mvhd(0, 0, 1, 9)), "isom", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.Bytes), "") << r.Name;
    ExpectValues(meta, {{"HeaderFileType", r.HeaderFileType}, {"Duration", r.Duration}}, r.Name);
  }
}

TEST_F(QtffMetaTest, TrackSizesKeepTheLargest)
{
  // A version 1 track header: 64-bit times and duration before the same fields.
  const std::string tkhd1 = FullBox("tkhd", 1, Bytes(std::string(84, '\0'),
                                                    U16be(3840), U16be(0),
                                                    U16be(2160), U16be(0)));
  // The largest width and height over all tracks are kept whatever their order, so a zero-size
  // track does not hide a later video track. A tkhd whose length fits neither version's layout
  // stores nothing.
  struct Row {
    const char* Name;
    std::string Tracks;
    const char* Width;
    const char* Height;
  } rows[] = {
      {"small then large", Box("trak", Tkhd(640, 480)) + Box("trak", Tkhd(1920, 1080)), "1920", "1080"},
      {"large then small", Box("trak", Tkhd(1920, 1080)) + Box("trak", Tkhd(640, 480)), "1920", "1080"},
      {"audio track of no size first", Box("trak", Tkhd(0, 0)) + Box("trak", Tkhd(1280, 720)), "1280", "720"},
      {"version 1 header", Box("trak", tkhd1), "3840", "2160"},
      {"header of another size", Box("trak", FullBox("tkhd", 0, std::string(60, '\x01'))), "", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, Movie(r.Tracks)), "") << r.Name;
    ExpectValues(meta, {{"ImageWidth", r.Width}, {"ImageHeight", r.Height}}, r.Name);
  }
}

TEST_F(QtffMetaTest, UserDataTexts)
{
  // Text items carry a 16-bit length and a 16-bit language before the text. The text is converted
  // from Mac Roman to UTF-8, cut at its first zero byte, and bounded by its item box even when the
  // stated length of 200 is larger. An item holding two texts yields the first, and the walk still
  // reaches the next item. An item of size 0 ends the walk, so the make behind it is lost too.
  struct Row {
    const char* Name;
    std::string Udta;
    const char* Title;
    const char* Make;
  } rows[] = {
      {"title and make", UdtaText("\xA9nam", "Hello") + UdtaText("\xA9mak", "Apple"), "Hello", "Apple"},
      {"Mac Roman text", UdtaText("\xA9nam", "Gr\x8A" "fin"), "Gr\xC3\xA4" "fin", ""},
      {"text ends at its first zero", UdtaText("\xA9nam", Lit("Clip\0\0\0")), "Clip", ""},
      {"length beyond the item stays inside it",
       Box("\xA9nam", Bytes(U16be(200), U16be(0), "Sea")) + UdtaText("\xA9mak", "Sony"), "Sea", "Sony"},
      {"item of several texts: the next item is still found",
       Box("\xA9nam", Bytes(U16be(3), U16be(0), "One", U16be(3), U16be(0x55C4), "Two")) + UdtaText("\xA9mak", "Nikon"),
       "One", "Nikon"},
      {"unknown item skipped", UdtaText("name", "x") + UdtaText("\xA9mak", "Fuji"), "", "Fuji"},
      {"size below the header ends the walk", Bytes(U32be(0), "\xA9nam", U16be(3), U16be(0), "Bad") +
       UdtaText("\xA9mak", "Fuji"), "", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, Movie(Box("udta", r.Udta))), "") << r.Name;
    ExpectValues(meta, {{"Title", r.Title}, {"Make", r.Make}}, r.Name);
  }
}

// An empty child ends the user data; the children behind it are then read as the boxes that
// follow, where a metadata box still counts and a text item does not.
TEST_F(QtffMetaTest, EmptyUserDataChildEndsItsWalk)
{
  // The free box is an 8-byte child with no content; per this test, the title item behind it is
  // lost while the meta box behind it still gives the model.
  const std::string meta = Box("meta", Keys({"com.apple.quicktime.model"}) +
                                           Box("ilst", IlstItem(U32be(1), 1, "iPhone 12")));
  TQtffMeta m;
  EXPECT_EQ(ReadMeta(m, Movie(Box("udta", Box("free", "") + UdtaText("\xA9nam", "Lost") + meta))), "");
  EXPECT_EQ(m.GetValue("Model"), "iPhone 12");
  EXPECT_EQ(m.GetValue("Title"), "");
}

TEST_F(QtffMetaTest, KeysAndItemList)
{
  // Keys are numbered from 1, and an item named by a 32-bit index picks one of them. Index 2 of
  // two keys selects com.android.version, which becomes ComAndroidVersion, while index 2 of a
  // single key stores nothing under AB. Names with the Apple prefix map to short keys such as
  // Make, and text is trimmed of blanks.
  struct Row {
    const char* Name;
    std::string Meta;
    const char* Key;
    const char* Value;
  } rows[] = {
      {"apple key, text between blanks",
       Box("meta", Keys({"com.apple.quicktime.make"}) + Box("ilst", IlstItem(U32be(1), 1, " Apple "))), "Make", "Apple"},
      {"other key names lose their points",
       Box("meta", Keys({"com.apple.quicktime.make", "com.android.version"}) +
                       Box("ilst", IlstItem(U32be(2), 1, "13"))), "ComAndroidVersion", "13"},
      {"ISO form with version, handler and item list",
       FullBox("meta", 0, Box("hdlr", std::string(25, '\0')) + Box("ilst", IlstItem("\xA9" "ART", 1, "Band"))),
       "Artist", "Band"},
      {"key name ends at its first zero",
       Box("meta", Keys({Lit("com.apple.quicktime.model\0\0\0")}) + Box("ilst", IlstItem(U32be(1), 1, "Pixel 8"))),
       "Model", "Pixel 8"},
      {"key index beyond the key names", Box("meta", Keys({"a.b"}) + Box("ilst", IlstItem(U32be(2), 1, "x"))), "AB",
       ""},
      {"non-zero locale", Box("meta", Box("ilst", IlstItem("\xA9nam", 1, "x", 0x656E0000))), "Title", ""},
      {"track 3 of 12", Box("meta", Box("ilst", IlstItem("trkn", 0, Lit("\0\0\0\x03\0\x0C\0\0")))), "Track",
       "3 of 12"},
      {"disk without total", Box("meta", Box("ilst", IlstItem("disk", 0, Lit("\0\0\0\x01")))), "Disk", "1"},
      {"disk of total 0", Box("meta", Box("ilst", IlstItem("disk", 0, Lit("\0\0\0\x01\0\0")))), "Disk", "1 of 0"},
      {"binary item of another name", Box("meta", Box("ilst", IlstItem("\xA9nam", 0, "Title"))), "Title", ""},
      {"album artist", Box("meta", Box("ilst", IlstItem("aART", 1, "Various"))), "AlbumArtist", "Various"},
      {"payload stays inside its item",
       Box("meta", Box("ilst", Box("\xA9nam", Bytes(U32be(100), "data", U32be(1), U32be(0), "Short")) +
                                  IlstItem("\xA9" "ART", 1, "Next"))), "Title", "Short"},
      {"item of size 0 ends the list",
       Box("meta", Box("ilst", Bytes(U32be(0), "\xA9nam") + IlstItem("\xA9" "ART", 1, "Never"))), "Artist", ""},
  };
  // Items with a non-zero locale, and binary items other than trkn and disk, store nothing. A
  // 4-byte disk gives "1", and a 6-byte one with total 0 gives "1 of 0". A data box is bounded by
  // its item, and an item of size 0 ends the list.
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, Movie(r.Meta)), "") << r.Name;
    ExpectValues(meta, {{r.Key, r.Value}}, r.Name);
  }
}

TEST_F(QtffMetaTest, LocationGivesGpsValues)
{
  // Coordinates may be decimal degrees, degrees with decimal minutes, or degrees, minutes and
  // seconds, and the first four rows' forms give the same text. For example, 40.7484 degrees has
  // 0.7484 x 60 = 44.904 minutes, and 0.904 x 60 = 54.24 seconds. A minus sign gives S or W, and
  // an optional third number is the altitude. No fraction, too few degree digits, or no leading
  // sign store no GPS keys, but the location text stays.
  struct Row {
    const char* Location;
    const char* Latitude;
    const char* Longitude;
    const char* Altitude;
  } rows[] = {
      {"+40.7484-073.9857+010.000/", "40 deg 44' 54.24\" N", "73 deg 59' 8.52\" W", "10.000"},
      {"-33.8568+151.2153/", "33 deg 51' 24.48\" S", "151 deg 12' 55.08\" E", ""},
      {"+4044.904-07359.142-002.5/", "40 deg 44' 54.24\" N", "73 deg 59' 8.52\" W", "-2.5"},
      {"+404454.24-0735908.52/", "40 deg 44' 54.24\" N", "73 deg 59' 8.52\" W", ""},
      {"+40-073/", "", "", ""},
      {"+4.5-07.3/", "", "", ""},
      {"40.7484-073.9857/", "", "", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    // Storing the location through AddValue is enough for the GPS values to be derived from it.
    meta.AddValue("LocationISO6709", r.Location);
    ExpectValues(meta, {{"GPSLatitude", r.Latitude}, {"GPSLongitude", r.Longitude}, {"GPSAltitude", r.Altitude},
                        {"LocationISO6709", r.Location}},
                 r.Location);
  }
  TQtffMeta other;
  other.AddValue("locationiso6709", "+40.7484-073.9857/");
  EXPECT_EQ(other.GetValue("GPSLatitude"), "") << "the key is compared with its case";
}

TEST_F(QtffMetaTest, LocationDoesNotFollowTheDecimalComma)
{
  // The file is read under a locale whose decimal separator is a comma, and the expected texts
  // keep points, so parsing and formatting of coordinates must not follow the locale. Without such
  // a locale installed the test is skipped.
  const char* comma = InstalledCommaLocale();
  if (!comma)
    GTEST_SKIP() << "no locale with a decimal comma installed";
  TLocaleScope locale(comma);
  const std::string mp4 = Movie(Box("meta", Keys({"com.apple.quicktime.location.ISO6709"}) +
                                                Box("ilst", IlstItem(U32be(1), 1, "+40.7484-073.9857+010.000/"))));
  TQtffMeta meta;
  EXPECT_EQ(ReadMeta(meta, mp4), "");
  ExpectValues(meta, {{"GPSLatitude", "40 deg 44' 54.24\" N"}, {"GPSLongitude", "73 deg 59' 8.52\" W"},
                      {"GPSAltitude", "10.000"}}, comma);
}

TEST_F(QtffMetaTest, TruncatedFilesRaiseAndKeepWhatWasRead)
{
  // Boxes after moov are still walked. A second top-level mvhd with only six content bytes, or a
  // meta box claiming 100 bytes whose item list is cut inside its first item, raise a stream read
  // error, and the title read earlier from the user data stays.
  struct Row {
    const char* Name;
    std::string Bytes;
    const char* Title;
  } rows[] = {
      {"movie header cut short", Movie(Box("udta", UdtaText("\xA9nam", "Kept"))) + Box("mvhd", Lit("\0\0\0\0\0\0")),
       "Kept"},
      {"item list cut inside an item",
       Movie(Box("udta", UdtaText("\xA9nam", "Kept"))) + Bytes(U32be(100), "meta", U32be(40), "ilst", U32be(30), "trkn"),
       "Kept"},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.Bytes), "Stream read error") << r.Name;
    EXPECT_EQ(meta.GetValue("Title"), r.Title) << r.Name;
  }
}

// An Exif item: the offset of the TIFF header behind its field, "Exif" and two zero bytes,
// then the TIFF structure.
std::string ExifItem(const std::vector<Entry>& Ifd0, unsigned Zeros = 2)
{
  Tiff t(true);
  // The leading field holds Zeros + 4, the distance from the end of that field past "Exif" and the
  // zero bytes to the TIFF header. The five-zero row shows the reader skips by this value.
  return Bytes(U32be(Zeros + 4), "Exif", std::string(Zeros, '\0'), t.Build(Ifd0));
}

std::string CanonExif()
{
  Tiff t(true);
  return ExifItem({t.Ascii(0x010F, "Canon"), t.Ascii(0x0110, "EOS R5")});
}

// An item information entry of version 2 or 3.
std::string Infe(unsigned Version, uint32_t Id, const std::string& Type, const std::string& Name = "",
                 const std::string& More = "")
{
  // Version 3 writes a 32-bit item id and version 2 a 16-bit one; More carries what follows the
  // name, such as a mime item's content type.
  return FullBox("infe", Version, Bytes(Version == 3 ? U32be(Id) : U16be(Id),
                                        U16be(0),          // protection index
                                        Type,
                                        Name, U8(0),
                                        More));
}

// One HEIF item: its infe box, the id its location entry states, and the bytes of each extent.
struct THeifItem {
  std::string Infe;
  uint16_t Id;
  std::vector<std::string> Extents; // their bytes, laid out one after the other in "mdat"
};

// ftyp, meta (handler, item information, item locations of version 0 with 32-bit offsets and
// lengths, the properties given), mdat with the items' bytes.
std::string Heif(const std::vector<THeifItem>& Items, const std::string& Properties = "")
{
  // head builds everything before mdat. Offsets are fixed 32-bit fields, so its length does not
  // depend on DataAt. Extents get consecutive offsets from DataAt, item by item and extent by
  // extent, the same order in which data lays out their bytes.
  auto head = [&](uint32_t DataAt) {
    std::string infes, locations;
    for (const THeifItem& item : Items) {
      infes += item.Infe;
      locations += Bytes(U16be(item.Id), U16be(0), U16be(static_cast<unsigned>(item.Extents.size())));
      for (const std::string& e : item.Extents) {
        locations += Bytes(U32be(DataAt), U32be(static_cast<uint32_t>(e.size())));
        DataAt += static_cast<uint32_t>(e.size());
      }
    }
    const auto count = static_cast<unsigned>(Items.size());
    return Bytes(Ftyp("heic"),
                 FullBox("meta", 0, Bytes(FullBox("hdlr", 0, Bytes(U32be(0), "pict", std::string(13, '\0'))),
                                          FullBox("iinf", 0, U16be(count) + infes),
                                          FullBox("iloc", 0, Bytes(U16be(0x4400), U16be(count), locations)),
                                          Properties)));
  };
  const std::string data = [&] {
    std::string d;
    for (const THeifItem& item : Items)
      for (const std::string& e : item.Extents)
        d += e;
    return d;
  }();
  // Built first with offset 0 to learn its length. The data then starts after that length plus the
  // 8-byte mdat header, and the second build states those offsets.
  const std::string first = head(0);
  return head(static_cast<uint32_t>(first.size() + 8)) + Box("mdat", data);
}

std::string Ispe(uint32_t Width, uint32_t Height) { return FullBox("ispe", 0, U32be(Width) + U32be(Height)); }

TEST_F(QtffMetaTest, HeifExifItem)
{
  Tiff t(true);
  const std::string exif = CanonExif();
  const std::string rdf = Lit("application/rdf+xml\0");
  std::vector<THeifItem> nine;
  for (uint16_t id = 1; id <= 9; ++id)
    nine.push_back({Infe(2, id, "Exif"), id, {ExifItem({id < 9 ? t.Ascii(0x010F, "Canon") : t.Ascii(0x0131, "Nine")})}});
  std::vector<THeifItem> eight(nine.begin() + 1, nine.end());
  // An infe of version 1 has no item type and is not taken as Exif. An item whose id has no
  // location, or whose mark is written EXIF, gives nothing. A mime item before the Exif one must
  // not stop the search.
  struct Row {
    const char* Name;
    std::string File;
    const char* Make;
    const char* Software;
  } rows[] = {
      {"infe version 2, iloc version 0", Heif({{Infe(2, 1, "Exif"), 1, {exif}}}), "Canon", ""},
      {"named item", Heif({{Infe(2, 1, "Exif", "ExifBlock"), 1, {exif}}}), "Canon", ""},
      {"infe version 3", Heif({{Infe(3, 7, "Exif"), 7, {exif}}}), "Canon", ""},
      {"split over two extents", Heif({{Infe(2, 1, "Exif"), 1, {exif.substr(0, 11), exif.substr(11)}}}), "Canon", ""},
      {"more zero bytes before the TIFF header",
       Heif({{Infe(2, 1, "Exif"), 1, {ExifItem({t.Ascii(0x010F, "Canon")}, 5)}}}), "Canon", ""},
      {"a mime item before it", Heif({{Infe(2, 2, "mime", "", rdf + Lit("\0")), 2, {"<x/>"}},
                                      {Infe(2, 1, "Exif"), 1, {exif}}}), "Canon", ""},
      {"entry without a type (version 1)", Heif({{FullBox("infe", 1, Lit("\0\x01\0\0Exif\0\0\0")), 1, {exif}}}), "", ""},
      {"item without a location", Heif({{Infe(2, 1, "Exif"), 2, {exif}}}), "", ""},
      {"no Exif mark", Heif({{Infe(2, 1, "Exif"), 1, {"\0\0\0\x06" "EXIF" + exif.substr(8)}}}), "", ""},
      {"eight Exif items are read", Heif(eight), "Canon", "Nine"},
      {"a ninth Exif item is not", Heif(nine), "Canon", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.File), "") << r.Name;
    ExpectValues(meta, {{"Make", r.Make}, {"Software", r.Software}}, r.Name);
  }
}

// Item location boxes built by hand: version, field sizes and what they place.
TEST_F(QtffMetaTest, HeifItemLocations)
{
  const std::string exif = CanonExif();
  // The Exif bytes follow the meta box, which holds the item information and the location box.
  auto file = [&](const std::string& Iloc) {
    const std::string head = Bytes(Ftyp("heic"),
                                   FullBox("meta", 0, FullBox("iinf", 0, U16be(1) + Infe(2, 1, "Exif")) + Iloc));
    return head + exif;
  };
  // Every iloc field has a fixed width, so the offset value does not change the box's length, and
  // the position found with 0 stays right.
  auto at = [&](const std::string& Iloc) { return static_cast<uint32_t>(file(Iloc).size() - exif.size()); };
  auto iloc = [](unsigned Version, unsigned Sizes, const std::string& Items) {
    return FullBox("iloc", Version, U16be(Sizes) + Items);
  };
  const auto len = static_cast<uint32_t>(exif.size());
  // Each box is built once with offset 0 to learn where the Exif bytes will lie.
  auto placed = [&](auto Make) { return file(Make(at(Make(0)))); };
  // Construction method 1, version 3 and an offset size of 2 are not read as file offsets. Item or
  // extent counts beyond the end of the box still let the one real entry be read. Extents may
  // repeat: two copies of the Exif bytes still fit the file's size, but five add up to more than
  // the file holds and give no Make.
  struct Row {
    const char* Name;
    std::string File;
    const char* Make;
  } rows[] = {
      {"version 1, base offset and 64-bit lengths",
       placed([&](uint32_t At) { return iloc(1, 0x4840, Bytes(U16be(1), U16be(1), U16be(0), U16be(0), U32be(At),
                                                              U16be(1), U32be(0), U32be(0), U32be(len))); }),
       "Canon"},
      {"version 2, 32-bit ids and 64-bit offsets, extent index",
       placed([&](uint32_t At) { return iloc(2, 0x8404, Bytes(U32be(1), U32be(1), U16be(0), U16be(0), U16be(1),
                                                              U32be(0), U32be(0), U32be(At), U32be(len))); }),
       "Canon"},
      {"construction method 1 is not a file offset",
       placed([&](uint32_t At) { return iloc(1, 0x4400, Bytes(U16be(1), U16be(1), U16be(1), U16be(0), U16be(1),
                                                              U32be(At), U32be(len))); }),
       ""},
      {"version 3 is ignored",
       placed([&](uint32_t At) { return iloc(3, 0x4400, Bytes(U16be(1), U16be(1), U16be(0), U16be(1), U32be(At),
                                                              U32be(len))); }),
       ""},
      {"offset size 2 is ignored",
       placed([&](uint32_t At) { return iloc(0, 0x2400, Bytes(U16be(1), U16be(1), U16be(0), U16be(1),
                                                              U16be(At), U32be(len))); }),
       ""},
      {"item count beyond the box",
       placed([&](uint32_t At) { return iloc(0, 0x4400, Bytes(U16be(0xFFFF), U16be(1), U16be(0), U16be(1), U32be(At),
                                                              U32be(len))); }),
       "Canon"},
      {"the same bytes twice, within the file's size",
       placed([&](uint32_t At) { return iloc(0, 0x4400, Bytes(U16be(1), U16be(1), U16be(0), U16be(2),
                                                              U32be(At), U32be(len), U32be(At), U32be(len))); }),
       "Canon"},
      {"the same bytes five times, more than the file holds",
       placed([&](uint32_t At) {
         std::string extents;
         for (int i = 0; i < 5; ++i)
           extents += U32be(At) + U32be(len);
         return iloc(0, 0x4400, Bytes(U16be(1), U16be(1), U16be(0), U16be(5), extents));
       }),
       ""},
      {"extent count beyond the box",
       placed([&](uint32_t At) { return iloc(0, 0x4400, Bytes(U16be(1), U16be(1), U16be(0), U16be(0xFFFF), U32be(At),
                                                              U32be(len))); }),
       "Canon"},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.File), "") << r.Name;
    EXPECT_EQ(meta.GetValue("Make"), r.Make) << r.Name;
  }
}

TEST_F(QtffMetaTest, HeifImageSizeOfTheLargestImage)
{
  // ImageWidth and ImageHeight come from the largest ispe inside iprp/ipco, in either order and
  // past other properties such as colr. An ispe directly under iprp, or one whose content is not
  // two 32-bit values, stores nothing. The Exif item is read in every row.
  struct Row {
    const char* Name;
    std::string Properties;
    const char* Width;
    const char* Height;
  } rows[] = {
      {"image then thumbnail", Box("iprp", Box("ipco", Ispe(4032, 3024) + Ispe(320, 240))), "4032", "3024"},
      {"thumbnail then image", Box("iprp", Box("ipco", Box("colr", "nclx") + Ispe(320, 240) + Ispe(4032, 3024))),
       "4032", "3024"},
      {"spatial extent outside the container", Box("iprp", Ispe(4032, 3024)), "", ""},
      {"spatial extent of another size", Box("iprp", Box("ipco", FullBox("ispe", 0, U32be(8)))), "", ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, Heif({{Infe(2, 1, "Exif"), 1, {CanonExif()}}}, r.Properties)), "") << r.Name;
    ExpectValues(meta, {{"ImageWidth", r.Width}, {"ImageHeight", r.Height}, {"Make", "Canon"}}, r.Name);
  }
}

TEST_F(QtffMetaTest, HeifItemsThatCannotBeReadWhole)
{
  const std::string exif = CanonExif();
  // The 640 x 480 extent lies in the meta box before any item is read, so each row can check it
  // survives the failure.
  const std::string sizes = Box("iprp", Box("ipco", Ispe(640, 480)));
  // The location of an item 100 bytes longer than the file holds.
  std::string past = Heif({{Infe(2, 1, "Exif"), 1, {exif}}}, sizes);
  // The search starts at byte 40, past the ftyp box and box headers, to find the single extent's
  // length in the location box, which is then raised by 100.
  const size_t lengthAt = past.find(U32be(static_cast<uint32_t>(exif.size())), 40);
  past.replace(lengthAt, 4, U32be(static_cast<uint32_t>(exif.size() + 100)));
  // After a mark followed only by zero bytes too few bytes remain, and reading raises. An infe
  // child of size 4 ends the entries without error. In all three rows the width read from the
  // properties stays and no Make is read.
  struct Row {
    const char* Name;
    std::string File;
    const char* Error;
  } rows[] = {
      {"extent past the end of the file", past, "Stream read error"},
      {"nothing but zero bytes after the mark", Heif({{Infe(2, 1, "Exif"), 1, {Lit("\0\0\0\x06" "Exif\0\0\0\0")}}}, sizes),
       "Stream read error"},
      {"entry box smaller than its header",
       Bytes(Ftyp("heic"), FullBox("meta", 0, FullBox("iinf", 0, Bytes(U16be(2), U32be(4), "infe", Infe(2, 1, "Exif"))) +
                                             sizes)), ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.File), r.Error) << r.Name;
    EXPECT_EQ(meta.GetValue("ImageWidth"), "640") << r.Name << ": values read before stay";
    EXPECT_EQ(meta.GetValue("Make"), "") << r.Name;
  }
}

// An item over 64 MiB is passed over before anything is copied: the file is sparse, so its
// size costs no disk.
TEST_F(QtffMetaTest, HeifItemAbove64MiBIsPassedOver)
{
  const std::string exif = CanonExif();
  const std::string dir = testenv::MakeTempDir();
  std::string heif = Heif({{Infe(2, 1, "Exif"), 1, {exif}}});
  const size_t lengthAt = heif.find(U32be(static_cast<uint32_t>(exif.size())), 40);
  // The extent length becomes 64 MiB + 1, and truncate extends the file to 70 MiB so the stated
  // extent lies within the file; the item must still be passed over for its size alone.
  heif.replace(lengthAt, 4, U32be((64u << 20) + 1));
  const std::string path = dir + "/big.heic";
  testenv::WriteFile(path, heif);
  ASSERT_EQ(::truncate(path.c_str(), 70 << 20), 0);
  TQtffMeta meta;
  meta.LoadFromFile(path);
  EXPECT_EQ(meta.GetValue("Make"), "");
}

// An XMP packet whose description rates the file.
std::string RatingXmp(const std::string& Rating)
{
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"" +
         Rating + "\"/></rdf:RDF></x:xmpmeta>";
}

TEST_F(QtffMetaTest, XmpOfMoviesAndHeifItems)
{
  const std::string xmp = RatingXmp("4");
  const std::string rdf = Lit("application/rdf+xml\0");
  // XMP_ boxes in the movie or in the user data, and mime items of type application/rdf+xml, all
  // reach the XMP child. A second box's rating is found though the first had an empty one, an
  // empty box stores nothing, and an item split over two extents is joined before parsing.
  struct Row {
    const char* Name;
    std::string File;
    const char* Rating;
  } rows[] = {
      {"box in the movie", Movie(Box("XMP_", xmp)), "4"},
      {"box in the user data", Movie(Box("udta", UdtaText("\xA9nam", "x") + Box("XMP_", xmp))), "4"},
      {"second box read by the same child", Movie(Box("XMP_", RatingXmp("")) + Box("XMP_", xmp)), "4"},
      {"empty box", Movie(Box("XMP_", "")), ""},
      {"item", Heif({{Infe(2, 5, "mime", "", rdf + Lit("\0")), 5, {xmp}}}), "4"},
      {"item split over two extents", Heif({{Infe(2, 5, "mime", "XMP", rdf + Lit("\0")), 5, {xmp.substr(0, 99),
                                                                                          xmp.substr(99)}}}), "4"},
      {"mime item of another type", Heif({{Infe(2, 5, "mime", "", Lit("text/plain\0\0")), 5, {xmp}}}), ""},
  };
  for (const Row& r : rows) {
    TQtffMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.File), "") << r.Name;
    EXPECT_EQ(meta.GetValue("Rating"), r.Rating) << r.Name;
    EXPECT_EQ(meta.Values.Find("rating"), nullptr) << r.Name << ": the value belongs to the child";
  }
}

TEST_F(QtffMetaTest, SongThroughTheFactory)
{
  const std::string items = Bytes(IlstItem("\xA9" "ART", 1, "Artist One"),
                                  IlstItem("\xA9" "alb", 1, "First Album"),
                                  IlstItem("trkn", 0, Lit("\0\0\0\x05\0\x0B\0\0")));
  // Duration 44100 x 185 at time scale 44100 gives 185 seconds. The brand "M4A " loses its
  // trailing blank. An item list in a meta box with version and flags under udta gives artist,
  // album and track 5 of 11.
  const std::string song = Bytes(Ftyp("M4A "),
                                 Box("moov", Mvhd(0, 0, 44100, 44100 * 185) +
                                                 Box("udta", FullBox("meta", 0, Box("ilst", items)))),
                                 Box("mdat", "audio"));
  std::string dir = testenv::MakeTempDir();
  testenv::WriteFile(dir + "/01 Song.m4a", song);
  // The factory chooses the reader from the .m4a name.
  std::unique_ptr<TMetaData> meta = TMetaFileFactory::CreateMetaForFile(dir + "/01 Song.m4a");
  ASSERT_NE(meta, nullptr);
  meta->LoadFromFile(dir + "/01 Song.m4a");
  EXPECT_EQ(meta->GetValue("Artist"), "Artist One");
  EXPECT_EQ(meta->GetValue("Album"), "First Album");
  EXPECT_EQ(meta->GetValue("Track"), "5 of 11");
  EXPECT_EQ(meta->GetValue("Duration"), "185");
  EXPECT_EQ(meta->GetValue("HeaderFileType"), "M4A");
}

} // namespace
