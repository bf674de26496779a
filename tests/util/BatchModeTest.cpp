/*
 * Checks the conversions between TBatchMode and its fixed names. BatchModeToStr and StrToBatchMode
 * round-trip the three modes, parsing ignores letter case, and unknown values throw runtime_error
 * with the offending value in the message.
 */
#include "util/BatchMode.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

TEST(BatchModeTest, NamesBothWays)
{
  struct Row {
    TBatchMode mode;
    const char* name;
  } rows[] = {{bmRename, "Rename"}, {bmMove, "Move"}, {bmCopy, "Copy"}};
  for (const Row& r : rows) {
    EXPECT_EQ(BatchModeToStr(r.mode), r.name) << r.name;
    EXPECT_EQ(StrToBatchMode(r.name), r.mode) << r.name;
  }
  struct WordRow {
    const char* word;
    TBatchMode mode;
  } words[] = {{"MOVE", bmMove}, {"rename", bmRename}, {"cOpY", bmCopy}};
  for (const WordRow& r : words) EXPECT_EQ(StrToBatchMode(r.word), r.mode) << r.word;
}

TEST(BatchModeTest, UnknownValuesRaiseWithTheirText)
{
  struct Row {
    const char* word;
    const char* message;
  } rows[] = {
    {"rename ", "Batch mode not recognized (rename )"},
    {"", "Batch mode not recognized ()"},
    {"m\xC3\xB6ve", "Batch mode not recognized (m\xC3\xB6ve)"},
  };
  // Parsing does not trim blanks, rejects an empty word, and does not fold a non-ASCII byte. Each
  // text comes back unchanged in the message.
  for (const Row& r : rows) {
    try {
      StrToBatchMode(r.word);
      ADD_FAILURE() << "no error for \"" << r.word << "\"";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), r.message);
    }
  }
  try {
    // A value cast past the last mode is rejected rather than given a name.
    BatchModeToStr(static_cast<TBatchMode>(3));
    ADD_FAILURE() << "no error for mode 3";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Unknown batch mode (3)");
  }
}

} // namespace
