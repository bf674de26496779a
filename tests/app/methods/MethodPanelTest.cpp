/*
 * Tests the method panel of the shown main window: adding, selecting, moving, switching off,
 * deleting and clearing methods. The fixture builds and shows a fresh window for each test and
 * removes it before the temporary settings are torn down. Helpers add New name methods through
 * AddMethod and read back masks, expanded states and headers by index. The checks follow how
 * selection decides where methods go, how the bar buttons and popup actions follow the selection,
 * how MethodsChanged counts edits, how deleted methods leave defaults for their kind, and how
 * BeginUpdate and EndUpdate delay the layout.
 */
#include "main/MainU.h"
#include "methods/MethodFrameU.h"
#include "methods/MethodHeaderFrameU.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "Startup.h"
#include "app/ColorModeProbe.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "engine/methods/MethodNewName.h"
#include "settings/Config.h"

#include <QAction>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

class MethodPanelTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    // The temporary settings must be in place before the window reads them on construction.
    TempSettingsTest::SetUp();
    window = std::make_unique<TTolvMain>();
    window->show();
    // Pending show and layout events are handled so widget visibility and positions are settled
    // when tests start.
    QCoreApplication::processEvents();
    panel = &window->MethodPanel();
  }
  void TearDown() override
  {
    // The window is destroyed first, while the temporary settings it may write to still exist.
    window.reset();
    TempSettingsTest::TearDown();
  }

  // A New name method with this template, added as the menu does it.
  int Add(const std::string& Mask, bool Expand = true)
  {
    // The mask is set after AddMethod, so the frame keeps showing whatever the stored defaults
    // gave it.
    const int index = panel->AddMethod(&TBatchMethodNewName::Create, Expand, nullptr);
    Method(index).Mask = Mask;
    return index;
  }
  TBatchMethodNewName& Method(int Index)
  {
    // Assumes the method at Index is New name, which is true of every method the helpers add.
    return static_cast<TBatchMethodNewName&>(*panel->Methods()[Index]->Method);
  }
  std::vector<std::string> Masks()
  {
    std::vector<std::string> masks;
    for (int i = 0; i < panel->Methods().Count(); ++i) masks.push_back(Method(i).Mask);
    return masks;
  }
  std::vector<bool> Expanded()
  {
    std::vector<bool> expanded;
    for (int i = 0; i < panel->Methods().Count(); ++i) expanded.push_back(panel->Methods()[i]->Expanded);
    return expanded;
  }
  QToolButton* Button(const char* Name) { return window->findChild<QToolButton*>(Name); }
  TMethodHeaderFrame* Header(int Index) { return panel->Methods()[Index]->Header; }

  std::unique_ptr<TTolvMain> window;
  TMethodPanel* panel = nullptr;
};

TEST_F(MethodPanelTest, NewMethodsGoAfterTheSelectedOneOrToTheEnd)
{
  auto* placeholder = window->findChild<QLabel*>("lblNoMethodsFound");
  EXPECT_TRUE(placeholder->isVisible());
  EXPECT_EQ(placeholder->text(), "No methods in use.\n\nClick the Add button to add new methods.");
  Add("a", false);
  Add("b", false);
  Add("c", false);
  EXPECT_FALSE(placeholder->isVisible());
  // Methods added collapsed leave no method selected.
  EXPECT_EQ(panel->Methods().SelectedIndex(), -1);

  // Nothing selected: the end. The second selected: right after it, the only one expanded.
  Add("d", false);
  // A title click selects the method and expands it.
  QTest::mouseClick(Header(1)->findChild<QWidget*>("pnlTitle"), Qt::LeftButton);
  EXPECT_EQ(panel->Methods().SelectedIndex(), 1);
  // With index 1 selected the new method goes to index 2, and it is the only one expanded
  // afterwards.
  EXPECT_EQ(Add("new"), 2);
  EXPECT_EQ(Masks(), (std::vector<std::string>{"a", "b", "new", "c", "d"}));
  EXPECT_EQ(Expanded(), (std::vector<bool>{false, false, true, false, false}));
  EXPECT_TRUE(panel->Methods()[2]->Frame->isVisible());
  EXPECT_FALSE(panel->Methods()[1]->Frame->isVisible());
  // Methods after the insertion are renumbered, so the old third method now shows "4:".
  EXPECT_EQ(Header(3)->Title(), "4: New Name");

  // A title click collapses the expanded method; then none is selected.
  QTest::mouseClick(Header(2)->findChild<QWidget*>("pnlTitle"), Qt::LeftButton);
  EXPECT_EQ(Expanded(), (std::vector<bool>{false, false, false, false, false}));
  // Headers stand one below the other, each frame below its own header.
  QTest::mouseClick(Header(0)->findChild<QWidget*>("pnlTitle"), Qt::LeftButton);
  QCoreApplication::processEvents();
  const QWidget* frame0 = panel->Methods()[0]->Frame;
  // A frame starts 25 pixels below its header's top, and the next header starts where that frame
  // ends.
  EXPECT_EQ(frame0->y(), Header(0)->y() + 25);
  EXPECT_EQ(Header(1)->y(), frame0->y() + frame0->height());
  EXPECT_EQ(Header(2)->y(), Header(1)->y() + 25);
}

