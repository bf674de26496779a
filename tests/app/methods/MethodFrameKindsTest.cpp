/*
 * Tests the settings frames of six method kinds. Each TKind pairs a kind's name and factory with
 * JSON settings that differ from the defaults. TFrameUnderTest creates the method, loads those
 * settings and builds its frame with CreateMethodFrame. Stored reads the method's JSON back
 * without methodname and active. The tests cover silent filling, one OnChange per edit, enabling
 * and visibility rules, captions, up-down ranges, tag picker wiring and switching language.
 */
#include "methods/MethodFrameU.h"
#include "methods/UpDown.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "engine/methods/MethodAdd.h"
#include "engine/methods/MethodMove.h"
#include "engine/methods/MethodNewCase.h"
#include "engine/methods/MethodRemove.h"
#include "engine/methods/MethodRenumber.h"
#include "engine/methods/MethodTrim.h"
#include "tags/InsertTagWndU.h"
#include "Translator.h"
#include "util/AtomicFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

using MethodFrameKindsTest = TempSettingsTest;

// A method kind with settings other than its defaults, as its stored object.
struct TKind {
  const char* Name;
  TBatchMethodClass Create;
  const char* Settings;
};

// The settings avoid defaults so that a frame showing a default value would fail. For example,
// applyto "extension" must appear as cbApplyTo index 1.
const TKind Kinds[] = {
    {"add", &TBatchMethodAdd::Create,
     R"({"position":"2","add":"<Name>","backwards":true,"applyto":"extension","regularexpressions":false})"},
    {"remove", &TBatchMethodRemove::Create,
     R"({"start":"3","count":"'x'","backwards":false,"applyto":"nameandextension","regularexpressions":true})"},
    {"move", &TBatchMethodMove::Create,
     R"({"movefrom":"4","movecount":"2","moveto":"1","relative":true,"backwards":true,"applyto":"name","regularexpressions":false})"},
    {"newcase", &TBatchMethodNewCase::Create,
     R"({"newcasetype":"upper","newcaselocation":"pattern","applyto":"extension","pattern":"ab","regularexpressions":true})"},
    {"trim", &TBatchMethodTrim::Create,
     R"({"characters":"_-","location":"end","applyto":"name","casesensitive":true,"inversematch":false})"},
    {"renumber", &TBatchMethodRenumber::Create,
     R"({"numberposition":2,"change":"relative","newnumber":5,"numberdifference":-3,"skip":10,"zeropad":"manual","numberlength":4,"applyto":"name","negativenumbers":true})"},
};

// Parent is declared before Frame, so Frame is destroyed first. A child widget leaves its parent
// when destroyed, so Parent does not delete the frame again. Method outlives both.
struct TFrameUnderTest {
  explicit TFrameUnderTest(const TKind& Kind) : Method(Kind.Create())
  {
    Method->LoadFromJSON(json::parse(Kind.Settings));
    // The frame is filled from the method here, so tests can read controls without calling
    // SetMethod.
    Frame.reset(CreateMethodFrame(*Method, &Parent));
  }
  template <class T>
  T* Child(const char* Name) const
  {
    T* w = Frame->findChild<T*>(Name);
    // A missing control is reported with its name, and the null is still returned, so a caller
    // that dereferences it will crash.
    EXPECT_NE(w, nullptr) << Name;
    return w;
  }
  // The method's own keys, as it would store them.
  json Stored() const
  {
    json object = Method->SaveToJSON();
    // Dropping the two common keys leaves only the kind's own fields, which the language test
    // compares with the TKind settings text.
    for (const char* key : {"methodname", "active"}) object.erase(key);
    return object;
  }

  std::unique_ptr<TBatchMethod> Method;
  QWidget Parent;
  std::unique_ptr<TMethodFrame> Frame;
};

const TKind& KindNamed(const std::string& Name)
{
  for (const TKind& kind : Kinds)
    if (Name == kind.Name) return kind;
  // An unknown name throws, which stops the test rather than running with a wrong kind.
  throw std::logic_error(Name);
}

