/*
 * Tests two CSV windows: the import window, which pairs original names (resolved against a base
 * folder) with new names and marks each row as found or not, and the data window, which stores
 * each row's cells on the items of a TBatchList. The fixture resets the CSV settings both windows
 * share (semicolon, no header, encoding index 0, no base folder, columns 1 and 2), so no test
 * depends on another's leftovers. Tests call LoadFile directly instead of waiting on the window's
 * timers. They cover path resolution, row status and colour, malformed input, which edits reload
 * or only reparse, shared settings, the cell limit and a round trip through the exporter.
 */
#include "dialogs/CSVImportDataU.h"
#include "dialogs/CSVImportU.h"
#include "GuiHelper.h"
#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "app/TempSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <functional>

namespace {

using testenv::WriteFile;

class CSVImportTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // Sets the theme colours before any window is built, so ErrorColor, compared with row colours
    // below, holds a value.
    TAppGuiHelper::InitThemeColors(false);
    Dir = testenv::MakeTempDir("csvimport");
    Config.CsvImportSeparator = ";";
    Config.CsvImportHeader = false;
    Config.CsvImportEncoding = 0;
    Config.CsvImportBaseFolder = "";
    // Columns count from 1: column 1 is the original name, column 2 the new one; a column of 0
    // means no new names.
    Config.CsvImportColumnOriginal = 1;
    Config.CsvImportColumnNew = 2;
  }
  template <class T> static T* Find(QWidget& W, const char* Name)
  {
    T* found = W.findChild<T*>(Name);
    EXPECT_NE(found, nullptr) << Name;
    return found;
  }
  // The preview tree that holds one row per CSV line.
  static QTreeWidget& List(QWidget& W) { return *Find<QTreeWidget>(W, "lstCSV"); }
  static void SetText(QWidget& W, const char* Name, const QString& Text) { Find<QLineEdit>(W, Name)->setText(Text); }
  std::string Dir;
};

// Worked cases: "sub/a.jpg" under "/pics" gives "/pics/sub/a.jpg", while any relative name with no
// base, or with a relative base such as "pics", gives an empty path. A backslash name is treated
// as a plain name and appended to the base.
TEST_F(CSVImportTest, OriginalNamesResolveUnderTheBaseFolderOnly)
{
  struct Row {
    const char* name;
    const char* original;
    const char* base;
    const char* path;
  } rows[] = {
    {"plain name under the base", "a.jpg", "/pics", "/pics/a.jpg"},
    {"base with trailing slash", "a.jpg", "/pics/", "/pics/a.jpg"},
    {"a folder part stays relative to the base", "sub/a.jpg", "/pics", "/pics/sub/a.jpg"},
    {"absolute name is used unchanged", "/x/a.jpg", "/pics", "/x/a.jpg"},
    {"absolute name without a base", "/x/a.jpg", "", "/x/a.jpg"},
    {"no base: a relative name resolves to nothing", "a.jpg", "", ""},
    {"no base: not against the working folder either", "sub/a.jpg", "", ""},
    {"a relative base is no base", "a.jpg", "pics", ""},
    {"a drive letter means nothing", "D:\\x\\a.jpg", "/pics", "/pics/D:\\x\\a.jpg"},
  };
  for (const Row& r : rows) EXPECT_EQ(TfrmCSVImport::ResolveOriginalName(r.original, r.base), r.path) << r.name;

  // Only a forward slash splits off a folder part, so "sub/" leaves an empty name.
  struct Strip {
    const char* name;
    const char* cell;
    const char* stripped;
  } strips[] = {
    {"folder part dropped at the slash", "sub/new.txt", "new.txt"},
    {"backslash is no separator", "sub\\new.txt", "sub\\new.txt"},
    {"colon is no separator", "C:new.txt", "C:new.txt"},
    {"a trailing slash leaves nothing", "sub/", ""},
  };
  for (const Strip& s : strips) EXPECT_EQ(TfrmCSVImport::StripFolderPart(s.cell), s.stripped) << s.name;
}

