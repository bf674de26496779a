/*
 * Tests the replace, remove-pattern and swap frames that CreateMethodFrame builds. Each frame is
 * filled from its method without a signal, and every edit is written back with one OnChange. The
 * pattern description shows only while regular expressions are off. An occurrence missing from the
 * combo is shown as a default entry, and the next edit stores that entry's value. Child finds a
 * widget by name and records a failure when it is missing.
 */
#include "methods/MethodFrameRemovePatternU.h"
#include "methods/MethodFrameReplaceU.h"
#include "methods/MethodFrameSwapU.h"
#include "tags/InsertTagWndU.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using MethodFrameSearchTest = TempSettingsTest;

template <class T>
T* Child(QWidget& Parent, const char* Name)
{
  T* w = Parent.findChild<T*>(Name);
  // EXPECT rather than ASSERT, so the test goes on and the caller receives null.
  EXPECT_NE(w, nullptr) << Name;
  return w;
}

QStringList Entries(QComboBox* Combo)
{
  QStringList entries;
  for (int i = 0; i < Combo->count(); ++i) entries << Combo->itemText(i);
  return entries;
}

TEST_F(MethodFrameSearchTest, ReplaceFrameFillsSilentlyAndCopiesEveryEdit)
{
  TBatchMethodReplace method;
  method.Replace = "a/b";
  method.ReplaceWith = "x";
  method.Occurrence = 3;
  method.CaseSensitive = true;
  method.ApplyTo = atExtension;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  ASSERT_NE(dynamic_cast<TMethodFrameReplace*>(frame.get()), nullptr);
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_replace");
  auto* search = Child<QLineEdit>(*frame, "edtReplace");
  auto* occurrence = Child<QComboBox>(*frame, "cbOccurrence");
  auto* regex = Child<QCheckBox>(*frame, "chkRegularExpressions");
  auto* description = Child<QLabel>(*frame, "lblDescription");
  EXPECT_EQ(search->text(), "a/b");
  EXPECT_EQ(Child<QLineEdit>(*frame, "edtReplaceWith")->text(), "x");
  EXPECT_EQ(Entries(occurrence),
            (QStringList{"All", "1st", "2nd", "3rd", "4th", "5th", "6th", "7th", "8th", "9th"}));
  // The entry index equals the stored occurrence, and 0 is "All".
  EXPECT_EQ(occurrence->currentText(), "3rd");
  EXPECT_TRUE(Child<QCheckBox>(*frame, "chkCaseSensitive")->isChecked());
  EXPECT_FALSE(regex->isChecked());
  // atExtension is shown as index 1.
  EXPECT_EQ(Child<QComboBox>(*frame, "cbApplyTo")->currentIndex(), 1);
  EXPECT_EQ(Child<QLabel>(*frame, "lblReplace")->text(), "Replace:");
  EXPECT_EQ(Child<QLabel>(*frame, "lblReplaceWith")->text(), "Replace with:");
  EXPECT_EQ(Child<QLabel>(*frame, "lblOccurrence")->text(), "Occurrence:");
  EXPECT_EQ(description->text(), "To replace more than one pattern use \\ or / to separate the different patterns.");
  EXPECT_TRUE(description->isVisibleTo(frame.get()));
  EXPECT_EQ(Child<QToolButton>(*frame, "btnCondition")->text(), "{if}");

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  method.RegularExpressions = true;
  frame->SetMethod(&method);
  EXPECT_EQ(changes.count(), 0);
  // Refilled with regular expressions on, the description is hidden.
  EXPECT_FALSE(description->isVisibleTo(frame.get())) << "slashes mean nothing in an expression";

  QTest::keyClicks(search, "/c");
  EXPECT_EQ(method.Replace, "a/b/c");
  // Two keystrokes, two signals, each storing the text.
  EXPECT_EQ(changes.count(), 2);
  regex->click();
  EXPECT_FALSE(method.RegularExpressions);
  EXPECT_TRUE(description->isVisibleTo(frame.get()));
  occurrence->setCurrentIndex(0);
  EXPECT_EQ(method.Occurrence, 0);
  // The check box and the combo add one signal each, four in all.
  EXPECT_EQ(changes.count(), 4);

  // An occurrence the list does not offer shows as "All", and the next edit stores that.
  method.Occurrence = 12;
  frame->SetMethod(&method);
  EXPECT_EQ(occurrence->currentText(), "All");
  QTest::keyClicks(Child<QLineEdit>(*frame, "edtReplaceWith"), "y");
  EXPECT_EQ(method.Occurrence, 0);
  EXPECT_EQ(method.ReplaceWith, "xy");
}