// A control set the way a user leaves it: a text, a check state or a list entry.
void SetControl(QWidget* Control, const QVariant& Value)
{
  // Uses the programmatic setters, which emit the same change signals as a user edit. Setting a
  // check box or list to its current state emits nothing, so the edit rows pick values that differ
  // from the loaded ones.
  if (auto* edit = qobject_cast<QLineEdit*>(Control)) edit->setText(Value.toString());
  else if (auto* check = qobject_cast<QCheckBox*>(Control)) check->setChecked(Value.toBool());
  else if (auto* combo = qobject_cast<QComboBox*>(Control)) combo->setCurrentIndex(Value.toInt());
  else ADD_FAILURE() << "no editing control " << Control->objectName().toStdString();
}

TEST_F(MethodFrameKindsTest, FillingIsSilentAndShowsEverySetting)
{
  struct Row {
    const char* kind;
    std::vector<std::pair<const char*, QVariant>> shown; // control, its text, check state or index
  };
  // Lists map stored words to indices, for example applyto "nameandextension" to cbApplyTo 2 and
  // "name" to 0.
  const Row rows[] = {
      {"add", {{"edtAdd", "<Name>"}, {"edtIndex", "2"}, {"chkBackwards", true}, {"chkRegularExpressions", false},
               {"cbApplyTo", 1}}},
      {"remove", {{"edtStartingAt", "3"}, {"edtRemoveCount", "'x'"}, {"chkBackwards", false},
                  {"chkRegularExpressions", true}, {"cbApplyTo", 2}}},
      {"move", {{"edtMoveFrom", "4"}, {"edtMoveCount", "2"}, {"edtMoveTo", "1"}, {"chkRelative", true},
                {"chkBackwards", true}, {"chkRegularExpressions", false}, {"cbApplyTo", 0}}},
      {"newcase", {{"cbNewCase", 1}, {"cbLocation", 3}, {"edtPattern", "ab"}, {"chkRegularExpressions", true},
                   {"edtPosition", ""}, {"edtCount", ""}, {"cbApplyTo", 1}}},
      {"trim", {{"edtTrim", "_-"}, {"cbLocation", 2}, {"chkCaseSensitive", true}, {"chkInverseMatch", false},
                {"cbApplyTo", 0}}},
      {"renumber", {{"edtNumberPosition", "2"}, {"cbChangeTo", 1}, {"edtNewNumber", "5"}, {"edtSkip", "10"},
                    {"edtNumberDifference", "-3"}, {"chkNegative", true}, {"cbPadding", 1}, {"edtLength", "4"},
                    {"cbApplyTo", 0}}},
  };
  for (const Row& row : rows) {
    TFrameUnderTest f(KindNamed(row.kind));
    // CreateMethodFrame leaves the frame hidden, and its help keyword is "method_" followed by the
    // kind name.
    EXPECT_TRUE(f.Frame->isHidden()) << row.kind;
    EXPECT_EQ(f.Frame->property("helpKeyword").toString().toStdString(), std::string("method_") + row.kind);
    QSignalSpy changes(f.Frame.get(), &TMethodFrame::OnChange);
    // Filling again from the method must not raise OnChange, or loading would mark the method as
    // edited.
    f.Frame->SetMethod(f.Method.get());
    EXPECT_EQ(changes.count(), 0) << row.kind;
    for (const auto& [name, value] : row.shown) {
      QWidget* control = f.Child<QWidget>(name);
      if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        EXPECT_EQ(edit->text(), value.toString()) << row.kind << name;
      }
      if (auto* check = qobject_cast<QCheckBox*>(control)) {
        EXPECT_EQ(check->isChecked(), value.toBool()) << row.kind << name;
      }
      if (auto* combo = qobject_cast<QComboBox*>(control)) {
        EXPECT_EQ(combo->currentIndex(), value.toInt()) << row.kind << name;
      }
    }
    EXPECT_EQ(f.Child<QToolButton>("btnCondition")->text(), "{if}") << row.kind;
    // Every kind's apply-to list has three entries.
    EXPECT_EQ(f.Child<QComboBox>("cbApplyTo")->count(), 3) << row.kind;
  }
}

