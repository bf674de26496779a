/*
 * Tests how the main window TTolvMain turns paths into list items through AddPaths, AddFilesToList
 * and AddFolderToList, through dropped URLs, through the Add buttons with their dialogs, through
 * the command line and through the folder panel. Each case starts a shown window on temporary
 * settings, writes files under a temporary folder, and answers dialogs by object name through
 * WhenShown. It then compares the listed filenames, the grid rows and the message texts. Adding
 * handles events while it runs, so timers started before a call can inspect the window and the
 * progress window mid-call. TShowRecorder notes every top-level window that shows, to check when
 * the progress window appears and what it displays.
 */
#include "dialogs/AddDirU.h"
#include "main/FolderPanel.h"
#include "main/MainU.h"
#include "dialogs/ProgressAddU.h"
#include "main/ShellTree.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QRadioButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

using testenv::WriteFile;

// Remembers every top-level window that shows, with the progress window's bar and text.
class TShowRecorder : public QObject {
public:
  // Maximum stays -1 and Text stays empty for windows that have no progress bar or no label of
  // those names.
  struct TShown {
    QString Name;
    int Maximum = -1;
    QString Text;
  };
  // The filter sits on the application, so every object's events pass through it while the
  // recorder lives; the destructor removes it.
  TShowRecorder() { qApp->installEventFilter(this); }
  ~TShowRecorder() override { qApp->removeEventFilter(this); }
  std::vector<TShown> Shown;
  QStringList Names() const
  {
    QStringList names;
    for (const TShown& s : Shown) names << s.Name;
    return names;
  }

protected:
  // Bar maximum and label text are read at the moment of showing, so later updates are not
  // captured; returning false lets the event continue normally.
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    auto* w = qobject_cast<QWidget*>(Watched);
    if (Event->type() == QEvent::Show && w && w->isWindow()) {
      TShown s;
      s.Name = w->objectName();
      if (auto* bar = w->findChild<QProgressBar*>("ProgressBar1")) s.Maximum = bar->maximum();
      if (auto* label = w->findChild<QLabel*>("lblAddingFiles")) s.Text = label->text();
      Shown.push_back(s);
    }
    return false;
  }
};

class AddItemsTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    dir = testenv::MakeTempDir("add");
  }

  std::unique_ptr<TTolvMain> Start()
  {
    // processEvents lets work posted while the window was showing run before the case continues.
    auto w = std::make_unique<TTolvMain>();
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  // Count files f000.txt ... in dir, with Count bytes each so sizes tell them apart.
  std::vector<std::string> MakeFiles(int Count, const std::string& Folder)
  {
    std::vector<std::string> paths;
    for (int i = 0; i < Count; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/f%03d.txt", i);
      WriteFile(Folder + name, std::string(static_cast<size_t>(i + 1), 'x'));
      paths.push_back(Folder + name);
    }
    return paths;
  }
  static std::vector<std::string> ListedPaths(TTolvMain& w)
  {
    std::vector<std::string> paths;
    // The paths come back in list order, which is what the cases compare.
    for (int i = 0; i < w.Items().Count(); ++i) paths.push_back(w.Items().GetItem(i).Filename);
    return paths;
  }
  static int GridRows(TTolvMain& w) { return w.findChild<QTableView*>("lstItems")->model()->rowCount(); }
  // Answers the next message box with OK and keeps its text.
  static void ReadMessage(QString& Text)
  {
    // Text is captured by reference, so the caller's string must outlive the box.
    WhenShown("MessageBox", [&Text](QWidget& Box) {
      Text = static_cast<QMessageBox&>(Box).text();
      static_cast<QMessageBox&>(Box).accept();
    });
  }
  static void Drop(TTolvMain& w, const QStringList& Paths)
  {
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& p : Paths) urls << QUrl::fromLocalFile(p);
    urls << QUrl("https://example.org/remote.txt"); // not a local file: ignored
    data.setUrls(urls);
    // Entering over the grid reaches the window, which takes file drops.
    QWidget* viewport = w.findChild<QTableView*>("lstItems")->viewport();
    // Enter goes to the viewport and the drop goes to the window itself; the ASSERTs only leave
    // this void helper, not the calling case.
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
    ASSERT_TRUE(drop.isAccepted());
    QCoreApplication::processEvents(); // the drop's paths are taken after it ends
  }

  std::string dir;
};

