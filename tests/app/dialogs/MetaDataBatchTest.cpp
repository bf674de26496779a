/*
 * Tests the batch metadata window, which shows one panel per item with the current and new value
 * of a chosen field. The window copies values between panels, writes them with exiftool and
 * re-reads each file to mark it OK, No change or an error. The same file also covers the GPS
 * place-name override dialog and the writeable list shipped beside the program. The fixture needs
 * exiftool, installs its item hooks and longer time limits, and makes a temp folder; TearDown
 * restores the hooks, extension lists and limits. Jpeg writes and tags a small image and adds it
 * to List, Open shows the window on List's items with a field chosen, and ReadBack reads a tag
 * through a fresh item, so the window's cached values play no part.
 */
#include "dialogs/GPSValuesU.h"
#include "dialogs/MetaDataBatchFormU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "AppError.h"
#include "engine/items/BatchList.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/items/ItemFileInfo.h"
#include "metadata/MetaBytes.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using namespace metabytes;

class MetaDataBatchTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    if (!TExifToolUtil().Exists()) GTEST_SKIP() << "exiftool is not installed";
    // The globals are saved before InstallItemHooks and the limit change, because TearDown puts
    // these saved copies back.
    SavedHooks = ItemFileInfoHooks();
    SavedReadable = ExifToolReadableExts;
    SavedWritable = ExifToolWritableExts;
    // A busy test machine can take longer than a user's to start Perl: these tests are about
    // what is written, not how fast.
    ExifToolTimeLimits = {60000, 60000, 750, 60000};
    TExifToolUtil::InstallItemHooks();
    TExifToolUtil().LoadInfo();
    Dir = testenv::MakeTempDir("metabatch");
    testenv::WriteFile(Bin + "/Lang/.keep", ""); // the program folder holds the shipped files
    // Only these names may be written. Model, which every Jpeg gets, is not among them, so it is
    // never offered as a field.
    testenv::WriteFile(Bin + "/writeable.txt", "artist\nDateTimeOriginal\nRating\nTitle\n");
  }
  void TearDown() override
  {
    ItemFileInfoHooks() = SavedHooks;
    ExifToolReadableExts = SavedReadable;
    ExifToolWritableExts = SavedWritable;
    ExifToolTimeLimits = TExifToolTimeLimits();
    TempSettingsTest::TearDown();
  }
  // A 16 x 8 JPEG, with an Artist when one is given.
  TRenInfo& Jpeg(const std::string& Name, const std::string& Artist)
  {
    const std::string path = Dir + "/" + Name;
    testenv::WriteFile(path, Bytes(Lit("\xFF\xD8"), Sof(0xC0, 16, 8), Segment(0xDA, Lit("\x01\x01\x00\x00\x3F\x00")),
                                   Lit("\x00\xFF\xD9")));
    // Every file gets a Model tag, so items created without an Artist still carry readable
    // metadata.
    TExifToolUtil().WriteTags(path, "Model", "Cam");
    if (!Artist.empty()) TExifToolUtil().WriteTags(path, "Artist", Artist);
    // List owns the item; the returned reference stays valid as long as List lives.
    TRenInfo& item = List.Add(std::make_unique<TRenInfo>(path, true));
    item.ReadFileInfo();
    return item;
  }
  // The window shown on the list, with Field chosen.
  std::unique_ptr<TMetaDataBatchForm> Open(const QString& Field)
  {
    auto w = std::make_unique<TMetaDataBatchForm>(nullptr);
    w->Items = List.Items();
    w->show();
    // Events queued by show() are processed before the field is chosen.
    QCoreApplication::processEvents();
    w->SelectField(Field);
    return w;
  }
  template <class T> static T* Find(QWidget& W, const char* Name)
  {
    T* found = W.findChild<T*>(Name);
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  static QString Status(TMetaDataBatchPanel* Row) { return Row->findChild<QLabel*>("lblStatus")->text(); }
  // Answers the completion message and returns its text.
  static void CatchMessage(QString& Text)
  {
    // Text is captured by reference, so the caller's variable must stay in scope until the box has
    // been answered during btnStartClick.
    WhenShown("MessageBox", [&Text](QWidget& Box) {
      Text = static_cast<QMessageBox&>(Box).text();
      static_cast<QMessageBox&>(Box).accept();
    });
  }
  static std::string ReadBack(const std::string& Path, const std::string& Tag)
  {
    TRenInfo fresh(Path, true);
    fresh.ReadFileInfo();
    TExifToolUtil().ReadItem(fresh);
    return fresh.ExifToolValue(Tag);
  }

  TItemFileInfoHooks SavedHooks;
  std::vector<std::string> SavedReadable, SavedWritable;
  std::string Dir;
  TBatchList List;
};

