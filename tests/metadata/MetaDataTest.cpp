/*
 * Checks TMetaData on its own: how values and integers are stored and read, how child metadata of
 * different classes is ordered and searched, and how the process-wide key registry records
 * spellings and file kinds. The last tests cover the date parser and the older name:"value";
 * parameter format.
 */
#include "metadata/MetaData.h"

#include <gtest/gtest.h>

#include "metadata/formats/Exif.h"
#include "metadata/formats/Iptc.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/MetaTestFixture.h"
#include "metadata/formats/RW2Meta.h"
#include "metadata/formats/TiffMeta.h"
#include "metadata/formats/Xmp.h"

namespace {

using MetaDataTest = MetaValuesTest;

TEST_F(MetaDataTest, FirstValueOfAKeyWinsWhateverItsCase)
{
  TMetaData meta;
  meta.AddValue("Width", "640");
  meta.AddValue("width", "800");
  // Lookup ignores case, and the first value stays; the second AddValue adds nothing.
  EXPECT_EQ(meta.GetValue("WIDTH"), "640");
  EXPECT_EQ(meta.Values.Count(), 1u);
  ASSERT_NE(MetaKeyRegistry().Find("width"), nullptr);
  // The registry keeps the spelling from the first time a key was added.
  EXPECT_EQ(MetaKeyRegistry().Find("width")->Name, "Width");
}

TEST_F(MetaDataTest, EmptyTextsAndZeroIntegersStoreNothing)
{
  TMetaData meta;
  meta.AddValue("", "x");
  meta.AddValue("Title", "");
  meta.AddInteger("Count", 0);
  meta.AddInteger("", 5);
  // An empty key, an empty text or a zero integer adds nothing, while a negative integer is stored
  // as text.
  EXPECT_EQ(meta.Values.Count(), 0u);
  meta.AddInteger("Count", -3);
  EXPECT_EQ(meta.GetValue("count"), "-3");
  EXPECT_EQ(meta.GetInteger("Count"), -3);
}

TEST_F(MetaDataTest, IntegersAndFirstValues)
{
  TMetaData meta;
  meta.AddValue("A", "42");
  meta.AddValue("B", "4x");
  meta.AddValue("C", "99999999999");
  EXPECT_EQ(meta.GetInteger("a"), 42);
  EXPECT_EQ(meta.GetInteger("b"), 0);
  // Text that is not wholly a number, or a number out of GetInteger's range, reads as 0, the same
  // as a missing key.
  EXPECT_EQ(meta.GetInteger("c"), 0);
  EXPECT_EQ(meta.GetInteger("missing"), 0);
  // GetFirstValue returns the value of the first key that has one, even if that value is not a
  // number.
  EXPECT_EQ(meta.GetFirstValue({"missing", "b", "a"}), "4x");
  EXPECT_EQ(meta.GetFirstValue({}), "");
  EXPECT_EQ(meta.GetFirstInteger({"missing", "a"}), 42);
}

TEST_F(MetaDataTest, LookupGoesDepthFirstInAscendingPriority)
{
  TTiffMeta tiff;
  TExif& exif = tiff.SubMeta.GetOrCreate<TExif>(4);
  exif.AddValue("Make", "Canon");
  TXmp& xmpInExif = exif.SubMeta.GetOrCreate<TXmp>(2);
  xmpInExif.AddValue("Rating", "5");
  // A sibling of lower priority number answers before EXIF and its children.
  TXmp& xmp = tiff.SubMeta.GetOrCreate<TXmp>(2);
  xmp.AddValue("Make", "FromXmp");
  tiff.SubMeta.GetOrCreate<TIptc>(5).AddValue("Rating", "1");

  // Children are kept in ascending priority whatever order they were created in, so XMP with 2
  // comes first even though it was made after EXIF.
  EXPECT_EQ(tiff.SubMeta[0].Priority, 2);
  EXPECT_EQ(tiff.SubMeta[1].Priority, 4);
  EXPECT_EQ(tiff.SubMeta[2].Priority, 5);
  EXPECT_EQ(tiff.GetValue("make"), "FromXmp");
  // Each child is searched together with its own children before the next sibling, so the Rating
  // under EXIF (4) wins over IPTC (5).
  EXPECT_EQ(tiff.GetValue("RATING"), "5"); // grandchild under EXIF before the IPTC sibling
  EXPECT_EQ(tiff.GetValue("nothing"), "");
}

TEST_F(MetaDataTest, ChildrenAreFoundByExactClassAndCreatedOnce)
{
  TMetaData meta;
  meta.SetFileTypes({mftImage});
  TTiffMeta& tiff = meta.SubMeta.GetOrCreate<TTiffMeta>(3);
  // A second GetOrCreate for the same class returns the first child and ignores the new priority
  // of 9.
  EXPECT_EQ(&meta.SubMeta.GetOrCreate<TTiffMeta>(9), &tiff);
  EXPECT_EQ(tiff.Priority, 3);
  EXPECT_EQ(tiff.FileTypes, TMetaFileTypes({mftImage}));
  EXPECT_EQ(meta.SubMeta.FindByClass<TRW2Meta>(), nullptr);
  meta.SubMeta.GetOrCreate<TRW2Meta>(1);
  EXPECT_EQ(meta.SubMeta.Count(), 2u);
}

TEST_F(MetaDataTest, FileTypesAreABitSet)
{
  EXPECT_EQ(TMetaFileTypes({mftImage}).Bits(), 4);
  // Each kind is one bit: image alone gives 4, and video and audio give 8 and 16 together.
  EXPECT_EQ(TMetaFileTypes({mftVideo, mftAudio}).Bits(), 24);
}

TEST_F(MetaDataTest, RegistryCollectsTheKindsOfEveryFileAKeyWasSeenIn)
{
  TMetaData photo;
  photo.SetFileTypes({mftImage});
  photo.AddValue("Artist", "Ann");
  photo.AddValue("make", "Canon");
  TMetaData clip;
  clip.SetFileTypes({mftVideo});
  clip.AddValue("ARTIST", "Bob");

  EXPECT_EQ(MetaKeyRegistry().Find("artist")->Name, "Artist");
  // A key is listed under every kind of file it was added in, with the registry's first spelling,
  // so Artist appears for both the photo and the clip.
  EXPECT_EQ(GetMetaKeyNamesOfType(mftImage), (std::vector<std::string>{"Artist", "make"}));
  EXPECT_EQ(GetMetaKeyNamesOfType(mftVideo), (std::vector<std::string>{"Artist"}));
  EXPECT_TRUE(GetMetaKeyNamesOfType(mftAudio).empty());
  EXPECT_EQ(GetMetaKeyNames(), (std::vector<std::string>{"Artist", "make"}));
  EXPECT_EQ(GetMetaValueList(clip.Values), (std::vector<std::string>{"Artist=Bob"}));
}

TEST_F(MetaDataTest, NormalizeKeyName)
{
  struct Row {
    const char* Name;
    const char* In;
    const char* Out;
  } rows[] = {
      {"namespace dropped", "xmp:CreateDate", "CreateDate"},
      {"first letter raised", "dc:subject", "Subject"},
      {"dashes joined", "meta:initial-creator", "InitialCreator"},
      {"underscores joined", "my_key", "MyKey"},
      {"comment node", "#comment", ""},
      {"second colon kept", "a:b:c", "B:c"},
  };
  // Text up to the first colon is removed, the first letter is raised, and each dash or underscore
  // is removed with the letter after it raised; #comment gives empty text.
  for (const Row& r : rows)
    EXPECT_EQ(TMetaData::NormalizeKeyName(r.In), r.Out) << r.Name;
}

TEST_F(MetaDataTest, MetaDates)
{
  struct Row {
    const char* Name;
    const char* Text;
    TDateTime Expected;
  } rows[] = {
      {"nine characters", "2021:07:4", 0},
      {"date only", "2021:07:04", EncodeDate(2021, 7, 4)},
      {"date with other separators", "2021x07y04", EncodeDate(2021, 7, 4)},
      {"eleven to eighteen characters", "2021:07:04 13:05", 0},
      {"EXIF form", "2021:07:04 13:05:59", EncodeDateTime(2021, 7, 4, 13, 5, 59, 0)},
      {"XMP form, zone ignored", "2021-07-04T13:05:59+02:00", EncodeDateTime(2021, 7, 4, 13, 5, 59, 0)},
      {"blanks around", " 2021:07:04 13:05:59\t", EncodeDateTime(2021, 7, 4, 13, 5, 59, 0)},
      {"empty", "", 0},
  };
  // After blanks are trimmed, ten characters give a date and nineteen a date and time, with any
  // characters as separators. Nine or eleven to eighteen characters give 0, and the XMP zone past
  // the nineteenth character is ignored.
  for (const Row& r : rows)
    EXPECT_EQ(StrToMetaDateTime(r.Text), r.Expected) << r.Name;

  const char* bad[] = {"2021:13:04 13:05:59", "    :  :     :  :  ", "2021:02:30"};
  // Text of a parsable length whose date or time cannot exist raises EConvertError instead of
  // giving 0.
  for (const char* text : bad)
    EXPECT_THROW(StrToMetaDateTime(text), EConvertError) << text;
}

TEST_F(MetaDataTest, MetaDatesWithUtcPrefixBecomeLocal)
{
  TTimeZoneScope zone("XST-2"); // two hours east of UTC, no summer time
  // The UTC prefix is matched in any case. The time is read as UTC and moved to the local zone, so
  // 13:05 becomes 15:05 two hours east.
  EXPECT_EQ(StrToMetaDateTime("UtC2021:07:04 13:05:59"), EncodeDateTime(2021, 7, 4, 15, 5, 59, 0));
}

TEST_F(MetaDataTest, GetDateTimeRaisesForAMalformedDate)
{
  TMetaData meta;
  meta.AddValue("DateTimeOriginal", "2021:07:04 13:05:59");
  meta.AddValue("Bad", "2021:13:04 13:05:59");
  EXPECT_EQ(meta.GetDateTime("datetimeoriginal"), EncodeDateTime(2021, 7, 4, 13, 5, 59, 0));
  EXPECT_EQ(meta.GetDateTime("missing"), 0);
  // A missing key gives 0, but a stored malformed date raises.
  EXPECT_THROW(meta.GetDateTime("bad"), EConvertError);
}

TEST_F(MetaDataTest, StringsFromMetaString)
{
  struct Row {
    const char* Name;
    const char* Text;
    std::vector<std::string> Lines;
  } rows[] = {
      {"too short", "a:\"\";", {}},
      {"one pair", "text:\"abc\";", {"text=abc"}},
      {"several pairs with blanks", "text:\"abc\"; pos:\"3\";  mode:\"x\";", {"text=abc", "pos=3", "mode=x"}},
      {"escaped quote and semicolon", "t:\"a$?$34$:$b$?$59$:$c\";", {"t=a\"b;c"}},
      {"empty value leaves no line", "text:\"\"; pos:\"3\";", {"pos=3"}},
      {"repeated key replaced", "pos:\"1\"; other:\"x\"; POS:\"2\";", {"POS=2", "other=x"}},
      {"unterminated value", "text:\"abc", {}},
  };
  for (const Row& r : rows) {
    std::vector<std::string> list{"stale=1"};
    StringsFromMetaString(list, r.Text);
    // The list is cleared first. An empty value adds no line, and a key repeated in another case
    // replaces the earlier line in place with its own spelling. An unterminated value or a text
    // that is too short gives nothing.
    EXPECT_EQ(list, r.Lines) << r.Name;
  }
}

} // namespace
