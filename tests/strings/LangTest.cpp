/*
 * Exercises the language layer over the fixture's fake program folder. Catalogues are compiled
 * into its Lang folder, TLang::SetLanguage loads one, and the results are read through
 * MessageTable, StatusText, LangText and TLang::Translate. Further tests cover how catalogue files
 * are found by language code, which codes count as the default, the language listings and their
 * caching, the language name table, and the batch mode display names.
 */
#include "LangFixture.h"

#include "util/AtomicFile.h"

#include <stdexcept>

using testenv::WriteFile;

namespace {

// A small German catalogue: two status texts, a day name and a window text.
const char* const GermanPo = R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgctxt "lang.err_102"
msgid "is not supported in filenames"
msgstr "ist in Dateinamen nicht erlaubt"

msgctxt "lang.err_116"
msgid "Invalid tag"
msgstr "Ungültiges Tag"

msgctxt "lang.day_long_1"
msgid "Monday"
msgstr "Montag"

msgctxt "TSettings"
msgid "Cancel"
msgstr "Abbrechen"

msgid "Close"
msgstr "Schließen"
)";

class LangTest : public LangFixture {};

TEST_F(LangTest, MessageTableFollowsTheLanguage)
{
  // MessageTable is filled only by a language switch, so every slot is empty until SetLanguage
  // runs.
  for (const std::string& t : MessageTable) EXPECT_EQ(t, "") << "filled before the first switch";

  TLang::SetLanguage("en");
  EXPECT_EQ(MessageTable[0], "OK");
  // Slot 2 is composed of a list of characters followed by the text of lang.err_102.
  EXPECT_EQ(MessageTable[2], "<>:\"/\\|*? is not supported in filenames");
  // Slots without a status text, such as 3 and 26, stay empty rather than holding a placeholder.
  EXPECT_EQ(MessageTable[3], "");
  EXPECT_EQ(MessageTable[16], "Invalid tag");
  EXPECT_EQ(MessageTable[26], "");
  EXPECT_EQ(MessageTable[30], "OK, collision rule applied");

  // The catalogue is compiled into the fake Lang folder so that SetLanguage can find de.mo by its
  // code.
  CompileCatalogue(GermanPo, LangDir + "de.mo");
  TLang::SetLanguage("de");
  EXPECT_EQ(TLang::CurrentLanguage(), "de");
  EXPECT_EQ(MessageTable[2], "<>:\"/\\|*? ist in Dateinamen nicht erlaubt");
  EXPECT_EQ(MessageTable[16], "Ungültiges Tag");
  EXPECT_EQ(MessageTable[0], "OK") << "untranslated texts stay English";
  EXPECT_EQ(LangText("lang.day_long_1"), "Montag");
  // A key the catalogue lacks falls back to its English text.
  EXPECT_EQ(LangText("lang.day_long_2"), "Tuesday");

  // Back to the built-in language: nothing of the German catalogue stays.
  TLang::SetLanguage("en");
  EXPECT_EQ(MessageTable[16], "Invalid tag");
  EXPECT_EQ(LangText("lang.day_long_1"), "Monday");
}

TEST_F(LangTest, ShownStatusText)
{
  TLang::SetLanguage("en");
  struct Row {
    const char* Name;
    int Code;
    const char* Message;
    const char* Shown;
  };
  // StatusText indexes MessageTable by code minus 100, so 116 reads slot 16 and 99 falls outside.
  // A non-empty message is joined after ": ", which yields ": x" when the slot itself is empty.
  const Row rows[] = {
    {"plain", 116, "", "Invalid tag"},
    {"with message", 114, "Invalid date: 2024-13-01", "Invalid timestamp: Invalid date: 2024-13-01"},
    {"composed 102", 102, "", "<>:\"/\\|*? is not supported in filenames"},
    {"code without text", 103, "", ""},
    {"code without text, message", 110, "x", ": x"},
    {"outside the table", 99, "", ""},
  };
  for (const Row& r : rows) EXPECT_EQ(StatusText(r.Code, r.Message), r.Shown) << r.Name;
}

TEST_F(LangTest, CatalogueNamesAndLanguageCodes)
{
  struct Row {
    const char* Name;
    const char* Code;
    const char* File;
    bool Translated;
  };
  // The code pt-br is looked up as pt_br.mo, in any letter case and in subfolders. A file named
  // with the hyphen is not matched. A missing catalogue leaves the English texts, while
  // CurrentLanguage still reports the code.
  const Row rows[] = {
    {"region code", "pt-br", "pt_br.mo", true},
    {"file name in capitals", "pt-br", "PT_BR.mo", true},
    {"catalogue in a subfolder", "de", "extra/de/de.mo", true},
    {"hyphen kept in the file name", "pt-br", "pt-br.mo", false},
    {"no catalogue", "fr", "de.mo", false},
  };
  for (const Row& r : rows) {
    // Each row gets its own temporary program folder, so a catalogue written by an earlier row
    // cannot be found by a later one.
    SetUp();
    CompileCatalogue(GermanPo, LangDir + r.File);
    TLang::SetLanguage(r.Code);
    EXPECT_EQ(TLang::CurrentLanguage(), r.Code) << r.Name;
    EXPECT_EQ(LangText("lang.err_116"), r.Translated ? "Ungültiges Tag" : "Invalid tag") << r.Name;
    TearDown();
  }
}

