/*
 * Tests the pattern manager TfrmPattern, which keeps saved name templates in Config.Patterns and
 * hands one to a target line edit. Helpers find the list, the selected-pattern edit and the
 * buttons by object name, and they click rows at their visual centre. Modal runs queue a callback
 * with WhenModalShows and then call ExecuteFor, which returns true after OK or a double click and
 * copies the chosen entry into the field. Other tests seed Config.Patterns and show the form
 * directly. SavedConfig() shows what OK wrote and stays empty after Cancel.
 */
#include "app/ModalDriver.h"
#include "tags/PatternsU.h"
#include "app/TempSettings.h"

#include <QAction>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

namespace {

using PatternsTest = TempSettingsTest;
using TStrings = std::vector<std::string>;

QListWidget* List(const TfrmPattern& W) { return W.findChild<QListWidget*>("lstPatterns"); }
QLineEdit* Selected(const TfrmPattern& W) { return W.findChild<QLineEdit*>("edtSelectedPattern"); }
QPushButton* Button(const TfrmPattern& W, const char* Name) { return W.findChild<QPushButton*>(Name); }

// Collects the list texts in row order so they can be compared with an expected vector.
TStrings Entries(const TfrmPattern& W)
{
  TStrings entries;
  for (int i = 0; i < List(W)->count(); ++i) entries.push_back(List(W)->item(i)->text().toStdString());
  return entries;
}

// Returns the row of the first selected item, or -1 when nothing is selected.
int SelectedRow(const TfrmPattern& W)
{
  const auto selected = List(W)->selectedItems();
  return selected.isEmpty() ? -1 : List(W)->row(selected.first());
}

// Clicks the centre of the row's rectangle in the viewport, so the form reacts as it would to a
// user: it fills the edit and relabels the Add button.
void ClickEntry(const TfrmPattern& W, int Row)
{
  QListWidget* list = List(W);
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(Row)).center());
}

TEST_F(PatternsTest, SaveAPatternPickItInAnotherFieldAndDeleteIt)
{
  QWidget owner;
  // Both fields are parented to owner, which frees them.
  auto* template1 = new QLineEdit("<Name>_<Inc Nr:001>", &owner);
  auto* template2 = new QLineEdit(&owner);
  owner.show();

  // The field's template is at hand: Enter in the edit, with nothing selected, adds it.
  WhenModalShows<TfrmPattern>([](TfrmPattern& w) {
    EXPECT_EQ(w.windowTitle(), "Patterns");
    EXPECT_EQ(Selected(w)->text(), "<Name>_<Inc Nr:001>");
    // The window is activated and the edit focused because Enter adds only while the edit has
    // focus. With nothing selected, the edit's text becomes a new entry and the window stays open.
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    Selected(w)->setFocus();
    QTest::keyClick(Selected(w), Qt::Key_Return);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(Entries(w), (TStrings{"<Name>_<Inc Nr:001>"}));
    EXPECT_EQ(SelectedRow(w), 0);
    // Once an entry is selected, the Add button reads Edit.
    EXPECT_EQ(Button(w, "btnAdd")->text(), "Edit");
    QTest::mouseClick(Button(w, "btnOK"), Qt::LeftButton);
  });
  EXPECT_TRUE(TfrmPattern::ExecuteFor(template1));
  EXPECT_EQ(template1->text(), "<Name>_<Inc Nr:001>");
  EXPECT_EQ(Config.Patterns, (TStrings{"<Name>_<Inc Nr:001>"}));
  EXPECT_NE(SavedConfig().find("\"patterns\": [\n    \"<Name>_<Inc Nr:001>\"\n  ]"), std::string::npos)
    << SavedConfig();

  // Another field takes it by a double click, which closes the window.
  WhenModalShows<TfrmPattern>([](TfrmPattern& w) {
    QListWidget* list = List(w);
    ClickEntry(w, 0);
    // The first click selects the row, and the double click accepts it and closes the window.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    EXPECT_FALSE(w.isVisible());
  });
  EXPECT_TRUE(TfrmPattern::ExecuteFor(template2));
  EXPECT_EQ(template2->text(), "<Name>_<Inc Nr:001>");

  // Deleted with the Delete key.
  WhenModalShows<TfrmPattern>([](TfrmPattern& w) {
    ClickEntry(w, 0);
    // Delete removes the selected row. With the list empty nothing is selected, so the button
    // reads Add again.
    QTest::keyClick(List(w), Qt::Key_Delete);
    EXPECT_TRUE(Entries(w).empty());
    EXPECT_EQ(Button(w, "btnAdd")->text(), "Add");
    QTest::mouseClick(Button(w, "btnOK"), Qt::LeftButton);
  });
  EXPECT_TRUE(TfrmPattern::ExecuteFor(template2));
  EXPECT_TRUE(Config.Patterns.empty());
  EXPECT_NE(SavedConfig().find("\"patterns\": []"), std::string::npos) << SavedConfig();
}