TEST_F(MethodFrameSearchTest, TagButtonsOpenThePickerForTheirField)
{
  TBatchMethodReplace method;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  for (const char* name : {"btnInsertTagReplace", "btnInsertTagReplaceWith"}) {
    bool shown = false;
    WhenModalShows<TInsertTagWnd>([&](TInsertTagWnd& window) {
      shown = true;
      // The picker offers no numeric tags and is linked to the frame's regex box.
      EXPECT_FALSE(window.AllowNumeric) << name;
      EXPECT_EQ(window.RegexCheckBox.data(), frame->findChild<QCheckBox*>("chkRegularExpressions")) << name;
      // Rejecting closes the picker without inserting anything.
      window.reject();
    });
    Child<QToolButton>(*frame, name)->click();
    EXPECT_TRUE(shown) << name;
  }
}

TEST_F(MethodFrameSearchTest, RemovePatternFrame)
{
  TBatchMethodRemovePattern method;
  method.Pattern = "x";
  method.RegularExpressions = true;
  QWidget parent;
  std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
  EXPECT_EQ(frame->property("helpKeyword").toString(), "method_removepattern");
  auto* description = Child<QLabel>(*frame, "lblDescription");
  EXPECT_EQ(Child<QLabel>(*frame, "lblPattern")->text(), "Pattern:");
  EXPECT_EQ(description->text(), "To remove more than one pattern use \\ or / to separate the different patterns.");
  // Hidden because the method starts with regular expressions on.
  EXPECT_FALSE(description->isVisibleTo(frame.get()));
  EXPECT_EQ(Child<QLineEdit>(*frame, "edtPattern")->text(), "x");

  QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
  Child<QCheckBox>(*frame, "chkRegularExpressions")->click();
  Child<QCheckBox>(*frame, "chkCaseSensitive")->click();
  QTest::keyClicks(Child<QLineEdit>(*frame, "edtPattern"), "y");
  Child<QComboBox>(*frame, "cbApplyTo")->setCurrentIndex(2);
  // Four controls, one signal each; the JSON below shows every stored value.
  EXPECT_EQ(changes.count(), 4);
  EXPECT_TRUE(description->isVisibleTo(frame.get()));
  // Index 2 of the apply-to combo is saved as "nameandextension".
  EXPECT_EQ(method.SaveToJSON().dump(), R"({"methodname":"removepattern","active":true,"pattern":"xy",)"
                                        R"("casesensitive":true,"regularexpressions":false,"applyto":"nameandextension"})");
}

TEST_F(MethodFrameSearchTest, SwapFrameShowsAnOccurrenceItDoesNotOfferAsTheFirst)
{
  struct Row {
    int32_t stored;
    const char* shown;
    int32_t afterEdit;
  } rows[] = {{0, "1st", 1}, {1, "1st", 1}, {9, "9th", 9}, {10, "1st", 1}};
  for (const Row& row : rows) {
    TBatchMethodSwap method;
    method.Separator = ", ";
    method.Occurrence = row.stored;
    QWidget parent;
    std::unique_ptr<TMethodFrame> frame(CreateMethodFrame(method, &parent));
    EXPECT_EQ(frame->property("helpKeyword").toString(), "method_swap");
    auto* occurrence = Child<QComboBox>(*frame, "cbOccurrence");
    EXPECT_EQ(Entries(occurrence).size(), 9);
    EXPECT_EQ(occurrence->currentText(), row.shown) << row.stored;
    EXPECT_EQ(Child<QLineEdit>(*frame, "edtSwap")->text(), ", ");
    EXPECT_EQ(Child<QLabel>(*frame, "lblSwap")->text(), "Separator:");

    QSignalSpy changes(frame.get(), &TMethodFrame::OnChange);
    QTest::keyClicks(Child<QLineEdit>(*frame, "edtSwap"), "-");
    EXPECT_EQ(changes.count(), 1) << row.stored;
    EXPECT_EQ(method.Separator, ", -");
    EXPECT_EQ(method.Occurrence, row.afterEdit) << row.stored;
  }
}

} // namespace
