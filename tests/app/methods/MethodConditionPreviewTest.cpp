/*
 * Checks that a method's condition limits which items a preview renames. The test adds three files
 * and a new-name method, then sets the condition twice through the condition dialog. The first
 * time it matches the extension "jpg". The second time it changes only the not-matching check box,
 * so the same condition applies inverted.
 */
#include "methods/BatchMethodConditionU.h"
#include "main/MainU.h"
#include "methods/MethodFrameU.h"
#include "methods/MethodPanelU.h"
#include "methods/MethodUI.h"
#include "app/ModalDriver.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/batch/BatchRunner.h"
#include "engine/items/RenInfo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

using MethodConditionPreviewTest = TempSettingsTest;

// The new names a preview gives the window's items with the window's methods.
QStringList PreviewNames(TTolvMain& Window)
{
  // The runner works on the window's own item list through a pointer, so after the preview run
  // (Execute(true)) each item's NewName can be read back from the window.
  TBatchRunner runner;
  runner.Items = &Window.Items();
  runner.Methods = Window.MethodPanel().Methods().Methods();
  runner.Execute(true);
  QStringList names;
  for (TRenInfo* item : Window.Items().Items()) names << QString::fromStdString(item->NewName);
  return names;
}

TEST_F(MethodConditionPreviewTest, OnlyItemsMatchingTheConditionChange)
{
  const std::string dir = testenv::MakeTempDir("cond");
  QStringList paths;
  for (const char* name : {"a.jpg", "b.txt", "c.JPG"}) {
    testenv::WriteFile(dir + "/" + name, "x");
    paths << QString::fromStdString(dir + "/" + name);
  }
  TTolvMain window;
  window.show();
  window.AddFilesToList(paths);
  // The quick-add button adds a new-name method, which then sits first in the panel's method list.
  window.findChild<QToolButton*>("btnQuickAdd_newname")->click();
  TMethodFrame* frame = window.MethodPanel().Methods()[0]->Frame;
  QTest::keyClicks(frame->findChild<QLineEdit*>("edtNewName"), "new");
  EXPECT_EQ(PreviewNames(window), (QStringList{"new.jpg", "new.txt", "new.JPG"}));

  // The handler fills in the dialog that the condition button opens modally and confirms it with
  // OK.
  WhenModalShows<TfrmBatchMethodCondition>([](TfrmBatchMethodCondition& d) {
    d.findChild<QCheckBox*>("chkActive")->setChecked(true);
    d.findChild<QComboBox*>("cbField")->setCurrentIndex(2);  // Extension
    d.findChild<QComboBox*>("cbMatch")->setCurrentIndex(3);  // Equals
    d.findChild<QLineEdit*>("edtPattern")->setText("jpg");
    d.findChild<QPushButton*>("btnOK")->click();
  });
  QTest::mouseClick(frame->findChild<QToolButton*>("btnCondition"), Qt::LeftButton);
  // Extensions compare without regard to case.
  EXPECT_EQ(PreviewNames(window), (QStringList{"new.jpg", "b.txt", "new.JPG"}));

  WhenModalShows<TfrmBatchMethodCondition>([](TfrmBatchMethodCondition& d) {
    // Only the inversion is touched here. The result shows the earlier field, match and pattern
    // were kept, so the dialog opens with the stored condition.
    d.findChild<QCheckBox*>("chkNotMatching")->setChecked(true);
    d.findChild<QPushButton*>("btnOK")->click();
  });
  QTest::mouseClick(frame->findChild<QToolButton*>("btnCondition"), Qt::LeftButton);
  EXPECT_EQ(PreviewNames(window), (QStringList{"a.jpg", "new.txt", "c.JPG"}));
}

} // namespace
