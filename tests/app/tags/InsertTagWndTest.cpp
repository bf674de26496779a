/*
 * Drives the tag-insertion dialog TInsertTagWnd through its child widgets, which are looked up by
 * object name, to check how it reads a target line edit and writes back to it. Some tests set
 * TargetEdit, AllowNumeric, RegexCheckBox or ShowRegexOption and then call show() directly. Others
 * queue a callback with WhenModalShows and then call Execute or ExecuteFor, whose return value and
 * effect on the field follow the button the callback pressed. The TempSettingsTest fixture
 * supplies Config and SavedConfig(), so tests can check favourites and the stored window size
 * after the dialog closes.
 */
#include "tags/InsertTagU.h"
#include "tags/InsertTagWndU.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

namespace {

using InsertTagWndTest = TempSettingsTest;

// Records a non-fatal failure that carries the object name when the child is absent, so a missing
// widget is reported by name before the caller uses the result.
template <class T> T* Find(const QWidget& Window, const char* Name)
{
  T* w = Window.findChild<T*>(Name);
  EXPECT_TRUE(w) << Name;
  return w;
}

// Searches every TBLabel under the embedded picker for a matching TagValue and returns nullptr
// when none matches, which is why callers that go on to use the label check it first.
TBLabel* PickerLabel(const TInsertTagWnd& Window, const QString& TagValue)
{
  for (TBLabel* l : Window.InsertTag()->findChildren<TBLabel*>())
    if (l->TagValue == TagValue) return l;
  return nullptr;
}

TEST_F(InsertTagWndTest, OpensOnTheFieldAsNumberOrPattern)
{
  // Numeric mode is expected only when numbers are allowed and the whole text is a number, so "12"
  // opens as 12. Both "12a" and empty text fall back to pattern mode with the number at 1, and
  // with numbers disallowed even "12" goes into the pattern.
  const struct {
    const char* Text;
    bool AllowNumeric;
    bool Numeric;
    int Number;
    const char* Pattern;
  } rows[] = {
    {"12", true, true, 12, ""},
    {"12a", true, false, 1, "12a"},
    {"12", false, false, 1, "12"},
    {"", true, false, 1, ""},
    {"<Name>", false, false, 1, "<Name>"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Text);
    QLineEdit field(r.Text);
    TInsertTagWnd wnd;
    EXPECT_EQ(wnd.windowTitle(), "Text field value");
    // Both settings are made before show(), because the checks that follow expect the dialog to
    // have read them by the time it is visible.
    wnd.TargetEdit = &field;
    wnd.AllowNumeric = r.AllowNumeric;
    wnd.show();
    auto* numeric = Find<QRadioButton>(wnd, "rbNumericValue");
    EXPECT_EQ(numeric->isChecked(), r.Numeric);
    EXPECT_EQ(Find<QRadioButton>(wnd, "rbPattern")->isChecked(), !r.Numeric);
    // When numbers are not allowed, the numeric choice is hidden and not merely disabled.
    EXPECT_EQ(numeric->isVisible(), r.AllowNumeric);
    EXPECT_EQ(Find<QWidget>(wnd, "pnlNumeric")->isVisible(), r.AllowNumeric);
    EXPECT_EQ(Find<QSpinBox>(wnd, "udNumericValue")->value(), r.Number);
    EXPECT_EQ(Find<QLineEdit>(wnd, "edtNumericValue")->text(), QString::number(r.Number));
    EXPECT_EQ(wnd.edtPattern()->text(), r.Pattern);
    // Only the chosen part can be edited.
    EXPECT_EQ(Find<QWidget>(wnd, "pnlNumeric")->isEnabled(), r.Numeric);
    EXPECT_EQ(Find<QWidget>(wnd, "pnlPattern")->isEnabled(), !r.Numeric);
    // Rejecting must leave the target field as it was, whichever mode the dialog opened in.
    wnd.reject();
    EXPECT_EQ(field.text(), r.Text);
  }
}

TEST_F(InsertTagWndTest, TheNumberFieldTakesThreeDigits)
{
  TInsertTagWnd wnd;
  wnd.AllowNumeric = true;
  wnd.show();
  // A limit of three characters caps typed numbers at three digits, and without a target field the
  // number starts at 1.
  EXPECT_EQ(Find<QLineEdit>(wnd, "edtNumericValue")->maxLength(), 3);
  EXPECT_EQ(Find<QLineEdit>(wnd, "edtNumericValue")->text(), "1");
}

TEST_F(InsertTagWndTest, OkWritesTheChosenValueAndTheRegexBox)
{
  // The three blocks share field and regexBox, so each block starts from what the previous one
  // left behind.
  QLineEdit field("12");
  QCheckBox regexBox;
  regexBox.setChecked(false);
  {
    TInsertTagWnd wnd;
    WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& w) {
      // Stepping up from the parsed 12 and pressing OK writes "13" into the field as text.
      Find<QSpinBox>(w, "udNumericValue")->stepUp();
      QTest::mouseClick(Find<QPushButton>(w, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(wnd.Execute(&field, true, &regexBox));
    EXPECT_EQ(field.text(), "13");
  }
  {
    TInsertTagWnd wnd;
    WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& w) {
      Find<QRadioButton>(w, "rbPattern")->click();
      w.edtPattern()->setText("(\\d+)");
      // On OK the dialog's regex tick is copied to the external checkbox as well as the pattern to
      // the field.
      w.chkUseRegularExpressions()->setChecked(true);
      QTest::mouseClick(Find<QPushButton>(w, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(wnd.Execute(&field, true, &regexBox));
    EXPECT_EQ(field.text(), "(\\d+)");
    EXPECT_TRUE(regexBox.isChecked());
  }
  {
    TInsertTagWnd wnd;
    WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& w) {
      // The dialog's checkbox starts from the external box, which the previous block ticked.
      EXPECT_TRUE(w.chkUseRegularExpressions()->isChecked());
      w.edtPattern()->setText("changed");
      w.chkUseRegularExpressions()->setChecked(false);
      QTest::mouseClick(Find<QPushButton>(w, "btnCancel"), Qt::LeftButton);
    });
    // Cancel returns false, and neither the edited pattern nor the unticked box reaches the field
    // or the external checkbox.
    EXPECT_FALSE(wnd.Execute(&field, true, &regexBox));
    EXPECT_EQ(field.text(), "(\\d+)");
    EXPECT_TRUE(regexBox.isChecked());
  }
}

TEST_F(InsertTagWndTest, ATagPickedByCategoryGoesIntoThePatternAndThenTheField)
{
  QWidget owner;
  // The field is parented to owner, which frees it.
  auto* field = new QLineEdit("photo", &owner);
  WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& w) {
    QLineEdit* pattern = w.edtPattern();
    EXPECT_EQ(pattern->text(), "photo");
    // Position 5 is the end of "photo", so the typed underscores and picked tags append in order,
    // showing that picked tags go in at the cursor.
    pattern->setCursorPosition(5);
    QTest::keyClicks(pattern, "_");
    auto* pages = w.InsertTag()->findChild<QTabWidget*>("PageControl1");
    pages->setCurrentIndex(3);
    QTest::mouseClick(PickerLabel(w, "<Date Created:yyyy-mm-dd>"), Qt::LeftButton);
    QTest::keyClicks(pattern, "_");
    pages->setCurrentIndex(1);
    QTest::mouseClick(PickerLabel(w, "<Inc Nr:1>"), Qt::LeftButton);
    EXPECT_EQ(pattern->text(), "photo_<Date Created:yyyy-mm-dd>_<Inc Nr:1>");
    // Return in the pattern edit acts as OK, so ExecuteFor returns true and copies the pattern to
    // the field.
    QTest::keyClick(pattern, Qt::Key_Return);
  });
  EXPECT_TRUE(TInsertTagWnd::ExecuteFor(field));
  EXPECT_EQ(field->text(), "photo_<Date Created:yyyy-mm-dd>_<Inc Nr:1>");
}

TEST_F(InsertTagWndTest, AFavouriteChosenInTheWindowIsInTheSettingsFileAfterClosing)
{
  QLineEdit field;
  WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& w) {
    TBLabel* label = PickerLabel(w, "<GPS City>");
    ASSERT_TRUE(label);
    // Emitting the signal opens the label's TagPopup menu. After triggering the add action, the
    // menu is hidden so it does not stay open over the dialog.
    emit label->customContextMenuRequested(QPoint(1, 1));
    w.InsertTag()->findChild<QAction*>("mniAddToFav")->trigger();
    w.InsertTag()->findChild<QMenu*>("TagPopup")->hide();
    // The favourite is offered at once, on its own page.
    auto* pages = w.InsertTag()->findChild<QTabWidget*>("PageControl1");
    EXPECT_TRUE(pages->isTabVisible(0));
    // Clicking the favourite puts it into the pattern, yet Cancel still leaves the field empty
    // while the favourite stays saved.
    QTest::mouseClick(pages->widget(0)->findChild<TBLabel*>(), Qt::LeftButton);
    QTest::mouseClick(Find<QPushButton>(w, "btnCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(TInsertTagWnd::ExecuteFor(&field));
  EXPECT_EQ(field.text(), "");
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<GPS City>"}));
  // The saved file is matched as text, including the indentation the writer uses for the array.
  EXPECT_NE(SavedConfig().find("\"fav_tags\": [\n    \"<GPS City>\"\n  ]"), std::string::npos) << SavedConfig();

  // The next window, like every picker, offers it; removing it there removes it from the file.
  WhenModalShows<TInsertTagWnd>([](TInsertTagWnd& w) {
    // Page 0 is the favourites page, and its only label is the favourite added above.
    TBLabel* favourite = w.InsertTag()->findChild<QTabWidget*>("PageControl1")->widget(0)->findChild<TBLabel*>();
    ASSERT_TRUE(favourite);
    EXPECT_EQ(favourite->TagValue, "<GPS City>");
    emit favourite->customContextMenuRequested(QPoint(1, 1));
    w.InsertTag()->findChild<QAction*>("mniRemoveFromFav")->trigger();
    w.InsertTag()->findChild<QMenu*>("TagPopup")->hide();
    // Closing counts as cancelling, but the removal has already been written to the file.
    w.close();
  });
  EXPECT_FALSE(TInsertTagWnd::ExecuteFor(&field));
  EXPECT_TRUE(Config.FavTags.empty());
  EXPECT_NE(SavedConfig().find("\"fav_tags\": []"), std::string::npos) << SavedConfig();
}

TEST_F(InsertTagWndTest, AWindowWithoutTheNumberKeepsItsWholeHeightInThePlacement)
{
  int shownHeight = 0;
  // Without the number the window opens shorter than the stored 480 and at the same height each
  // time. The stored 640 by 480 is unchanged, so the shrink is neither saved back nor accumulated.
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    TInsertTagWnd wnd;
    wnd.show();
    if (run == 0) shownHeight = wnd.height();
    // Shrunk by the hidden number, the same each time it opens.
    EXPECT_LT(shownHeight, 480);
    EXPECT_EQ(wnd.height(), shownHeight);
    wnd.reject();
    EXPECT_EQ(Config.GetWindowSize("InsertTagWnd").Height, 480);
    EXPECT_EQ(Config.GetWindowSize("InsertTagWnd").Width, 640);
  }
  TInsertTagWnd wnd;
  wnd.AllowNumeric = true;
  wnd.show();
  // With the number shown, the full stored height is used.
  EXPECT_EQ(wnd.height(), 480);
  wnd.reject();
  EXPECT_EQ(Config.GetWindowSize("InsertTagWnd").Height, 480);
}

TEST_F(InsertTagWndTest, RegexHelpOnlyWithTheOptionAndWhileTicked)
{
  {
    TInsertTagWnd wnd;
    wnd.show();
    // Without ShowRegexOption both the regex checkbox and its help panel stay hidden.
    EXPECT_FALSE(wnd.chkUseRegularExpressions()->isVisible());
    EXPECT_FALSE(Find<QWidget>(wnd, "pnlRegex")->isVisible());
  }
  QCheckBox regexBox;
  regexBox.setChecked(true);
  TInsertTagWnd wnd;
  wnd.RegexCheckBox = &regexBox;
  wnd.ShowRegexOption = true;
  wnd.show();
  EXPECT_TRUE(wnd.chkUseRegularExpressions()->isVisible());
  EXPECT_TRUE(wnd.chkUseRegularExpressions()->isChecked());
  EXPECT_TRUE(Find<QWidget>(wnd, "pnlRegex")->isVisible());
  // Unticking hides the help at once, but the external box is not touched while the dialog is
  // open.
  wnd.chkUseRegularExpressions()->setChecked(false);
  EXPECT_FALSE(Find<QWidget>(wnd, "pnlRegex")->isVisible());
  EXPECT_TRUE(regexBox.isChecked());

  auto* rows = Find<QTreeWidget>(wnd, "lvRegex");
  // Seventeen rows are expected, and the spot checks cover the first row, rows in the middle and
  // the last row.
  ASSERT_EQ(rows->topLevelItemCount(), 17);
  const struct {
    int Row;
    const char* Metacharacter;
    const char* Description;
  } expected[] = {
    {0, "\\w", "Word character"},
    {5, "[^...]", "Character not contained in list of characters"},
    {9, "(...|...)", "Subpattern alternative"},
    {10, "\\1", "First subpattern match"},
    {16, "{n,m}", "Match at least n times but no more than m times"},
  };
  for (const auto& e : expected) {
    EXPECT_EQ(rows->topLevelItem(e.Row)->text(0), e.Metacharacter);
    EXPECT_EQ(rows->topLevelItem(e.Row)->text(1), e.Description);
  }
}

TEST_F(InsertTagWndTest, ThePatternIsCheckedAQuarterSecondAfterTheLastChange)
{
  QCheckBox regexBox;
  TInsertTagWnd wnd;
  wnd.RegexCheckBox = &regexBox;
  wnd.ShowRegexOption = true;
  wnd.AllowNumeric = true;
  wnd.show();
  auto* status = Find<QLabel>(wnd, "lblStatus");
  // Typing an unfinished tag leaves the status blank. The check runs only after typing pauses, and
  // qWaitFor allows up to five seconds for it.
  QTest::keyClicks(wnd.edtPattern(), "<Inc Nr");
  EXPECT_EQ(status->text(), ""); // checked only after a pause in typing
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text() == "* Invalid tag"; }, 5000)) << status->text().toStdString();

  QTest::keyClicks(wnd.edtPattern(), ">");
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().isEmpty(); }, 5000)) << status->text().toStdString();

  // With regex off, an unbalanced parenthesis is plain text and stays valid past the 250 ms delay,
  // hence the 300 ms wait.
  wnd.edtPattern()->setText("(a");
  QTest::qWait(300);
  EXPECT_EQ(status->text(), "");
  // Ticking the box alone starts a new check, which now reports the compile error with its
  // position.
  wnd.chkUseRegularExpressions()->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !status->text().isEmpty(); }, 5000));
  EXPECT_EQ(status->text().toStdString(), " * Regular expression error: missing closing parenthesis (Error at 2)");

  // A number needs no check.
  Find<QRadioButton>(wnd, "rbNumericValue")->setChecked(true);
  ASSERT_TRUE(QTest::qWaitFor([&] { return status->text().isEmpty(); }, 5000)) << status->text().toStdString();
}

} // namespace