TEST_F(AddItemsTest, PathsBecomeItemsWithTheirFileInformation)
{
  auto w = Start();
  const std::vector<std::string> files = MakeFiles(3, dir);
  QString message;
  ReadMessage(message);
  // The same file twice in one call: one item and one report.
  w->AddPaths({QString::fromStdString(files[1]), QString::fromStdString(files[0]), QString::fromStdString(files[1])}, {});
  // The list keeps the order of the call, not sorted order, and the second copy of files[1] is
  // dropped.
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({files[1], files[0]}));
  EXPECT_EQ(message, "1 of the items are already in the list");
  // files[1] holds 2 bytes and files[0] holds 1, so the sizes show each item read its own file.
  EXPECT_EQ(w->Items().GetItem(0).Size, 2);
  EXPECT_EQ(w->Items().GetItem(1).Size, 1);
  // Each item points back to the list that owns it.
  EXPECT_EQ(w->Items().GetItem(0).OwnerItems, &w->Items().Items());
  EXPECT_EQ(GridRows(*w), 2);
  EXPECT_EQ(w->findChild<QLabel*>("lblStatusItemCount")->text(), "   2 Items");

  // Relative paths are taken from the current folder; an empty path is skipped silently.
  const QString old = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir));
  // The empty path produces no message; only f002.txt is added, resolved against dir.
  w->AddFilesToList(std::vector<std::string>{"", "f002.txt"});
  QDir::setCurrent(old);
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({files[1], files[0], files[2]}));
  // On Linux a shortcut's extension means nothing: ".LNK" files are ordinary files.
  WriteFile(dir + "/link.LNK", "l");
  w->AddFilesToList(std::vector<std::string>{dir + "/link.LNK"});
  EXPECT_EQ(w->Items().Count(), 4);
}

TEST_F(AddItemsTest, TheProgressWindowShowsFromElevenPathsAndDisablesTheWindow)
{
  auto w = Start();
  const std::vector<std::string> files = MakeFiles(23, dir);
  {
    TShowRecorder shown;
    // Ten paths stay below the threshold, so no progress window shows.
    w->AddFilesToList(std::vector<std::string>(files.begin(), files.begin() + 10));
    EXPECT_FALSE(shown.Names().contains("ProgressAdd"));
  }
  // The list is cleared so the next count starts from zero.
  w->findChild<QAbstractButton*>("btnClearList")->click();
  TShowRecorder shown;
  bool disabledWhileAdding = false, cancelSeen = false;
  // A zero-time single shot only fires once adding processes events, so it sees the window
  // disabled and the progress window's Cancel enabled mid-add.
  QTimer::singleShot(0, [&] {
    disabledWhileAdding = !w->isEnabled();
    TProgressAdd* progress = w->ProgressAdd();
    cancelSeen = progress && progress->isVisible() && progress->findChild<QAbstractButton*>("btnCancel")->isEnabled();
  });
  // 11 paths: adding shows the window; reading 11 items does not (that takes 12).
  w->AddFilesToList(std::vector<std::string>(files.begin(), files.begin() + 11));
  ASSERT_EQ(shown.Shown.size(), 1u);
  EXPECT_EQ(shown.Shown[0].Name, "ProgressAdd");
  // The bar's maximum equals the number of paths, 11.
  EXPECT_EQ(shown.Shown[0].Maximum, 11);
  EXPECT_EQ(shown.Shown[0].Text, "Adding files...");
  EXPECT_TRUE(disabledWhileAdding);
  EXPECT_TRUE(cancelSeen);
  // After adding, the window is enabled again and no progress window is kept.
  EXPECT_TRUE(w->isEnabled());
  EXPECT_EQ(w->ProgressAdd(), nullptr);
  EXPECT_EQ(w->Items().Count(), 11);

  // 12 more: both passes show it.
  shown.Shown.clear();
  // Twelve paths cross both thresholds, so two windows show; the second, for reading the file
  // information, has a maximum of 12.
  w->AddFilesToList(std::vector<std::string>(files.begin() + 11, files.end()));
  ASSERT_EQ(shown.Shown.size(), 2u);
  EXPECT_EQ(shown.Shown[1].Maximum, 12);
  EXPECT_EQ(shown.Shown[1].Text, "Analyzing files...");
  EXPECT_EQ(w->Items().GetItem(22).Size, 23);
}

