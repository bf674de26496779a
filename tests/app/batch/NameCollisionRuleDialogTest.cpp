#include "main/MainU.h"
#include "methods/MethodPanelU.h"
#include "batch/NameCollisionRuleU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodNewName.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/items/RenInfo.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class NameCollisionRuleDialogTest : public TempSettingsTest {};

TEST_F(NameCollisionRuleDialogTest, EachRuleShowsTheBoxesItUses)
{
  struct {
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
  d.SetRules(captions, 0);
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
    static_cast<TBatchMethodNewName&>(*method).Mask = "same";
    w->MethodPanel().InsertMethodUI(std::move(method), false);
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  static void Answer(const char* Button, int Position, const QString& Separator, const QString& Pattern)
  {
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
  EXPECT_EQ(shownCaptions, "6 Fail _");
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(separator->text(), "-");
  EXPECT_TRUE(separator->isVisible());
  EXPECT_EQ(w->CollisionRuleManager->Separator, "-");
  EXPECT_NE(dynamic_cast<TNameCollisionRuleAppendNumber*>(w->CollisionRule.get()), nullptr);
  EXPECT_TRUE(w->findChild<QTimer*>("StartBatchTimer")->isActive());
  w->RunBatch(true);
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

} // namespace
