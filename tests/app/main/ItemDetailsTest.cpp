/*
 * Tests the item details panel and its link to the main window. A small JPEG with XMP and EXIF
 * blocks is built in memory, written to a temporary folder and read through TRenInfo. The tests
 * then inspect the panel's group combo, metadata table, tag field, copy button and filter timer,
 * each found by object name. The fixture saves and restores the global ExifToolReadableExts and
 * clears the metadata key registry, so changes made in one test do not reach the next. The last
 * test drives TTolvMain and checks that the panel follows the grid's current item through a 200 ms
 * timer and is emptied when its item leaves the list.
 */
#include "main/ItemDetailsU.h"
#include "main/ItemsListHelper.h"
#include "main/MainU.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/items/RenInfo.h"
#include "metadata/MetaBytes.h"
#include "metadata/MetaKeyRegistry.h"
#include "metadata/formats/Exif.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using namespace metabytes;

// A small JPEG with an XMP packet and an EXIF block (camera, model and ISO).
std::string PhotoBytes(const std::string& Model)
{
  // 0x010F and 0x0110 are the TIFF Make and Model tags and 0x8827 is the EXIF ISO tag, matching
  // the camera, model and ISO named above.
  Tiff t(true);
  const std::string exif = t.Build({t.Ascii(0x010F, "Canon"), t.Ascii(0x0110, Model)}, {t.Short(0x8827, 400)});
  // The segments follow JPEG order: start marker, an APP1 XMP segment introduced by its namespace
  // header, an APP1 EXIF segment introduced by "Exif\0\0", a frame header, a scan header, one byte
  // of scan data and the end marker.
  return Bytes(Lit("\xFF\xD8"), Segment(0xE1, Lit("http://ns.adobe.com/xap/1.0/\0") + XmpTitlePacket("Isola harbour")),
               Segment(0xE1, Lit("Exif\0\0") + exif), Sof(0xC0, 16, 8), Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")),
               Lit("\x00\xFF\xD9"));
}

// Gives each test its own temporary folder and resets the global state that the details panel
// reads. The static helpers read the panel only through the object names of its children.
class ItemDetailsTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    dir = testenv::MakeTempDir("details");
    // Tests overwrite this global list; TearDown copies the saved value back.
    savedExts = ExifToolReadableExts;
  }
  void TearDown() override
  {
    ExifToolReadableExts = savedExts;
    // Keys registered while a test runs are dropped, so the next test starts with an empty
    // registry.
    MetaKeyRegistry().Clear();
    TempSettingsTest::TearDown();
  }
  static QStringList Groups(QWidget& Frame)
  {
    auto* combo = Frame.findChild<QComboBox*>("cbGroup");
    QStringList groups;
    for (int i = 0; i < combo->count(); ++i) groups << combo->itemText(i);
    return groups;
  }
  static void SelectGroup(QWidget& Frame, const QString& Group)
  {
    auto* combo = Frame.findChild<QComboBox*>("cbGroup");
    combo->setCurrentIndex(combo->findText(Group));
    // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
    // signal is emitted by hand to reach the panel's handler.
    emit combo->activated(combo->currentIndex());
  }
  static QStringList Names(QWidget& Frame)
  {
    auto* list = Frame.findChild<QTableWidget*>("lstMetadata");
    QStringList names;
    for (int i = 0; i < list->rowCount(); ++i) names << list->item(i, 0)->text();
    return names;
  }
  static QString TagOfRow(QWidget& Frame, const QString& Name)
  {
    auto* list = Frame.findChild<QTableWidget*>("lstMetadata");
    // indexOf gives -1 for a missing name; the marker string then makes the failed expectation
    // show which name was absent.
    const int row = static_cast<int>(Names(Frame).indexOf(Name));
    if (row < 0) return "no row " + Name;
    // Selecting the row's value cell is what makes the panel fill edtTag; that row stays current
    // afterwards, and the copy button acts on it.
    list->setCurrentCell(row, 1);
    return Frame.findChild<QLineEdit*>("edtTag")->text();
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  std::string dir;
  std::vector<std::string> savedExts;
};