TEST_F(MetaDataBatchTest, CopyToAllThenWriteAndVerify)
{
  TRenInfo& a = Jpeg("a.jpg", "A");
  TRenInfo& b = Jpeg("b.jpg", "B");
  TRenInfo& c = Jpeg("c.jpg", "");
  auto w = Open("Artist");
  auto* fields = Find<QComboBox>(*w, "cbMetaDataField");
  // The union over the items, less what may not be written (Model, FileName ...).
  ASSERT_EQ(fields->count(), 1);
  EXPECT_EQ(fields->itemText(0), "Artist");
  EXPECT_EQ(w->Field, "Artist");
  EXPECT_TRUE(Find<QPushButton>(*w, "btnStart")->isEnabled());
  ASSERT_EQ(w->Panels.size(), 3u);
  EXPECT_EQ(w->Panels[0]->CurrentValue(), "A");
  EXPECT_EQ(w->Panels[1]->CurrentValue(), "B");
  EXPECT_EQ(w->Panels[2]->CurrentValue(), "");
  EXPECT_EQ(w->Panels[2]->findChild<QLabel*>("lblFilename")->text(), "c.jpg");

  // ctAll copies row 0's new value into every row.
  w->Panels[0]->CopyValue(TMetaDataBatchPanel::ctAll);
  for (TMetaDataBatchPanel* row : w->Panels) EXPECT_EQ(row->NewValue(), "A");
  QString message;
  CatchMessage(message);
  w->btnStartClick();
  // Item a already held A and counts as not changed, while b and c are written and verified.
  EXPECT_EQ(message, "Batch write completed.\n\n3 items processed.\n2 OK.\n1 not changed.\n0 errors.");
  EXPECT_EQ(Status(w->Panels[0]), "No change");
  EXPECT_EQ(Status(w->Panels[1]), "OK");
  EXPECT_EQ(Status(w->Panels[2]), "OK");
  for (TRenInfo* item : {&a, &b, &c}) EXPECT_EQ(ReadBack(item->Filename, "Artist"), "A") << item->Filename;
  // After the loop Close replaces the batch Cancel button, and the field can no longer be changed.
  EXPECT_TRUE(Find<QPushButton>(*w, "btnClose")->isVisibleTo(w.get()));
  EXPECT_FALSE(Find<QPushButton>(*w, "btnCancelBatch")->isVisibleTo(w.get()));
  EXPECT_FALSE(Find<QComboBox>(*w, "cbMetaDataField")->isEnabled());
}

TEST_F(MetaDataBatchTest, CopyAboveAndBelowIncludeTheRowItself)
{
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Jpeg(name, name);
  auto w = Open("Artist");
  ASSERT_EQ(w->Panels.size(), 3u);
  auto values = [&w] {
    std::vector<std::string> v;
    for (TMetaDataBatchPanel* row : w->Panels) v.push_back(row->NewValue());
    return v;
  };
  // The blanks around mid are trimmed when the value is set.
  w->Panels[1]->SetNewValue("  mid  ");
  // ctBelow covers the row itself and every row after it; ctAbove covers the row itself and every
  // row before it.
  w->Panels[1]->CopyValue(TMetaDataBatchPanel::ctBelow);
  EXPECT_EQ(values(), (std::vector<std::string>{"a.jpg", "mid", "mid"}));
  w->Panels[0]->CopyValue(TMetaDataBatchPanel::ctAbove); // nothing above the first row
  w->Panels[2]->CopyValue(TMetaDataBatchPanel::ctBelow); // nor below the last
  EXPECT_EQ(values(), (std::vector<std::string>{"a.jpg", "mid", "mid"}));
  w->Panels[0]->SetNewValue("top");
  w->Panels[1]->CopyValue(TMetaDataBatchPanel::ctAbove);
  EXPECT_EQ(values(), (std::vector<std::string>{"mid", "mid", "mid"}));
  // A panel that is not in the Panels list it points to throws std::logic_error instead of
  // copying.
  TMetaDataBatchPanel stray(nullptr);
  stray.Panels = &w->Panels;
  EXPECT_THROW(stray.CopyValue(TMetaDataBatchPanel::ctAll), std::logic_error);
}

