/*
 * Tests the CSV export settings dialog. It checks the getters' fallbacks for an unknown encoding
 * and for empty boxes, and that closing the dialog stores the widget values in Config, with Cancel
 * as well as OK. It also checks that a quote equal to the effective delimiter is refused with a
 * message while the dialog stays open. Find looks up a named child and records a non-fatal failure
 * naming it when absent, and Set types text into a named line edit.
 */
#include "dialogs/CSVSettingsU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "settings/Config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

class CSVSettingsTest : public TempSettingsTest {
protected:
  // EXPECT_NE rather than ASSERT, so the widget name is reported and the caller gets whatever
  // findChild returned.
  template <class T> static T* Find(QWidget& W, const char* Name)
  {
    T* found = W.findChild<T*>(Name);
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  static void Set(QWidget& W, const char* Name, const char* Text) { Find<QLineEdit>(W, Name)->setText(Text); }
};

TEST_F(CSVSettingsTest, GettersAndStoredValuesAfterOkAndCancelAlike)
{
  Config.CsvSettingsEncoding = 7; // no such entry: nothing selected until asked
  {
    // Config is set before construction because a new dialog starts from the stored values, as the
    // second dialog at the end of this test shows.
    TfrmCSVSettings d(nullptr);
    EXPECT_EQ(Find<QComboBox>(d, "cbEncoding")->currentIndex(), -1);
    // With nothing selected the getter falls back to ceUTF8 and, as the next check shows, selects
    // index 0 as a side effect.
    EXPECT_EQ(d.GetEncoding(), ceUTF8);
    EXPECT_EQ(Find<QComboBox>(d, "cbEncoding")->currentIndex(), 0);
    EXPECT_EQ(d.GetDelimiter(), ";");
    EXPECT_EQ(d.GetQuoteChar(), "\"");
    EXPECT_TRUE(d.GetHeaderRow());
    Set(d, "edtDelimiter", "");
    Set(d, "edtQuote", "");
    // Index 2 is the entry that reads back as ceANSI in the second dialog below.
    Find<QComboBox>(d, "cbEncoding")->setCurrentIndex(2);
    Find<QCheckBox>(d, "chkHeaderRow")->setChecked(false);
    Find<QCheckBox>(d, "chkQuoteAll")->setChecked(true);
    EXPECT_EQ(d.GetDelimiter(), ";"); // an empty box exports with a semicolon
    EXPECT_EQ(d.GetQuoteChar(), "");  // and with no quoting
    // exec() blocks, so the click on Cancel must be queued before it is called.
    ClickWhenShown("frmCSVSettings", "btnCancel");
    EXPECT_EQ(d.exec(), QDialog::Rejected);
  }
  // Although Cancel closed the dialog, every widget value stands in Config, including the empty
  // separator and quote rather than the semicolon the getter substitutes.
  EXPECT_EQ(Config.CsvSettingsEncoding, 2);
  EXPECT_EQ(Config.CsvSettingsSeparator, ""); // remembered as it stood
  EXPECT_EQ(Config.CsvSettingsQuote, "");
  EXPECT_FALSE(Config.CsvSettingsHeader);
  EXPECT_TRUE(Config.CsvSettingsQuoteAll);
  EXPECT_EQ(SavedConfig().find("csvsettings"), std::string::npos); // stored, not yet saved

  TfrmCSVSettings again(nullptr);
  EXPECT_EQ(again.GetEncoding(), ceANSI);
  EXPECT_EQ(Find<QLineEdit>(again, "edtDelimiter")->text(), "");
  EXPECT_FALSE(again.GetHeaderRow());
  EXPECT_TRUE(again.GetQuoteAll());
}

TEST_F(CSVSettingsTest, AQuoteEqualToTheDelimiterIsRefused)
{
  struct Row {
    const char* name;
    const char* delimiter;
    const char* quote;
  } rows[] = {{"same character", ",", ","}, {"empty delimiter means a semicolon", "", ";"}};
  // The second row shows the comparison uses the effective delimiter: an empty box counts as ';',
  // so a ';' quote clashes just as ',' against ',' does.
  for (const Row& r : rows) {
    TfrmCSVSettings d(nullptr);
    Set(d, "edtDelimiter", r.delimiter);
    Set(d, "edtQuote", r.quote);
    QString message;
    bool stillOpen = false;
    // The outer handler clicks OK; the refusal box appears during that click, so the inner handler
    // must already be armed. It records the text, accepts the box, notes the dialog is still
    // visible, sets the quote to ' and clicks OK again, which now accepts the dialog.
    WhenShown("frmCSVSettings", [&](QWidget& Dialog) {
      WhenShown("MessageBox", [&](QWidget& Box) {
        message = static_cast<QMessageBox&>(Box).text();
        static_cast<QMessageBox&>(Box).accept();
        stillOpen = Dialog.isVisible();
        Set(Dialog, "edtQuote", "'");
        Find<QPushButton>(Dialog, "btnOK")->click();
      });
      Find<QPushButton>(Dialog, "btnOK")->click();
    });
    EXPECT_EQ(d.exec(), QDialog::Accepted) << r.name;
    EXPECT_EQ(message, "The quotation character must differ from the delimiter.") << r.name;
    EXPECT_TRUE(stillOpen) << r.name;
    EXPECT_EQ(d.GetQuoteChar(), "'") << r.name;
  }
}

} // namespace