// Some rows show how the renumber boxes parse input. "x1" in edtSkip keeps the stored 10. " 4 "
// stores 4 with its spaces trimmed. "99999999999" in edtNumberDifference keeps -3. Each of these
// still raises exactly one OnChange. Renumber stores its numbers as JSON numbers, while the other
// kinds store text.
TEST_F(MethodFrameKindsTest, EachEditRaisesOneChangeAndStoresItsField)
{
  struct Row {
    const char* kind;
    const char* control;
    QVariant value;
    const char* key;
    json stored;
  };
  const Row rows[] = {
      {"add", "edtAdd", "x_<Ext>", "add", "x_<Ext>"},
      {"add", "edtIndex", "<Inc Nr>", "position", "<Inc Nr>"},
      {"add", "chkBackwards", false, "backwards", false},
      {"add", "chkRegularExpressions", true, "regularexpressions", true},
      {"add", "cbApplyTo", 2, "applyto", "nameandextension"},
      {"remove", "edtStartingAt", "5", "start", "5"},
      {"remove", "edtRemoveCount", "", "count", ""},
      {"remove", "chkBackwards", true, "backwards", true},
      {"remove", "chkRegularExpressions", false, "regularexpressions", false},
      {"remove", "cbApplyTo", 0, "applyto", "name"},
      {"move", "edtMoveFrom", "a", "movefrom", "a"},
      {"move", "edtMoveCount", "7", "movecount", "7"},
      {"move", "edtMoveTo", "9", "moveto", "9"},
      {"move", "chkRelative", false, "relative", false},
      {"move", "chkBackwards", false, "backwards", false},
      {"move", "chkRegularExpressions", true, "regularexpressions", true},
      {"move", "cbApplyTo", 1, "applyto", "extension"},
      {"newcase", "cbNewCase", 2, "newcasetype", "inverse"},
      {"newcase", "edtPattern", "[0-9]", "pattern", "[0-9]"},
      {"newcase", "chkRegularExpressions", false, "regularexpressions", false},
      {"newcase", "cbLocation", 4, "newcaselocation", "position"},
      {"newcase", "edtPosition", "2", "posstart", "2"},
      {"newcase", "edtCount", "3", "poscount", "3"},
      {"newcase", "cbApplyTo", 2, "applyto", "nameandextension"},
      {"trim", "edtTrim", " x", "characters", " x"},
      {"trim", "cbLocation", 3, "location", "all"},
      {"trim", "chkCaseSensitive", false, "casesensitive", false},
      {"trim", "chkInverseMatch", true, "inversematch", true},
      {"trim", "cbApplyTo", 1, "applyto", "extension"},
      {"renumber", "edtNumberPosition", "3", "numberposition", 3},
      {"renumber", "cbChangeTo", 0, "change", "absolute"},
      {"renumber", "edtNewNumber", "-8", "newnumber", -8},
      {"renumber", "edtSkip", "x1", "skip", 10},
      {"renumber", "edtSkip", " 4 ", "skip", 4},
      {"renumber", "edtNumberDifference", "99999999999", "numberdifference", -3},
      {"renumber", "chkNegative", false, "negativenumbers", false},
      {"renumber", "cbPadding", 2, "zeropad", "no"},
      {"renumber", "edtLength", "12", "numberlength", 12},
      {"renumber", "cbApplyTo", 2, "applyto", "nameandextension"},
  };
  // The rows of a kind run on one frame, in order.
  std::unique_ptr<TFrameUnderTest> f;
  std::string kind;
  for (const Row& row : rows) {
    // A fresh frame for each new kind starts it from its TKind settings. The rows of a kind must
    // stay together, or the kind would restart from those settings, and "x1" must precede " 4 " to
    // see the loaded 10.
    if (kind != row.kind) {
      kind = row.kind;
      f = std::make_unique<TFrameUnderTest>(KindNamed(kind));
    }
    // A spy per row counts only the change caused by this edit.
    QSignalSpy changes(f->Frame.get(), &TMethodFrame::OnChange);
    SetControl(f->Child<QWidget>(row.control), row.value);
    EXPECT_EQ(changes.count(), 1) << kind << " " << row.control;
    EXPECT_EQ(f->Stored()[row.key], row.stored) << kind << " " << row.control;
  }
}