TEST_F(ItemDetailsTest, PhotoShowsItsBlocksByGroupAndFiltersAfterAPause)
{
  ExifToolReadableExts.clear(); // no "ExifTool" group here
  testenv::WriteFile(P("photo.jpg"), PhotoBytes("EOS R"));
  TRenInfo item(P("photo.jpg"), true);
  item.ReadFileInfo();
  ASSERT_TRUE(item.MetaData);
  TfrmItemDetails frame;
  frame.show();
  frame.SetItem(&item);
  EXPECT_EQ(frame.findChild<QLabel*>("FileInfoFilename")->text(), "photo.jpg");
  EXPECT_EQ(frame.findChild<QLabel*>("FileInfoDirectory")->text(), QString::fromStdString(dir));
  EXPECT_FALSE(frame.findChild<QLabel*>("FileInfoSize")->text().isEmpty());

  // One group per child, in the reader's order (priority: XMP before EXIF).
  QStringList expected = {"Metadata"};
  // A group named after the file type label is expected only when the reader found values at the
  // top level of the metadata.
  if (item.MetaData->Values.Count() > 0) expected << "Metadata: " + frame.findChild<QLabel*>("FileInfoFiletype")->text();
  expected << "Metadata: XMP" << "Metadata: EXIF";
  EXPECT_EQ(Groups(frame), expected);

  // The merged view holds every block's lines once, sorted without regard to case.
  const QStringList all = Names(frame);
  SCOPED_TRACE(all.join(",").toStdString());
  EXPECT_TRUE(all.contains("Title")) << all.join(",").toStdString();
  EXPECT_TRUE(all.contains("Model"));
  QStringList sorted = all;
  // A stable, case-insensitive sort leaves the list unchanged only if the panel already showed it
  // in that order.
  std::stable_sort(sorted.begin(), sorted.end(), [](const QString& A, const QString& B) {
    return A.compare(B, Qt::CaseInsensitive) < 0;
  });
  EXPECT_EQ(all, sorted);
  // TagOfRow leaves the Model row current, so the copy button below copies its tag.
  EXPECT_EQ(TagOfRow(frame, "Model"), "<Model>");
  EXPECT_TRUE(frame.findChild<QAbstractButton*>("btnCopyTag")->isEnabled());
  frame.findChild<QAbstractButton*>("btnCopyTag")->click();
  EXPECT_EQ(QApplication::clipboard()->text(), "<Model>");

  SelectGroup(frame, "Metadata: XMP");
  EXPECT_EQ(Names(frame), QStringList({"Title"}));

  // The filter applies 200 ms after the last key.
  SelectGroup(frame, "Metadata");
  auto* timer = frame.findChild<QTimer*>("FilterTimer");
  EXPECT_EQ(timer->interval(), 200);
  // Right after typing, the timer is still running and the table still holds every row.
  QTest::keyClicks(frame.findChild<QLineEdit*>("edtFilter"), "iso");
  EXPECT_TRUE(timer->isActive());
  EXPECT_EQ(Names(frame), all);
  // Waits up to 5 s for the timer to stop, which is when the filter has been applied.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !timer->isActive(); }, 5000));
  const QStringList filtered = Names(frame);
  ASSERT_FALSE(filtered.isEmpty());
  // Title matches through its value, "Isola harbour", as the name=value check below confirms for
  // each row left.
  EXPECT_EQ(filtered, QStringList({"Title"}));
  auto* list = frame.findChild<QTableWidget*>("lstMetadata");
  for (int i = 0; i < list->rowCount(); ++i)
    EXPECT_TRUE((list->item(i, 0)->text() + "=" + list->item(i, 1)->text()).contains("iso", Qt::CaseInsensitive));

  // The group carries over to the next photo by name; a file without EXIF falls back.
  testenv::WriteFile(P("other.jpg"), PhotoBytes("EOS M"));
  TRenInfo other(P("other.jpg"), true);
  other.ReadFileInfo();
  // The EXIF group is chosen before switching items, so the next check shows it kept by name.
  SelectGroup(frame, "Metadata: EXIF");
  frame.SetItem(&other);
  EXPECT_EQ(frame.findChild<QComboBox*>("cbGroup")->currentText(), "Metadata: EXIF");
  testenv::WriteFile(P("plain.txt"), "text");
  TRenInfo plain(P("plain.txt"), true);
  plain.ReadFileInfo();
  frame.SetItem(&plain);
  EXPECT_EQ(Groups(frame), QStringList({"Metadata"}));
  // A file with no metadata shows one placeholder row. That row has an empty tag, so the copy
  // button is disabled.
  EXPECT_EQ(Names(frame), QStringList({"No data"}));
  EXPECT_EQ(TagOfRow(frame, "No data"), "");
  EXPECT_FALSE(frame.findChild<QAbstractButton*>("btnCopyTag")->isEnabled());

  frame.SetItem(nullptr);
  EXPECT_EQ(frame.findChild<QLabel*>("FileInfoFilename")->text(), "Select a file to show details");
  EXPECT_TRUE(frame.findChild<QLabel*>("FileInfoDirectory")->text().isEmpty());
  EXPECT_FALSE(frame.findChild<QWidget*>("pnlFileInfoMetdata")->isVisible());
}