TEST_F(MethodPanelTest, MovingFollowsTheSelectedMethodAndTheBarsStates)
{
  for (const char* mask : {"a", "b", "c"}) Add(mask, false);
  QSignalSpy changes(panel, &TMethodPanel::MethodsChanged);
  // Nothing selected: the commands that need a method are off and do nothing.
  EXPECT_FALSE(Button("btnRemoveMethod")->isEnabled());
  EXPECT_FALSE(Button("btnMethodUp")->isEnabled());
  EXPECT_TRUE(Button("btnClearMethods")->isEnabled());
  EXPECT_TRUE(Button("btnSaveMethods")->isEnabled());
  EXPECT_EQ(Button("btnMethodUp")->toolTip(), "Up");

  // Selecting the first method disables Top and Up, since it cannot move higher.
  QTest::mouseClick(Header(0)->findChild<QWidget*>("pnlTitle"), Qt::LeftButton);
  EXPECT_FALSE(Button("btnMethodTop")->isEnabled());
  EXPECT_FALSE(Button("btnMethodUp")->isEnabled());
  EXPECT_TRUE(Button("btnMethodDown")->isEnabled());

  struct TStep {
    const char* button;
    std::vector<std::string> masks;
    int selected;
  };
  // Trace from a, b, c with a selected: Down gives b, a, c; Bottom gives b, c, a; Top gives a, b,
  // c; Down then Up return to a, b, c, each step keeping a selected and raising one
  // MethodsChanged.
  const TStep steps[] = {
    {"btnMethodDown", {"b", "a", "c"}, 1},
    {"btnMethodBottom", {"b", "c", "a"}, 2},
    {"btnMethodTop", {"a", "b", "c"}, 0},
    {"btnMethodDown", {"b", "a", "c"}, 1},
    {"btnMethodUp", {"a", "b", "c"}, 0},
  };
  int expectedChanges = 0;
  for (const TStep& step : steps) {
    Button(step.button)->click();
    EXPECT_EQ(Masks(), step.masks) << step.button;
    EXPECT_EQ(panel->Methods().SelectedIndex(), step.selected) << step.button;
    EXPECT_EQ(changes.count(), ++expectedChanges) << step.button;
  }
  EXPECT_EQ(Header(0)->Title(), "1: New Name");
  // The popup's actions follow the same rules as the buttons, so Top is off and Bottom on while
  // the first method is selected.
  panel->PopupMethod->popup(QPoint(0, 0));
  EXPECT_FALSE(panel->PopupMethod->findChild<QAction*>("mniMethodTop")->isEnabled());
  EXPECT_TRUE(panel->PopupMethod->findChild<QAction*>("mniMethodBottom")->isEnabled());
  panel->PopupMethod->close();
}

TEST_F(MethodPanelTest, SwitchingOffAndDeletingGoThroughTheHeader)
{
  Add("a", false);
  Add("b", false);
  QSignalSpy changes(panel, &TMethodPanel::MethodsChanged);
  // Switching off through the header counts as one change to the methods.
  QTest::mouseClick(Header(1)->findChild<QToolButton*>("btnChecked"), Qt::LeftButton);
  EXPECT_FALSE(Method(1).Active);
  EXPECT_EQ(panel->Methods().ActiveCount(), 1);
  EXPECT_EQ(changes.count(), 1);

  // Check all and Uncheck all change the switches only: no new preview.
  panel->PopupMethod->findChild<QAction*>("mniCheckAllMethods")->trigger();
  EXPECT_EQ(panel->Methods().ActiveCount(), 2);
  EXPECT_TRUE(Header(1)->findChild<QToolButton*>("btnChecked")->isVisible());
  panel->PopupMethod->findChild<QAction*>("mniUncheckAllMethods")->trigger();
  EXPECT_EQ(panel->Methods().ActiveCount(), 0);
  EXPECT_EQ(changes.count(), 1);

  // Deleting renumbers the rest, so b becomes "1:", and it raises a second change.
  QTest::mouseClick(Header(0)->findChild<QToolButton*>("btnDelete"), Qt::LeftButton);
  EXPECT_EQ(Masks(), std::vector<std::string>{"b"});
  EXPECT_EQ(Header(0)->Title(), "1: New Name");
  EXPECT_EQ(changes.count(), 2);
  // The deleted method's settings are its kind's defaults now, and saved.
  EXPECT_NE(SavedConfig().find("\"mask\": \"a\""), std::string::npos);

  // A preset is picked in the combo so that removing the last method can be shown to clear the
  // pick to -1.
  auto* combo = window->findChild<QComboBox*>("PresetsCombo");
  combo->addItem("x");
  combo->setCurrentIndex(0);
  QTest::mouseClick(Header(0)->findChild<QToolButton*>("btnDelete"), Qt::LeftButton);
  EXPECT_TRUE(panel->Methods().IsEmpty());
  EXPECT_TRUE(window->findChild<QLabel*>("lblNoMethodsFound")->isVisible());
  EXPECT_EQ(combo->currentIndex(), -1);
  QCoreApplication::processEvents();
}

