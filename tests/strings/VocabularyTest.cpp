/*
 * Checks the built-in vocabulary of translatable strings. Every entry has a unique dotted name and
 * non-empty English text, and each group has a fixed size. LangText returns the English text for a
 * name, or for a group and identifier pair. The fixture resets the language around each test, so
 * LangText is read without any SetLanguage call.
 */
#include "LangFixture.h"

#include "strings/Vocabulary.h"

#include <map>
#include <set>
#include <stdexcept>

namespace {

class VocabularyTest : public LangFixture {};

TEST_F(VocabularyTest, EveryGroupHasItsStrings)
{
  std::map<std::string, int> counts;
  std::set<std::string_view> names;
  for (const TTranslatableString& s : TranslatableStrings()) {
    // The group is the part before the first dot. A name without a dot would form a group of its
    // own, since find gives npos and substr then takes the whole name.
    ++counts[std::string(s.Name.substr(0, s.Name.find('.')))];
    // insert returns false for a name already seen, which marks a duplicate.
    EXPECT_TRUE(names.insert(s.Name).second) << "twice: " << s.Name;
    EXPECT_FALSE(s.English.empty()) << s.Name;
  }
  // The four groups add up to 324 entries.
  EXPECT_EQ(counts,
            (std::map<std::string, int>{{"column", 11}, {"inserttagu", 41}, {"itemdetailsu", 1}, {"lang", 271}}));
}

TEST_F(VocabularyTest, EnglishTexts)
{
  struct Row {
    const char* Name;
    const char* English;
  };
  // The rows sample each kind of text, including line breaks and printf-style placeholders, which
  // LangText returns unexpanded.
  const Row rows[] = {
    // status texts
    {"lang.err_100", "OK"},
    {"lang.err_102", "is not supported in filenames"},
    {"lang.err_109", "Possibility of multiple files with the same name"},
    {"lang.err_123", "Folders cannot be moved or copied to a different drive"},
    {"lang.err_130", "OK, collision rule applied"},
    {"lang.err_fieldwriteerror", "Could not verify field write"},
    // days, months, ordinals
    {"lang.day_long_1", "Monday"},
    {"lang.day_long_7", "Sunday"},
    {"lang.day_short_4", "Thu"},
    {"lang.month_05_long", "May"},
    {"lang.month_05_short", "May"},
    {"lang.month_09_short", "Sep"},
    {"lang.month_12_long", "December"},
    {"lang.nth2", "2nd"},
    {"lang.nth9", "9th"},
    // method names, image dates, expression help
    {"lang.methodname_newcase", "New Case"},
    {"lang.methodname_listreplace", "List replace"},
    {"lang.exifdate_gpsdatetime", "GPS DateTime"},
    {"lang.regex_matchleastntimenomorem", "Match at least n times but no more than m times"},
    {"lang.regex_noncharlist", "Character not contained in list of characters"},
    // batch modes and collision rules
    {"lang.txtbatchmodecopy", "Copy"},
    {"lang.txtnamecollisionrule_appendimgsubsec", "Append image sub second"},
    // messages
    {"lang.msg_confirm_overwritefile",
     "Overwrite file?\n\nYou are about to overwrite the file \"%s\". Do you want to continue?"},
    {"lang.msg_error_mustenablebeforeaddfolders", "You must enable either \"%s\" or \"%s\""},
    {"lang.msg_info_batchwritemetadatacompleted",
     "Batch write completed.\n\n%d items processed.\n%d OK.\n%d not changed.\n%d errors."},
    {"lang.msg_error_coultnotcreatefolder", "Could not create folder"},
    {"lang.msgtitle_error", "Error"},
    // item results and other texts
    {"lang.status_testingnames", "Status: Testing names..."},
    {"lang.jsconsolefilterfilenameregexmatch", "Filename match (regex)"},
    {"lang.txtzeropadtypeno", "No padding"},
    // words
    {"lang.txtnomethods", "No methods in use.\n\nClick the Add button to add new methods."},
    {"lang.txtfirstlettereveryword", "First letter in every word"},
    {"lang.txtgoterrors", "Got Errors"},
    {"lang.txtitemnotreverted", "Could not revert item"},
    {"lang.txtwithouterrors", "Items without errors"},
    {"lang.txttopofwindow", "Top of window"},
    {"lang.txtsupercompact", "Super compact"},
    {"lang.txtask", "Ask"},
    // the other groups
    {"column.columnnamenewmodifieddate", "New Modified Date"},
    {"column.columnnameext", "Extension"},
    {"inserttagu.tagdescriptionincnr", "Incrementing number"},
    {"inserttagu.tagdescriptionrsubstr", "Substring - right"},
    {"inserttagu.tagdescriptiongpslngdir", "Longitude direction"},
    {"inserttagu.nomoretagsdesc", "No more tags\nAdd files with additional metadata"},
    {"itemdetailsu.nofileselected", "Select a file to show details"},
  };
  for (const Row& r : rows) EXPECT_EQ(LangText(r.Name), r.English) << r.Name;
}

TEST_F(VocabularyTest, LookupByGroupAndIdentifier)
{
  // The two-argument form gives the same text as the dotted name, so lang and err_116 read
  // lang.err_116.
  EXPECT_EQ(LangText("lang", "err_116"), "Invalid tag");
  EXPECT_EQ(LangText("column", "columnnamenewpath"), "New Path");
  // Names must match exactly. Each of these throws invalid_argument quoting the name: a name
  // without a text such as lang.err_103, a bare group, the empty string, a capital letter, or a
  // trailing blank.
  for (const char* name : {"lang.err_103", "lang", "", "Lang.err_100", "lang.err_100 "}) {
    try {
      LangText(name);
      ADD_FAILURE() << "no error for \"" << name << "\"";
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown translatable string (" + std::string(name) + ")");
    }
  }
}

} // namespace
