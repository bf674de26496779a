/*
 * Tests the column layout dialog, which splits a TColumnList into chosen (lstColumns) and
 * available (lstUnselected) columns. The dialog reorders and resizes the chosen columns and writes
 * them back into the list on OK, while Cancel leaves the list as it was. Each test points Columns
 * at a layout before show(). Rows reads the first-column texts of a list, Press clicks a named
 * button, SelectChosen makes a chosen row current and Captions lists a layout's captions. The last
 * test opens the dialog from the main window's button and from the header menu entry, and checks
 * that the result is saved to the configuration.
 */
#include "dialogs/CustomizeColsU.h"
#include "main/ItemsListHelper.h"
#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "metadata/MetaKeyRegistry.h"
#include "settings/Config.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class CustomizeColsTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    // Keys registered by a test are cleared so they do not appear as available columns in later
    // tests.
    MetaKeyRegistry().Clear();
    TempSettingsTest::TearDown();
  }
  static QStringList Rows(TCustomizeCols& Dialog, const char* List)
  {
    auto* list = Dialog.findChild<QTreeWidget*>(List);
    QStringList rows;
    for (int i = 0; i < list->topLevelItemCount(); ++i) rows << list->topLevelItem(i)->text(0);
    return rows;
  }
  static void Press(TCustomizeCols& Dialog, const char* Button) { Dialog.findChild<QPushButton*>(Button)->click(); }
  static void SelectChosen(TCustomizeCols& Dialog, int Row)
  {
    auto* list = Dialog.findChild<QTreeWidget*>("lstColumns");
    list->setCurrentItem(list->topLevelItem(Row));
  }
  static std::vector<std::string> Captions(const TColumnList& Columns)
  {
    std::vector<std::string> captions;
    for (size_t i = 0; i < Columns.Count(); ++i) captions.push_back(Columns[i].Caption());
    return captions;
  }
};

TEST_F(CustomizeColsTest, LayoutIsSplitIntoChosenAndAvailableColumns)
{
  // Registering artist for audio files makes the Artist metadata column appear under its
  // registered name and keeps it out of the available list; the unregistered NotSeenYet is still
  // kept by its own caption.
  RegisterMetaKey("artist", "artist", {mftAudio});
  TColumnList layout;
  layout.Add(TColumn(ctPath, ""));
  TColumn artist(ctMetadata, "Artist");
  artist.SetWidth(222);
  layout.Add(artist);
  layout.Add(TColumn(ctMetadata, "NotSeenYet"));
  TCustomizeCols dialog(nullptr);
  dialog.Columns = &layout;
  dialog.show();
  EXPECT_EQ(Rows(dialog, "lstColumns"), QStringList({"Path", "artist", "NotSeenYet"}));
  const QStringList available = Rows(dialog, "lstUnselected");
  EXPECT_FALSE(available.contains("artist"));
  EXPECT_FALSE(available.contains("Path"));
  EXPECT_TRUE(available.contains("Extension"));
  EXPECT_EQ(available.first(), "Filename");
  SelectChosen(dialog, 1);
  // Selecting row 1 shows the width of 222 that the layout stored for the artist column.
  EXPECT_EQ(dialog.findChild<QLineEdit*>("edtColumnWidth")->text(), "222");

  // Folders offer neither Extension, Size nor metadata.
  TCustomizeCols folders(nullptr);
  TColumnList none;
  folders.Columns = &none;
  // With FileMode false the dialog offers the folder columns instead.
  folders.FileMode = false;
  folders.show();
  const QStringList offered = Rows(folders, "lstUnselected");
  EXPECT_FALSE(offered.contains("Extension"));
  EXPECT_FALSE(offered.contains("Size"));
  EXPECT_FALSE(offered.contains("artist"));
  EXPECT_TRUE(offered.contains("New Path"));
}