TEST_F(ItemDetailsTest, ExifToolGroupGivesItsTagsButNoneForNamesATagCannotHold)
{
  testenv::WriteFile(P("a.jpg"), PhotoBytes("X"));
  TRenInfo item(P("a.jpg"), true);
  item.ReadFileInfo();
  // Listing .jpg makes the panel offer the ExifTool group for this file.
  ExifToolReadableExts = {".jpg"};
  // Read already: the group shows the values without starting exiftool.
  item.ExifToolFetched = true;
  // "Odd:Key" and "Odd>Key" hold ':' and '>', which the tag form cannot carry, so their tag field
  // stays empty. The '<' and '>' inside Model's value do not affect its tag.
  item.ExifToolValues->AddValue("Model", "EOS <5D>");
  item.ExifToolValues->AddValue("Odd:Key", "v");
  item.ExifToolValues->AddValue("Odd>Key", "w");
  item.ExifToolValues->AddValue("Note", "line one\nline two");
  TfrmItemDetails frame;
  frame.show();
  frame.SetItem(&item);
  EXPECT_EQ(Groups(frame).last(), "ExifTool");
  // The ExifTool panel stays hidden until that group is chosen.
  EXPECT_FALSE(frame.findChild<QWidget*>("pnlExifTool")->isVisible());
  SelectGroup(frame, "ExifTool");
  EXPECT_TRUE(frame.findChild<QWidget*>("pnlExifTool")->isVisible());
  EXPECT_EQ(TagOfRow(frame, "Model"), "<ExifTool:Model>");
  EXPECT_EQ(TagOfRow(frame, "Odd:Key"), "");
  EXPECT_EQ(TagOfRow(frame, "Odd>Key"), "");
  EXPECT_FALSE(frame.findChild<QAbstractButton*>("btnCopyTag")->isEnabled());
  // Values are plain text on one line; copying a cell copies the value as it is.
  auto* list = frame.findChild<QTableWidget*>("lstMetadata");
  const int note = static_cast<int>(Names(frame).indexOf("Note"));
  // The cell shows the line break as a space.
  EXPECT_EQ(list->item(note, 1)->text(), "line one line two");
  list->setCurrentCell(note, 1);
  // The copy command takes the stored value, line break included, rather than the cell text.
  frame.mniCopyClick();
  EXPECT_EQ(QApplication::clipboard()->text(), "line one\nline two");
}

TEST_F(ItemDetailsTest, MainWindowFeedsTheFocusedItemAndDropsItWhenTheListChanges)
{
  testenv::WriteFile(P("a.jpg"), PhotoBytes("A"));
  testenv::WriteFile(P("b.jpg"), PhotoBytes("B"));
  TTolvMain w;
  w.show();
  w.AddPaths({QString::fromStdString(P("a.jpg")), QString::fromStdString(P("b.jpg"))}, {});
  TfrmItemDetails* frame = w.ItemDetailsFrame;
  ASSERT_NE(frame, nullptr);
  auto* button = w.findChild<QAbstractButton*>("btnShowItemDetails");
  ASSERT_TRUE(button->isVisible());
  auto* grid = w.findChild<QTableView*>("lstItems");
  grid->setCurrentIndex(grid->model()->index(1, 1));
  // The first click shows the panel and hands it the current item at once; the assertion follows
  // with no wait.
  button->click();
  EXPECT_TRUE(frame->isVisible());
  ASSERT_EQ(frame->Item(), &w.Items().GetItem(1));
  // Later selections reach the panel through the 200 ms timer.
  grid->setCurrentIndex(grid->model()->index(0, 1));
  auto* timer = w.findChild<QTimer*>("FileInfoTimer");
  EXPECT_EQ(timer->interval(), 200);
  EXPECT_TRUE(timer->isActive());
  // While the timer runs, the panel still holds the earlier item.
  EXPECT_EQ(frame->Item(), &w.Items().GetItem(1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Item() == &w.Items().GetItem(0); }, 5000));

  // Removing the shown item lets go of it at once.
  grid->selectRow(0);
  // Row 0, a.jpg, is removed, and the panel's pointer is cleared in the same call without waiting
  // for the timer.
  w.ItemsHelper().RemoveSelected();
  EXPECT_EQ(frame->Item(), nullptr);
  ASSERT_EQ(w.Items().Count(), 1);
  grid->setCurrentIndex(grid->model()->index(0, 1));
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame->Item() == &w.Items().GetItem(0); }, 5000));
  // b.jpg is the only item left, now at index 0.
  EXPECT_EQ(frame->findChild<QLabel*>("FileInfoFilename")->text(), "b.jpg");
  // Clearing the list also empties the panel and restores its placeholder caption.
  w.ItemsHelper().Clear();
  EXPECT_EQ(frame->Item(), nullptr);
  EXPECT_EQ(frame->findChild<QLabel*>("FileInfoFilename")->text(), "Select a file to show details");
}

} // namespace