TEST_F(AddItemsTest, ACancelledAddLeavesTheListAsItWas)
{
  auto w = Start();
  const std::vector<std::string> kept = MakeFiles(3, dir);
  w->AddFilesToList(kept);
  const std::string many = testenv::MakeTempDir("many");
  std::vector<std::string> paths;
  // These 500 names are never created in the empty folder; they only give the add a long run to
  // cancel.
  for (int i = 0; i < 500; ++i) paths.push_back(many + "/n" + std::to_string(i));
  // Cancel once the bar has passed 100 of the 500 paths.
  int cancelledAt = -1;
  // The timer lives on the heap because its own handler stops it; it is deleted only after adding
  // returns.
  auto* watch = new QTimer;
  QObject::connect(watch, &QTimer::timeout, [&] {
    TProgressAdd* progress = w->ProgressAdd();
    // Until the progress window exists and has reached 100, each tick returns without acting.
    if (!progress || progress->Position() < 100) return;
    cancelledAt = progress->Position();
    progress->findChild<QAbstractButton*>("btnCancel")->click();
    watch->stop();
  });
  watch->start(0);
  w->AddFilesToList(paths);
  delete watch;
  EXPECT_EQ(cancelledAt, 105);
  // After the cancel the list holds only the three earlier files, and the grid agrees.
  EXPECT_EQ(ListedPaths(*w), kept);
  EXPECT_EQ(GridRows(*w), 3);
  EXPECT_TRUE(w->isEnabled());
  // The same paths can be added afterwards: nothing of them stayed in the list's index.
  w->AddFilesToList(std::vector<std::string>(paths.begin(), paths.begin() + 2));
  // 3 kept + 2 new = 5.
  EXPECT_EQ(w->Items().Count(), 5);
}

TEST_F(AddItemsTest, TheListLimitRefusesTheWholeCall)
{
  auto w = Start();
  Config.MainListLimit = 25000;
  // Items are added straight to the list, without going through the add path.
  for (int i = 0; i < 24990; ++i) w->Items().Add(std::make_unique<TRenInfo>(dir + "/x" + std::to_string(i), true));
  QString message;
  ReadMessage(message);
  // 24990 + 11 = 25001 exceeds the limit of 25000, so the whole call is refused and nothing of it
  // is added.
  w->AddFilesToList(MakeFiles(11, dir));
  EXPECT_EQ(message, "Cannot add files.\n\nYou cannot load more than 25000 items into the list.");
  EXPECT_EQ(w->Items().Count(), 24990);
  // 24990 + 10 = 25000 is exactly the limit and is accepted.
  w->AddFilesToList(MakeFiles(10, dir));
  EXPECT_EQ(w->Items().Count(), 25000);
}

TEST_F(AddItemsTest, NamesThatAreNotUtf8AreSkippedAndReported)
{
  auto w = Start();
  WriteFile(dir + "/good.txt", "g");
  // The message shows each invalid byte as U+FFFD: two bytes here give two replacement characters.
  WriteFile(dir + "/bad\xff\xfe.txt", "b");
  QString message;
  ReadMessage(message);
  // Arguments, as in the rows of the mask test below: folder list, recurse, mask, expression, and
  // whether to keep the non-matching names.
  w->AddFolderToList({QString::fromStdString(dir)}, false, "*.txt", "", false);
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/good.txt"}));
  EXPECT_EQ(message, QString::fromStdString("1 files could not be added.\n\n" + dir +
                                            "/bad\uFFFD\uFFFD.txt: the name is not valid UTF-8"));
}

TEST_F(AddItemsTest, CommandLineNamesThatCannotBeAddedAreReportedWithTheirReasons)
{
  WriteFile(dir + "/good.txt", "g");
  WriteFile(dir + "/bad\xff.txt", "b");
  QString message;
  ReadMessage(message);
  // A bare name is looked up in the current folder, and named with it.
  const QString oldCurrent = QDir::currentPath();
  QDir::setCurrent(QString::fromStdString(dir));
  // The names are given to the constructor as a command line; the current folder is restored only
  // after the posted start-up work has handled them.
  TTolvMain w({"bad\xff.txt", dir + "/good.txt", dir + "/gone.txt", dir + "/gone.tolv"});
  w.show();
  QCoreApplication::processEvents();
  QDir::setCurrent(oldCurrent);
  EXPECT_EQ(ListedPaths(w), std::vector<std::string>({dir + "/good.txt"}));
  // Failures are listed in the order given, each with its reason, after the count of 3.
  EXPECT_EQ(message, QString::fromStdString("3 files could not be added.\n\n" + dir +
                                            "/bad\uFFFD.txt: the name is not valid UTF-8\n" + dir +
                                            "/gone.txt: No such file or directory\n" + dir +
                                            "/gone.tolv: No such file or directory"));
}