TEST_F(CustomizeColsTest, DefaultMovesWidthAndOk)
{
  TColumnList layout;
  layout.Add(TColumn(ctSize, ""));
  TCustomizeCols dialog(nullptr);
  dialog.Columns = &layout;
  dialog.show();
  // Default replaces the chosen list with four columns, and Size, chosen before, goes back to the
  // available list.
  Press(dialog, "btnDefault");
  EXPECT_EQ(Rows(dialog, "lstColumns"), QStringList({"Filename", "New Filename", "Path", "Error"}));
  EXPECT_TRUE(Rows(dialog, "lstUnselected").contains("Size"));

  struct {
    const char* Button;
    int From;
    QStringList Expected;
    int Selected;
  } moves[] = {
      {"btnTop", 3, {"Error", "Filename", "New Filename", "Path"}, 0},
      {"btnUp", 0, {"Error", "Filename", "New Filename", "Path"}, 0}, // already first
      {"btnDown", 0, {"Filename", "Error", "New Filename", "Path"}, 1},
      {"btnBottom", 1, {"Filename", "New Filename", "Path", "Error"}, 3},
      {"btnDown", 3, {"Filename", "New Filename", "Path", "Error"}, 3}, // already last
  };
  auto* chosen = dialog.findChild<QTreeWidget*>("lstColumns");
  // Each move keeps the moved column current; Up on the first row and Down on the last change
  // nothing.
  for (const auto& move : moves) {
    SelectChosen(dialog, move.From);
    Press(dialog, move.Button);
    EXPECT_EQ(Rows(dialog, "lstColumns"), move.Expected) << move.Button << " " << move.From;
    EXPECT_EQ(chosen->indexOfTopLevelItem(chosen->currentItem()), move.Selected) << move.Button;
  }

  // Widths typed into the field: limited to 30..1000; a text that is no number keeps the last.
  auto* width = dialog.findChild<QLineEdit*>("edtColumnWidth");
  // Row 2 is Path after the moves. Typing 5 is raised to 30, and x, like the empty text left by
  // Backspace, is no number, so Path stays at 30.
  SelectChosen(dialog, 2);
  width->clear();
  QTest::keyClicks(width, "5");
  width->clear();
  QTest::keyClicks(width, "x");
  QTest::keyClick(width, Qt::Key_Backspace);
  Press(dialog, "btnOK");
  ASSERT_EQ(Captions(layout), std::vector<std::string>({"Filename", "New Filename", "Path", "Error"}));
  EXPECT_EQ(layout[2].Width(), 30);
  // Filename was never edited and keeps its width of 150.
  EXPECT_EQ(layout[0].Width(), 150);
}

TEST_F(CustomizeColsTest, OkWithoutColumnsKeepsFilenameAndCancelKeepsTheLayout)
{
  TColumnList layout = TColumnList::CreateDefault();
  {
    TCustomizeCols dialog(nullptr);
    dialog.Columns = &layout;
    dialog.show();
    Press(dialog, "btnRemoveAll");
    EXPECT_TRUE(Rows(dialog, "lstColumns").isEmpty());
    Press(dialog, "btnCancel");
  }
  // CreateDefault holds four columns, all still there after Remove All and Cancel.
  EXPECT_EQ(layout.Count(), 4u);
  TCustomizeCols dialog(nullptr);
  dialog.Columns = &layout;
  dialog.show();
  Press(dialog, "btnRemoveAll");
  auto* available = dialog.findChild<QTreeWidget*>("lstUnselected");
  available->setCurrentItem(available->findItems("Path", Qt::MatchExactly).first());
  Press(dialog, "btnAdd");
  // Filename was removed as well, yet OK puts it back in front of the only chosen column, Path.
  Press(dialog, "btnOK");
  EXPECT_EQ(Captions(layout), std::vector<std::string>({"Filename", "Path"}));
}

TEST_F(CustomizeColsTest, MainWindowOpensItFromTheButtonAndTheHeaderMenu)
{
  TTolvMain w;
  w.show();
  auto* button = w.findChild<QAbstractButton*>("btnColumns");
  ASSERT_TRUE(button->isVisible());
  // The handler must be armed before the click because the dialog runs modally inside it; Remove
  // All then OK leaves only Filename, which is saved under columns.files.
  WhenShown("CustomizeCols", [](QWidget& Dialog) {
    auto& d = static_cast<TCustomizeCols&>(Dialog);
    d.findChild<QPushButton*>("btnRemoveAll")->click();
    d.findChild<QPushButton*>("btnOK")->click();
  });
  button->click();
  EXPECT_EQ(Captions(*w.ItemsHelper().Columns()), std::vector<std::string>({"Filename"}));
  EXPECT_NE(SavedConfig().find("columns.files"), std::string::npos);

  auto* menu = w.findChild<QMenu*>("PopupColumns");
  // The entry is looked up only after the menu's aboutToShow has run.
  emit menu->aboutToShow();
  QAction* more = w.findChild<QAction*>("mniMoreColumns");
  ASSERT_NE(more, nullptr);
  EXPECT_TRUE(more->isVisible());
  WhenShown("CustomizeCols", [](QWidget& Dialog) {
    Dialog.findChild<QPushButton*>("btnDefault")->click();
    Dialog.findChild<QPushButton*>("btnCancel")->click();
  });
  // Default followed by Cancel leaves the layout set by the first dialog unchanged.
  more->trigger();
  EXPECT_EQ(Captions(*w.ItemsHelper().Columns()), std::vector<std::string>({"Filename"}));
}

} // namespace
