/*
 * Tests the editing frames and dialogs shared by batch methods, using the New name method as the
 * example. CreateMethodFrame picks the frame for a method's type and throws for a type without
 * one. A frame's SetMethod fills its controls silently, while user edits write into the method and
 * emit OnChange with the frame as argument. The header frame shows the one-based index, name and
 * description, switches the method on and off, and takes colours from its state. The condition
 * dialog is scripted through WhenModalShows, and method lists store each kind's last settings as
 * defaults in the config.
 */
#include "AppError.h"
#include "methods/BatchMethodConditionU.h"
#include "tags/InsertTagU.h"
#include "methods/MethodFrameNewNameU.h"
#include "methods/MethodHeaderFrameU.h"
#include "methods/MethodList.h"
#include "methods/MethodUI.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "Translator.h"
#include "common/TestEnv.h"
#include "engine/methods/MethodNewName.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdlib>
#include <functional>
#include <gtest/gtest.h>

namespace {

using MethodFramesTest = TempSettingsTest;

// Arms Action for the next condition dialog that opens modally; every test here calls it before
// the click or EditMethodCondition call that opens the dialog.
void WithConditionDialog(std::function<void(TfrmBatchMethodCondition&)> Action)
{
  WhenModalShows<TfrmBatchMethodCondition>(std::move(Action));
}

// Unlike a throwing lookup, this records a test failure for a missing name but still returns null
// to the caller.
template <class T>
T* Child(QWidget& Parent, const char* Name)
{
  T* w = Parent.findChild<T*>(Name);
  EXPECT_NE(w, nullptr) << Name;
  return w;
}

TEST_F(MethodFramesTest, NewNameFrameFillsSilentlyAndCopiesEveryEdit)
{
  TBatchMethodNewName method;
  method.Mask = "<Name>_x";
  method.ApplyTo = atNameAndExtension;
  method.TagPage = 3;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  ASSERT_NE(dynamic_cast<TMethodFrameNewName*>(frame.get()), nullptr);
  // A new frame starts hidden; the panel decides when it is shown.
  EXPECT_TRUE(frame->isHidden());
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_newname");

  auto* edit = Child<QLineEdit>(*frame, "edtNewName");
  auto* applyTo = Child<QComboBox>(*frame, "cbApplyTo");
  EXPECT_EQ(edit->text(), "<Name>_x");
  // The three entries run name, extension, name and extension, so atNameAndExtension from the
  // method selects index 2.
  ASSERT_EQ(applyTo->count(), 3);
  EXPECT_EQ(applyTo->itemText(0), "Name");
  EXPECT_EQ(applyTo->itemText(1), "Extension");
  EXPECT_EQ(applyTo->itemText(2), "Name and extension");
  EXPECT_EQ(applyTo->currentIndex(), 2);
  EXPECT_EQ(Child<QLabel>(*frame, "lblNewName")->text(), "New name:");
  EXPECT_EQ(Child<QLabel>(*frame, "lblApplyTo")->text(), "Apply to:");
  EXPECT_EQ(Child<QToolButton>(*frame, "btnCondition")->text(), "{if}");

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  // Filling again fires the controls' own signals, but never the frame's.
  method.Mask = "abc";
  frame->SetMethod(&method);
  EXPECT_EQ(edit->text(), "abc");
  EXPECT_EQ(changes.count(), 0);

  edit->clear();
  QTest::keyClicks(edit, "<Inc Nr:1>");
  EXPECT_EQ(method.Mask, "<Inc Nr:1>");
  EXPECT_EQ(changes.count(), 11); // the clear and ten keys
  // The signal's single argument is the frame that changed, which lets a listener serving several
  // frames tell them apart.
  EXPECT_EQ(changes.last().at(0).value<TMethodFrame*>(), frame.get());
  // Index 1 is the extension entry, so the method's ApplyTo follows the combo at once.
  applyTo->setCurrentIndex(1);
  EXPECT_EQ(method.ApplyTo, atExtension);
}

TEST_F(MethodFramesTest, NewNameFrameKeepsThePickersPageAndTakesItsTags)
{
  TBatchMethodNewName method;
  method.TagPage = 3;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  // The picker is built when the frame first shows.
  EXPECT_EQ(frame->findChild<TInsertTag*>("InsertTag"), nullptr);
  parent.show();
  frame->show();
  auto* picker = Child<TInsertTag>(*frame, "InsertTag");
  // The picker must have more than three pages, or the stored page 3 could not be shown.
  ASSERT_GT(picker->PageCount(), 3);
  EXPECT_EQ(picker->ActivePageIndex(), 3);
  EXPECT_TRUE(Child<QToolButton>(*frame, "btnPatterns")->isVisibleTo(frame.get()));

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  // Turning pages by itself is neither stored nor reported; the page is written to the method only
  // when a tag is inserted.
  picker->SetActivePageIndex(1);
  EXPECT_EQ(changes.count(), 0);
  EXPECT_EQ(method.TagPage, 3);

  // A clicked tag lands in the name field, which stores the template and the page shown.
  auto* edit = Child<QLineEdit>(*frame, "edtNewName");
  // Inserts through the picker's target, the same route a clicked tag takes.
  TInsertTag::InsertIntoTarget(picker->TargetEdit, "<Name>");
  EXPECT_EQ(edit->text(), "<Name>");
  EXPECT_EQ(method.Mask, "<Name>");
  // TagPage records the page that was showing when the tag went in, here 1, not the 3 the method
  // started with.
  EXPECT_EQ(method.TagPage, 1);
  // The insertion counts as one edit, although it both changes the text and stores the page.
  EXPECT_EQ(changes.count(), 1);

  // A stored page the picker does not have leaves the page shown alone.
  method.TagPage = 99;
  frame->SetMethod(&method);
  EXPECT_EQ(picker->ActivePageIndex(), 1);
}

TEST_F(MethodFramesTest, NewNameFramesPageOutlastsThePickersLastPage)
{
  // The picker's own last page differs from the method's: the method's page is the one shown,
  // also once the events queued while the frame opened are handled.
  Config.InsertTagPageIndex = 5;
  TBatchMethodNewName method;
  method.TagPage = 3;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  parent.show();
  frame->show();
  auto* picker = Child<TInsertTag>(*frame, "InsertTag");
  ASSERT_TRUE(picker);
  EXPECT_EQ(picker->ActivePageIndex(), 3);
  // Waiting 50 ms lets events queued while the frame opened run, which must not switch the picker
  // back to page 5.
  QTest::qWait(50);
  EXPECT_EQ(picker->ActivePageIndex(), 3);
  // Shown by the program, not chosen by the user: the picker's last page stays.
  EXPECT_EQ(Config.InsertTagPageIndex, 5);
  EXPECT_EQ(method.TagPage, 3);
}

TEST_F(MethodFramesTest, AMethodKindWithoutAFrameIsRefusedByName)
{
  // A local type derived from New name still counts as a type of its own, so no frame is
  // registered for it.
  struct TBatchMethodNoFrame : TBatchMethodNewName {};
  TBatchMethodNoFrame method;
  QWidget parent;
  EXPECT_FALSE(HasMethodFrame(method));
  try {
    CreateMethodFrame(method, &parent);
    FAIL() << "no exception";
  } catch (const std::exception& e) {
    // rfind from position 0 returns 0 only when the message starts with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("Unknown batch method: ", 0), 0u) << e.what();
    // The message must also name the refused type, found anywhere after the prefix.
    EXPECT_NE(std::string(e.what()).find("TBatchMethodNoFrame"), std::string::npos) << e.what();
  }
  TBatchMethodNewName newName;
  EXPECT_TRUE(HasMethodFrame(newName));
}

TEST_F(MethodFramesTest, HeaderTitleHintAndState)
{
  TBatchMethodNewName method;
  TMethodHeaderFrame header;
  header.SetMethod(&method);
  header.SetIndex(2);
  header.resize(300, 24);
  header.show();
  // The index is zero-based, so index 2 is shown as "3:", and without a description the title has
  // no third part.
  EXPECT_EQ(header.Title(), "3: New Name");
  EXPECT_EQ(Child<QWidget>(header, "pnlTitle")->toolTip(), "");
  // The header keeps the height it is given.
  EXPECT_EQ(header.height(), 24);

  method.Description = "dots";
  // Description changes reach the header only through UpdateTitle; the description then follows
  // the name and becomes the title's tooltip.
  header.UpdateTitle();
  EXPECT_EQ(header.Title(), "3: New Name: dots");
  EXPECT_EQ(Child<QWidget>(header, "pnlTitle")->toolTip(), "dots");

  // Active and collapsed: lavender; expanded: blue; inactive either way: reddish.
  EXPECT_EQ(header.StateColors().Border, QColor(0xA1, 0x9C, 0xC4));
  header.SetExpanded(true);
  EXPECT_EQ(header.StateColors().Top, QColor(0xCB, 0xEC, 0xFF));
  EXPECT_TRUE(Child<QToolButton>(header, "btnChecked")->isVisible());
  EXPECT_FALSE(Child<QToolButton>(header, "btnUnchecked")->isVisible());

  QSignalSpy changes(&header, &TMethodHeaderFrame::OnChange);
  // A click on the check switch sets Active to false, raises one OnChange and swaps the visible
  // switch.
  QTest::mouseClick(Child<QToolButton>(header, "btnChecked"), Qt::LeftButton);
  EXPECT_FALSE(method.Active);
  EXPECT_EQ(changes.count(), 1);
  EXPECT_FALSE(Child<QToolButton>(header, "btnChecked")->isVisible());
  EXPECT_TRUE(Child<QToolButton>(header, "btnUnchecked")->isVisible());
  // The unchecked switch takes the same spot at 3, 2 within the header.
  EXPECT_EQ(Child<QToolButton>(header, "btnUnchecked")->pos(), QPoint(3, 2));
  EXPECT_EQ(header.StateColors().Bottom, QColor(0xEF, 0xC3, 0xC3));
  header.SetExpanded(false);
  EXPECT_EQ(header.StateColors().Border, QColor(0xAD, 0xAD, 0xAD));

  // The painted title panel carries the state's gradient.
  const QImage image = Child<QWidget>(header, "pnlTitle")->grab().toImage();
  // Samples one pixel near the top right of the title panel; the tolerance of 6 leaves room for
  // the style's rendering.
  const QColor top = image.pixelColor(image.width() - 2, 1);
  EXPECT_NEAR(top.red(), 0xF2, 6);
  EXPECT_NEAR(top.blue(), 0xE2, 6);

  QTest::mouseClick(Child<QToolButton>(header, "btnUnchecked"), Qt::LeftButton);
  EXPECT_TRUE(method.Active);
  EXPECT_EQ(changes.count(), 2);

  // Title clicks and delete clicks have signals of their own and leave the OnChange count at 2.
  QSignalSpy titleClicks(&header, &TMethodHeaderFrame::OnTitleClick);
  QSignalSpy deletes(&header, &TMethodHeaderFrame::OnDelete);
  QTest::mouseClick(Child<QWidget>(header, "pnlTitle"), Qt::LeftButton);
  QTest::mouseClick(Child<QToolButton>(header, "btnDelete"), Qt::LeftButton);
  EXPECT_EQ(titleClicks.count(), 1);
  EXPECT_EQ(deletes.count(), 1);
  EXPECT_EQ(changes.count(), 2);
}

TEST_F(MethodFramesTest, ConditionDialogStartsEmptyAndDisabled)
{
  TBatchMethodNewName method;
  bool checked = false;
  WithConditionDialog([&](TfrmBatchMethodCondition& d) {
    // Proves the dialog actually opened, since a dialog that never shows would skip every check
    // inside.
    checked = true;
    EXPECT_EQ(d.windowTitle(), "Condition");
    EXPECT_EQ(d.objectName(), "frmBatchMethodCondition");
    EXPECT_EQ(d.property("helpKeyword").toString(), "batchmethod_condition");
    EXPECT_FALSE(Child<QCheckBox>(d, "chkActive")->isChecked());
    EXPECT_EQ(Child<QCheckBox>(d, "chkActive")->text(), "Apply condition");
    EXPECT_EQ(Child<QComboBox>(d, "cbField")->currentText(), "Name");
    EXPECT_EQ(Child<QComboBox>(d, "cbMatch")->currentText(), "Contains");
    QStringList fields, matches;
    for (int i = 0; i < Child<QComboBox>(d, "cbField")->count(); ++i) fields << Child<QComboBox>(d, "cbField")->itemText(i);
    for (int i = 0; i < Child<QComboBox>(d, "cbMatch")->count(); ++i) matches << Child<QComboBox>(d, "cbMatch")->itemText(i);
    EXPECT_EQ(fields, QStringList({"Name", "New name", "Extension", "New extension", "Path"}));
    EXPECT_EQ(matches, QStringList({"Contains", "Starts with", "Ends with", "Equals", "Regular expression"}));
    EXPECT_TRUE(Child<QLineEdit>(d, "edtPattern")->text().isEmpty());
    // With Apply condition unchecked, each field, match and pattern control is disabled.
    for (QWidget* w : {static_cast<QWidget*>(Child<QLabel>(d, "lblField")), static_cast<QWidget*>(Child<QComboBox>(d, "cbField")),
                       static_cast<QWidget*>(Child<QComboBox>(d, "cbMatch")), static_cast<QWidget*>(Child<QLabel>(d, "lblPattern")),
                       static_cast<QWidget*>(Child<QLineEdit>(d, "edtPattern")), static_cast<QWidget*>(Child<QCheckBox>(d, "chkNotMatching"))})
      EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Ticking Apply condition enables the controls at once, without closing the dialog.
    Child<QCheckBox>(d, "chkActive")->setChecked(true);
    EXPECT_TRUE(Child<QLineEdit>(d, "edtPattern")->isEnabled());
    // OK stands left of Cancel, against the right edge.
    EXPECT_LT(Child<QPushButton>(d, "btnOK")->x(), Child<QPushButton>(d, "btnCancel")->x());
    // Cancel's right edge must lie within 20 pixels of the dialog's right edge.
    EXPECT_GT(Child<QPushButton>(d, "btnCancel")->geometry().right(), d.width() - 20);
    EXPECT_TRUE(Child<QPushButton>(d, "btnOK")->isDefault());
    Child<QPushButton>(d, "btnCancel")->click();
  });
  // Cancel makes EditMethodCondition return false and leaves the condition inactive.
  EXPECT_FALSE(EditMethodCondition(method));
  EXPECT_TRUE(checked);
  EXPECT_FALSE(method.Condition.GetActive());
}

TEST_F(MethodFramesTest, ConditionButtonFollowsTheDialog)
{
  TBatchMethodNewName method;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  auto* button = Child<QToolButton>(*frame, "btnCondition");
  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  EXPECT_FALSE(button->isChecked());

  // Each row fills the dialog, confirms or cancels, and gives the condition, the count of OnChange
  // so far and the button state expected afterwards.
  struct TRow {
    const char* name;
    bool active, ok;
    int field, match;
    const char* pattern;
    bool notMatching;
    // expected afterwards
    bool condActive;
    const char* condPattern;
    int changes;
  };
  // Rows run in order on one method: the second row cancels and must keep JPG and the count of 1,
  // and the third confirms with the condition off, storing ^a while it is inactive.
  const TRow rows[] = {
    {"confirmed and on", true, true, 2, 3, "JPG", true, true, "JPG", 1},
    {"cancel changes nothing", false, false, 0, 0, "other", false, true, "JPG", 1},
    {"off with a pattern keeps it", false, true, 4, 4, "^a", false, false, "^a", 2},
  };
  for (const TRow& row : rows) {
    WithConditionDialog([&](TfrmBatchMethodCondition& d) {
      Child<QCheckBox>(d, "chkActive")->setChecked(row.active);
      Child<QComboBox>(d, "cbField")->setCurrentIndex(row.field);
      Child<QComboBox>(d, "cbMatch")->setCurrentIndex(row.match);
      Child<QLineEdit>(d, "edtPattern")->setText(row.pattern);
      Child<QCheckBox>(d, "chkNotMatching")->setChecked(row.notMatching);
      (row.ok ? Child<QPushButton>(d, "btnOK") : Child<QPushButton>(d, "btnCancel"))->click();
    });
    // The button opens the dialog; the armed action fills and closes it while the dialog runs.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(method.Condition.GetActive(), row.condActive) << row.name;
    EXPECT_EQ(method.Condition.GetPattern(), row.condPattern) << row.name;
    EXPECT_EQ(changes.count(), row.changes) << row.name;
    // The button's checked state and bold font both mirror whether the condition is active.
    EXPECT_EQ(button->isChecked(), row.condActive) << row.name;
    EXPECT_EQ(button->font().bold(), row.condActive) << row.name;
  }
  // These values come from the last confirmed row: field 4 is path, match 4 is regular expression.
  EXPECT_EQ(method.Condition.Field, cfPath);
  EXPECT_EQ(method.Condition.GetMatchType(), cmtRegex);
  EXPECT_FALSE(method.Condition.NotMatching);
}

TEST_F(MethodFramesTest, ConfirmedConditionRefreshesEveryHeader)
{
  TMethodList list;
  QWidget parent;
  TMethodUI* panel = list.InsertMethod(0, std::make_unique<TBatchMethodNewName>(), &parent);
  // Changing the method directly does not refresh the header, so the title still lacks the
  // description.
  panel->Method->Condition.SetActive(true);
  panel->Method->Description = "later";
  EXPECT_EQ(panel->Header->Title(), "1: New Name");
  WithConditionDialog([](TfrmBatchMethodCondition& d) { Child<QPushButton>(d, "btnOK")->click(); });
  // A confirmed dialog returns true and refreshes the headers, so the description now shows.
  EXPECT_TRUE(EditMethodCondition(*panel->Method));
  EXPECT_EQ(panel->Header->Title(), "1: New Name: later");
}

TEST_F(MethodFramesTest, StoredDefaultsLeaveOutTheSharedKeysAndAreSaved)
{
  {
    TMethodList list;
    QWidget parent;
    for (const char* mask : {"first", "second"}) {
      auto method = std::make_unique<TBatchMethodNewName>();
      method->Mask = mask;
      method->Description = "d";
      method->Active = false;
      list.InsertMethod(list.Count(), std::move(method), &parent);
    }
    // Freeing the list stores each method's settings as its kind's defaults; with two of one kind
    // the later one wins.
    list.StoreDefaultsAndFree();
    EXPECT_TRUE(list.IsEmpty());
  }
  const nlohmann::ordered_json* stored = Config.GetMethodDefaults("newname");
  ASSERT_NE(stored, nullptr);
  // ordered_json keeps key order, so the exact dump can be compared; description and active are
  // left out, so they never carry over.
  EXPECT_EQ(stored->dump(), R"({"methodname":"newname","mask":"second","tagpage":0,"applyto":"name"})");
  // The stored defaults must also have been written to the saved config file, not only kept in
  // memory.
  const std::string saved = SavedConfig();
  EXPECT_NE(saved.find("\"mask\": \"second\""), std::string::npos);
}

TEST_F(MethodFramesTest, ALanguageSwitchTranslatesHeaderAndFrameButKeepsTheSettings)
{
  const std::string po = Bin + "/de.po";
  // Each entry's msgctxt selects which string it translates, so the method name, the combo entry
  // and the frame label are translated separately.
  testenv::WriteFile(po, R"(msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\n"

msgctxt "lang.methodname_newname"
msgid "New Name"
msgstr "Neuer Name"

msgctxt "lang.txtnameandextension"
msgid "Name and extension"
msgstr "Name und Erweiterung"

msgctxt "TMethodFrameNewName"
msgid "New name:"
msgstr "Neuer Name:"
)");
  ForceDirectories(Bin + "/Lang");
  // msgfmt must be on the path; it compiles the catalog to Lang/de.mo under Bin, which
  // ApplyLanguage loads.
  ASSERT_EQ(std::system(("msgfmt -o '" + Bin + "/Lang/de.mo' '" + po + "'").c_str()), 0);

  TMethodList list;
  QWidget parent;
  TMethodUI* panel = list.InsertMethod(0, std::make_unique<TBatchMethodNewName>(), &parent);
  auto& method = static_cast<TBatchMethodNewName&>(*panel->Method);
  method.ApplyTo = atNameAndExtension;
  panel->Frame->SetMethod(&method);
  QSignalSpy changes(panel->Frame.data(), &TMethodFrame::OnChange);
  // Switching the language rebuilds the texts; processEvents lets queued retranslation run before
  // the checks.
  ApplyLanguage("de");
  QCoreApplication::processEvents();
  EXPECT_EQ(panel->Header->Title(), "1: Neuer Name");
  EXPECT_EQ(Child<QLabel>(*panel->Frame, "lblNewName")->text(), "Neuer Name:");
  auto* applyTo = Child<QComboBox>(*panel->Frame, "cbApplyTo");
  // The combo keeps index 2 and only its text changes, so ApplyTo is untouched and no OnChange is
  // raised.
  EXPECT_EQ(applyTo->currentIndex(), 2);
  EXPECT_EQ(applyTo->currentText(), "Name und Erweiterung");
  EXPECT_EQ(method.ApplyTo, atNameAndExtension);
  EXPECT_EQ(changes.count(), 0);
  // English is restored and the language state reset so later tests see the original strings.
  ApplyLanguage("en");
  ResetLanguageForTesting();
}

} // namespace