TEST_F(MethodPanelTest, TheNextMethodOfAKindStartsFromItsStoredDefaults)
{
  Add("");
  auto* edit = panel->Methods()[0]->Frame->findChild<QLineEdit*>("edtNewName");
  // Typing goes through the frame, so the mask is stored the same way a user's edit would be.
  QTest::keyClicks(edit, "<Name>_<Inc Nr:1>");
  Method(0).Description = "not carried";
  Method(0).Condition.SetActive(true);
  Method(0).Condition.SetPattern("jpg");
  // Deleting stores the method's settings as its kind's defaults, without description, condition
  // or switch state.
  panel->DeleteMethod(0);

  const int index = panel->AddMethod(&TBatchMethodNewName::Create, true, nullptr);
  EXPECT_EQ(Method(index).Mask, "<Name>_<Inc Nr:1>");
  EXPECT_EQ(Method(index).Description, "");
  EXPECT_FALSE(Method(index).Condition.GetActive());
  // A method built from stored defaults starts switched on, although the stored key set has no
  // active entry.
  EXPECT_TRUE(Method(index).Active);
  EXPECT_EQ(panel->Methods()[index]->Frame->findChild<QLineEdit*>("edtNewName")->text(), "<Name>_<Inc Nr:1>");

  // Settings given to AddMethod win over the defaults.
  const nlohmann::ordered_json given = {{"methodname", "newname"}, {"mask", "given"}, {"active", false}};
  const int second = panel->AddMethod(&TBatchMethodNewName::Create, true, &given);
  EXPECT_EQ(Method(second).Mask, "given");
  EXPECT_FALSE(Method(second).Active);
}

TEST_F(MethodPanelTest, ClearingAsksFirst)
{
  Add("a");
  Add("b");
  // The first pass answers No and must keep both methods; the second answers Yes and clears them.
  for (const bool yes : {false, true}) {
    WhenModalShows<QMessageBox>([yes](QMessageBox& box) {
      EXPECT_EQ(box.text(), "Clear method list?");
      box.button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    Button("btnClearMethods")->click();
    EXPECT_EQ(panel->Methods().Count(), yes ? 0 : 2);
  }
  // Clearing stores defaults like deleting does, and b, the later method, is the one kept.
  EXPECT_EQ(Config.GetMethodDefaults("newname")->value("mask", ""), "b");
  // With no methods left, Clear is disabled.
  EXPECT_FALSE(Button("btnClearMethods")->isEnabled());
}

TEST_F(MethodPanelTest, DescriptionAndUpdateCounter)
{
  Add("a");
  WhenModalShows<QInputDialog>([](QInputDialog& box) {
    EXPECT_EQ(box.windowTitle(), "Description");
    EXPECT_EQ(box.labelText(), "Change method description");
    box.setTextValue("dots");
    box.accept();
  });
  // The action opens an input dialog; accepting it sets the description and refreshes the header
  // at once.
  panel->PopupMethod->findChild<QAction*>("mniChangeDescription")->trigger();
  EXPECT_EQ(Method(0).Description, "dots");
  EXPECT_EQ(Header(0)->Title(), "1: New Name: dots");

  // Between BeginUpdate and EndUpdate the panel does not lay out or renumber headers.
  panel->BeginUpdate();
  Add("b");
  EXPECT_EQ(Header(1)->Title(), "1: New Name"); // not laid out yet
  panel->EndUpdate();
  EXPECT_EQ(Header(1)->Title(), "2: New Name");
  try {
    // A surplus EndUpdate is rejected with a logic_error instead of letting the counter drop below
    // zero.
    panel->EndUpdate();
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "Update count cannot be decremented.");
  }
}

TEST_F(MethodPanelTest, TheOffSwitchStandsOutInLightAndDark)
{
  TColorModeRestorer restorer;
  Add("a", false);
  Method(0).Active = false;
  Header(0)->UpdateTitle();
  for (const char* mode : {"light", "dark"}) {
    // Each mode is applied to the application and then to the window so the header is repainted in
    // that mode's colours.
    ApplyColorMode(*qApp, mode);
    window->ApplySettings();
    QCoreApplication::processEvents();
    auto* box = Header(0)->findChild<QToolButton*>("btnUnchecked");
    ASSERT_TRUE(box && box->isVisible()) << mode;
    const QImage image = Header(0)->grab().toImage();
    const QRect area(box->mapTo(Header(0), QPoint(0, 0)), box->size());
    // The header's own shade just left of the switch.
    const QColor background = image.pixelColor(area.left() - 2, area.center().y());
    // Some pixel of the switch must differ from that background by at least VisibleFrameContrast
    // in both modes.
    EXPECT_GE(StrongestContrast(image, area, background), VisibleFrameContrast) << mode;
  }
}

} // namespace
