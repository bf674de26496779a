/*
 * Drives the timestamp method's editing frame through its child widgets, which it finds by object
 * name. The first test builds a frame for a method on its own. It checks that filling the controls
 * raises no OnChange, and that each click or keystroke writes straight into the method's fields.
 * The second test runs the whole path in the main window: a quick-add button creates the method
 * and the preview computes the new date. F9 then writes that date to the one checked file, and a
 * saved preset reloads the same settings.
 */
#include "main/MainU.h"
#include "methods/MethodFrameTimestampU.h"
#include "methods/MethodList.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "util/LocaleScope.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

using T = TBatchMethodTimestamp;
using MethodFrameTimestampTest = TempSettingsTest;

// Finds a child by object name and throws std::logic_error when it is missing, so each caller gets
// a reference and a wrong name ends the test instead of crashing on null.
template <class W>
W& Child(QWidget& Parent, const char* Name)
{
  W* w = Parent.findChild<W*>(Name);
  if (!w) throw std::logic_error(std::string("no ") + Name);
  return *w;
}

TEST_F(MethodFrameTimestampTest, FillsSilentlyAndCopiesEachControl)
{
  T method;
  method.ApplyTo = T::tkCreated;
  method.Change = T::tcRelative;
  method.Hour = -1;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  ASSERT_NE(dynamic_cast<TMethodFrameTimestamp*>(frame.get()), nullptr);
  // The frame's help link comes from a dynamic property, not from a member.
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_timestamp");
  auto& created = Child<QCheckBox>(*frame, "chkApplyToCreated");
  EXPECT_TRUE(created.isChecked()) << "what the preset holds";
  EXPECT_FALSE(created.isEnabled());
  EXPECT_FALSE(created.toolTip().isEmpty());
  EXPECT_TRUE(Child<QRadioButton>(*frame, "rbRelativeDateTime").isChecked());
  EXPECT_EQ(Child<QLineEdit>(*frame, "edtHour").text(), "-1");
  // Relative changes show the date and time part boxes and hide the pattern panel; the table below
  // checks this pairing for every other kind.
  EXPECT_TRUE(Child<QWidget>(*frame, "pnlDateTimeParts").isVisibleTo(frame.get()));
  EXPECT_FALSE(Child<QWidget>(*frame, "pnlPattern").isVisibleTo(frame.get()));
  EXPECT_EQ(Child<QLineEdit>(*frame, "edtPattern").text(), "<Year>-<Month>-<Day>");

  // Only a second SetMethod is spied on, so the count covers refilling an already built frame.
  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  frame->SetMethod(&method);
  EXPECT_EQ(changes.count(), 0) << "filling raises no change";

  // ApplyTo is a bit set: ticking modified adds tkModified to the preset tkCreated rather than
  // replacing it.
  Child<QCheckBox>(*frame, "chkApplyToModified").click();
  EXPECT_EQ(method.ApplyTo, T::tkCreated | T::tkModified);
  // The buttons are shown created, modified, accessed; the sources count created, accessed, modified.
  struct Row {
    const char* button;
    T::TChange change;
    bool parts, pattern;
  } rows[] = {
      {"rbModifiedDateTime", T::tcModified, false, false},
      {"rbAccessedDateTime", T::tcAccessed, false, false},
      {"rbImageDateTime", T::tcImage, false, false},
      {"rbAbsoluteDateTime", T::tcAbsolute, true, false},
      {"rbParentFolderPattern", T::tcDirnamePattern, false, true},
      {"rbFilenamePattern", T::tcFilenamePattern, false, true},
      {"rbCreatedDateTime", T::tcCreated, false, false},
  };
  // Each click must set Change to the row's kind at once, and only absolute shows the parts panel,
  // while only the two pattern kinds show the pattern panel.
  for (const Row& r : rows) {
    Child<QRadioButton>(*frame, r.button).click();
    EXPECT_EQ(method.Change, r.change) << r.button;
    EXPECT_EQ(Child<QWidget>(*frame, "pnlDateTimeParts").isVisibleTo(frame.get()), r.parts) << r.button;
    EXPECT_EQ(Child<QWidget>(*frame, "pnlPattern").isVisibleTo(frame.get()), r.pattern) << r.button;
  }

  auto& hour = Child<QLineEdit>(*frame, "edtHour");
  hour.clear();
  // Trace of "x-1-2y5": x is dropped, the first minus is kept, 1 is kept, the second minus is
  // dropped because it is not leading, 2 is kept, y is dropped and 5 is kept, leaving "-125".
  QTest::keyClicks(&hour, "x-1-2y5");
  EXPECT_EQ(hour.text(), "-125") << "digits and a leading minus";
  EXPECT_EQ(method.Hour, -125);
  hour.clear();
  EXPECT_EQ(method.Hour, -125) << "an empty box keeps the number";
  // keyClicks types at the cursor, which sits at the end of the default, so "_x" is appended to
  // it.
  QTest::keyClicks(&Child<QLineEdit>(*frame, "edtPattern"), "_x");
  EXPECT_EQ(method.Pattern, "<Year>-<Month>-<Day>_x");
}

