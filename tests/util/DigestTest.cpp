/*
 * Checks DigestHex over bytes against fixed hex strings, with Upper selecting the letter case.
 * FileDigestHex must give the same result for those bytes written to a file. A path that cannot be
 * read as a file, whether missing or a folder, yields an empty string.
 */
#include "util/Digest.h"

#include <gtest/gtest.h>

#include "common/TestEnv.h"

TEST(DigestTest, KnownDigestsOfBytesAndFiles)
{
  struct Row {
    const char* Name;
    TDigestKind Kind;
    const char* Data;
    bool Upper;
    const char* Hex;
  } rows[] = {
      {"MD5 of abc", TDigestKind::Md5, "abc", false, "900150983cd24fb0d6963f7d28e17f72"},
      {"MD5 of nothing", TDigestKind::Md5, "", false, "d41d8cd98f00b204e9800998ecf8427e"},
      {"SHA-1 of abc, upper case", TDigestKind::Sha1, "abc", true, "A9993E364706816ABA3E25717850C26C9CD0D89D"},
  };
  std::string dir = testenv::MakeTempDir();
  for (const Row& r : rows) {
    EXPECT_EQ(DigestHex(r.Kind, r.Data, r.Upper), r.Hex) << r.Name;
    // One file is rewritten for every row, so each digest covers only that row's data.
    testenv::WriteFile(dir + "/f", r.Data);
    EXPECT_EQ(FileDigestHex(r.Kind, dir + "/f", r.Upper), r.Hex) << r.Name;
  }
  EXPECT_EQ(FileDigestHex(TDigestKind::Md5, dir + "/missing"), "");
  EXPECT_EQ(FileDigestHex(TDigestKind::Md5, dir), "") << "a folder";
}
