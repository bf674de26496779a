/*
 * Tests the name-collision-rule dialog and how its choice reaches the main window. The first test
 * walks the six rules and checks which of the separator and pattern boxes each one shows.
 * CollisionRuleWindowTest builds a window whose only method names every file "same", so any two
 * files clash; Answer registers a callback that fills the dialog and clicks the given button. The
 * window tests check that OK copies the dialog's choice into the window's controls,
 * CollisionRuleManager and CollisionRule, that Cancel leaves all of them as they were, and that
 * previews and batches then resolve clashes with the chosen rule.
 */
#include "main/MainU.h"
#include "methods/MethodPanelU.h"
#include "batch/NameCollisionRuleU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodNewName.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/items/RenInfo.h"
#include "settings/Config.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class NameCollisionRuleDialogTest : public TempSettingsTest {};

TEST_F(NameCollisionRuleDialogTest, EachRuleShowsTheBoxesItUses)
{
  struct {
    // Position is the combo index; Separator and Pattern tell whether that rule's boxes and labels
    // are shown.
    int Position;
    const char* Caption;
    bool Separator, Pattern;
  } rows[] = {
    {0, "Fail", false, false},
    {1, "Ignore", false, false},
    {2, "Append number", true, false},
    {3, "Append image sub second", true, false},
    {4, "Append pattern", true, true},
    {5, "New name", false, true},
  };
  TNameCollisionRuleManager manager;
  QStringList captions;
  for (const std::string& c : manager.GetCaptions()) captions << QString::fromStdString(c);
  TfrmNameCollisionRule d(nullptr);
  // The captions come from the rule manager, so the combo's positions follow the manager's order.
  d.SetRules(captions, 0);
  // The dialog is shown because isVisible is false for every child of a hidden window.
  d.show();
  auto* combo = d.findChild<QComboBox*>("mnNameCollisionRule");
  for (const auto& row : rows) {
    combo->setCurrentIndex(row.Position);
    EXPECT_EQ(combo->currentText(), row.Caption);
    EXPECT_EQ(d.findChild<QWidget*>("mnuNameCollisionRuleSeparator")->isVisible(), row.Separator) << row.Caption;
    EXPECT_EQ(d.findChild<QLabel*>("lblNameCollisionRuleSeparator")->isVisible(), row.Separator) << row.Caption;
    EXPECT_EQ(d.findChild<QWidget*>("mnuNameCollisionRulePattern")->isVisible(), row.Pattern) << row.Caption;
    EXPECT_EQ(d.findChild<QLabel*>("lblNameCollisionRulePattern")->isVisible(), row.Pattern) << row.Caption;
  }
}