TEST_F(PatternsTest, DeletingSelectsTheEntryNowInPlaceOrTheNewLast)
{
  // Deleting row 2 of a, b, c selects the new last row, b at row 1. Deleting row 0 of a, b selects
  // b, which is now in place at row 0.
  Config.Patterns = {"a", "b", "c"};
  TfrmPattern w;
  w.show();
  QAction* del = w.findChild<QAction*>("Delete1");
  ASSERT_TRUE(del);
  EXPECT_EQ(del->text(), "&Delete");
  // Nothing selected: nothing happens.
  del->trigger();
  EXPECT_EQ(Entries(w), (TStrings{"a", "b", "c"}));

  ClickEntry(w, 2);
  del->trigger();
  EXPECT_EQ(Entries(w), (TStrings{"a", "b"}));
  EXPECT_EQ(SelectedRow(w), 1);
  EXPECT_EQ(Selected(w)->text(), "b");

  ClickEntry(w, 0);
  del->trigger();
  EXPECT_EQ(Entries(w), (TStrings{"b"}));
  EXPECT_EQ(SelectedRow(w), 0);
  EXPECT_EQ(Selected(w)->text(), "b");
}

TEST_F(PatternsTest, CancelKeepsTheSavedPatterns)
{
  Config.Patterns = {"a", "b"};
  QLineEdit field("x");
  WhenModalShows<TfrmPattern>([](TfrmPattern& w) {
    // Deleting and adding change only the window's own list. Cancel leaves Config.Patterns as it
    // was and writes no file.
    ClickEntry(w, 0);
    w.findChild<QAction*>("Delete1")->trigger();
    // New clears the selection, so Add appends instead of editing an entry.
    QTest::mouseClick(Button(w, "btnNew"), Qt::LeftButton);
    Selected(w)->setText("new");
    QTest::mouseClick(Button(w, "btnAdd"), Qt::LeftButton);
    EXPECT_EQ(Entries(w), (TStrings{"b", "new"}));
    QTest::mouseClick(Button(w, "btnCancel"), Qt::LeftButton);
  });
  EXPECT_FALSE(TfrmPattern::ExecuteFor(&field));
  EXPECT_EQ(Config.Patterns, (TStrings{"a", "b"}));
  EXPECT_EQ(field.text(), "x");
  EXPECT_EQ(SavedConfig(), "");
}

TEST_F(PatternsTest, TheAddButtonEditsTheSelectedEntry)
{
  Config.Patterns = {"a", "b"};
  TfrmPattern w;
  w.show();
  QPushButton* add = Button(w, "btnAdd");
  EXPECT_EQ(add->text(), "Add");

  ClickEntry(w, 1);
  EXPECT_EQ(Selected(w)->text(), "b");
  EXPECT_EQ(add->text(), "Edit");
  // With row 1 selected, Add replaces that entry in place and keeps it selected.
  Selected(w)->setText("b2");
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(Entries(w), (TStrings{"a", "b2"}));
  EXPECT_EQ(SelectedRow(w), 1);

  // "New" starts a pattern of its own: the next "Add" appends it.
  QTest::mouseClick(Button(w, "btnNew"), Qt::LeftButton);
  EXPECT_EQ(SelectedRow(w), -1);
  EXPECT_EQ(Selected(w)->text(), "");
  EXPECT_EQ(add->text(), "Add");
  QTest::keyClicks(Selected(w), "<Ext>");
  QTest::mouseClick(add, Qt::LeftButton);
  EXPECT_EQ(Entries(w), (TStrings{"a", "b2", "<Ext>"}));
  EXPECT_EQ(SelectedRow(w), 2);
  EXPECT_EQ(add->text(), "Edit");
}

TEST_F(PatternsTest, EnterAddsWhileTheEditHasTheFocusElseConfirms)
{
  QLineEdit field;
  WhenModalShows<TfrmPattern>([](TfrmPattern& w) {
    w.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
    Selected(w)->setFocus();
    // While the edit has focus Add is the default button, so keypad Enter adds the entry.
    EXPECT_TRUE(Button(w, "btnAdd")->isDefault());
    QTest::keyClicks(Selected(w), "<Name>");
    QTest::keyClick(Selected(w), Qt::Key_Enter);
    // Adding moves the focus to the list, and OK is the default button again.
    EXPECT_TRUE(List(w)->hasFocus());
    EXPECT_TRUE(Button(w, "btnOK")->isDefault());
    EXPECT_FALSE(Button(w, "btnAdd")->isDefault());
    // Return in the list now triggers OK, so the added, still-selected entry is copied to the
    // field and saved.
    QTest::keyClick(List(w), Qt::Key_Return);
  });
  EXPECT_TRUE(TfrmPattern::ExecuteFor(&field));
  EXPECT_EQ(field.text(), "<Name>");
  EXPECT_EQ(Config.Patterns, (TStrings{"<Name>"}));
}

} // namespace
