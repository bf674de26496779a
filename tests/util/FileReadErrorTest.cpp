/*
 * Checks that EFileReadError puts the path and a reason into a message in the current language and
 * keeps both parts as fields, and that FileReadReason fills %d and %s placeholders from a list of
 * strings. It also checks what happens when the list has too few values or the text has a stray
 * percent sign.
 */
#include "util/FileReadError.h"

#include "strings/LangFixture.h"

namespace {

using FileReadErrorTest = LangFixture;

TEST_F(FileReadErrorTest, TheMessageNamesTheFileAndTheReasonInTheUsersLanguage)
{
  const EFileReadError english("/data/x.tolv", FileReadReason("it is nested deeper than %d levels.", {"64"}));
  EXPECT_STREQ(english.what(), "The file \"/data/x.tolv\" cannot be read: it is nested deeper than 64 levels.");
  EXPECT_EQ(english.Path, "/data/x.tolv");
  EXPECT_EQ(english.Reason, "it is nested deeper than 64 levels.");

  // The program folder is set to the test binary folder before the language changes to German, and
  // the second message is expected in German.
  SetProgramFolderForTesting(testenv::BinDir());
  TLang::SetLanguage("de");
  const EFileReadError german("/data/x.tolv", FileReadReason("it is not valid JSON (line %d, column %d).", {"2", "15"}));
  EXPECT_STREQ(german.what(),
               "Die Datei \xE2\x80\x9E/data/x.tolv\xE2\x80\x9C kann nicht gelesen werden: sie enth\xC3\xA4lt kein "
               "g\xC3\xBCltiges JSON (Zeile 2, Spalte 15).");
}

// Values fill placeholders by position and %d takes any text. A placeholder with no value left
// stays as written ("a %d b %d" with {"1"} gives "a 1 b %d"). A percent sign followed by anything
// but d or s is copied unchanged, as is one at the end.
TEST_F(FileReadErrorTest, ReasonsFillTheirPlaceholdersInOrder)
{
  struct Row {
    const char* name;
    const char* text;
    std::vector<std::string> args;
    const char* expected;
  } rows[] = {
      {"two in order", "a %d b %s c", {"1", "two"}, "a 1 b two c"},
      {"too few values", "a %d b %d", {"1"}, "a 1 b %d"},
      {"a plain percent sign", "100% %d", {"x"}, "100% x"},
      {"a percent sign at the end", "50%", {}, "50%"},
  };
  for (const auto& r : rows) EXPECT_EQ(FileReadReason(r.text, r.args), r.expected) << r.name;
}

} // namespace
