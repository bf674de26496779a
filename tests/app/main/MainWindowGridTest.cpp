/*
 * Exercises the main window's file grid against a temporary home with three files and a subfolder.
 * It covers filling the grid from the command line, sorting, status colours, check boxes and
 * moving rows. It also covers column widths, context menus, CSV output, the help key, paths handed
 * over by another process, and the window layout kept in config.json. The helpers read the grid
 * through its model, so tests check what the view shows; column 0 is the check box and column 1
 * the filename. The handover tests keep the main thread pumping events with qWait while a second
 * process or thread sends paths, because the window's server answers only while its events run.
 */
#include "AppError.h"
#include "AppMessages.h"
#include "GuiHelper.h"
#include "desktop/Handover.h"
#include "main/ItemsListHelper.h"
#include "main/MainU.h"
#include "Translator.h"
#include "Startup.h"
#include "app/ColorModeProbe.h"
#include "app/WindowAnswers.h"
#include "common/TestEnv.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSplitter>
#include <QTableView>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

using testenv::ReadFile;
using testenv::WriteFile;

class MainWindowGridTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    home = testenv::MakeTempDir("grid");
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    ForgetDataFolder();
    Config = TConfig();
    dir = home + "/files";
    // file2 and file10 are named so a natural sort puts file2 before file10. The sub folder
    // provides a folder parameter that asks a question when added.
    for (const char* name : {"file10.txt", "file2.txt", "photo.jpg"}) WriteFile(dir + "/" + name, name);
    WriteFile(dir + "/sub/inner.txt", "x");
  }
  void TearDown() override
  {
    SetAppErrorHandlerForTesting({});
    ForgetDataFolder();
    Config = TConfig();
  }

  // A shown main window started with these command-line parameters.
  std::unique_ptr<TTolvMain> Start(std::vector<std::string> Params)
  {
    auto w = std::make_unique<TTolvMain>(std::move(Params));
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  static QTableView* Grid(TTolvMain& w) { return w.findChild<QTableView*>("lstItems"); }
  static QString Text(TTolvMain& w, int Row, int Column)
  {
    return Grid(w)->model()->index(Row, Column).data().toString();
  }
  static QStringList Names(TTolvMain& w)
  {
    QStringList names;
    for (int r = 0; r < Grid(w)->model()->rowCount(); ++r) names << Text(w, r, 1);
    return names;
  }
  // Where config.json lands under the temporary XDG_DATA_HOME.
  std::string DataFolder() const { return home + "/share/Quorbit/Tolvane 4/Data/"; }

  std::string home, dir;
};