TEST_F(MethodFrameKindsTest, EnablingAndVisibilityFollowTheControls)
{
  // An expression finds positions from the left only: no backwards, no relative target.
  for (const char* kind : {"add", "remove", "move"}) {
    TFrameUnderTest f(KindNamed(kind));
    auto* regex = f.Child<QCheckBox>("chkRegularExpressions");
    // Toggling true, false, true checks both directions regardless of the loaded state.
    for (bool on : {true, false, true}) {
      regex->setChecked(on);
      EXPECT_EQ(f.Child<QCheckBox>("chkBackwards")->isEnabled(), !on) << kind << on;
      if (std::string(kind) == "move") {
        EXPECT_EQ(f.Child<QCheckBox>("chkRelative")->isEnabled(), !on) << on;
      }
    }
  }
  {
    // Filling applies the rule too.
    TFrameUnderTest f(KindNamed("remove"));
    EXPECT_FALSE(f.Child<QCheckBox>("chkBackwards")->isEnabled());
  }

  TFrameUnderTest newCase(KindNamed("newcase"));
  auto* location = newCase.Child<QComboBox>("cbLocation");
  const struct {
    int location;
    bool pattern, position;
  } panels[] = {{3, true, false}, {4, false, true}, {0, false, false}, {1, false, false}, {2, false, false}};
  for (const auto& p : panels) {
    location->setCurrentIndex(p.location);
    // isVisibleTo is needed because the frame itself is never shown.
    EXPECT_EQ(newCase.Child<QWidget>("pnlPattern")->isVisibleTo(newCase.Frame.get()), p.pattern) << p.location;
    EXPECT_EQ(newCase.Child<QWidget>("pnlPosition")->isVisibleTo(newCase.Frame.get()), p.position) << p.location;
  }

  TFrameUnderTest renumber(KindNamed("renumber"));
  QWidget* frame = renumber.Frame.get();
  auto visible = [&](const char* Name) { return renumber.Child<QWidget>(Name)->isVisibleTo(frame); };
  // The loaded renumber settings are relative change and manual padding, so the relative panel and
  // the length box start visible.
  EXPECT_FALSE(visible("pnlAbsoluteNumber"));
  EXPECT_TRUE(visible("pnlRelativeNumber"));
  EXPECT_TRUE(visible("edtLength"));
  // Absolute change swaps the panels. Automatic padding (0) and no padding (2) both hide the
  // length box and its label.
  renumber.Child<QComboBox>("cbChangeTo")->setCurrentIndex(0);
  renumber.Child<QComboBox>("cbPadding")->setCurrentIndex(0);
  EXPECT_TRUE(visible("pnlAbsoluteNumber"));
  EXPECT_FALSE(visible("pnlRelativeNumber"));
  EXPECT_FALSE(visible("edtLength"));
  EXPECT_FALSE(visible("lblLength"));
  renumber.Child<QComboBox>("cbPadding")->setCurrentIndex(2);
  EXPECT_FALSE(visible("edtLength"));
}