TEST_F(MetaDataBatchTest, ValuesExiftoolRefusesOrChangesAreErrors)
{
  Jpeg("a.jpg", "A");
  Jpeg("b.jpg", "B");
  auto w = Open("Rating");
  EXPECT_EQ(w->Field, ""); // no item has it: not offered
  w = Open("Artist");
  // The emptied value is still written, which makes both items count as OK.
  w->Panels[0]->SetNewValue("");
  w->Panels[1]->SetNewValue("B2");
  QString message;
  CatchMessage(message);
  w->btnStartClick();
  EXPECT_EQ(message, "Batch write completed.\n\n2 items processed.\n2 OK.\n0 not changed.\n0 errors.");
  EXPECT_EQ(ReadBack(List.GetItem(0).Filename, "Artist"), ""); // an emptied edit writes an empty value
  EXPECT_EQ(ReadBack(List.GetItem(1).Filename, "Artist"), "B2");

  for (int i = 0; i < 2; ++i) {
    TExifToolUtil().WriteTags(List.GetItem(i).Filename, "DateTimeOriginal", "2001:01:01 00:00:00");
    TExifToolUtil().WriteTags(List.GetItem(i).Filename, "Rating", "3");
    // Reloading refreshes the cached values, so the new tags become fields that Open can offer.
    List.GetItem(i).ReloadExifTool();
  }
  // exiftool stores a date in its own form ...
  w = Open("DateTimeOriginal");
  ASSERT_EQ(w->Field, "DateTimeOriginal");
  // Panel 1 keeps its current value and counts as not changed; panel 0's re-read value differs
  // from the entered text and counts as an error.
  w->Panels[0]->SetNewValue("2020:1:2 3:4:5");
  CatchMessage(message);
  w->btnStartClick();
  EXPECT_EQ(message, "Batch write completed.\n\n2 items processed.\n0 OK.\n1 not changed.\n1 errors.");
  EXPECT_EQ(Status(w->Panels[0]), "Could not verify field write");
  EXPECT_EQ(Status(w->Panels[1]), "No change");
  // ... and passes over a text where it wants a number.
  w = Open("Rating");
  ASSERT_EQ(w->Field, "Rating");
  w->Panels[0]->SetNewValue("abc");
  w->Panels[1]->SetNewValue("4");
  CatchMessage(message);
  w->btnStartClick();
  EXPECT_EQ(Status(w->Panels[0]), "Could not verify field write");
  EXPECT_EQ(Status(w->Panels[1]), "OK");
}

TEST_F(MetaDataBatchTest, AFailedWriteEndsTheLoopWithoutTheSummary)
{
  Jpeg("a.jpg", "A");
  TRenInfo& broken = Jpeg("b.jpg", "B");
  auto w = Open("Artist");
  // The file is broken after the window read it. Writing it throws out of btnStartClick, after
  // item a is already OK and before any summary; the window still ends writing and shows Close.
  testenv::WriteFile(broken.Filename, "not a JPEG at all");
  for (TMetaDataBatchPanel* row : w->Panels) row->SetNewValue("Z");
  EXPECT_THROW(w->btnStartClick(), std::exception);
  EXPECT_EQ(Status(w->Panels[0]), "OK");
  EXPECT_TRUE(Find<QPushButton>(*w, "btnClose")->isVisibleTo(w.get()));
  EXPECT_FALSE(w->Writing());
}

TEST_F(MetaDataBatchTest, ClosingDuringTheLoopCancelsAndKeepsTheWindow)
{
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) Jpeg(name, "A");
  auto w = Open("Artist");
  for (TMetaDataBatchPanel* row : w->Panels) row->SetNewValue("New");
  // A zero-delay timer fires once the write loop processes events. Escape and the close box then
  // only set Cancelled, so the loop stops after the first item and item b keeps A.
  QTimer::singleShot(0, w.get(), [&w] {
    w->reject(); // Escape
    w->close();  // the close box
  });
  QString message;
  CatchMessage(message);
  w->btnStartClick();
  EXPECT_TRUE(w->Cancelled);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(message, "Batch write completed.\n\n1 items processed.\n1 OK.\n0 not changed.\n0 errors.");
  EXPECT_EQ(ReadBack(List.GetItem(1).Filename, "Artist"), "A");
  w->close(); // after the loop the window closes as usual
  EXPECT_FALSE(w->isVisible());
}