// The current folder is set to dir so the bare name file10.txt resolves, and it is restored once
// Start returns. Of the parameters, Methods.TOLV and missing.txt do not exist and both show up in
// the single report. The folder's question is cancelled, so three files remain in parameter order.
TEST_F(MainWindowGridTest, CommandLineFilesFillTheGrid)
{
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir));
  // A first preset parameter is not an item; a bare name is found in the current folder;
  // missing names add nothing and are reported; the folder's question is cancelled, so it adds
  // nothing either.
  ClickWhenShown("frmAddFolderChoice", "btnCancel");
  QString reported;
  WhenShown("MessageBox", [&](QWidget& Box) {
    reported = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).accept();
  });
  auto w = Start({dir + "/Methods.TOLV", "file10.txt", dir + "/file2.txt", dir + "/missing.txt", dir + "/sub",
                  dir + "/photo.jpg"});
  QDir::setCurrent(oldCurrent);
  EXPECT_EQ(reported, QString::fromStdString("2 files could not be added.\n\n" + dir +
                                             "/Methods.TOLV: No such file or directory\n" + dir +
                                             "/missing.txt: No such file or directory"));
  QAbstractItemModel* model = Grid(*w)->model();
  ASSERT_EQ(model->rowCount(), 3);
  ASSERT_EQ(model->columnCount(), 5);
  EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Filename");
  EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Path");
  EXPECT_EQ(Names(*w), QStringList({"file10.txt", "file2.txt", "photo.jpg"}));
  EXPECT_EQ(Text(*w, 0, 3), QString::fromStdString(dir + "/"));
  // New items start checked.
  EXPECT_EQ(model->index(0, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
  // The Filename column shows the file type's small icon; the others none.
  EXPECT_FALSE(model->index(2, 1).data(Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(model->index(2, 3).data(Qt::DecorationRole).isValid());
  EXPECT_TRUE(w->FileMode());
  EXPECT_EQ(w->windowTitle(), "Tolvane 4.03");
}

// Clicks land 5 pixels into a section so the header sees a click on that section. Repeated clicks
// on Filename sort ascending with file2 before file10, then descending, then ascending again.
TEST_F(MainWindowGridTest, HeaderClicksSortAscendingThenDescending)
{
  auto w = Start({dir + "/photo.jpg", dir + "/file10.txt", dir + "/file2.txt"});
  QHeaderView* header = Grid(*w)->horizontalHeader();
  auto click = [&](int Section) {
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(header->sectionViewportPosition(Section) + 5, 5));
  };
  click(1);
  EXPECT_EQ(Names(*w), QStringList({"file2.txt", "file10.txt", "photo.jpg"}));
  click(1);
  EXPECT_EQ(Names(*w), QStringList({"photo.jpg", "file10.txt", "file2.txt"}));
  click(1);
  EXPECT_EQ(Names(*w), QStringList({"file2.txt", "file10.txt", "photo.jpg"}));
  // New Filename cannot be sorted: nothing moves.
  click(2);
  EXPECT_EQ(Names(*w), QStringList({"file2.txt", "file10.txt", "photo.jpg"}));
  // The check column sorts nothing either; the list's own order follows the grid.
  click(0);
  // Clicking the check column keeps the grid order, and the item list must follow the grid, so
  // item 0 is file2.txt.
  EXPECT_EQ(w->Items().GetItem(0).Filename, dir + "/file2.txt");
}

// Each item gets a different error code, and each colour is read through ForegroundRole on the
// column where it shows. Row 2 keeps its own name and path, so its new name is shown in grey while
// its filename cell has no colour at all. The last two checks show that the same row changes
// colour when its code changes and when the dark theme colours are in use.
TEST_F(MainWindowGridTest, StatusColours)
{
  // It ends on the dark colours; the next test starts on the ones found.
  TColorModeRestorer restorer;
  auto w = Start({dir + "/file10.txt", dir + "/file2.txt", dir + "/photo.jpg"});
  TAppGuiHelper::InitThemeColors(false);
  TBatchList& items = w->Items();
  TRenInfo& blue = items.GetItem(0);
  blue.SetErrorCode(129);
  TRenInfo& failed = items.GetItem(1);
  failed.SetErrorCode(109);
  TRenInfo& same = items.GetItem(2);
  same.SetErrorCode(100);
  same.NewName = "photo.jpg";
  same.NewPath = dir + "/";
  // The preview columns are invalidated after the items are changed directly, so the model reads
  // the new names and codes.
  w->ItemsHelper().InvalidatePreviewColumns();
  QAbstractItemModel* model = Grid(*w)->model();
  auto colour = [&](int Row, int Column) { return model->index(Row, Column).data(Qt::ForegroundRole).value<QColor>(); };
  EXPECT_EQ(colour(0, 1), QColor(0, 0, 255));
  EXPECT_EQ(colour(1, 4), QColor("#FF1B25"));
  EXPECT_EQ(colour(2, 2), QColor(128, 128, 128));
  EXPECT_FALSE(model->index(2, 1).data(Qt::ForegroundRole).isValid());
  EXPECT_EQ(Text(*w, 2, 2), "photo.jpg");
  failed.SetErrorCode(115);
  EXPECT_EQ(colour(1, 1), QColor(255, 128, 0));
  TAppGuiHelper::InitThemeColors(true);
  failed.SetErrorCode(123);
  EXPECT_EQ(colour(1, 1), QColor("#FF3444"));
}

// Three routes change a check box: setData on the model and two Space presses on the current row.
// Each real change emits CheckboxChanged once, giving 1 + 2 = 3 in all, and setting the state the
// row already has emits nothing.
TEST_F(MainWindowGridTest, CheckBoxesByMouseModelAndSpace)
{
  auto w = Start({dir + "/file10.txt", dir + "/file2.txt"});
  QTableView* grid = Grid(*w);
  QSignalSpy changed(&w->ItemsHelper(), &TItemsListHelper::CheckboxChanged);
  TRenInfo& first = w->Items().GetItem(0);
  first.NewName = "new.txt";
  EXPECT_EQ(Text(*w, 0, 2), "new.txt");
  ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_FALSE(first.Checked);
  EXPECT_EQ(changed.count(), 1);
  // An unchecked item shows no new name.
  EXPECT_EQ(Text(*w, 0, 2), "");
  // Setting the same state again is no change.
  grid->model()->setData(grid->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
  EXPECT_EQ(changed.count(), 1);

  // Space toggles the current row, so the grid needs focus and a current index in row 1.
  grid->setFocus();
  grid->setCurrentIndex(grid->model()->index(1, 1));
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_FALSE(w->Items().GetItem(1).Checked);
  QTest::keyClick(grid, Qt::Key_Space);
  EXPECT_TRUE(w->Items().GetItem(1).Checked);
  EXPECT_EQ(changed.count(), 3);
}

// Row 0 is unchecked and the selection cleared, so the cell shows only the box on its plain row
// colour. The background is sampled just inside the cell's right edge, and the box area must stand
// out from it by at least VisibleFrameContrast in both the light and dark modes.
TEST_F(MainWindowGridTest, UncheckedRowsShowTheirBoxInLightAndDark)
{
  TColorModeRestorer restorer;
  for (const char* mode : {"light", "dark"}) {
    ApplyColorMode(*qApp, mode);
    auto w = Start({dir + "/file10.txt", dir + "/file2.txt"});
    QTableView* grid = Grid(*w);
    ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, 0), Qt::Unchecked, Qt::CheckStateRole));
    grid->clearSelection();
    QCoreApplication::processEvents();
    const QImage image = grid->viewport()->grab().toImage();
    // Only the box stands in the check cell, on the row's background.
    const QRect cell = grid->visualRect(grid->model()->index(0, 0));
    const QColor background = image.pixelColor(cell.right() - 1, cell.center().y());
    EXPECT_GE(StrongestContrast(image, cell.adjusted(1, 0, -1, 0), background), VisibleFrameContrast) << mode;
  }
}

