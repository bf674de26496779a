/*
 * Drives the main window's import, metadata and CSV export commands end to end, with each test
 * running against a fresh temporary home. SetUp points XDG_DATA_HOME into that home and resets
 * Config and the data folder, so settings written by one test do not reach the next. Each test
 * builds a window with Start and registers answers for the dialogs it expects, through WhenShown
 * or AnswerFileDialog. It then triggers the menu action or button by object name and checks the
 * item list, the method panel, Config or the written file. TearDown puts back the globals a test
 * may change: ExifToolWritableExts and the app error handler.
 */
#include "AppError.h"
#include "dialogs/CSVImportDataU.h"
#include "dialogs/CSVImportU.h"
#include "main/MainU.h"
#include "methods/MethodList.h"
#include "methods/MethodPanelU.h"
#include "app/WindowAnswers.h"
#include "common/TestEnv.h"
#include "engine/items/BatchList.h"
#include "engine/items/ExifToolUtil.h"
#include "engine/items/RenInfo.h"
#include "engine/methods/MethodList.h"
#include "engine/methods/MethodNewName.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

class MainDataCommandsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    // Everything the window saves lands under this temporary home, so deleting it leaves nothing
    // behind.
    home = testenv::MakeTempDir("datacmd");
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    // Runs after setenv, so a data folder looked up later follows the new XDG_DATA_HOME instead of
    // one found by an earlier test.
    ForgetDataFolder();
    Config = TConfig();
    RefreshMessageStrings();
    dir = home + "/files";
    // Each file's content is its own name, and the stems a, b and c are the keys the CSV tests
    // match on.
    for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteFile(dir + "/" + name, name);
    // Saved so the metadata test can narrow the writable extensions and TearDown can restore them.
    SavedWritable = ExifToolWritableExts;
  }
  void TearDown() override
  {
    ExifToolWritableExts = SavedWritable;
    SetAppErrorHandlerForTesting({});
    ForgetDataFolder();
    Config = TConfig();
  }
  // The window starts with no command-line parameters, so the only items are the ones added here
  // after the first events have been processed.
  std::unique_ptr<TTolvMain> Start(const std::vector<std::string>& Files)
  {
    auto w = std::make_unique<TTolvMain>(std::vector<std::string>{});
    w->show();
    QCoreApplication::processEvents();
    w->AddFilesToList(Files);
    return w;
  }
  // Collects each item's NewName in list order, so index i matches row i.
  static std::vector<std::string> NewNames(TTolvMain& W)
  {
    std::vector<std::string> names;
    for (int i = 0; i < W.Items().Count(); ++i) names.push_back(W.Items().GetItem(i).NewName);
    return names;
  }
  // Answers the next file dialog with Path (empty: cancels it).
  static void AnswerFileDialog(const QString& Path)
  {
    // Polls every 5 ms because the file dialog opens only after this returns. Ticks while another
    // modal window is active are ignored, so the timer can be armed before a settings dialog that
    // comes first. The timer stops and deletes itself on the first tick that finds the file
    // dialog.
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, Path] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      if (!dialog) return;
      timer->stop();
      timer->deleteLater();
      if (Path.isEmpty()) {
        dialog->reject();
        return;
      }
      dialog->selectFile(Path);
      QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start();
  }
  std::string home, dir;
  std::vector<std::string> SavedWritable;
};

// The Import button opens a two-entry menu, files first and data second; the command-line and GPS
// buttons are shown, while the metadata button stays hidden.
TEST_F(MainDataCommandsTest, ImportMenuOffersFilesAndDataFromCsv)
{
  auto w = Start({});
  auto* import = w->findChild<QAbstractButton*>("btnImport");
  ASSERT_NE(import, nullptr);
  EXPECT_TRUE(import->isVisibleTo(w.get()));
  auto* menu = w->findChild<QMenu*>("PopupImport");
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Files from CSV");
  EXPECT_EQ(menu->actions()[1]->text(), "Data from CSV");
  for (const char* name : {"btnCommandLine", "btnGPSValues"})
    EXPECT_TRUE(w->findChild<QWidget*>(name)->isVisibleTo(w.get())) << name;
  EXPECT_FALSE(w->findChild<QWidget*>("btnMetadata")->isVisibleTo(w.get()));
}

