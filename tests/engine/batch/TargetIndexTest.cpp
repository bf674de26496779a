/*
 * Checks TTargetIndex::Exists on one folder of 100 files, a subfolder and three symbolic links,
 * announced through Expect and Prepare with 1 and then 100 items expected; every row must get the
 * same answer both times, and an index told of no folder still finds an existing file.
 */
#include "engine/batch/TargetIndex.h"

#include "common/TestEnv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The same questions answered from a listing (many items expected) and by asking the
// system (few): the answers must agree.
TEST(TargetIndexTest, ListingAndSystemGiveTheSameAnswers)
{
  const std::string dir = testenv::MakeTempDir("targets") + "/";
  for (int i = 0; i < 100; ++i) testenv::WriteFile(dir + "f" + std::to_string(i) + ".txt", "x");
  ASSERT_EQ(::mkdir((dir + "sub").c_str(), 0700), 0);
  // The rows expect each link to be taken as what it points at, and a dangling link as nothing.
  ASSERT_EQ(::symlink("sub", (dir + "link to sub").c_str()), 0);
  ASSERT_EQ(::symlink("f1.txt", (dir + "link to file").c_str()), 0);
  ASSERT_EQ(::symlink("nowhere", (dir + "dangling").c_str()), 0);
  // The rows also expect names to match case exactly and a path inside the subfolder not to be
  // found.
  struct Row {
    const char* name;
    bool folder;
    bool expected;
  } rows[] = {
      {"f7.txt", false, true},       {"f7.txt", true, false},      {"sub", true, true},
      {"sub", false, false},         {"F7.txt", false, false},     {"missing.txt", false, false},
      {"link to sub", true, true},   {"link to file", false, true}, {"dangling", false, false},
      {"sub/inner", false, false},
  };
  for (size_t expected : {size_t{1}, size_t{100}}) {
    TTargetIndex index;
    index.Expect(dir, expected);
    index.Prepare();
    for (const auto& r : rows)
      EXPECT_EQ(index.Exists(dir + r.name, r.folder), r.expected) << r.name << " with " << expected << " expected";
  }
  TTargetIndex none;
  EXPECT_TRUE(none.Exists(dir + "f1.txt", false)) << "a folder nobody announced is asked directly";
}

} // namespace