TEST_F(CSVImportTest, RowsShowStatusCheckAndColourAndTheGettersPairUp)
{
  WriteFile(Dir + "/a.jpg", "x");
  testenv::WriteFile(Dir + "/sub/b.jpg", "x");
  // The header line is skipped, leaving five rows: two found, one missing, one with no original
  // name and one with no new-name cell.
  WriteFile(Dir + "/list.csv", "Old;New\r\n"
                               "a.jpg;renamed/one.jpg\r\n"
                               "sub/b.jpg;two.jpg\r\n"
                               "missing.jpg;three.jpg\r\n"
                               ";orphan.jpg\r\n"
                               "/nowhere/c.jpg\r\n");
  TfrmCSVImport w(nullptr);
  SetText(w, "edtBaseFolder", QString::fromStdString(Dir));
  Find<QCheckBox>(w, "chkFirstLineHeader")->setChecked(true);
  SetText(w, "edtFilename", QString::fromStdString(Dir + "/list.csv"));
  w.LoadFile();

  QTreeWidget& list = List(w);
  ASSERT_EQ(list.topLevelItemCount(), 5);
  struct Expect {
    const char* original;
    const char* newName;
    const char* status;
    bool checked;
  } expect[] = {
    {"a.jpg", "one.jpg", "OK", true},
    {"sub/b.jpg", "two.jpg", "OK", true},
    {"missing.jpg", "three.jpg", "Cannot find source file", true},
    {"", "orphan.jpg", "", false},
    {"/nowhere/c.jpg", "", "Cannot find source file", true},
  };
  for (int i = 0; i < 5; ++i) {
    const QTreeWidgetItem* row = list.topLevelItem(i);
    EXPECT_EQ(row->text(0).toStdString(), expect[i].original) << i;
    EXPECT_EQ(row->text(1).toStdString(), expect[i].newName) << i;
    EXPECT_EQ(row->text(2).toStdString(), expect[i].status) << i;
    EXPECT_EQ(row->checkState(0) == Qt::Checked, expect[i].checked) << i;
  }
  EXPECT_EQ(list.topLevelItem(2)->foreground(1).color(), TAppGuiHelper::ErrorColor);
  EXPECT_EQ(list.topLevelItem(3)->foreground(0).color(), QColor(128, 128, 128));
  // OK is enabled because checked rows remain, even though some of them cannot be found.
  EXPECT_TRUE(Find<QPushButton>(w, "btnOK")->isEnabled());

  // A row unchecked by hand leaves the button alone and drops out of both lists.
  list.topLevelItem(1)->setCheckState(0, Qt::Unchecked);
  EXPECT_EQ(list.topLevelItem(1)->foreground(1).color(), QColor(128, 128, 128));
  EXPECT_EQ(w.GetOriginalNames(),
            (std::vector<std::string>{Dir + "/a.jpg", Dir + "/missing.jpg", "/nowhere/c.jpg"}));
  EXPECT_EQ(w.GetNewNames(), (std::vector<std::string>{"one.jpg", "three.jpg", ""}));

  // Folder mode: only folders are found.
  TfrmCSVImport folders(nullptr);
  // In folder mode "sub" is found as a folder, while the existing file a.jpg counts as not found.
  folders.FolderMode = true;
  SetText(folders, "edtBaseFolder", QString::fromStdString(Dir));
  WriteFile(Dir + "/folders.csv", "sub;x\na.jpg;y\n");
  SetText(folders, "edtFilename", QString::fromStdString(Dir + "/folders.csv"));
  folders.LoadFile();
  EXPECT_EQ(List(folders).topLevelItem(0)->text(2), "OK");
  EXPECT_EQ(List(folders).topLevelItem(1)->text(2), "Cannot find source file");
}