TEST_F(AddItemsTest, MasksAndExpressionsChooseTheFilesOfFolders)
{
  auto w = Start();
  for (const char* name : {"a.txt", "b.jpg", "c.png", "d.TXT", "sub/e.txt", "sub/f.jpg"}) WriteFile(dir + "/" + name, "x");
  const QStringList folder{QString::fromStdString(dir)};
  struct {
    const char* Name;
    bool Recurse;
    const char* Mask;
    const char* RegEx;
    bool NotMatching;
    std::vector<std::string> Expected;
  } rows[] = {
    {"two masks ending in ;", false, "*.txt;*.jpg;", "", false, {"a.txt", "b.jpg", "d.TXT"}},
    {"empty mask is every file", false, "", "", false, {"a.txt", "b.jpg", "c.png", "d.TXT"}},
    {"recursion", true, "*.jpg", "", false, {"b.jpg", "sub/f.jpg"}},
    {"expression", true, "*.*", "^[ab]", false, {"a.txt", "b.jpg"}},
    {"expression not matching", false, "*.*", "^[ab]", true, {"c.png", "d.TXT"}},
  };
  for (const auto& row : rows) {
    // Clearing before each row keeps results from adding up across rows.
    w->findChild<QAbstractButton*>("btnClearList")->click();
    w->AddFolderToList(folder, row.Recurse, row.Mask, row.RegEx, row.NotMatching);
    std::vector<std::string> expected;
    for (const std::string& name : row.Expected) expected.push_back(dir + "/" + name);
    EXPECT_EQ(ListedPaths(*w), expected) << row.Name;
  }
}

TEST_F(AddItemsTest, DroppedFilesComeFirstThenTheFolderQuestion)
{
  auto w = Start();
  // The choice below asks for files of the dropped folder, with subfolders and a mask.
  for (const char* name : {"z.txt", "a.txt", "folder/in1.txt", "folder/deep/in2.txt"}) WriteFile(dir + "/" + name, "x");
  std::vector<std::string> listedWhenAsked;
  WhenShown("frmAddFolderChoice", [&](QWidget& Choice) {
    // The list is read while the folder choice is open, to show the dropped files were already in
    // it.
    listedWhenAsked = ListedPaths(*w);
    Choice.findChild<QRadioButton*>("rbAddFiles")->setChecked(true);
    Choice.findChild<QCheckBox*>("chkIncludeSubfolders")->setChecked(true);
    Choice.findChild<QLineEdit*>("edtMask")->setText("*.txt");
    Choice.findChild<QAbstractButton*>("btnOK")->click();
  });
  Drop(*w, {QString::fromStdString(dir + "/z.txt"), QString::fromStdString(dir + "/folder"),
            QString::fromStdString(dir + "/a.txt"), QString::fromStdString(dir + "/missing.txt")});
  // Sorted by name, as main.dragdrop.sort is on by default.
  EXPECT_EQ(listedWhenAsked, std::vector<std::string>({dir + "/a.txt", dir + "/z.txt"}));
  // The files directly in folder come before those of its subfolder; missing.txt does not appear
  // anywhere.
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/a.txt", dir + "/z.txt", dir + "/folder/in1.txt",
                                                       dir + "/folder/deep/in2.txt"}));
  EXPECT_TRUE(w->FileMode());
  // The mask typed in the choice is remembered in Config.
  EXPECT_EQ(Config.AddFolderChoiceMask, "*.txt");
}

TEST_F(AddItemsTest, ADropWaitsForARunningBatch)
{
  auto w = Start();
  WriteFile(dir + "/late.txt", "x");
  // While BatchRunning is set, the drop is held back instead of adding.
  w->BatchRunning = true; // as inside a run that processes its events
  Drop(*w, {QString::fromStdString(dir + "/late.txt")});
  EXPECT_EQ(w->Items().Count(), 0);
  w->BatchRunning = false;
  // Polls for up to 200 × 10 ms = 2 s for the held-back drop to be added after the batch flag
  // clears.
  for (int i = 0; i < 200 && w->Items().Count() == 0; ++i) QTest::qWait(10);
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/late.txt"}));
}

