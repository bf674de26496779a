/*
 * Builds ASF files from a header object holding child objects, then checks what the reader takes
 * from file properties, stream properties and extended content descriptors. Each object is a
 * 16-byte GUID and a 64-bit little-endian size that includes those 24 bytes, followed by content.
 * Further tests check that the walk moves by each object's and value's declared size. Sizes of
 * zero or too large end the walk, and truncated data raises a read error.
 */
#include "metadata/formats/AsfMeta.h"

#include <gtest/gtest.h>

#include "metadata/MetaBytes.h"
#include "metadata/MetaTestFixture.h"

using namespace metabytes;

namespace {

using AsfMetaTest = MetaValuesTest;

// GUIDs as stored (little-endian first fields).
const std::string HeaderGuid = Lit("\x30\x26\xB2\x75\x8E\x66\xCF\x11\xA6\xD9\x00\xAA\x00\x62\xCE\x6C");
const std::string FilePropertiesGuid = Lit("\xA1\xDC\xAB\x8C\x47\xA9\xCF\x11\x8E\xE4\x00\xC0\x0C\x20\x53\x65");
const std::string StreamPropertiesGuid = Lit("\x91\x07\xDC\xB7\xB7\xA9\xCF\x11\x8E\xE6\x00\xC0\x0C\x20\x53\x65");
const std::string ContentDescriptionGuid = Lit("\x40\xA4\xD0\xD2\x07\xE3\xD2\x11\x97\xF0\x00\xA0\xC9\x5E\xA8\x50");
const std::string AudioGuid = Lit("\x40\x9E\x69\xF8\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B");
const std::string VideoGuid = Lit("\xC0\xEF\x19\xBC\x4D\x5B\xCF\x11\xA8\xFD\x00\x80\x5F\x5C\x44\x2B");
const std::string OtherGuid(16, '\x11');

// GUID, 64-bit size counting the 24-byte object header, content.
std::string Object(const std::string& Guid, const std::string& Content)
{
  return Guid + U64le(Content.size() + 24) + Content;
}

// The header object around its children: GUID, size, child count, two reserved bytes.
std::string Header(const std::string& Children)
{
  // The header has 30 bytes before its children: 24 for the GUID and size, 4 for the child count
  // and 2 reserved. The count is fixed at 3 whatever Children holds.
  return Bytes(HeaderGuid, U64le(Children.size() + 30), U32le(3), U8(1), U8(2), Children);
}

std::string FileProperties(uint64_t Created, uint64_t Duration)
{
  return Object(FilePropertiesGuid, Bytes(std::string(16, 'i'),  // file id
                                          U64le(123456),         // file size
                                          U64le(Created),
                                          U64le(10),             // data packets
                                          U64le(Duration),       // play duration
                                          U64le(Duration),       // send duration
                                          U64le(3000),           // preroll
                                          U32le(2), U32le(1000), U32le(1000), U32le(128000)));
}

std::string StreamProperties(const std::string& Type, const std::string& TypeData)
{
  // The type GUID and an error correction GUID come first. The type data then follows, and after
  // it two bytes of error correction data whose length, 2, is declared before the flags.
  return Object(StreamPropertiesGuid, Bytes(Type, std::string(16, 'e'),  // error correction type
                                            U64le(0),                    // time offset
                                            U32le(static_cast<uint32_t>(TypeData.size())),
                                            U32le(2),                    // error correction length
                                            U16le(1), U32le(0),          // flags, reserved
                                            TypeData, "ec"));
}

// Video type-specific data: width, height, reserved flags, format data size, then more.
std::string VideoData(uint32_t Width, uint32_t Height)
{
  // The width and height become ImageWidth and ImageHeight, and the 40 bytes after them fill the
  // declared format data size.
  return Bytes(U32le(Width), U32le(Height), U8(2), U16le(40), std::string(40, 'f'));
}

struct Descriptor {
  std::string Name;
  uint16_t Type;
  std::string Value;
};

std::string Descriptors(const std::vector<Descriptor>& List)
{
  // Layout of the content description: a 16-bit count, then for each descriptor a name length in
  // bytes, the UTF-16 name, a 16-bit value type, a value length in bytes and the value.
  std::string out = U16le(static_cast<unsigned>(List.size()));
  for (const Descriptor& d : List)
    out += Bytes(U16le(static_cast<unsigned>(d.Name.size())), d.Name, U16le(d.Type),
                 U16le(static_cast<unsigned>(d.Value.size())), d.Value);
  return Object(ContentDescriptionGuid, out);
}

TEST_F(AsfMetaTest, FileProperties)
{
  // Durations are in 100 ns units and shown in whole seconds, with halves rounded to even.
  // 1815000000 is 181.5 s and 1825000000 is 182.5 s, so both give 182, and UINT64_MAX is
  // 1844674407370.96 s, which rounds to 1844674407371. Creation dates count from 1601-01-01, and a
  // date past 9999-12-31 23:59:59 is left empty.
  struct Row {
    const char* Name;
    uint64_t Created;
    uint64_t Duration;
    const char* Key;
    const char* Expected;
  } rows[] = {
      {"181.5 s", 0, 1'815'000'000, "Duration", "182"},
      {"182.5 s to even", 0, 1'825'000'000, "Duration", "182"},
      {"no duration", 0, 0, "Duration", "0"},
      {"creation date", 132'000'000'000'000'000, 0, "CreationDate", "2019-04-17 18:40:00"},
      {"date 0", 0, 0, "CreationDate", "1601-01-01 00:00:00"},
      {"last second of 9999", 2'650'467'743'990'000'000, 0, "CreationDate", "9999-12-31 23:59:59"},
      {"past 9999", 2'650'467'744'000'000'000, 0, "CreationDate", ""},
      {"largest date", UINT64_MAX, 0, "CreationDate", ""},
      {"largest duration", 0, UINT64_MAX, "Duration", "1844674407371"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(ReadNew<TAsfMeta>(Header(FileProperties(r.Created, r.Duration)))->GetValue(r.Key), r.Expected) << r.Name;
}

TEST_F(AsfMetaTest, Streams)
{
  auto meta = ReadNew<TAsfMeta>(Header(StreamProperties(AudioGuid, std::string(18, 'a')) +
                          StreamProperties(VideoGuid, VideoData(1280, 720)) +
                          StreamProperties(VideoGuid, VideoData(640, 360))));
  // The audio stream sets HasAudio, and the first video stream fixes the image size; the second
  // video stream at 640x360 does not replace it.
  EXPECT_EQ(meta->GetValue("HasAudio"), "1");
  EXPECT_EQ(meta->GetValue("HasVideo"), "1");
  EXPECT_EQ(meta->GetValue("ImageWidth"), "1280");
  EXPECT_EQ(meta->GetValue("ImageHeight"), "720");

  auto audioOnly = ReadNew<TAsfMeta>(Header(StreamProperties(AudioGuid, std::string(18, 'a'))));
  // Without a video stream, HasVideo and the image size are left unset rather than stored as 0.
  EXPECT_EQ(audioOnly->GetValue("HasVideo"), "");
  EXPECT_EQ(audioOnly->GetValue("ImageWidth"), "");
}

TEST_F(AsfMetaTest, Descriptors)
{
  auto meta = ReadNew<TAsfMeta>(Header(Descriptors({
      {Utf16le("WM/AlbumTitle") + U16le(0), 0, Utf16le("Blue") + U16le(0)},
      {Utf16le("WM/TrackNumber") + U16le(0), 3, U32le(5)},
      {Utf16le("IsVBR") + U16le(0), 2, U32le(1)},
      {Utf16le("WM/Picture") + U16le(0), 1, "\x03image/jpeg"},
      {Utf16le("WM/Year") + U16le(0), 0, Utf16le(" 1999 ")},
      {Utf16le("Size"), 4, U64le(5'000'000'000)},
      {Utf16le("WM/SharedUserRating"), 5, U16le(99)},
      {Utf16le("wm/Lower"), 0, Utf16le("kept")},
      {Utf16le("WM/Odd") + U16le(0), 9, "xyz"},
      {Utf16le("WM/Composer") + U16le(0) + Utf16le("tail"), 0, Utf16le("Ann") + U16le(0) + Utf16le("Bob")},
  })));
  // Names are cut at their first zero and lose a leading "WM/" only when its case matches, so
  // "wm/Lower" keeps its name. Text values are cut at their first zero and trimmed. Boolean,
  // DWORD, QWORD and WORD values give decimal text, while the byte array and the unknown type 9
  // store nothing.
  struct Row {
    const char* Key;
    const char* Expected;
  } rows[] = {
      {"AlbumTitle", "Blue"},
      {"TrackNumber", "5"},
      {"IsVBR", "1"},
      {"Picture", ""},
      {"Year", "1999"},
      {"Size", "5000000000"},
      {"SharedUserRating", "99"},
      {"wm/Lower", "kept"},
      {"Odd", ""},
      {"Composer", "Ann"},
  };
  for (const Row& r : rows)
    EXPECT_EQ(meta->GetValue(r.Key), r.Expected) << r.Key;
  // The registry finds key names without regard to case and keeps the spelling the reader stored.
  EXPECT_EQ(MetaKeyRegistry().Find("albumtitle")->Name, "AlbumTitle");
}

// Lengths that do not match their types: the walk goes on at each object's and value's
// declared end.
TEST_F(AsfMetaTest, WalkFollowsDeclaredSizes)
{
  // Each row must read without an error. Empty video type data adds no size, yet the file
  // properties after it still give 1 s, and a two-byte DWORD does not stop the next descriptor. An
  // unknown object is passed over, and a size of 0, one of 2^64 − 1, or one that wraps back to an
  // earlier object ends the walk with what was already read.
  struct Row {
    const char* Name;
    std::string Children;
    const char* Key;
    const char* Expected;
  } rows[] = {
      {"video type data shorter than a size",
       StreamProperties(VideoGuid, "") + FileProperties(0, 10'000'000), "Duration", "1"},
      {"video type data shorter than a size adds no size",
       StreamProperties(VideoGuid, "") + FileProperties(0, 10'000'000), "ImageWidth", ""},
      {"DWORD value of two bytes",
       Descriptors({{Utf16le("A"), 3, U16le(7)}, {Utf16le("B"), 0, Utf16le("next")}}), "B", "next"},
      {"unknown object passed over", Object(OtherGuid, "payload") + FileProperties(0, 20'000'000), "Duration",
       "2"},
      {"object of size 0 ends the walk", Bytes(OtherGuid, U64le(0)) + FileProperties(0, 20'000'000), "Duration",
       ""},
      {"object size 2^64 - 1 ends the walk",
       FileProperties(0, 30'000'000) + Bytes(OtherGuid, U64le(UINT64_MAX), "x"), "Duration", "3"},
      {"object size wrapping to an earlier object",
       FileProperties(0, 30'000'000) + Bytes(OtherGuid, U64le(UINT64_MAX - 100)), "Duration", "3"},
  };
  for (const Row& r : rows) {
    TAsfMeta meta;
    EXPECT_EQ(ReadMeta(meta, Header(r.Children)), "") << r.Name;
    EXPECT_EQ(meta.GetValue(r.Key), r.Expected) << r.Name;
  }
}

TEST_F(AsfMetaTest, BadHeaders)
{
  // A first GUID that is not the header's, or fewer than 16 bytes, gives no values.
  EXPECT_EQ(ReadNew<TAsfMeta>(OtherGuid + U64le(100))->Values.Count(), 0u);
  EXPECT_EQ(ReadNew<TAsfMeta>(HeaderGuid.substr(0, 10))->Values.Count(), 0u);
  // Each of these raises the read error: a header size past the end or of 2^64 − 1, a header of
  // exactly 30 with data after it, and an object or descriptor cut short.
  struct Row {
    const char* Name;
    std::string Bytes;
  } rows[] = {
      {"header past the end", Bytes(HeaderGuid, U64le(1000), U32le(1), U16le(0), FileProperties(0, 1))},
      {"header of 30", Bytes(HeaderGuid, U64le(30), U32le(0), U16le(0), FileProperties(0, 1))},
      {"header of 2^64 - 1", Bytes(HeaderGuid, U64le(UINT64_MAX), U32le(0), U16le(0))},
      {"object cut off", Header(FileProperties(0, 1).substr(0, 50))},
      {"descriptor cut off", Header(Descriptors({{Utf16le("A"), 3, U32le(7)}}).substr(0, 32))},
  };
  for (const Row& r : rows) {
    TAsfMeta meta;
    EXPECT_EQ(ReadMeta(meta, r.Bytes), "Stream read error") << r.Name;
  }
}

} // namespace