TEST_F(CSVImportTest, NoNewNameColumnAndNoBaseFolder)
{
  WriteFile(Dir + "/a.jpg", "x");
  WriteFile(Dir + "/list.csv", "a.jpg;n.jpg\n" + Dir + "/a.jpg;m.jpg\n");
  TfrmCSVImport w(nullptr);
  // Column 0 switches off new names, so every new name is empty.
  SetText(w, "edtNewFilenameColumn", "0");
  SetText(w, "edtFilename", QString::fromStdString(Dir + "/list.csv"));
  w.LoadFile();
  QTreeWidget& list = List(w);
  ASSERT_EQ(list.topLevelItemCount(), 2);
  EXPECT_EQ(list.topLevelItem(0)->text(1), "");
  EXPECT_EQ(list.topLevelItem(0)->text(2), "Cannot find source file"); // relative, and no base folder
  EXPECT_EQ(list.topLevelItem(1)->text(2), "OK");
  EXPECT_EQ(w.GetNewNames(), (std::vector<std::string>{"", ""}));
  // The unresolved relative name still takes a slot as an empty string, so both getters keep one
  // entry per row.
  EXPECT_EQ(w.GetOriginalNames(), (std::vector<std::string>{"", Dir + "/a.jpg"}));
}

TEST_F(CSVImportTest, BadFilesGiveAnEmptyOrPlainList)
{
  // rows is the number of preview rows each malformed file gives; none of these inputs throws.
  struct Row {
    const char* name;
    std::string bytes;
    int rows;
  } rows[] = {
    {"empty file", "", 0},
    {"binary bytes", std::string("\x00\x01\xFF\xFE;\x80\r\x00", 8), 2},
    {"unclosed quote", "\"a.jpg;b\n", 1},
    {"ragged rows", "a\nb;c;d;e\n;\n", 3},
  };
  for (const Row& r : rows) {
    WriteFile(Dir + "/bad.csv", r.bytes);
    TfrmCSVImport w(nullptr);
    SetText(w, "edtFilename", QString::fromStdString(Dir + "/bad.csv"));
    w.LoadFile();
    EXPECT_EQ(List(w).topLevelItemCount(), r.rows) << r.name;
  }
  // A file that does not exist, and then a folder in its place, both leave an empty list with OK
  // disabled.
  TfrmCSVImport none(nullptr);
  SetText(none, "edtFilename", QString::fromStdString(Dir + "/none.csv"));
  none.LoadFile();
  EXPECT_EQ(List(none).topLevelItemCount(), 0);
  EXPECT_FALSE(Find<QPushButton>(none, "btnOK")->isEnabled());
  SetText(none, "edtFilename", QString::fromStdString(Dir)); // a folder is no file either
  none.LoadFile();
  EXPECT_EQ(List(none).topLevelItemCount(), 0);
}

TEST_F(CSVImportTest, EncodingChangesReloadOtherChangesOnlyReparse)
{
  WriteFile(Dir + "/bom.csv", "\xEF\xBB\xBF" "a.jpg;b\r\n");
  TfrmCSVImport w(nullptr);
  auto* load = w.findChild<QTimer*>("LoadFileTimer");
  auto* parse = w.findChild<QTimer*>("ParseFileTimer");
  ASSERT_TRUE(load && parse);
  // Editing the file name starts a 250 ms load timer; the test loads at once and stops the timer
  // so it cannot reload later.
  EXPECT_EQ(load->interval(), 250);
  SetText(w, "edtFilename", QString::fromStdString(Dir + "/bom.csv"));
  EXPECT_TRUE(load->isActive());
  w.LoadFile();
  load->stop();
  // With encoding index 0 the UTF-8 byte order mark at the start is dropped from the first cell.
  EXPECT_EQ(List(w).topLevelItem(0)->text(0), "a.jpg"); // the mark is gone

  struct {
    const char* name;
    std::function<void()> change;
    bool reload;
  } changes[] = {
    {"encoding", [&] { Find<QComboBox>(w, "cbEncoding")->setCurrentIndex(2); }, true},
    {"delimiter", [&] { SetText(w, "edtColumnSeparator", ","); }, false},
    {"column", [&] { SetText(w, "edtNewFilenameColumn", "3"); }, false},
    {"base folder", [&] { SetText(w, "edtBaseFolder", "/tmp"); }, false},
    {"header", [&] { Find<QCheckBox>(w, "chkFirstLineHeader")->toggle(); }, false},
  };
  for (auto& c : changes) {
    load->stop();
    parse->stop();
    c.change();
    EXPECT_EQ(load->isActive(), c.reload) << c.name;
    EXPECT_EQ(parse->isActive(), !c.reload) << c.name;
  }
  Find<QCheckBox>(w, "chkFirstLineHeader")->setChecked(false);
  SetText(w, "edtColumnSeparator", ";");
  // Header and separator are restored so the only difference is the encoding: index 2, read as
  // ANSI, keeps the mark's three bytes as three separate characters in front of the name.
  w.LoadFile(); // now read as ANSI: the mark shows
  EXPECT_EQ(List(w).topLevelItem(0)->text(0), QString::fromUtf8("\xC3\xAF\xC2\xBB\xC2\xBF" "a.jpg"));
}