TEST_F(AddItemsTest, FilesButtonInFolderModeAddsTheChosenFolders)
{
  auto w = Start();
  WriteFile(dir + "/one/x", "x");
  WriteFile(dir + "/two/x", "x");
  w->SetFileMode(false);
  bool filtersHidden = false;
  WhenShown("AddDir", [&](QWidget& Dialog) {
    auto& add = static_cast<TAddDir&>(Dialog);
    // In folder mode, the mask and subfolder controls of the folder dialog are hidden.
    filtersHidden = !add.findChild<QWidget*>("edtMask")->isVisible() && !add.findChild<QWidget*>("chkIncludeSubFolders")->isVisible();
    ASSERT_TRUE(add.SelectPath(QString::fromStdString(dir + "/two")));
    auto* tree = add.findChild<TShellTree*>("treeFolders");
    // child(0) of two's parent is the folder one; it is added to the selection beside the current
    // folder two.
    tree->selectionModel()->select(tree->indexFromItem(tree->currentItem()->parent()->child(0)), QItemSelectionModel::Select);
    add.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->findChild<QAbstractButton*>("btnAddFiles")->click();
  EXPECT_TRUE(filtersHidden);
  // The current folder comes first, then the extra selection, and both are folder items.
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/two", dir + "/one"}));
  EXPECT_FALSE(w->Items().GetItem(0).isFile);
}

TEST_F(AddItemsTest, DroppedFoldersCanBecomeFolderItems)
{
  auto w = Start();
  WriteFile(dir + "/top/mid/low/x.txt", "x");
  WhenShown("frmAddFolderChoice", [](QWidget& Choice) {
    Choice.findChild<QRadioButton*>("rbAddFolders")->setChecked(true);
    Choice.findChild<QCheckBox*>("chkAddRootFolders")->setChecked(true);
    Choice.findChild<QCheckBox*>("chkAddSubfolders")->setChecked(true);
    Choice.findChild<QAbstractButton*>("btnOK")->click();
  });
  // The trailing slash of the dropped folder does not change the paths that are listed.
  Drop(*w, {QString::fromStdString(dir + "/top/")});
  EXPECT_FALSE(w->FileMode());
  // Subfolders at every depth first, then the folder itself.
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/top/mid", dir + "/top/mid/low", dir + "/top"}));
  EXPECT_FALSE(w->Items().GetItem(0).isFile);
  // Choosing folders switches the window to folder mode and leaves the file list empty.
  EXPECT_EQ(w->FileItems().Count(), 0);
}

TEST_F(AddItemsTest, FoldersButtonInFolderModeWithSubfoldersAddsOnlyTheSubfolders)
{
  auto w = Start();
  WriteFile(dir + "/one/x.txt", "x");
  WriteFile(dir + "/two/y.txt", "y");
  w->SetFileMode(false);
  WhenShown("AddDir", [&](QWidget& Dialog) {
    auto& add = static_cast<TAddDir&>(Dialog);
    ASSERT_TRUE(add.SelectPath(QString::fromStdString(dir)));
    add.findChild<QCheckBox*>("chkIncludeSubFolders")->setChecked(true);
    add.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->findChild<QAbstractButton*>("btnAddFolders")->click();
  // With subfolders on, only one and two are listed, not dir itself, and the chosen folder is
  // remembered.
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/one", dir + "/two"}));
  EXPECT_EQ(Config.AddDirPath, dir);

  // Without it, the chosen folder itself.
  w->findChild<QAbstractButton*>("btnClearList")->click();
  // This time no path is selected, so the dialog starts from the remembered AddDirPath.
  WhenShown("AddDir", [&](QWidget& Dialog) {
    Dialog.findChild<QCheckBox*>("chkIncludeSubFolders")->setChecked(false);
    Dialog.findChild<QAbstractButton*>("btnOK")->click();
  });
  w->findChild<QAbstractButton*>("btnAddFolders")->click();
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir}));
}

TEST_F(AddItemsTest, FilesButtonInFileModeAddsTheChosenFilesInNaturalOrder)
{
  auto w = Start();
  for (const char* name : {"p10.txt", "p9.txt"}) WriteFile(dir + "/" + name, "x");
  WhenShown("OpenDialog1", [&](QWidget& Dialog) {
    auto& open = static_cast<QFileDialog&>(Dialog);
    EXPECT_EQ(open.windowTitle(), "Add files");
    // The file dialog has the object name OpenDialog1 and a single filter for all files.
    EXPECT_EQ(open.nameFilters(), QStringList({"All files (*)"}));
    open.setDirectory(QString::fromStdString(dir));
    open.selectFile("\"p10.txt\" \"p9.txt\"");
    // accept is invoked as a slot, because it is protected on QFileDialog.
    QMetaObject::invokeMethod(&open, "accept");
  });
  w->findChild<QAbstractButton*>("btnAddFiles")->click();
  // Natural order puts p9 before p10, where plain character order would put p10 first.
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/p9.txt", dir + "/p10.txt"}));
}

TEST_F(AddItemsTest, TheFolderPanelAddsItsSelectedEntries)
{
  auto w = Start();
  WriteFile(dir + "/panel/file.txt", "x");
  WriteFile(dir + "/panel/inner/deep.txt", "x");
  TFolderPanel& panel = w->FolderPanel();
  panel.SetShowFiles(true);
  TShellTree& tree = panel.Tree();
  ASSERT_TRUE(tree.SelectPath(QString::fromStdString(dir + "/panel/file.txt")));
  ASSERT_TRUE(tree.SelectPath(QString::fromStdString(dir + "/panel/inner")));
  // Ctrl-click adds the file to the selection.
  tree.selectionModel()->select(tree.indexFromItem(tree.currentItem()->parent()->child(1)), QItemSelectionModel::Select);
  QStringList files, folders;
  panel.GetSelectedPaths(files, folders);
  EXPECT_EQ(files, QStringList({QString::fromStdString(dir + "/panel/file.txt")}));
  EXPECT_EQ(folders, QStringList({QString::fromStdString(dir + "/panel/inner")}));
  // Config.AddFolderChoiceFiles preselects adding files, so pressing OK in the choice is enough.
  ClickWhenShown("frmAddFolderChoice", "btnOK");
  Config.AddFolderChoiceFiles = "files";
  panel.findChild<QAbstractButton*>("btnFolderPanelAdd")->click();
  EXPECT_EQ(ListedPaths(*w), std::vector<std::string>({dir + "/panel/file.txt", dir + "/panel/inner/deep.txt"}));

  // Its folder and the Show files state last to the next start.
  tree.SelectPath(QString::fromStdString(dir + "/panel"));
  // Closing and destroying the window stores the panel folder and the Show files state, which the
  // second start reads back.
  w->close();
  w.reset();
  EXPECT_EQ(Config.MainFolderPanelPath, dir + "/panel");
  EXPECT_TRUE(Config.MainFolderPanelShowFiles);
  auto again = Start();
  EXPECT_EQ(again->FolderPanel().Path(), QString::fromStdString(dir + "/panel"));
  EXPECT_TRUE(again->FolderPanel().ShowFiles());
}

TEST_F(AddItemsTest, TheFolderTreeHidesDotEntriesAndTheKernelFolders)
{
  WriteFile(dir + "/tree/.hidden/x", "x");
  WriteFile(dir + "/tree/shown/x", "x");
  WriteFile(dir + "/tree/plain.txt", "x");
  // The panel is built on its own, without a main window.
  TFolderPanel panel;
  TShellTree& tree = panel.Tree();
  ASSERT_TRUE(tree.SelectPath(QString::fromStdString(dir + "/tree")));
  QTreeWidgetItem* node = tree.currentItem();
  tree.expandItem(node);
  // With Show files off, the only child is the folder shown; .hidden is neither listed nor
  // selectable.
  ASSERT_EQ(node->childCount(), 1);
  EXPECT_EQ(node->child(0)->text(0), "shown");
  EXPECT_FALSE(tree.SelectPath(QString::fromStdString(dir + "/tree/.hidden")));
  panel.SetShowFiles(true);
  node = tree.currentItem();
  // With files shown, plain.txt follows the folder, at index 1.
  ASSERT_EQ(node->childCount(), 2);
  EXPECT_EQ(node->child(1)->text(0), "plain.txt");

  QTreeWidgetItem* root = nullptr;
  for (int i = 0; i < tree.topLevelItemCount(); ++i)
    if (tree.topLevelItem(i)->text(0) == "/") root = tree.topLevelItem(i);
  ASSERT_NE(root, nullptr);
  tree.expandItem(root);
  QStringList children;
  for (int i = 0; i < root->childCount(); ++i) children << root->child(i)->text(0);
  EXPECT_TRUE(children.contains("usr"));
  EXPECT_FALSE(children.contains("proc"));
  EXPECT_FALSE(children.contains("sys"));
  EXPECT_FALSE(children.contains("dev"));
}

} // namespace