TEST_F(MethodFrameKindsTest, CaptionsAndChoices)
{
  struct Row {
    const char* kind;
    const char* control;
    QStringList texts; // a label's or check box's caption, or a list's entries
  };
  const Row rows[] = {
      {"add", "lblAdd", {"Add:"}},
      {"add", "lblIndex", {"At index:"}},
      {"add", "chkBackwards", {"Backwards"}},
      {"add", "chkRegularExpressions", {"Use regular expressions"}},
      {"add", "lblApplyTo", {"Apply to:"}},
      {"add", "cbApplyTo", {"Name", "Extension", "Name and extension"}},
      {"remove", "lblStartingAt", {"Starting at:"}},
      {"remove", "lblRemoveCount", {"Remove count:"}},
      {"move", "lblMoveFrom", {"Move from:"}},
      {"move", "lblMoveCount", {"Move count:"}},
      {"move", "lblMoveTo", {"Move to:"}},
      {"move", "chkRelative", {"Move relative"}},
      {"newcase", "lblNewCase", {"New case:"}},
      {"newcase", "cbNewCase", {"Lower case", "Upper case", "Inverted case"}},
      {"newcase", "lblLocation", {"Location:"}},
      {"newcase", "cbLocation", {"All", "First letter", "First letter in every word", "Pattern", "Position"}},
      {"newcase", "lblPattern", {"Pattern:"}},
      {"newcase", "lblPosition", {"Position:"}},
      {"newcase", "lblCount", {"Count:"}},
      {"trim", "lblTrim", {"Trim characters:"}},
      {"trim", "cbLocation", {"Start and end", "Start", "End", "All"}},
      {"trim", "chkCaseSensitive", {"Case sensitive"}},
      {"trim", "chkInverseMatch", {"Inverse match"}},
      {"renumber", "lblNumberPosition", {"Number position:"}},
      {"renumber", "lblChangeTo", {"Change to:"}},
      {"renumber", "cbChangeTo", {"Absolute number", "Relative to existing number"}},
      {"renumber", "lblNewNumber", {"New number:"}},
      {"renumber", "lblSkip", {"Skip:"}},
      {"renumber", "lblNumberDifference", {"Number difference:"}},
      {"renumber", "chkNegative", {"Handle negative numbers"}},
      {"renumber", "lblPadding", {"Zero padding:"}},
      {"renumber", "cbPadding", {"Automatic", "Manual", "No padding"}},
      {"renumber", "lblLength", {"Number length:"}},
  };
  // Each row builds its own frame, so a caption is checked as filled from the TKind settings.
  for (const Row& row : rows) {
    TFrameUnderTest f(KindNamed(row.kind));
    QWidget* control = f.Child<QWidget>(row.control);
    QStringList texts;
    if (auto* label = qobject_cast<QLabel*>(control)) texts << label->text();
    if (auto* check = qobject_cast<QCheckBox*>(control)) texts << check->text();
    if (auto* combo = qobject_cast<QComboBox*>(control))
      for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    EXPECT_EQ(texts, row.texts) << row.kind << " " << row.control;
  }
}

TEST_F(MethodFrameKindsTest, UpDownsStepTheirBoxWithinTheirRange)
{
  struct Row {
    const char* kind;
    const char* upDown;
    const char* edit;
    int max;
    const char* key;
  };
  const Row rows[] = {
      {"add", "upIndex", "edtIndex", 999, "position"},
      {"remove", "upStartingAt", "edtStartingAt", 100, "start"},
      {"remove", "upRemoveCount", "edtRemoveCount", 100, "count"},
      {"move", "upMoveFrom", "edtMoveFrom", 100, "movefrom"},
      {"move", "upMoveCount", "edtMoveCount", 100, "movecount"},
      {"move", "upMoveTo", "edtMoveTo", 100, "moveto"},
      {"newcase", "upPosition", "edtPosition", 999, "posstart"},
      {"newcase", "upCount", "edtCount", 999, "poscount"},
  };
  for (const Row& row : rows) {
    TFrameUnderTest f(KindNamed(row.kind));
    // The position settings are stored with the location that uses them.
    if (auto* location = f.Frame->findChild<QComboBox*>("cbLocation")) location->setCurrentIndex(nclPosition);
    auto* upDown = f.Child<TUpDown>(row.upDown);
    auto* edit = f.Child<QLineEdit>(row.edit);
    EXPECT_EQ(upDown->Buddy(), edit) << row.upDown;
    EXPECT_EQ(upDown->Min(), 0) << row.upDown;
    EXPECT_EQ(upDown->Max(), row.max) << row.upDown;
    // The text is set before the spy exists, so only the up clicks are counted. For remove's
    // start, 99 steps to 100 on the first click and stays at 100 on the second.
    edit->setText(QString::number(row.max - 1));
    QSignalSpy changes(f.Frame.get(), &TMethodFrame::OnChange);
    QTest::mouseClick(upDown->findChild<QToolButton*>("btnUp"), Qt::LeftButton);
    QTest::mouseClick(upDown->findChild<QToolButton*>("btnUp"), Qt::LeftButton);
    EXPECT_EQ(edit->text(), QString::number(row.max)) << row.upDown;
    EXPECT_EQ(changes.count(), 1) << row.upDown << ": the second step stops at the end";
    // The stored value is the number's text, for example "100" for remove's start.
    EXPECT_EQ(f.Stored()[row.key], std::to_string(row.max)) << row.upDown;
  }
}