TEST_F(CSVImportTest, BothWindowsShareDelimiterHeaderAndEncoding)
{
  {
    TfrmCSVImport w(nullptr);
    SetText(w, "edtColumnSeparator", ",");
    Find<QCheckBox>(w, "chkFirstLineHeader")->setChecked(true);
    Find<QComboBox>(w, "cbEncoding")->setCurrentIndex(1);
    SetText(w, "edtOriginalFilenameColumn", "3");
    SetText(w, "edtBaseFolder", "/pics");
    // Closing with reject still stores the settings, and the base folder reaches the settings
    // file.
    w.reject();
  }
  EXPECT_EQ(Config.CsvImportColumnOriginal, 3);
  EXPECT_EQ(Config.CsvImportBaseFolder, "/pics");
  EXPECT_NE(SavedConfig().find("/pics"), std::string::npos);
  {
    // The data window opens with the separator, header and encoding set in the import window.
    TfrmCSVImportData d(nullptr);
    EXPECT_EQ(Find<QLineEdit>(d, "edtColumnSeparator")->text(), ",");
    EXPECT_TRUE(Find<QCheckBox>(d, "chkFirstLineHeader")->isChecked());
    EXPECT_EQ(Find<QComboBox>(d, "cbEncoding")->currentIndex(), 1);
    // This window is left without being closed, yet its tab separator reaches the next import
    // window; the original column there is the import window's own value.
    SetText(d, "edtColumnSeparator", "\t");
  }
  TfrmCSVImport again(nullptr);
  EXPECT_EQ(Find<QLineEdit>(again, "edtColumnSeparator")->text(), "\t");
  EXPECT_EQ(Find<QLineEdit>(again, "edtOriginalFilenameColumn")->text(), "3");
}

// Five items each start with the single cell "old", so items no row reached can be told apart from
// changed ones.
class CSVImportDataTest : public CSVImportTest {
protected:
  void SetUp() override
  {
    CSVImportTest::SetUp();
    for (int i = 0; i < 5; ++i) {
      auto& item = Items.Add(std::make_unique<TRenInfo>(Dir + "/f" + std::to_string(i) + ".jpg", true));
      item.CsvValues = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"old"});
    }
  }
  // An item without CSV values gives an empty list.
  std::vector<std::string> Values(int Index) const
  {
    const TRenInfo& item = Items.GetItem(Index);
    return item.CsvValues ? *item.CsvValues : std::vector<std::string>{};
  }
  TBatchList Items;
};