class CollisionRuleWindowTest : public TempSettingsTest {
protected:
  std::unique_ptr<TTolvMain> Start()
  {
    auto w = std::make_unique<TTolvMain>();
    auto method = TBatchMethodNewName::Create();
    // A mask without tags gives every item the same new name, so two added files always clash.
    static_cast<TBatchMethodNewName&>(*method).Mask = "same";
    w->MethodPanel().InsertMethodUI(std::move(method), false);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  static void Answer(const char* Button, int Position, const QString& Separator, const QString& Pattern)
  {
    // The arguments are captured by value because the callback runs later, after Answer has
    // returned.
    WhenShown("frmNameCollisionRule", [=](QWidget& Dialog) {
      Dialog.findChild<QComboBox*>("mnNameCollisionRule")->setCurrentIndex(Position);
      Dialog.findChild<QLineEdit*>("mnuNameCollisionRuleSeparator")->setText(Separator);
      Dialog.findChild<QLineEdit*>("mnuNameCollisionRulePattern")->setText(Pattern);
      Dialog.findChild<QAbstractButton*>(Button)->click();
    });
  }
};

TEST_F(CollisionRuleWindowTest, TheRuleChosenInTheDialogSettlesClashes)
{
  auto w = Start();
  const std::string dir = testenv::MakeTempDir("rule");
  for (const char* name : {"a.txt", "b.txt"}) testenv::WriteFile(dir + "/" + name, "x");
  w->AddPaths({QString::fromStdString(dir + "/a.txt"), QString::fromStdString(dir + "/b.txt")}, {});
  EXPECT_EQ(w->Items().GetItem(0).ErrorCode(), 109); // fail, the rule at start

  auto* combo = w->findChild<QComboBox*>("mnNameCollisionRule");
  auto* separator = w->findChild<QLineEdit*>("mnuNameCollisionRuleSeparator");
  QString shownCaptions;
  WhenShown("frmNameCollisionRule", [&](QWidget& Dialog) {
    auto* rules = Dialog.findChild<QComboBox*>("mnNameCollisionRule");
    shownCaptions = QString::number(rules->count()) + " " + rules->currentText() + " " +
                    Dialog.findChild<QLineEdit*>("mnuNameCollisionRuleSeparator")->text();
    rules->setCurrentIndex(2);
    Dialog.findChild<QLineEdit*>("mnuNameCollisionRuleSeparator")->setText("-");
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->ChooseCollisionRule();
  // Six captions, Fail selected and "_" as the separator before any change.
  EXPECT_EQ(shownCaptions, "6 Fail _");
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(separator->text(), "-");
  EXPECT_TRUE(separator->isVisible());
  EXPECT_EQ(w->CollisionRuleManager->Separator, "-");
  EXPECT_NE(dynamic_cast<TNameCollisionRuleAppendNumber*>(w->CollisionRule.get()), nullptr);
  // Changing the rule restarts the preview timer.
  EXPECT_TRUE(w->findChild<QTimer*>("StartBatchTimer")->isActive());
  w->RunBatch(true);
  // Append number with "-" numbers every clashing item, the first as 001.
  EXPECT_EQ(w->Items().GetItem(0).NewName, "same-001.txt");
  EXPECT_EQ(w->Items().GetItem(1).NewName, "same-002.txt");
  EXPECT_EQ(w->Items().GetItem(1).ErrorCode(), 130);

  // Cancel changes nothing.
  Answer("btnCancel", 5, "+", "<x>");
  w->ChooseCollisionRule();
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(separator->text(), "-");
  EXPECT_EQ(w->CollisionRuleManager->Pattern, "");

  // The controls of the window work the same way.
  combo->setCurrentIndex(5);
  EXPECT_FALSE(separator->isVisible());
  EXPECT_TRUE(w->findChild<QLineEdit*>("mnuNameCollisionRulePattern")->isVisible());
  EXPECT_NE(dynamic_cast<TNameCollisionRuleNewName*>(w->CollisionRule.get()), nullptr);
}

TEST_F(CollisionRuleWindowTest, TheCompactBarsButtonOpensTheDialogAndABatchUsesItsPattern)
{
  // This sizing shows a single button in place of the full rule controls.
  Config.MainMenuSizing = "supercompact";
  auto w = Start();
  // Where the dialog centred on it fits on the screen.
  w->move(w->screen()->availableGeometry().topLeft());
  QCoreApplication::processEvents();
  const std::string dir = testenv::MakeTempDir("compact");
  for (const char* name : {"a.txt", "b.txt"}) testenv::WriteFile(dir + "/" + name, "x");
  w->AddPaths({QString::fromStdString(dir + "/a.txt"), QString::fromStdString(dir + "/b.txt")}, {});
  auto* button = w->findChild<QToolButton*>("btnSmallNameCollisionRule");
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->menu(), nullptr) << "the button opens the dialog, not a list of rule names";
  auto* combo = w->findChild<QComboBox*>("mnNameCollisionRule");
  auto* separator = w->findChild<QLineEdit*>("mnuNameCollisionRuleSeparator");
  auto* pattern = w->findChild<QLineEdit*>("mnuNameCollisionRulePattern");

  // Cancel leaves the rule controls as they are.
  Answer("btnCancel", 5, "+", "<x>");
  button->click();
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_EQ(separator->text(), "_");
  EXPECT_EQ(pattern->text(), "");
  EXPECT_EQ(w->CollisionRuleManager->Pattern, "");
  EXPECT_NE(dynamic_cast<TNameCollisionRuleFail*>(w->CollisionRule.get()), nullptr);

  // OK: "Append pattern" with its pattern reaches the window's controls and the next run.
  QPoint dialogCentre;
  WhenShown("frmNameCollisionRule", [&](QWidget& Dialog) {
    dialogCentre = Dialog.geometry().center();
    auto* rules = Dialog.findChild<QComboBox*>("mnNameCollisionRule");
    rules->setCurrentIndex(4);
    EXPECT_EQ(rules->currentText(), "Append pattern");
    Dialog.findChild<QLineEdit*>("mnuNameCollisionRuleSeparator")->setText("-");
    Dialog.findChild<QLineEdit*>("mnuNameCollisionRulePattern")->setText("copy");
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  button->click();
  EXPECT_EQ(combo->currentIndex(), 4);
  EXPECT_EQ(separator->text(), "-");
  EXPECT_EQ(pattern->text(), "copy");
  EXPECT_EQ(w->CollisionRuleManager->Separator, "-");
  EXPECT_EQ(w->CollisionRuleManager->Pattern, "copy");
  EXPECT_NE(dynamic_cast<TNameCollisionRuleAppendPattern*>(w->CollisionRule.get()), nullptr);
  // Centres within 4 pixels, counted as the sum of the x and y differences.
  EXPECT_LE((dialogCentre - w->geometry().center()).manhattanLength(), 4) << "centred on the main window";
  w->RunBatch(true);
  // Append pattern changes only the first clashing item; the second keeps "same.txt".
  EXPECT_EQ(w->Items().GetItem(0).NewName, "same-copy.txt");
  EXPECT_EQ(w->Items().GetItem(0).ErrorCode(), 130);
  EXPECT_EQ(w->Items().GetItem(1).NewName, "same.txt");

  // A real batch renames with it.
  w->findChild<QTimer*>("StartBatchTimer")->stop();
  Config.MainSkipPreRenaming = true;
  w->StartBatch();
  EXPECT_TRUE(PathExists(dir + "/same.txt"));
  // Both files are renamed on disk, one with the pattern and one without.
  EXPECT_TRUE(PathExists(dir + "/same-copy.txt"));
}

} // namespace