TEST_F(MetaDataBatchTest, MissingExiftoolClosesTheWindowWithItsMessage)
{
  Jpeg("a.jpg", "A");
  const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/nonexistent", 1);
  QString error;
  // The app error handler is redirected to capture the message instead of showing it.
  SetAppErrorHandlerForTesting([&error](const QString& Text) { error = Text; });
  auto w = std::make_unique<TMetaDataBatchForm>(nullptr);
  w->Items = List.Items();
  w->show();
  QCoreApplication::processEvents();
  // The handler and PATH stay changed until both rounds of queued events have run, so the window's
  // check after show() sees the empty PATH.
  QCoreApplication::processEvents();
  SetAppErrorHandlerForTesting({});
  ::setenv("PATH", path.c_str(), 1);
  EXPECT_NE(error.indexOf("ExifTool not found"), -1) << error.toStdString();
  EXPECT_FALSE(w->isVisible());
}

class GPSValuesTest : public TempSettingsTest {};

TEST_F(GPSValuesTest, OverridesRenameEveryMatchingPlace)
{
  TBatchList list;
  struct Place {
    const char* city;
    const char* country;
    const char* state;
  } places[] = {{"Wien", "Austria", "Wien"}, {"Graz", "Austria", "Steiermark"}, {"Wien", "\xC3\x96sterreich", ""}};
  for (const Place& p : places) {
    TRenInfo& item = list.Add(std::make_unique<TRenInfo>("/x/" + std::to_string(list.Count()) + ".jpg", true));
    item.SetGpsCity(p.city);
    item.SetGpsCountry(p.country);
    item.SetGpsState(p.state);
  }
  // An item whose GPS values were never set adds no names.
  list.Add(std::make_unique<TRenInfo>("/x/never-fetched.jpg", true));
  TGPSValuesForm w(nullptr);
  w.Items = list.Items();
  w.show();
  QTableWidget& grid = *w.findChild<QTableWidget*>("ValueListEditor1");
  // The grid holds the five distinct non-empty names, sorted with the non-ASCII name last, and
  // each starts with the new value equal to the old one.
  ASSERT_EQ(grid.rowCount(), 5);
  QStringList names;
  for (int r = 0; r < grid.rowCount(); ++r) {
    names << grid.item(r, 0)->text();
    EXPECT_EQ(grid.item(r, 1)->text(), grid.item(r, 0)->text());
    EXPECT_FALSE(grid.item(r, 0)->flags() & Qt::ItemIsEditable);
  }
  EXPECT_EQ(names, QStringList({"Austria", "Graz", "Steiermark", "Wien", QString::fromUtf8("\xC3\x96sterreich")}));
  // Wien becomes Vienna in item 0's city and state alike. The two country rows are applied to the
  // original values, so items 0 and 2 swap countries instead of both ending as Austria.
  grid.item(3, 1)->setText("Vienna");
  grid.item(0, 1)->setText(QString::fromUtf8("\xC3\x96sterreich")); // a swap stays a swap
  grid.item(4, 1)->setText("Austria");
  w.findChild<QPushButton*>("btnOK")->click();
  EXPECT_EQ(w.result(), QDialog::Accepted);
  EXPECT_EQ(list.GetItem(0).GpsCity(), "Vienna");
  EXPECT_EQ(list.GetItem(0).GpsState(), "Vienna");
  EXPECT_EQ(list.GetItem(0).GpsCountry(), "\xC3\x96sterreich");
  EXPECT_EQ(list.GetItem(1).GpsCity(), "Graz");
  EXPECT_EQ(list.GetItem(2).GpsCity(), "Vienna");
  EXPECT_EQ(list.GetItem(2).GpsCountry(), "Austria");
  EXPECT_EQ(list.GetItem(3).GpsCity(), "");

  TGPSValuesForm empty(nullptr);
  empty.Items = {&list.GetItem(3)};
  empty.show();
  // A dialog on only the item without GPS values shows an empty grid.
  EXPECT_EQ(empty.findChild<QTableWidget*>("ValueListEditor1")->rowCount(), 0);
}

TEST(WriteableListTest, ShippedBesideTheProgram)
{
  // This reads the file placed in the build's program folder, not the shorter one the batch
  // fixture writes.
  const std::string text = testenv::ReadFile(std::string(TOLVANE_BIN_DIR) + "/writeable.txt");
  for (const char* field : {"Artist\n", "Copyright\n", "ImageDescription\n", "Title\n", "Keywords\n", "Rating\n"})
    EXPECT_NE(text.find(field), std::string::npos) << field;
}

} // namespace
