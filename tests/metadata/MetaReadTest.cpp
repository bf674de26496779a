/*
 * Tests the byte stream layer the readers sit on: fixed-size numbers in both byte orders, sums
 * checked for overflow, and reads past the end. Past the end, fixed-size reads raise a parse error
 * that carries the format and absolute offset, while plain reads return less. Further tests cover
 * skips and block copies, zero-terminated and UTF-16 text, 8-bit and multibyte code pages, and the
 * float-to-text rule. The last test reads a file-backed stream whose size is fixed when it opens.
 */
#include "metadata/MetaRead.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>

#include "common/TestEnv.h"
#include "metadata/MetaBytes.h"
#include "util/LocaleScope.h"

using namespace metabytes;

namespace {

// Wraps test bytes in a memory stream that starts at offset 0.
TMetaMemoryStream Mem(const std::string& Bytes) { return TMetaMemoryStream(Bytes); }

TEST(MetaStreamTest, NumbersInBothByteOrders)
{
  auto s = Mem(Lit("\x12\x34\x56\x78\x9A\xBC\xDE\xF0\x11\x22\x33\x44"));
  // Bytes 12 34 read little-endian give 0x3412, and the next two read big-endian give 0x5678. The
  // four reads leave the position at 12.
  EXPECT_EQ(s.ReadU16LE(), 0x3412);
  EXPECT_EQ(s.ReadU16BE(), 0x5678);
  EXPECT_EQ(s.ReadU32LE(), 0xF0DEBC9Au);
  EXPECT_EQ(s.ReadU32BE(), 0x11223344u);
  EXPECT_EQ(s.Position(), 12);
  auto w = Mem(Lit("\x01\x02\x03\x04\x05\x06\x07\x88\x88\x07\x06\x05\x04\x03\x02\x01"));
  // The second half mirrors the first, so little-endian on one and big-endian on the other give
  // the same value, with a top byte above 0x7F in both orders.
  EXPECT_EQ(w.ReadU64LE(), 0x8807060504030201ull);
  EXPECT_EQ(w.ReadU64BE(), 0x8807060504030201ull);
}

TEST(MetaStreamTest, CheckedAddRefusesSumsThatWrap)
{
  int64_t sum = 0;
  EXPECT_TRUE(MetaCheckedAdd(10, 20, sum));
  EXPECT_EQ(sum, 30);
  // INT64_MAX − 5 + 6 is one past the maximum and is refused, while INT64_MAX − 6 + 6 lands
  // exactly on it and is accepted. A negative operand is refused as well.
  EXPECT_FALSE(MetaCheckedAdd(INT64_MAX - 5, 6, sum));
  EXPECT_FALSE(MetaCheckedAdd(8, UINT64_MAX, sum));
  EXPECT_FALSE(MetaCheckedAdd(-1, 1, sum));
  EXPECT_TRUE(MetaCheckedAdd(INT64_MAX - 6, 6, sum));
}

TEST(MetaStreamTest, FixedSizeReadsRaiseAtTheEndAndPlainReadsGiveLess)
{
  struct Row {
    const char* Name;
    void (*Read)(TMetaStream&);
  } rows[] = {
      {"8 bits", [](TMetaStream& s) { s.ReadU8(); }},
      {"16 bits", [](TMetaStream& s) { s.ReadU16BE(); }},
      {"32 bits", [](TMetaStream& s) { s.ReadU32LE(); }},
      {"64 bits", [](TMetaStream& s) { s.ReadU64BE(); }},
      {"exact block", [](TMetaStream& s) { char b[3]; s.ReadBuffer(b, 3); }},
      {"block copy", [](TMetaStream& s) { s.CopyBlock(3); }},
  };
  for (const Row& r : rows) {
    // The stream holds two bytes at base offset 100. After both are read every fixed-size read
    // fails, and the error reports 100 + 2 = 102 together with the format set on the stream.
    TMetaMemoryStream s(std::string("\x01\x02", 2), 100);
    s.SetFormat("TEST");
    s.ReadU8();
    s.ReadU8();
    try {
      r.Read(s);
      ADD_FAILURE() << r.Name << ": no error";
    } catch (const EMetaParseError& e) {
      EXPECT_STREQ(e.what(), "Stream read error") << r.Name;
      EXPECT_EQ(e.Format(), "TEST") << r.Name;
      EXPECT_EQ(e.Offset(), 102) << r.Name;
    }
  }
  auto s = Mem("abc");
  // Plain string reads return what is left: three of ten requested bytes, then nothing, even for a
  // huge count. Read returns 0 at the end.
  EXPECT_EQ(s.ReadString(10), "abc");
  EXPECT_EQ(s.ReadString(4'000'000'000u), "");
  char buf[4];
  EXPECT_EQ(s.Read(buf, 4), 0u);
}

TEST(MetaStreamTest, SkipsAndBlockCopies)
{
  auto s = Mem("abcdef");
  MetaSkip(s, 0);
  EXPECT_EQ(s.Position(), 0);
  MetaSkip(s, 2);
  TMetaMemoryStream none = s.CopyBlock(0);
  EXPECT_EQ(none.Size(), 0);
  // Zero and negative lengths give an empty block and leave the source position at 2.
  EXPECT_EQ(s.CopyBlock(-5).Size(), 0);
  EXPECT_EQ(s.Position(), 2);
  TMetaMemoryStream block = s.CopyBlock(3);
  EXPECT_EQ(block.View(), "cde");
  // A block copy moves the source past the copied bytes: 2 + 3 = 5.
  EXPECT_EQ(s.Position(), 5);
  // The skip is not held at the end: 5 + 100 leaves the position at 105, so skipping back 104
  // reaches 1 and reads "bc".
  MetaSkip(s, 100);
  EXPECT_TRUE(MetaAtEnd(s));
  EXPECT_EQ(s.ReadString(1), "");
  MetaSkip(s, -104);
  EXPECT_EQ(s.ReadString(2), "bc");
}

// An empty block copy names the format and the place it came from when its first read fails.
TEST(MetaStreamTest, EmptyBlockCopyKeepsFormatAndOffset)
{
  // With base offset 100 and two bytes skipped, the empty copy starts at 102 and reports that
  // offset when its read fails, not 0.
  TMetaMemoryStream s(std::string("abcdef"), 100);
  s.SetFormat("TEST");
  MetaSkip(s, 2);
  TMetaMemoryStream none = s.CopyBlock(0);
  try {
    none.ReadU8();
    ADD_FAILURE() << "no error";
  } catch (const EMetaParseError& e) {
    EXPECT_EQ(e.Format(), "TEST");
    EXPECT_EQ(e.Offset(), 102);
  }
}

TEST(MetaStreamTest, ZeroTerminatedTexts)
{
  auto s = Mem(Lit("AB\0C"));
  std::string t;
  MetaReadZStringUTF8(s, t);
  EXPECT_EQ(t, "AB");
  // The terminator is consumed: two letters plus the zero leave the position at 3.
  EXPECT_EQ(s.Position(), 3);
  auto end = Mem("AB");
  // A text that runs to the end without a zero is still returned. Any further read at the end, and
  // any read on an empty stream, raises.
  MetaReadZStringASCII(end, t);
  EXPECT_EQ(t, "AB");
  EXPECT_TRUE(MetaAtEnd(end));
  EXPECT_THROW(MetaReadZStringASCII(end, t), EMetaParseError);
  auto empty = Mem("");
  EXPECT_THROW(MetaReadZStringUTF8(empty, t), EMetaParseError);
}

TEST(MetaStreamTest, Utf16Texts)
{
  // Count is in bytes. MetaReadUTF16 takes the byte order from a leading mark and reads
  // little-endian when there is none. An odd last byte is dropped, a count beyond the data stops
  // at the end without raising, and an unpaired surrogate becomes the replacement character.
  struct Row {
    const char* Name;
    std::string Bytes;
    void (*Read)(TMetaStream&, std::string&, uint32_t);
    uint32_t Count;
    const char* Text;
  } rows[] = {
      {"big-endian mark", Lit("\xFE\xFF\x00\x41\x00\x42"), MetaReadUTF16, 6, "AB"},
      {"little-endian mark", Lit("\xFF\xFE\x41\x00\x42\x00"), MetaReadUTF16, 6, "AB"},
      {"no mark", Lit("\x41\x00\x42\x00"), MetaReadUTF16, 4, "AB"},
      {"big-endian", Lit("\x00\x41\x00\x42"), MetaReadUTF16BE, 4, "AB"},
      {"odd last byte ignored", Lit("\x41\x00\x42"), MetaReadUTF16LE, 3, "A"},
      {"cut at the end", Lit("\x41\x00"), MetaReadUTF16LE, 100, "A"},
      {"non-ASCII", Lit("\xE9\x00\xAC\x20"), MetaReadUTF16LE, 4, "\xC3\xA9\xE2\x82\xAC"},
      {"lone surrogate replaced", Lit("\x00\xD8\x41\x00"), MetaReadUTF16LE, 4, "\xEF\xBF\xBD" "A"},
  };
  for (const Row& r : rows) {
    auto s = Mem(r.Bytes);
    std::string t;
    r.Read(s, t, r.Count);
    EXPECT_EQ(t, r.Text) << r.Name;
  }
}

TEST(MetaStreamTest, EightBitCodePages)
{
  struct Row {
    const char* Charset;
    std::string Bytes;
    const char* Text;
  } rows[] = {
      {"CP1252", Lit("\x45\xE9\x80"), "E\xC3\xA9\xE2\x82\xAC"},
      {"UTF-8", Lit("\x45\xE9\x80"), "E\xC3\xA9\xC2\x80"}, // not in the list: ISO-8859-1
      {"ANSI_X3.4-1968", Lit("\xE9"), "\xC3\xA9"},
      {"KOI8-R", Lit("\xC1"), "\xD0\xB0"},
      {"iso_8859_15", Lit("\xA4"), "\xE2\x82\xAC"},
      {"CP932", Lit("\x82\xA0"), "\xE3\x81\x82"},
      {"ISO-8859-16", Lit("\xAA\xE9"), "\xC8\x98\xC3\xA9"},
  };
  // Converters are found by loosely written names such as "iso_8859_15" and "KOI8-R". A name not
  // in the list, here "UTF-8", gets ISO-8859-1, and CP932 shows that two-byte sequences decode as
  // one character.
  for (const Row& r : rows)
    EXPECT_EQ(MetaAnsiConverterFor(r.Charset).ToUTF8(r.Bytes), r.Text) << r.Charset;

  // Every listed character set has a converter that decodes a high byte.
  const char* listed[] = {"iso88591", "iso88592", "iso88593", "iso88594", "iso88595", "iso88597", "iso88599",
                          "iso885910", "iso885913", "iso885914", "iso885915", "iso885916", "cp1250", "cp1251",
                          "cp1252", "cp1253", "cp1254", "cp1255", "cp1256", "cp1257", "cp1258", "cp437", "cp850",
                          "cp852", "cp865", "cp866", "cp874", "cp936", "cp950", "cp949", "cp932", "koi8r",
                          "macintosh"};
  for (const char* name : listed) {
    TMetaCodePage cp = MetaAnsiConverterFor(name);
    EXPECT_FALSE(cp.ToUTF8("\xE0").empty()) << name;
    // No listed name may fall back to ISO-8859-1 except iso88591 itself, so a name missing from
    // the converter table shows up here.
    EXPECT_TRUE(std::string(cp.Name()) != "ISO-8859-1" || std::string(name) == "iso88591") << name;
  }

  auto s = Mem(Lit("\x8E\x41"));
  std::string t;
  // Mac strings decode through the Mac table, while raw strings copy bytes as they are: a count of
  // 3 keeps the two-byte character and one letter.
  MetaReadMacString(s, t, 2);
  EXPECT_EQ(t, "\xC3\xA9" "A");
  auto raw = Mem(Lit("\xC3\xA9xyz"));
  MetaReadRawString(raw, t, 3);
  EXPECT_EQ(t, "\xC3\xA9x");
  // The ASCII code page turns any byte above 0x7F into the replacement character.
  EXPECT_EQ(MetaCodePageASCII.ToUTF8("a\xE9"), "a\xEF\xBF\xBD");
}

TEST(MetaStreamTest, FloatTexts)
{
  // The C.UTF-8 locale is set for the test so that the expected texts do not depend on the host's
  // locale.
  TLocaleScope locale("C.UTF-8");
  struct Row {
    double Value;
    const char* Text;
  } rows[] = {
      {2.8, "2.8"},
      {1.0 / 250, "0.004"},
      {72, "72"},
      {2647.0 / 100, "26.47"},
      {1.0 / 3, "0.333333333333333"},
      {-0.5, "-0.5"},
      {0.00001, "0.00001"},
      {1e-7, "1E-7"},
      {1.5e20, "1.5E20"},
      {123456789012345.0, "123456789012345"},
      {0, "0"},
      {std::numeric_limits<double>::infinity(), "+Inf"},
      {-std::numeric_limits<double>::infinity(), "-Inf"},
      {std::nan(""), "Nan"},
  };
  // At most 15 significant digits are kept (1/3 gives fifteen 3s) and trailing zeros are dropped.
  // 0.00001 stays plain, while 1e-7 and 1.5e20 use a capital E with no plus sign or padding.
  // Infinities and NaN get fixed words.
  for (const Row& r : rows)
    EXPECT_EQ(MetaFloatToStr(r.Value), r.Text) << r.Text;
}

TEST(MetaStreamTest, FileStreamReadsAcrossItsBuffer)
{
  std::string dir = testenv::MakeTempDir();
  std::string data;
  // A byte pattern that differs between neighbouring bytes, so a read from a shifted place does
  // not match.
  for (int i = 0; i < 200000; ++i)
    data += static_cast<char>(i * 7);
  testenv::WriteFile(dir + "/big.bin", data);
  TMetaFileStream s(dir + "/big.bin");
  EXPECT_EQ(s.Size(), 200000);
  s.SetPosition(65534);
  // A four-byte read over offsets 65534 to 65537 must join its bytes in file order.
  EXPECT_EQ(s.ReadString(4), data.substr(65534, 4));
  s.SetPosition(199998);
  EXPECT_EQ(s.ReadU16LE(), static_cast<uint8_t>(data[199998]) | static_cast<uint8_t>(data[199999]) << 8);
  // Position 200000 is the end, so one more byte raises.
  EXPECT_THROW(s.ReadU8(), EMetaParseError);
  s.SetPosition(1000);
  // A 70000-byte block copied from offset 1000 must equal the same range of the file.
  EXPECT_EQ(s.CopyBlock(70000).View(), data.substr(1000, 70000));

  // Bytes appended after the opening lie past the size the stream has: fixed reads raise.
  testenv::WriteFile(dir + "/grows.bin", "ab");
  TMetaFileStream grows(dir + "/grows.bin");
  testenv::WriteFile(dir + "/grows.bin", "abcdef");
  EXPECT_EQ(grows.ReadU8(), 'a'); // fills the window
  // The size was 2 at opening, so a four-byte read at position 1 raises even though six bytes are
  // on disk. The failed read leaves the position at 1, and the plain read that follows returns
  // only "b".
  EXPECT_THROW(grows.ReadU32LE(), EMetaParseError);
  EXPECT_EQ(grows.ReadString(4), "b");
  EXPECT_THROW(TMetaFileStream(dir + "/missing.bin"), EFOpenError);
  EXPECT_THROW(TMetaFileStream{dir}, EFOpenError);
  // The pipe carries an extension that a reader accepts, yet opening it raises instead of treating
  // it as a file.
  ASSERT_EQ(::mkfifo((dir + "/pipe.jpg").c_str(), 0600), 0);
  EXPECT_THROW(TMetaFileStream(dir + "/pipe.jpg"), EFOpenError); // and does not wait for a writer
}

} // namespace
