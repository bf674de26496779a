/*
 * Checks switching the program's language. SetUp compiles a small German catalogue with msgfmt
 * into Lang/de.mo under a temporary program folder. The test then compares translated texts in and
 * out of their contexts, a message table entry and Qt's own button texts, first in German and then
 * back in English. TearDown returns to English and clears the program folder, so later tests use
 * the built-in texts.
 */
#include "Translator.h"
#include "common/TestEnv.h"
#include "settings/AppPath.h"
#include "strings/Lang.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

// Counts the requests to translate its texts again.
class TLanguageWatcher : public QWidget {
public:
  int Changes = 0;

protected:
  void changeEvent(QEvent* Event) override
  {
    if (Event->type() == QEvent::LanguageChange) ++Changes;
    QWidget::changeEvent(Event);
  }
};

class TranslatorTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    Bin = testenv::MakeTempDir("bin");
    const std::string po = Bin + "/de.po";
    testenv::WriteFile(po, R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgctxt "TSettings"
msgid "&Default"
msgstr "&Standard"

msgid "Language:"
msgstr "Sprache:"

msgctxt "lang.err_116"
msgid "Invalid tag"
msgstr "Ungültiges Tag"
)");
    // The empty file leaves a Lang folder in place for msgfmt to write into.
    testenv::WriteFile(Bin + "/Lang/de.mo", "");
    std::string cmd = "msgfmt -o '" + Bin + "/Lang/de.mo' '" + po + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    SetProgramFolderForTesting(Bin);
    ResetLanguageForTesting();
  }
  void TearDown() override
  {
    ApplyLanguage("en");
    ResetLanguageForTesting();
    SetProgramFolderForTesting("");
  }
  std::string Bin;
};

TEST_F(TranslatorTest, SwitchTranslatesWindowsAndQtTexts)
{
  TLanguageWatcher w;
  ApplyLanguage("de");
  // The request to translate again reaches open windows as LanguageChange events, so they are
  // counted only after events have run.
  QCoreApplication::processEvents();
  EXPECT_GE(w.Changes, 1) << "open windows are told to translate again";

  struct Row {
    const char* Context;
    const char* Source;
    const char* Shown;
  };
  // An entry with msgctxt matches only its own context, so TAbout keeps &Default. Language: has no
  // context and is translated in any context, and a text missing from the catalogue is shown
  // unchanged.
  const Row german[] = {
    {"TSettings", "&Default", "&Standard"},
    {"TAbout", "&Default", "&Default"},
    {"TSelectLanguage", "Language:", "Sprache:"},
    {"TAbout", "Not in the catalogue", "Not in the catalogue"},
    // Qt's own buttons come from its installed German catalogue.
    {"QPlatformTheme", "Cancel", "Abbrechen"},
  };
  for (const Row& r : german)
    EXPECT_EQ(QCoreApplication::translate(r.Context, r.Source).toStdString(), r.Shown) << r.Context << "/" << r.Source;
  EXPECT_EQ(MessageTable[16], "Ungültiges Tag");

  const int before = w.Changes;
  ApplyLanguage("en");
  QCoreApplication::processEvents();
  EXPECT_GT(w.Changes, before);
  EXPECT_EQ(QCoreApplication::translate("TSettings", "&Default").toStdString(), "&Default");
  EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "Cancel");
  EXPECT_EQ(MessageTable[16], "Invalid tag");
}

} // namespace