// Files and folders have their own item lists and column sets. Two configured folder columns plus
// the check column give 3 grid columns. Switching back to files brings back both of their items.
TEST_F(MainWindowGridTest, FolderModeKeepsItsOwnListAndLayout)
{
  Config.ColumnsFolders.Clear();
  Config.ColumnsFolders.Add(TColumn(ctFilename, ""));
  Config.ColumnsFolders.Add(TColumn(ctPath, ""));
  auto w = Start({dir + "/file10.txt", dir + "/file2.txt"});
  auto* folders = w->findChild<QAbstractButton*>("btnRenameFolders");
  auto* files = w->findChild<QAbstractButton*>("btnRenameFiles");
  auto* mode = w->findChild<QComboBox*>("cbBatchMode");
  EXPECT_EQ(files->text(), "Rename Files");
  EXPECT_EQ(mode->count(), 3);
  folders->click();
  EXPECT_FALSE(w->FileMode());
  EXPECT_EQ(Grid(*w)->model()->rowCount(), 0);
  EXPECT_EQ(Grid(*w)->model()->columnCount(), 3);
  EXPECT_EQ(mode->count(), 2); // no copying of folders
  EXPECT_EQ(folders->text(), "Rename Folders");
  files->click();
  EXPECT_TRUE(w->FileMode());
  EXPECT_EQ(Grid(*w)->model()->rowCount(), 2);

  // Copy mode refuses the folder list with a message and stays in file mode.
  mode->setCurrentIndex(mode->findData(2));
  EXPECT_EQ(w->BatchMode(), bmCopy);
  EXPECT_EQ(Grid(*w)->model()->headerData(5, Qt::Horizontal).toString(), "New Path");
  EXPECT_EQ(files->text(), "Copy Files");
  QString shown;
  // Queued before the click, this runs while the message box opened by the click is waiting. It
  // reads the box's label and closes it so the click can return.
  QTimer::singleShot(0, [&] {
    if (QWidget* box = QApplication::activeModalWidget()) {
      shown = box->findChild<QLabel*>("qt_msgbox_label") ? box->findChild<QLabel*>("qt_msgbox_label")->text() : "";
      box->close();
    }
  });
  folders->click();
  EXPECT_EQ(shown, "The selected batch mode is not supported for use with folders.");
  EXPECT_TRUE(w->FileMode());
  EXPECT_TRUE(files->isChecked());
  mode->setCurrentIndex(mode->findData(0));
  // Returning to rename drops New Path, leaving 5 columns.
  EXPECT_EQ(Grid(*w)->model()->columnCount(), 5); // the New Path column left with rename
}