TEST_F(CSVImportDataTest, RowsGoToTheFirstItemsInOrder)
{
  // The rows differ in width: three cells, one cell, and a quoted cell that keeps its semicolon.
  WriteFile(Dir + "/data.csv", "Title;Year\r\nAlpha;2001;extra\r\nBeta\r\n\"Gam;ma\";2003\r\n");
  for (bool header : {true, false}) {
    TfrmCSVImportData w(nullptr);
    w.ItemList = &Items;
    Find<QCheckBox>(w, "chkFirstLineHeader")->setChecked(header);
    SetText(w, "edtFilename", QString::fromStdString(Dir + "/data.csv"));
    w.LoadFile();
    QTreeWidget& list = List(w);
    // The preview has two columns although one row has three cells; all three cells still reach
    // the item.
    EXPECT_EQ(list.columnCount(), 2);
    EXPECT_EQ(list.headerItem()->text(0), header ? "1: Title" : "1");
    EXPECT_EQ(list.columnWidth(1), 170);
    ASSERT_TRUE(Find<QPushButton>(w, "btnOK")->isEnabled());
    Find<QPushButton>(w, "btnOK")->click();
    EXPECT_EQ(w.result(), QDialog::Accepted);
    // Three rows (after the header) change the first three of five items only.
    using Rows = std::vector<std::vector<std::string>>;
    // With the header the three data rows fill items 0 to 2; without it the header line becomes a
    // fourth row, so only item 4 keeps "old".
    const Rows expect = header ? Rows{{"Alpha", "2001", "extra"}, {"Beta"}, {"Gam;ma", "2003"}, {"old"}, {"old"}}
                               : Rows{{"Title", "Year"}, {"Alpha", "2001", "extra"}, {"Beta"}, {"Gam;ma", "2003"}, {"old"}};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(Values(i), expect[static_cast<size_t>(i)]) << header << i;
  }
}

TEST_F(CSVImportDataTest, TooManyCellsStopTheParseAndKeepEarlierRows)
{
  std::string wide = "x";
  // The loop adds CsvMaxCells minus one cells to the first, so this line has exactly the maximum;
  // the next line adds one cell more.
  for (size_t i = 1; i < CsvMaxCells; ++i) wide += ";x";
  WriteFile(Dir + "/wide.csv", "a;b\n" + wide + "\n" + wide + ";x\nc;d\n");
  TfrmCSVImportData w(nullptr);
  w.ItemList = &Items;
  SetText(w, "edtFilename", QString::fromStdString(Dir + "/wide.csv"));
  try {
    w.LoadFile();
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The parse throws on the line one over the limit and leaves the last line unread.
    EXPECT_STREQ(e.what(), "Too many columns: 2049. Maximum is 2048");
  }
  // The two rows read before the error, "a;b" and the line at the limit, stay in the list.
  EXPECT_EQ(List(w).topLevelItemCount(), 2); // 2048 cells still pass
  EXPECT_FALSE(Find<QPushButton>(w, "btnOK")->isEnabled()); // kept as it was
}

TEST_F(CSVImportDataTest, AnExportedListReadsBackIntoTheSameCells)
{
  // The cells hold a space, a semicolon, a quote, an empty value and non-ASCII text, each of which
  // the writer must quote or encode for the reader to split them back.
  const std::vector<std::vector<std::string>> rows = {
    {"Name", "Path", "Size"},
    {"a b.jpg", "/x;y/", "1 024"},
    {"say \"hi\".txt", "", "caf\xC3\xA9 \xE2\x82\xAC"},
  };
  for (TCsvEncoding e : {ceUTF8, ceUTF16, ceANSI}) {
    for (bool quoteAll : {false, true}) {
      std::vector<std::string> lines;
      for (const auto& r : rows) lines.push_back(TAppGuiHelper::CsvLine(r, ";", "\"", quoteAll));
      WriteFile(Dir + "/export.csv", TAppGuiHelper::EncodeCsv(lines, e));
      TfrmCSVImportData w(nullptr);
      w.ItemList = &Items;
      // The encoding value doubles as the combo box index, so each written encoding is read with
      // the matching choice.
      Find<QComboBox>(w, "cbEncoding")->setCurrentIndex(e);
      SetText(w, "edtFilename", QString::fromStdString(Dir + "/export.csv"));
      w.LoadFile();
      Find<QPushButton>(w, "btnOK")->click();
      // Every encoding and quoting style must give back the exact cells that were written.
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Values(i), rows[static_cast<size_t>(i)]) << e << quoteAll << i;
    }
  }
}

} // namespace
