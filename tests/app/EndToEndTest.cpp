/*
 * Drives the main window as a user would. Synthesized drag and drop adds two files, the quick-add
 * button adds a New name method, and typed keys fill its template. The test then waits for the
 * preview, and F9 renames the files on disk. A second window, built once the first is gone, must
 * show the same method and template. The fixture runs on TempSettingsTest and resets the shared
 * TagParser afterwards.
 */
#include "main/MainU.h"
#include "methods/MethodList.h"
#include "methods/MethodPanelU.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodNewName.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTableView>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

// What a user does from a start without arguments: drop files, add a New name method from
// the quick-add bar, type a template, watch the preview, press F9; the stack comes back.
class EndToEndTest : public TempSettingsTest {
protected:
  void TearDown() override
  {
    // Replaces the shared TagParser with a default one before the base teardown, so no later test
    // sees what this run left in it.
    TagParser = TTagParser();
    TempSettingsTest::TearDown();
  }
  static void Drop(TTolvMain& w, const QStringList& Paths)
  {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : Paths) urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    QWidget* viewport = w.findChild<QTableView*>("lstItems")->viewport();
    // The enter event goes to the list's viewport, but the drop goes to the window itself;
    // processEvents then runs what the drop queued.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    QCoreApplication::processEvents();
  }
};

TEST_F(EndToEndTest, DropAddTypePreviewRunAndFindTheStackAgain)
{
  const std::string dir = testenv::MakeTempDir("e2e");
  WriteFile(dir + "/beach.jpg", "b");
  WriteFile(dir + "/alps.jpg", "a");
  Config.MainSkipPreRenaming = true;
  {
    // This window lives only in this block, so it is destroyed before the second one is built, and
    // the stack must come back from outside it.
    TTolvMain w;
    w.show();
    QCoreApplication::processEvents();
    Drop(w, {QString::fromStdString(dir + "/beach.jpg"), QString::fromStdString(dir + "/alps.jpg")});
    ASSERT_EQ(w.Items().Count(), 2);

    auto* add = w.findChild<QAbstractButton*>("btnQuickAdd_newname");
    ASSERT_TRUE(add);
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_EQ(w.MethodPanel().Methods().Count(), 1);
    auto* mask = w.findChild<QLineEdit*>("edtNewName");
    ASSERT_TRUE(mask);
    // Clearing first makes the edit hold exactly the typed template.
    mask->clear();
    QTest::keyClicks(mask, "<Name>_<Inc Nr:1>");
    // The preview follows the edit after its timer. Dropped files are sorted by name.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Items().GetItem(0).NewName == "alps_1.jpg"; }, 10000))
        << w.Items().GetItem(0).NewName;
    // <Inc Nr:1> counts from 1 in list order: alps is item 0 and gets 1, beach gets 2.
    EXPECT_EQ(w.Items().GetItem(1).NewName, "beach_2.jpg");

    QTest::keyClick(&w, Qt::Key_F9);
    ASSERT_TRUE(QTest::qWaitFor([&] { return PathExists(dir + "/alps_1.jpg"); }, 10000));
    EXPECT_TRUE(PathExists(dir + "/beach_2.jpg"));
    EXPECT_FALSE(PathExists(dir + "/alps.jpg"));
    EXPECT_EQ(w.Items().Count(), 0);
    w.close();
  }
  TTolvMain again;
  again.show();
  QCoreApplication::processEvents();
  ASSERT_EQ(again.MethodPanel().Methods().Count(), 1);
  // The cast yields null, and the assertion stops the test, unless the restored method is a New
  // name method.
  auto* method = dynamic_cast<TBatchMethodNewName*>(again.MethodPanel().Methods().Methods()[0]);
  ASSERT_TRUE(method);
  EXPECT_EQ(method->Mask, "<Name>_<Inc Nr:1>");
}

} // namespace