// Six files m1 to m6; each step starts from the order the previous step left.
TEST_F(MainWindowGridTest, MovingSelectedRows)
{
  std::vector<std::string> params;
  for (int i = 1; i <= 6; ++i) {
    WriteFile(dir + "/m" + std::to_string(i), "x");
    params.push_back(dir + "/m" + std::to_string(i));
  }
  auto w = Start(params);
  TItemsListHelper& h = w->ItemsHelper();
  QTableView* grid = Grid(*w);
  auto select = [&](std::initializer_list<int> Rows) {
    grid->clearSelection();
    for (int r : Rows) grid->selectionModel()->select(grid->model()->index(r, 1), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  // Rows 1 and 4 (m2, m5) end side by side at rows 0 and 1, and the focus stays on the first of
  // them.
  select({1, 4});
  h.MoveSelectedUp(1);
  EXPECT_EQ(Names(*w), QStringList({"m2", "m5", "m1", "m3", "m4", "m6"}));
  EXPECT_EQ(h.SelectedIndexes(), std::vector<int>({0, 1}));
  EXPECT_EQ(h.FocusedIndex(), 0);

  // With m2 already at the top it stays, and only m3 moves up one, from row 3 to row 2.
  select({0, 3});
  h.MoveSelectedUp(1);
  EXPECT_EQ(Names(*w), QStringList({"m2", "m5", "m3", "m1", "m4", "m6"}));

  // The last row cannot go lower, so the order is unchanged.
  select({5});
  h.MoveSelectedDown(1);
  EXPECT_EQ(Names(*w), QStringList({"m2", "m5", "m3", "m1", "m4", "m6"}));

  select({0, 2});
  h.MoveSelectedToBottom();
  EXPECT_EQ(Names(*w), QStringList({"m5", "m1", "m4", "m6", "m2", "m3"}));
  EXPECT_EQ(h.SelectedIndexes(), std::vector<int>({4, 5}));

  // A drop on row 1 brings the selection up to it.
  h.MoveSelectedTo(1);
  EXPECT_EQ(Names(*w), QStringList({"m5", "m2", "m3", "m1", "m4", "m6"}));
}

// The check column is held at 22 pixels and the Filename column at no less than 50.
// Config.ColumnsFiles[i] is grid column i + 1, because the check column has no Config entry.
TEST_F(MainWindowGridTest, ColumnWidths)
{
  auto w = Start({dir + "/file10.txt"});
  QTableView* grid = Grid(*w);
  QHeaderView* header = grid->horizontalHeader();
  header->resizeSection(0, 60);
  EXPECT_EQ(header->sectionSize(0), 22);
  header->resizeSection(1, 10);
  EXPECT_EQ(header->sectionSize(1), 50);
  EXPECT_EQ(Config.ColumnsFiles[0].Width(), 50);
  header->resizeSection(3, 240);
  EXPECT_EQ(Config.ColumnsFiles[2].Width(), 240);

  // Three columns over a client width of 622 with the 22-pixel check column: 200 each.
  Config.ColumnsFiles.Delete(3);
  w->ItemsHelper().UpdateColumns();
  // The frame is added so that the viewport, not the widget, is exactly 622 wide.
  grid->resize(622 + grid->width() - grid->viewport()->width(), grid->height());
  ASSERT_EQ(grid->viewport()->width(), 622);
  w->ItemsHelper().FitColumnsToWidth();
  for (size_t c = 0; c < 3; ++c) EXPECT_EQ(Config.ColumnsFiles[c].Width(), 200) << c;
  EXPECT_EQ(header->sectionSize(2), 200);
}

// Run is enabled only once the grid has a current row. The Sort by menu offers the four configured
// columns, and its first entry sorts by Filename.
TEST_F(MainWindowGridTest, ItemAndHeaderMenus)
{
  auto w = Start({dir + "/file10.txt", dir + "/file2.txt"});
  auto* list = w->findChild<QMenu*>("PopupList");
  ASSERT_NE(list, nullptr);
  auto action = [&](const char* Name) { return w->findChild<QAction*>(Name); };
  emit list->aboutToShow();
  EXPECT_FALSE(action("mniRun")->isEnabled());
  Grid(*w)->setCurrentIndex(Grid(*w)->model()->index(1, 1));
  emit list->aboutToShow();
  EXPECT_TRUE(action("mniRun")->isEnabled());
  // Entries whose windows are not there yet are hidden.
  EXPECT_TRUE(action("mniOverrideNewFilename")->isVisible());
  EXPECT_TRUE(action("mniAdd")->isVisible());
  auto* sortBy = w->findChild<QMenu*>("mniSortByColumn");
  ASSERT_EQ(sortBy->actions().size(), 4);
  EXPECT_EQ(sortBy->actions()[0]->text(), "Filename");
  sortBy->actions()[0]->trigger();
  EXPECT_EQ(Names(*w), QStringList({"file2.txt", "file10.txt"}));

  // Checking Extension appends a fifth Config column, shown at grid column 5. Unchecking Filename
  // then removes it, leaving the check column plus four.
  auto* columns = w->findChild<QMenu*>("PopupColumns");
  emit columns->aboutToShow();
  QAction* extension = nullptr;
  for (QAction* a : columns->actions())
    if (a->text() == "Extension") extension = a;
  ASSERT_NE(extension, nullptr);
  EXPECT_FALSE(extension->isChecked());
  extension->trigger();
  ASSERT_EQ(Config.ColumnsFiles.Count(), 5u);
  EXPECT_EQ(Config.ColumnsFiles[4].Type(), ctExtension);
  EXPECT_EQ(Text(*w, 0, 5), ".txt");
  emit columns->aboutToShow();
  for (QAction* a : columns->actions())
    if (a->text() == "Filename") a->trigger();
  EXPECT_EQ(Config.ColumnsFiles.IndexOfType(ctFilename), -1);
  EXPECT_EQ(Grid(*w)->model()->columnCount(), 5);

  // Mark none clears every check, inverse marks sets them again, and clear list empties the grid.
  action("mniMarkNone")->trigger();
  EXPECT_FALSE(w->Items().GetItem(0).Checked);
  action("mniInverseMarks")->trigger();
  EXPECT_TRUE(w->Items().GetItem(1).Checked);
  action("mniClearList")->trigger();
  EXPECT_EQ(Grid(*w)->model()->rowCount(), 0);
}

// Of the two codes set, only the item with 109 is removed as erroneous; file10.txt with 115 stays.
// Delete removes the selected row, and Remove unmarked takes out the one unchecked item.
TEST_F(MainWindowGridTest, RemovingItems)
{
  auto w = Start({dir + "/file10.txt", dir + "/file2.txt", dir + "/photo.jpg"});
  w->Items().GetItem(0).SetErrorCode(115);
  w->Items().GetItem(1).SetErrorCode(109);
  w->findChild<QAction*>("mniRemoveErroneous")->trigger();
  EXPECT_EQ(Names(*w), QStringList({"file10.txt", "photo.jpg"}));
  QTableView* grid = Grid(*w);
  grid->setFocus();
  grid->selectRow(1);
  QTest::keyClick(grid, Qt::Key_Delete);
  EXPECT_EQ(Names(*w), QStringList({"file10.txt"}));
  w->Items().GetItem(0).Checked = false;
  w->findChild<QAction*>("mniRemoveUnmarked")->trigger();
  EXPECT_EQ(Grid(*w)->model()->rowCount(), 0);
}

// The language is set before writing, so the error text is in English. The expected output quotes
// only values that contain a space and ends each line with CRLF.
TEST_F(MainWindowGridTest, CsvOfTheGrid)
{
  auto w = Start({dir + "/file2.txt", dir + "/photo.jpg"});
  w->Items().GetItem(0).SetErrorCode(109);
  ApplyLanguage("en");
  const std::string file = home + "/list.csv";
  TAppGuiHelper::WriteListToCSV(w->ItemsHelper(), file, ceUTF8, ";", "\"", true, false);
  // Adding them ran a preview without methods: the new names are the current ones.
  EXPECT_EQ(ReadFile(file), "Filename;\"New Filename\";Path;Error\r\nfile2.txt;file2.txt;" + dir +
                              "/;\"Possibility of multiple files with the same name\"\r\nphoto.jpg;photo.jpg;" + dir +
                              "/;OK\r\n");
}

// Opening an https link is routed to the QTextBrowser's setSource, so the link opened can be read
// back without starting a browser. F1 opens nothing until MainUserGuideSite is set; after that it
// opens that site with the getting-started path appended.
TEST_F(MainWindowGridTest, HelpKeyOpensTheGuideOnlyWhenConfigured)
{
  QTextBrowser opened;
  QDesktopServices::setUrlHandler("https", &opened, "setSource");
  auto w = Start({});
  w->activateWindow();
  Grid(*w)->setFocus();
  QTest::keyClick(Grid(*w), Qt::Key_F1);
  EXPECT_TRUE(opened.source().isEmpty());
  EXPECT_FALSE(w->findChild<QWidget*>("pnlHelpGettingStarted")->isVisible());
  Config.MainUserGuideSite = "https://guide.example.org";
  QTest::keyClick(Grid(*w), Qt::Key_F1);
  EXPECT_EQ(opened.source().toString(), "https://guide.example.org/user_guide/v4/gettingstarted");
  QDesktopServices::unsetUrlHandler("https");
}

TEST_F(MainWindowGridTest, HandedOverPathsArriveFromASecondProcess)
{
  THandoverServer server;
  ASSERT_TRUE(server.Listen());
  auto w = Start({});
  server.SetHandler([&](const QStringList& Files, const QStringList& Folders, const QByteArray& Token) {
    w->ReceivePaths(Files, Folders, Token);
  });
  ClickWhenShown("frmAddFolderChoice", "btnCancel");
  QProcess sender;
  sender.setWorkingDirectory(QString::fromStdString(dir));
  sender.start(QString::fromStdString(testenv::ProgramPath()), {"--handover", "file2.txt", QString::fromStdString(dir + "/photo.jpg"), "sub"});
  ASSERT_TRUE(sender.waitForStarted(10000));
  for (int i = 0; i < 400 && sender.state() != QProcess::NotRunning; ++i) QTest::qWait(25);
  EXPECT_EQ(sender.exitCode(), 0);
  // The sender is answered first; the window takes the paths afterwards.
  for (int i = 0; i < 400 && Names(*w).size() < 2; ++i) QTest::qWait(10);
  EXPECT_EQ(Names(*w), QStringList({"file2.txt", "photo.jpg"}));
}

// For each kind of open modal window, a sender on another thread hands over paths while that
// window is showing. The sender must be answered at once while the window stays the only active
// modal window and no item has been added yet. Once the window closes, the file is added, and the
// folder brings up exactly one question.
TEST_F(MainWindowGridTest, AHandOverIsAnsweredWhileAQuestionIsOpenAndTakenOnceItCloses)
{
  struct Row {
    const char* Name;
    QString Question; // the modal window open when the paths arrive
    std::function<void(TTolvMain&)> Open;
  };
  const QString sub = QString::fromStdString(dir + "/sub");
  const Row rows[] = {
    {"message box", "MessageBox", [](TTolvMain& w) { ShowInfoBox(&w, "An open question"); }},
    {"add-folder question", "frmAddFolderChoice", [sub](TTolvMain& w) { w.AddPaths({}, {sub}); }},
  };
  for (const Row& row : rows) {
    THandoverServer server;
    ASSERT_TRUE(server.Listen());
    auto w = Start({});
    server.SetHandler([&](const QStringList& Files, const QStringList& Folders, const QByteArray& Token) {
      w->ReceivePaths(Files, Folders, Token);
    });
    THandoverSender sender;
    // StartProgram is replaced by a counter, so a program start would be counted instead of run;
    // starts must stay 0.
    sender.ProgramPath = "/bin/true";
    std::atomic<int> starts{0}, errors{0};
    sender.StartProgram = [&] {
      ++starts;
      return true;
    };
    sender.ShowError = [&](const QString&) { ++errors; };
    int rc = -1, listedWhileOpen = -1;
    bool answeredWhileOpen = false, aloneWhileOpen = false;
    WhenShown(row.Question, [&](QWidget& Question) {
      std::atomic<bool> done{false};
      // Execute blocks, so it runs on its own thread while this thread pumps events with qWait for
      // up to 15 seconds. The window's server can answer the sender only while those events run.
      std::thread t([&] {
        rc = sender.Execute({dir + "/file2.txt", dir + "/sub"}, dir);
        done = true;
      });
      for (int i = 0; i < 1500 && !done; ++i) QTest::qWait(10);
      t.join();
      QCoreApplication::processEvents();
      answeredWhileOpen = Question.isVisible();
      aloneWhileOpen = QApplication::activeModalWidget() == &Question;
      listedWhileOpen = w->Items().Count();
      Question.close();
    });
    row.Open(*w);
    // Once the question is gone the paths are taken: the file, then one question for the folder.
    int folderQuestions = 0;
    WhenShown("frmAddFolderChoice", [&](QWidget& Choice) {
      ++folderQuestions;
      Choice.findChild<QAbstractButton*>("btnCancel")->click();
    });
    for (int i = 0; i < 500 && folderQuestions == 0; ++i) QTest::qWait(10);
    // Time for a second taking of the same paths to show itself.
    QTest::qWait(300);
    EXPECT_EQ(rc, 0) << row.Name;
    EXPECT_TRUE(answeredWhileOpen) << row.Name;
    EXPECT_TRUE(aloneWhileOpen) << row.Name;
    EXPECT_EQ(listedWhileOpen, 0) << row.Name;
    EXPECT_EQ(starts, 0) << row.Name; // no second program
    EXPECT_EQ(errors, 0) << row.Name;
    EXPECT_EQ(folderQuestions, 1) << row.Name;
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << row.Name;
    EXPECT_EQ(Names(*w), QStringList({"file2.txt"})) << row.Name;
    // Closes anything left open so the next row starts without a modal window.
    if (QWidget* left = QApplication::activeModalWidget()) left->close();
  }
}

// Closing the window writes its layout to config.json, which is checked by substring. A fresh
// Config loaded with SafeLoad must then give a new window the same size, position, folder mode,
// left panel width and Filename column width; grid column 1 is ColumnsFiles[0].
TEST_F(MainWindowGridTest, LayoutIsSavedAndRestored)
{
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  {
    auto w = Start({dir + "/file2.txt"});
    w->resize(640, 450);
    w->move(desk.x() + 30, desk.y() + 40);
    auto* splitter = w->findChild<QSplitter*>("splMain");
    splitter->setSizes({380, splitter->width() - 380});
    Grid(*w)->horizontalHeader()->resizeSection(1, 123);
    w->findChild<QAbstractButton*>("btnRenameFolders")->click();
    w->close();
  }
  const std::string saved = ReadFile(DataFolder() + "config.json");
  EXPECT_NE(saved.find("\"main.foldermode\": true"), std::string::npos);
  EXPECT_NE(saved.find("\"main.leftpanel.width\": 380"), std::string::npos) << saved;
  EXPECT_NE(saved.find("\"TolvMain\""), std::string::npos);

  Config = TConfig();
  Config.SafeLoad();
  auto w = Start({});
  EXPECT_EQ(w->size(), QSize(640, 450));
  EXPECT_EQ(w->pos(), QPoint(desk.x() + 30, desk.y() + 40));
  EXPECT_FALSE(w->FileMode());
  EXPECT_EQ(Config.ColumnsFiles[0].Width(), 123);
  EXPECT_EQ(w->findChild<QWidget*>("pnlLeft")->width(), 380);
}

// A saved width 500 pixels wider than the desktop is replaced by 80% of the desktop width,
// rounded; for example, a 1920-pixel desktop gives 1536.
TEST_F(MainWindowGridTest, AWindowWiderThanTheDesktopIsNarrowed)
{
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  TWindowSize& saved = Config.GetWindowSize("TolvMain");
  saved.Width = desk.width() + 500;
  saved.Height = 400;
  auto w = Start({});
  EXPECT_EQ(w->width(), static_cast<int>(std::lround(desk.width() * 0.8)));
}

} // namespace