TEST_F(LangTest, IsDefaultLanguage)
{
  EXPECT_TRUE(TLang::IsDefaultLanguage()) << "before any switch";
  // Only the exact lower-case code en and the empty code count as default; a region variant or
  // capitals do not.
  const std::pair<const char*, bool> rows[] = {{"en", true}, {"en-gb", false}, {"EN", false}, {"de", false}, {"", true}};
  for (const auto& [code, expected] : rows) {
    TLang::SetLanguage(code);
    EXPECT_EQ(TLang::IsDefaultLanguage(), expected) << code;
  }
}

TEST_F(LangTest, AvailableLanguages)
{
  // Only .mo files count, with the extension in any letter case and at any depth below Lang. Left
  // out are .po and .qm files, stems that are no known code, and a folder whose name starts with a
  // dot. The same code found twice is listed twice.
  for (const char* f : {"PT_BR.mo", "de.mo", "xx.mo", "sub/en_gb.MO", "sub/deeper/fr.mo", "sub/de.mo", "sys/qtbase_de.qm",
                        "sys/sys.de.mo", "nb.po", ".hidden/it.mo"})
    WriteFile(LangDir + f, "");
  EXPECT_EQ(TLang::GetAvailableLanguages(),
            (std::vector<std::string>{"en-gb=English (United Kingdom)", "fr=French", "de=German", "de=German",
                                      "pt-br=Portuguese (Brazil)"}));
}

TEST_F(LangTest, LanguageListIsKeptForTheProcess)
{
  WriteFile(LangDir + "de.mo", "");
  const std::vector<std::string>& first = GetLanguageList();
  // English has no catalogue and is listed all the same.
  EXPECT_EQ(first, (std::vector<std::string>{"en=English", "de=German"}));
  // A catalogue added after the first call is not seen, because GetLanguageList hands back the
  // same cached vector.
  WriteFile(LangDir + "fr.mo", "");
  EXPECT_EQ(&GetLanguageList(), &first);
  EXPECT_EQ(GetLanguageList(), (std::vector<std::string>{"en=English", "de=German"}));
  EXPECT_EQ(TLang::GetAvailableLanguages().size(), 2u);
}

TEST_F(LangTest, LanguageNames)
{
  // LanguageNames returns a map from code to name. The rows sample region variants and codes of
  // two and three letters.
  auto names = TLang::LanguageNames();
  EXPECT_EQ(names.size(), 284u);
  const std::pair<const char*, const char*> rows[] = {
    {"de-at", "German (Austria)"},   {"en-gb", "English (United Kingdom)"},
    {"pt-br", "Portuguese (Brazil)"}, {"zh-tw", "Chinese (Taiwan)"},
    {"ar-ae", "Arabic (U.A.E.)"},    {"sr-sp", "Serbian (Serbia and Montenegro)"},
    {"nb", "Norwegian (Bokmal)"},     {"mk", "FYRO Macedonian"},
    {"om", "(Afan)/Oromoor/Oriya"},   {"kz", "Kyrgyz"},
    {"ky", "Kirghiz"},                {"us", "English"},
    {"iw", "Hebrew"},                 {"syr", "Syriac"},
  };
  for (const auto& [code, name] : rows) EXPECT_EQ(names[code], name) << code;
}

TEST_F(LangTest, WindowTextsByContextThenText)
{
  EXPECT_EQ(TLang::Translate("TSettings", "Cancel"), nullptr) << "English has no catalogue";
  CompileCatalogue(GermanPo, LangDir + "de.mo");
  TLang::SetLanguage("de");
  struct Row {
    const char* Context;
    const char* Source;
    const char* Expected; // nullptr: no translation
  };
  // Lookup tries the given context with the text, then the entry without a context. TAbout/Close
  // therefore finds the context-free Close. TAbout/Cancel does not borrow the TSettings entry, and
  // a text stored only under lang.err_116 is not returned for TAbout.
  const Row rows[] = {
    {"TSettings", "Cancel", "Abbrechen"},
    {"TAbout", "Cancel", nullptr},
    {"TAbout", "Close", "Schließen"},
    {"", "Close", "Schließen"},
    {"lang.err_116", "Invalid tag", "Ungültiges Tag"},
    {"TAbout", "Invalid tag", nullptr},
  };
  for (const Row& r : rows) {
    const std::string* t = TLang::Translate(r.Context, r.Source);
    if (r.Expected)
      EXPECT_TRUE(t && *t == r.Expected) << r.Context << "/" << r.Source;
    else
      EXPECT_EQ(t, nullptr) << r.Context << "/" << r.Source;
  }
}

TEST_F(LangTest, BatchModeToDisplayStr)
{
  // Only modes 0 to 2 have names; any other mode throws invalid_argument naming the mode.
  EXPECT_EQ(BatchModeToDisplayStr(0), "Rename");
  EXPECT_EQ(BatchModeToDisplayStr(1), "Move");
  EXPECT_EQ(BatchModeToDisplayStr(2), "Copy");
  for (int mode : {3, -1}) {
    try {
      BatchModeToDisplayStr(mode);
      ADD_FAILURE() << mode;
    } catch (const std::invalid_argument& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown batch mode (" + std::to_string(mode) + ")");
    }
  }
}

} // namespace