// The mask <Csv:2> takes the second column of the CSV row matched to each file. For example, the
// row a;Alpha gives a.jpg the new name Alpha.jpg. The file has no row for c, so that item gets no
// CsvValues at all.
TEST_F(MainDataCommandsTest, DataFromCsvFeedsTheCsvTag)
{
  auto w = Start({dir + "/a.jpg", dir + "/b.jpg", dir + "/c.jpg"});
  auto method = TBatchMethodNewName::Create();
  static_cast<TBatchMethodNewName&>(*method).Mask = "<Csv:2>";
  w->MethodPanel().InsertMethodUI(std::move(method), false);
  WriteFile(dir + "/data.csv", "a;Alpha\nb;Beta\n");
  // The filename is typed and LoadFile is called directly before OK, so the dialog has rows to
  // hand back.
  WhenShown("frmCSVImportData", [this](QWidget& Dialog) {
    Dialog.findChild<QLineEdit*>("edtFilename")->setText(QString::fromStdString(dir + "/data.csv"));
    static_cast<TfrmCSVImportData&>(Dialog).LoadFile();
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->findChild<QAction*>("mniImportDataFromCSV")->trigger();
  w->RunBatch(true);
  const std::vector<std::string> names = NewNames(*w);
  ASSERT_EQ(names.size(), 3u);
  EXPECT_EQ(names[0], "Alpha.jpg");
  EXPECT_EQ(names[1], "Beta.jpg");
  EXPECT_EQ(w->Items().GetItem(2).CsvValues, nullptr); // beyond the file's rows
}

// gone.jpg has no file under the base folder, so its row adds no item and its new name is dropped
// with it. The new name sub/three.jpg keeps only its name part, three.jpg. The list method takes
// the remaining new names in item order.
TEST_F(MainDataCommandsTest, FilesFromCsvAddsTheFoundFilesAndAListMethod)
{
  auto w = Start({});
  WriteFile(dir + "/pairs.csv", "a.jpg;one.jpg\ngone.jpg;two.jpg\nc.jpg;sub/three.jpg\n");
  WhenShown("frmCSVImport", [this](QWidget& Dialog) {
    Dialog.findChild<QLineEdit*>("edtBaseFolder")->setText(QString::fromStdString(dir));
    Dialog.findChild<QLineEdit*>("edtFilename")->setText(QString::fromStdString(dir + "/pairs.csv"));
    static_cast<TfrmCSVImport&>(Dialog).LoadFile();
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->findChild<QAction*>("mniImportFilesFromCSV")->trigger();
  ASSERT_EQ(w->Items().Count(), 2);
  EXPECT_EQ(w->Items().GetItem(0).Filename, dir + "/a.jpg");
  EXPECT_EQ(w->Items().GetItem(1).Filename, dir + "/c.jpg");
  const std::vector<TBatchMethod*> methods = w->MethodPanel().Methods().Methods();
  ASSERT_EQ(methods.size(), 1u);
  auto* list = dynamic_cast<TBatchMethodList*>(methods[0]);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->NewNames, (std::vector<std::string>{"one.jpg", "three.jpg"}));
  EXPECT_EQ(list->ApplyTo, atNameAndExtension);
  w->RunBatch(true);
  EXPECT_EQ(NewNames(*w), (std::vector<std::string>{"one.jpg", "three.jpg"}));
}

// Three failing cases, each with the message it must show. No batch may be left running after any
// of them. The mixed .jpg/.png case and the .xyz case rely on the writable list being narrowed to
// .jpg only.
TEST_F(MainDataCommandsTest, MetadataRefusesWhatExiftoolCannotWrite)
{
  ExifToolWritableExts = {".jpg"};
  WriteFile(dir + "/d.png", "x");
  WriteFile(dir + "/e.xyz", "x");
  struct Row {
    const char* name;
    std::vector<std::string> files;
    const char* message;
  } rows[] = {
    {"empty list", {}, "List is empty"},
    {"two extensions", {dir + "/a.jpg", dir + "/d.png"}, "All items in the list must have the same file extension"},
    {"not writable", {dir + "/e.xyz"}, "File format \".xyz\" is not supported"},
  };
  for (const Row& r : rows) {
    auto w = Start(r.files);
    QString message;
    // Captures the box's text, then accepts it so the click returns.
    WhenShown("MessageBox", [&message](QWidget& Box) {
      message = static_cast<QMessageBox&>(Box).text();
      static_cast<QMessageBox&>(Box).accept();
    });
    w->findChild<QAbstractButton*>("btnMetadata")->click();
    EXPECT_EQ(message, r.message) << r.name;
    // The message must come before any batch starts.
    EXPECT_FALSE(w->BatchRunning) << r.name;
  }
}

// Two rounds go through the same file dialog and settings dialog. The first round cancels the
// settings, and the second confirms them with a different delimiter.
TEST_F(MainDataCommandsTest, CsvExportTakesTheSettingsDialogsValues)
{
  auto w = Start({dir + "/a.jpg"});
  const QString target = QString::fromStdString(dir + "/out.csv");
  // Cancel in the settings exports nothing, but the values typed are kept.
  AnswerFileDialog(target);
  WhenShown("frmCSVSettings", [](QWidget& Dialog) {
    Dialog.findChild<QLineEdit*>("edtDelimiter")->setText(",");
    Dialog.findChild<QAbstractButton*>("btnCancel")->click();
  });
  w->findChild<QAction*>("mniSaveListCSV")->trigger();
  EXPECT_FALSE(PathExists(dir + "/out.csv"));
  EXPECT_EQ(Config.CsvSettingsSeparator, ",");

  AnswerFileDialog(target);
  WhenShown("frmCSVSettings", [](QWidget& Dialog) {
    Dialog.findChild<QLineEdit*>("edtDelimiter")->setText("|");
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->findChild<QAction*>("mniSaveListCSV")->trigger();
  const std::string csv = testenv::ReadFile(dir + "/out.csv");
  // The file must use the delimiter from the second round only; a comma anywhere would mean the
  // cancelled value leaked into the export.
  EXPECT_NE(csv.find("|"), std::string::npos) << csv;
  EXPECT_EQ(csv.find(","), std::string::npos) << csv;
  EXPECT_NE(csv.find("a.jpg"), std::string::npos) << csv;
}

} // namespace