TEST_F(MethodFrameTimestampTest, FromTheQuickAddBarThroughF9AndAReloadedPreset)
{
  // UTC makes the expected epoch second exact: 2020-01-02 03:04:05 is 1577836800 + 86400 + 10800 +
  // 240 + 5 = 1577934245.
  TTimeZoneScope zone("UTC0");
  const std::string dir = testenv::MakeTempDir("stamp");
  QStringList files;
  for (const char* name : {"a.txt", "b.txt"}) {
    testenv::WriteFile(dir + "/" + name, name);
    // Access and modification times both start at 1400000000, so any later mtime change can only
    // come from the rename run.
    const timespec times[2] = {{1400000000, 0}, {1400000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir + "/" + name).c_str(), times, 0), 0);
    files << QString::fromStdString(dir + "/" + name);
  }
  // Reads the file's current modification time in whole seconds; the zeroed stat struct gives 0 if
  // the call fails.
  auto modified = [&](const char* Name) {
    struct stat st{};
    ::stat((dir + "/" + Name).c_str(), &st);
    return st.st_mtim.tv_sec;
  };
  Config.MainSkipPreRenaming = true;
  TTolvMain w;
  w.show();
  QCoreApplication::processEvents();
  w.AddFilesToList(files);
  ASSERT_EQ(w.Items().Count(), 2);
  w.Items().GetItem(1).Checked = false;

  QTest::mouseClick(&Child<QAbstractButton>(w, "btnQuickAdd_timestamp"), Qt::LeftButton);
  ASSERT_EQ(w.MethodPanel().Methods().Count(), 1);
  QWidget& frame = *w.MethodPanel().Methods()[0]->Frame;
  // After this click the method must apply to the modified time only, since the reloaded preset
  // expects exactly tkModified.
  Child<QCheckBox>(frame, "chkApplyToModified").click();
  Child<QRadioButton>(frame, "rbAbsoluteDateTime").click();
  // Each box is cleared first so the typed digits replace its content instead of being appended to
  // it.
  for (const auto& [box, text] : {std::pair{"edtYear", "2020"}, {"edtMonth", "1"}, {"edtDay", "2"}, {"edtHour", "3"},
                                  {"edtMin", "4"}, {"edtSec", "5"}}) {
    auto& edit = Child<QLineEdit>(frame, box);
    edit.clear();
    QTest::keyClicks(&edit, text);
  }
  // The preview is computed asynchronously, so the new date is polled for up to ten seconds.
  QTRY_COMPARE_WITH_TIMEOUT(w.Items().GetItem(0).NewModifiedDate, EncodeDateTime(2020, 1, 2, 3, 4, 5, 0), 10000);
  EXPECT_EQ(modified("a.txt"), 1400000000) << "the preview writes nothing";
  const std::string preset = dir + "/stamp.tolv";
  // The preset is saved before year is edited below, so reloading it must bring back 2020.
  w.MethodPanel().SaveMethodsToFile(preset, false);

  QTest::keyClick(&w, Qt::Key_F9);
  QTRY_COMPARE_WITH_TIMEOUT(modified("a.txt"), 1577934245, 10000);
  EXPECT_EQ(modified("b.txt"), 1400000000) << "unchecked";

  // Setting 1999 in the live frame makes the reload visible: only the loaded preset can restore
  // 2020 and re-check the absolute button.
  Child<QLineEdit>(frame, "edtYear").setText("1999");
  w.MethodPanel().LoadPresetFile(preset, false);
  ASSERT_EQ(w.MethodPanel().Methods().Count(), 1);
  auto* method = dynamic_cast<T*>(w.MethodPanel().Methods().Methods()[0]);
  ASSERT_NE(method, nullptr);
  EXPECT_EQ(method->ApplyTo, T::tkModified);
  EXPECT_EQ(method->Change, T::tcAbsolute);
  EXPECT_EQ(method->Year, 2020);
  EXPECT_EQ(method->Second, 5);
  EXPECT_TRUE(Child<QRadioButton>(*w.MethodPanel().Methods()[0]->Frame, "rbAbsoluteDateTime").isChecked());
  w.close();
}

} // namespace