TEST_F(MethodFrameKindsTest, TagButtonsOpenThePickerForTheirBox)
{
  struct Row {
    const char* kind;
    const char* button;
    const char* edit;
    bool numbers;
  };
  const Row rows[] = {
      {"add", "btnInsertTagAdd", "edtAdd", true},
      {"add", "btnInsertTagStartingIndex", "edtIndex", true},
      {"remove", "btnInsertTagStartingAt", "edtStartingAt", true},
      {"remove", "btnInsertTagRemoveCount", "edtRemoveCount", true},
      {"move", "btnInsertTagMoveFrom", "edtMoveFrom", true},
      {"move", "btnInsertTagMoveCount", "edtMoveCount", true},
      {"move", "btnInsertTagMoveTo", "edtMoveTo", true},
      {"newcase", "btnInsertTag", "edtPattern", false},
  };
  // Only the newcase pattern button opens the picker without numeric tags. Every picker is tied to
  // its own box and to the frame's regular expression check box. reject closes it unchanged.
  for (const Row& row : rows) {
    TFrameUnderTest f(KindNamed(row.kind));
    bool shown = false;
    WhenModalShows<TInsertTagWnd>([&](TInsertTagWnd& wnd) {
      shown = true;
      EXPECT_EQ(wnd.TargetEdit.data(), f.Child<QLineEdit>(row.edit)) << row.button;
      EXPECT_EQ(wnd.AllowNumeric, row.numbers) << row.button;
      EXPECT_EQ(wnd.RegexCheckBox.data(), f.Child<QCheckBox>("chkRegularExpressions")) << row.button;
      wnd.reject();
    });
    f.Child<QToolButton>(row.button)->click();
    EXPECT_TRUE(shown) << row.button;
  }
}

TEST_F(MethodFrameKindsTest, GermanTextsKeepTheSettings)
{
  // The program's own German catalogue, as the build made it.
  ForceDirectories(Bin + "/Lang");
  // Copies the built German catalogue into the test's own Bin/Lang folder, where ApplyLanguage is
  // expected to find it.
  testenv::WriteFile(Bin + "/Lang/de.mo", testenv::ReadFile(testenv::BinDir() + "/Lang/de.mo"));
  TFrameUnderTest f(KindNamed("renumber"));
  QSignalSpy changes(f.Frame.get(), &TMethodFrame::OnChange);
  // Retranslating changes captions and list texts but must keep list indices, box texts and stored
  // settings, with no OnChange.
  ApplyLanguage("de");
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Child<QLabel>("lblNumberDifference")->text(), "Differenz:");
  EXPECT_EQ(f.Child<QComboBox>("cbChangeTo")->currentText(), "Relativ zur vorhandenen Zahl");
  EXPECT_EQ(f.Child<QComboBox>("cbPadding")->currentText(), "Manuell");
  EXPECT_EQ(f.Child<QComboBox>("cbApplyTo")->currentIndex(), 0);
  EXPECT_EQ(f.Child<QLineEdit>("edtNumberDifference")->text(), "-3");
  EXPECT_EQ(changes.count(), 0);
  // ordered_json keeps key order, so equal dumps require Stored to hold the same keys in the same
  // order as the TKind settings text.
  EXPECT_EQ(f.Stored().dump(), json::parse(KindNamed("renumber").Settings).dump());
  ApplyLanguage("en");
  // Switching back to English and resetting leaves later tests in English.
  ResetLanguageForTesting();
}

} // namespace
