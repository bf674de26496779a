/*
 * Tests TInsertTag, the tag picker: its twelve pages of clickable TBLabel tags, inserting a tag's
 * text into a line edit or a QsciScintilla editor, the favourites page and its pop-up menu, the
 * remembered page, and the More link that lists keys from MetaKeyRegistry. TPickerWindow puts a
 * line edit and a picker in one window and finds pages, labels and menu actions by object name,
 * while the unnamed enum numbers the pages in the picker's order. Favourites and the last page
 * live in the global Config, which the tests set and read over the temporary settings.
 */
#include "tags/InsertTagU.h"
#include "GuiHelper.h"
#include "app/TempSettings.h"
#include "metadata/MetaKeyRegistry.h"
#include "strings/Vocabulary.h"

#include <Qsci/qsciscintilla.h>
#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// A window with a plain text field and a picker aimed at it.
struct TPickerWindow {
  // Declared first, because members are made in order and Edit and Picker are created as its
  // children.
  QWidget Window;
  QLineEdit* Edit = new QLineEdit(&Window);
  TInsertTag* Picker = new TInsertTag(&Window);
  TPickerWindow()
  {
    auto* layout = new QVBoxLayout(&Window);
    layout->addWidget(Edit);
    layout->addWidget(Picker);
    // TargetEdit is where clicked tags go; the tests switch it to a code editor or to nullptr.
    Picker->TargetEdit = Edit;
    Window.resize(400, 500);
    Window.show();
  }
  QTabWidget* Pages() const { return Picker->findChild<QTabWidget*>("PageControl1"); }
  QList<TBLabel*> Labels(int Page) const { return Pages()->widget(Page)->findChildren<TBLabel*>(); }
  // Finds a label by the text it inserts, not by its caption; nullptr when the page has no such
  // tag.
  TBLabel* Label(int Page, const QString& TagValue) const
  {
    for (TBLabel* l : Labels(Page))
      if (l->TagValue == TagValue) return l;
    return nullptr;
  }
  // Opens the label's pop-up menu and chooses one of its commands.
  void Choose(TBLabel* Label, const char* Action) const
  {
    // Emitting the signal opens the pop-up as a right click would; the menu is hidden afterwards,
    // so the next call starts with it closed.
    emit Label->customContextMenuRequested(QPoint(2, 2));
    QAction* action = Picker->findChild<QAction*>(Action);
    ASSERT_TRUE(action);
    ASSERT_TRUE(action->isVisible() && action->isEnabled()) << Action;
    action->trigger();
    Picker->findChild<QMenu*>("TagPopup")->hide();
  }
  // Whether the pop-up offers Action as visible and enabled for Label; the menu is opened and
  // closed without triggering anything.
  bool Offered(TBLabel* Label, const char* Action) const
  {
    emit Label->customContextMenuRequested(QPoint(2, 2));
    QAction* action = Picker->findChild<QAction*>(Action);
    const bool offered = action->isVisible() && action->isEnabled();
    Picker->findChild<QMenu*>("TagPopup")->hide();
    return offered;
  }
};

// Page indexes in the picker's order, with favourites first at 0.
enum { Fav, Default, Advanced, Time, Image, Video, Doc, Audio, GPS, Filesize, Checksum, Exe };

using InsertTagTest = TempSettingsTest;

TEST_F(InsertTagTest, PagesInOrderWithTheirHelpAndTagCounts)
{
  TPickerWindow w;
  const struct {
    const char* Title;
    const char* Help;
    int Labels;
  } pages[] = {{"Fav", "tags", 0},
               {"Default", "tags_default", 10},
               {"Advanced", "tags_advanced", 11},
               {"Time", "tags_datetime", 27},
               {"Image", "tags_image", 18},
               {"Video", "tags_video", 17},
               {"Doc", "tags_docs", 3},
               {"Audio", "tags_audio", 9},
               {"GPS", "tags_gps", 16},
               {"Filesize", "tags_filesize", 5},
               {"Checksum", "tags_checksum", 2},
               {"Exe", "tags_exe", 7}};
  // Twelve pages, each with its title, the help keyword kept as a widget property, and its label
  // count.
  ASSERT_EQ(w.Picker->PageCount(), 12);
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(pages[i].Title);
    EXPECT_EQ(w.Pages()->tabText(i), pages[i].Title);
    EXPECT_EQ(w.Pages()->widget(i)->property("helpKeyword").toString(), pages[i].Help);
    EXPECT_EQ(w.Labels(i).size(), pages[i].Labels);
  }
  // Without favourites the first page is hidden.
  EXPECT_FALSE(w.Pages()->isTabVisible(Fav));
  // So the page shown at start is Default, index 1.
  EXPECT_EQ(w.Picker->ActivePageIndex(), Default);
}

TEST_F(InsertTagTest, LabelsShowTagDescriptionAndSyntax)
{
  TPickerWindow w;
  const struct {
    int Page;
    const char* Caption;
    const char* Inserted;
    const char* Hint;
  } rows[] = {
    {Default, "<Inc Nr> - Incrementing number", "<Inc Nr:1>", "<Inc Nr:Start:Step>"},
    {Default, "<Inc Alpha> - Incrementing letter", "<Inc Alpha:A>", "<Inc Alpha:Start:Step>"},
    {Default, "<Name> - File name without extension", "<Name>", ""},
    {Default, "<FolderName> - Folder name", "<FolderName:1>", "<FolderName:Index>"},
    {Advanced, "<ExifTool> - Value from ExifTool", "<ExifTool:tagname>",
     "<ExifTool:Value> ExifTool is an external program with support for additional image and document file formats"},
    {Advanced, "<Rand Str> - Random string", "<Rand Str:8>", "<Rand Str:Min:Max>"},
    {Advanced, "<Dec Nr> - Decrementing number", "<Dec Nr:1>", ""},
    {Advanced, "<File Content> - A string from the file", "<File Content:0:0>",
     "<File Content:Position:Count:Filename>"},
    {Time, "<Date>", "<Date:yyyy-mm-dd>", ""},
    {Time, "<Time Modified>", "<Time Modified:hh-nn-ss>", ""},
    {Time, "<UnixTimestamp Created>", "<UnixTimestamp Created>", ""},
    {Image, "<Img DateOriginal>", "<Img DateOriginal:yyyy-mm-dd>", ""},
    {Image, "<Author>", "<Author>", ""},
    {Video, "<Duration Min> - Video play time (Minutes)", "<Duration Min>", ""},
    {Video, "<Video Time>", "<Video Time:hh-nn-ss>", ""},
    {Doc, "<Pages>", "<Pages>", ""},
    {Audio, "<Album>", "<Album>", ""},
    {Audio, "<DiscCount>", "<DiscCount>", ""},
    {GPS, "<GPS Lng Dir> - Longitude direction", "<GPS Lng Dir>", ""},
    {GPS, "<GPS Alt> - Altitude", "<GPS Alt>", ""},
    {Filesize, "<Filesize TB>", "<Filesize TB>", ""},
    {Checksum, "<SHA1>", "<SHA1>", ""},
    {Exe, "<Exe Description>", "<Exe Description>", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Caption);
    TBLabel* label = w.Label(r.Page, r.Inserted);
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), r.Caption);
    EXPECT_EQ(label->toolTip(), r.Hint);
    // Plain text, so captions full of angle brackets are never read as rich text.
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
  }
  // The first and last labels of a page keep the catalogue's order.
  EXPECT_EQ(w.Labels(Time).first()->TagValue, "<Date:yyyy-mm-dd>");
  EXPECT_EQ(w.Labels(Time).last()->TagValue, "<UnixTimestamp Modified>");
  EXPECT_EQ(w.Labels(Exe).first()->TagValue, "<Exe Product>");
}

TEST_F(InsertTagTest, EveryTagDescriptionIsShown)
{
  TPickerWindow w;
  QStringList captions;
  for (int page = 0; page < w.Picker->PageCount(); ++page)
    for (TBLabel* l : w.Labels(page)) captions << l->text();
  int described = 0;
  // Every English tag description in the vocabulary, found by its name prefix, must end some
  // caption after " - "; the count pins their number at 40.
  for (const TTranslatableString& s : TranslatableStrings()) {
    if (!s.Name.starts_with("inserttagu.tagdescription")) continue;
    ++described;
    const QString suffix = " - " + QString::fromUtf8(s.English.data(), static_cast<int>(s.English.size()));
    EXPECT_TRUE(std::any_of(captions.begin(), captions.end(), [&](const QString& c) { return c.endsWith(suffix); }))
      << s.Name;
  }
  EXPECT_EQ(described, 40);
}

TEST_F(InsertTagTest, ClickInsertsAtTheCaretOfALineEdit)
{
  TPickerWindow w;
  // The window has to be active for the focus checks at the end of each row.
  w.Window.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&w.Window));
  const struct {
    const char* Name;
    const char* Text;
    int Caret;
    int SelectFrom, SelectLength;
    const char* Tag;
    const char* Expected;
    int ExpectedCaret;
  } rows[] = {
    {"caret after IMG_", "IMG_.jpg", 4, -1, 0, "<Inc Nr:1>", "IMG_<Inc Nr:1>.jpg", 14},
    {"empty field", "", 0, -1, 0, "<Name>", "<Name>", 6},
    {"caret at the end", "a", 1, -1, 0, "<Ext>", "a<Ext>", 6},
    {"selection stays, tag before it", "abcdef", 0, 2, 2, "<Name>", "ab<Name>cdef", 8},
    {"selection made backwards", "abcdef", 0, 4, -2, "<Ext>", "ab<Ext>cdef", 7},
  };
  // The caret ends after the tag: 4 plus the ten characters of <Inc Nr:1> gives 14; with a
  // selection the tag goes in before the selected text, which stays but is no longer selected.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    // Focus is moved to the picker first, so the later hasFocus check shows that the click gave it
    // back to the edit.
    w.Picker->setFocus();
    w.Edit->setText(r.Text);
    w.Edit->setCursorPosition(r.Caret);
    // A negative length selects backwards: 4 back by two selects the same cd as 2 forward by two,
    // so both rows insert at 2.
    if (r.SelectFrom >= 0) w.Edit->setSelection(r.SelectFrom, r.SelectLength);
    QSignalSpy changed(w.Edit, &QLineEdit::textChanged);
    TBLabel* label = w.Label(Default, r.Tag);
    ASSERT_TRUE(label);
    QTest::mouseClick(label, Qt::LeftButton);
    EXPECT_EQ(w.Edit->text(), r.Expected);
    EXPECT_EQ(w.Edit->cursorPosition(), r.ExpectedCaret);
    EXPECT_FALSE(w.Edit->hasSelectedText());
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(w.Edit->hasFocus());
  }
}

TEST_F(InsertTagTest, TagsFromSeveralPagesBuildATemplate)
{
  TPickerWindow w;
  w.Edit->clear();
  // Labels on other pages are clicked without switching pages, and each tag lands at the caret the
  // previous one left.
  QTest::mouseClick(w.Label(Time, "<Date:yyyy-mm-dd>"), Qt::LeftButton);
  QTest::keyClicks(w.Edit, "_");
  QTest::mouseClick(w.Label(Image, "<Author>"), Qt::LeftButton);
  QTest::keyClicks(w.Edit, "_");
  QTest::mouseClick(w.Label(Default, "<Inc Nr:1>"), Qt::LeftButton);
  EXPECT_EQ(w.Edit->text(), "<Date:yyyy-mm-dd>_<Author>_<Inc Nr:1>");
}

TEST_F(InsertTagTest, OnlyEnabledTargetsReceiveTags)
{
  TPickerWindow w;
  w.Edit->setText("x");
  w.Edit->setEnabled(false);
  QTest::mouseClick(w.Label(Default, "<Name>"), Qt::LeftButton);
  EXPECT_EQ(w.Edit->text(), "x");
  // With no target at all, a click must simply do nothing.
  w.Picker->TargetEdit = nullptr;
  QTest::mouseClick(w.Label(Default, "<Name>"), Qt::LeftButton);
  // A right click inserts nothing.
  w.Edit->setEnabled(true);
  w.Picker->TargetEdit = w.Edit;
  QTest::mouseClick(w.Label(Default, "<Name>"), Qt::RightButton);
  EXPECT_EQ(w.Edit->text(), "x");
}

TEST_F(InsertTagTest, ClickTypesIntoACodeEditorAtItsCaret)
{
  TPickerWindow w;
  auto* editor = new QsciScintilla(&w.Window);
  editor->setUtf8(true);
  editor->setText("ab\ncd");
  // Line and index count from zero, so the caret sits after the c on the second line.
  editor->setCursorPosition(1, 1);
  w.Picker->TargetEdit = editor;
  QSignalSpy changed(editor, &QsciScintilla::textChanged);
  QTest::mouseClick(w.Label(Default, "<Name>"), Qt::LeftButton);
  EXPECT_EQ(editor->text(), "ab\nc<Name>d");
  int line = 0, index = 0;
  editor->getCursorPosition(&line, &index);
  EXPECT_EQ(line, 1);
  // Index 7: one for the c plus the six characters of <Name>.
  EXPECT_EQ(index, 7);
  // At least one, so more than one textChanged for a single insert is also accepted.
  EXPECT_GE(changed.count(), 1);
}

TEST_F(InsertTagTest, FavouritesAreAddedMovedAndRemoved)
{
  TPickerWindow w;
  TBLabel* incNr = w.Label(Default, "<Inc Nr:1>");
  // A tag that is not a favourite offers only the add, not remove or move.
  ASSERT_TRUE(w.Offered(incNr, "mniAddToFav"));
  EXPECT_FALSE(w.Offered(incNr, "mniRemoveFromFav"));
  EXPECT_FALSE(w.Offered(incNr, "mniMove"));
  w.Choose(incNr, "mniAddToFav");
  // Once a favourite, it is not offered again.
  EXPECT_FALSE(w.Offered(incNr, "mniAddToFav"));
  w.Choose(w.Label(Image, "<Author>"), "mniAddToFav");
  w.Choose(w.Label(Time, "<Date:yyyy-mm-dd>"), "mniAddToFav");
  // Favourites are kept in the order they were added.
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<Inc Nr:1>", "<Author>", "<Date:yyyy-mm-dd>"}));
  ASSERT_TRUE(w.Pages()->isTabVisible(Fav));
  ASSERT_EQ(w.Labels(Fav).size(), 3);
  // A favourite's caption is the tag text alone, without a description.
  EXPECT_EQ(w.Labels(Fav)[1]->text(), "<Author>");

  // Favourites insert their own text.
  w.Edit->clear();
  QTest::mouseClick(w.Labels(Fav)[0], Qt::LeftButton);
  EXPECT_EQ(w.Edit->text(), "<Inc Nr:1>");

  // The second to last moves down and to the bottom; the last does not.
  TBLabel* last = w.Labels(Fav)[2];
  EXPECT_FALSE(w.Offered(last, "mniMoveDown"));
  EXPECT_FALSE(w.Offered(last, "mniMoveBottom"));
  EXPECT_FALSE(w.Offered(last, "mniAddToFav"));
  EXPECT_TRUE(w.Offered(last, "mniMoveUp"));
  // From Inc, Author, Date: Author moves down past Date; then Author, now second, goes to the
  // bottom; then Date, last, goes to the top.
  w.Choose(w.Labels(Fav)[1], "mniMoveDown");
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<Inc Nr:1>", "<Date:yyyy-mm-dd>", "<Author>"}));
  w.Choose(w.Labels(Fav)[1], "mniMoveBottom");
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<Inc Nr:1>", "<Author>", "<Date:yyyy-mm-dd>"}));
  w.Choose(w.Labels(Fav)[2], "mniMoveTop");
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<Date:yyyy-mm-dd>", "<Inc Nr:1>", "<Author>"}));
  EXPECT_FALSE(w.Offered(w.Labels(Fav)[0], "mniMoveUp"));
  EXPECT_FALSE(w.Offered(w.Labels(Fav)[0], "mniMoveTop"));
  // Inc Nr, last, moves up one, past Author.
  w.Choose(w.Labels(Fav)[2], "mniMoveUp");
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<Date:yyyy-mm-dd>", "<Author>", "<Inc Nr:1>"}));
  EXPECT_EQ(w.Labels(Fav)[1]->text(), "<Author>");

  // Every change is in the settings file at once.
  const std::string saved = "\"fav_tags\": [\n    \"<Date:yyyy-mm-dd>\",\n    \"<Author>\",\n    \"<Inc Nr:1>\"\n  ]";
  // The settings file indents by two spaces and list items by four, so the fragment is matched
  // exactly.
  EXPECT_NE(SavedConfig().find(saved), std::string::npos) << SavedConfig();

  w.Choose(w.Labels(Fav)[0], "mniRemoveFromFav");
  EXPECT_EQ(Config.FavTags, (std::vector<std::string>{"<Author>", "<Inc Nr:1>"}));
  EXPECT_EQ(w.Labels(Fav).size(), 2);
}

TEST_F(InsertTagTest, RemovingTheLastFavouriteHidesItsPageAndShowsDefault)
{
  Config.FavTags = {"<Name>"};
  TPickerWindow w;
  ASSERT_TRUE(w.Pages()->isTabVisible(Fav));
  // Choosing the tab by hand stores its index at once.
  w.Pages()->setCurrentIndex(Fav);
  EXPECT_EQ(Config.InsertTagPageIndex, Fav);
  w.Choose(w.Labels(Fav)[0], "mniRemoveFromFav");
  EXPECT_TRUE(Config.FavTags.empty());
  EXPECT_FALSE(w.Pages()->isTabVisible(Fav));
  // With its page hidden, the picker falls back to Default.
  EXPECT_EQ(w.Picker->ActivePageIndex(), Default);
  EXPECT_NE(SavedConfig().find("\"fav_tags\": []"), std::string::npos) << SavedConfig();
}

TEST_F(InsertTagTest, TheLastPageIsRememberedAndRestored)
{
  const struct {
    int Stored;
    bool WithFavourites;
    int Shown;
    int StoredAfter;
  } rows[] = {
    {Time, false, Time, Time},
    {Fav, true, Fav, Fav},
    {Fav, false, Default, Default}, // the hidden favourites page cannot be shown
    {42, false, Default, 42},       // out of range: the default page
  };
  // Each row builds a new picker from the stored page and favourites: a hidden favourites page
  // gives Default and is overwritten, while 42, out of range, gives Default but stays stored.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Stored);
    Config.InsertTagPageIndex = r.Stored;
    Config.FavTags = r.WithFavourites ? std::vector<std::string>{"<Name>"} : std::vector<std::string>{};
    TPickerWindow w;
    // Restored while the picker is made, before any event is handled: an owner that shows a
    // page of its own right away must not see it replaced later.
    EXPECT_EQ(w.Picker->ActivePageIndex(), r.Shown);
    EXPECT_EQ(Config.InsertTagPageIndex, r.StoredAfter);
    // Polled as well, so a queued event that switched the page after construction would be seen.
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.Picker->ActivePageIndex() == r.Shown; }, 5000))
        << w.Picker->ActivePageIndex();
    // Showing the window and handling its events leaves both alone.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.Picker->ActivePageIndex(), r.Shown);
    EXPECT_EQ(Config.InsertTagPageIndex, r.StoredAfter);
  }
  // The user's choice of page is stored; a page shown by the program is not.
  Config.InsertTagPageIndex = Default;
  TPickerWindow w;
  QCoreApplication::processEvents();
  w.Pages()->setCurrentIndex(Audio);
  EXPECT_EQ(Config.InsertTagPageIndex, Audio);
  // SetActivePageIndex changes the page from code and leaves Config at the user's choice, Audio.
  w.Picker->SetActivePageIndex(GPS);
  EXPECT_EQ(w.Picker->ActivePageIndex(), GPS);
  EXPECT_EQ(Config.InsertTagPageIndex, Audio);
  EXPECT_EQ(w.Picker->ActivePageHelpKeyword(), "tags_gps");
}

TEST_F(InsertTagTest, MoreLinkWithoutFurtherKeysSaysSo)
{
  // An empty registry stands for no file having given extra keys.
  MetaKeyRegistry().Clear();
  TPickerWindow w;
  for (int page : {Image, Video, Doc, Audio}) {
    SCOPED_TRACE(page);
    auto* link = w.Pages()->widget(page)->findChild<QLabel*>("lblMore");
    ASSERT_TRUE(link);
    EXPECT_EQ(link->text(), "- More -");
    const int before = w.Labels(page).size();
    // Opening with nothing to add shows the note and adds no labels; closing removes the note
    // again.
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(link->text(), "- Less -");
    auto* none = w.Pages()->widget(page)->findChild<QLabel*>("lblNoMoreTags");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text(), "No more tags\nAdd files with additional metadata");
    QTest::mouseClick(link, Qt::LeftButton);
    EXPECT_EQ(link->text(), "- More -");
    EXPECT_FALSE(w.Pages()->widget(page)->findChild<QLabel*>("lblNoMoreTags"));
    EXPECT_EQ(w.Labels(page).size(), before);
  }
  // These pages have no More link at all.
  for (int page : {Default, Advanced, Time, GPS, Filesize, Checksum, Exe})
    EXPECT_FALSE(w.Pages()->widget(page)->findChild<QLabel*>("lblMore")) << page;
}

TEST_F(InsertTagTest, MoreLinkListsTheKeysSeenInFilesOfThePagesKind)
{
  MetaKeyRegistry().Clear();
  // Each key is registered with the file kinds it was seen in; Image already has <Author>, and
  // <Img DateOriginal> only with its format, which is why that one is added.
  RegisterMetaKey("author", "Author", {mftImage});
  RegisterMetaKey("lensmodel", "LensModel", {mftImage});
  RegisterMetaKey("exposuretime", "ExposureTime", {mftImage, mftVideo});
  RegisterMetaKey("album", "ALBUM", {mftAudio});
  RegisterMetaKey("img dateoriginal", "Img DateOriginal", {mftImage});
  TPickerWindow w;
  auto more = [&](int Page) { return w.Pages()->widget(Page)->findChild<QLabel*>("lblMore"); };
  // Joins the captions of labels past Before with spaces; empty when none were added.
  auto added = [&](int Page, int Before) {
    QStringList tags;
    const QList<TBLabel*> labels = w.Labels(Page);
    for (int i = Before; i < labels.size(); ++i) tags << labels[i]->text();
    return tags.join(' ').toStdString();
  };
  const struct {
    int Page;
    const char* Added;
    bool NoMoreTags;
  } rows[] = {
    // Keys already on the page are not repeated, whatever their case; a key compares with
    // the whole inserted text, so a date without its format is new.
    {Image, "<ExposureTime> <Img DateOriginal> <LensModel>", false},
    {Video, "<ExposureTime>", false},
    {Doc, "", true},
    {Audio, "", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Page);
    const int before = w.Labels(r.Page).size();
    QTest::mouseClick(more(r.Page), Qt::LeftButton);
    EXPECT_EQ(added(r.Page, before), r.Added);
    EXPECT_EQ(w.Pages()->widget(r.Page)->findChild<QLabel*>("lblNoMoreTags") != nullptr, r.NoMoreTags);
  }

  // An added key is a tag like any other.
  w.Edit->clear();
  QTest::mouseClick(w.Label(Image, "<LensModel>"), Qt::LeftButton);
  EXPECT_EQ(w.Edit->text(), "<LensModel>");

  // The list follows the files read since it was last shown.
  QTest::mouseClick(more(Doc), Qt::LeftButton);
  // Registered while the Doc list is closed; opening it again shows the key after the three labels
  // Doc already had.
  RegisterMetaKey("pagecount", "PageCount", {mftDocument});
  QTest::mouseClick(more(Doc), Qt::LeftButton);
  EXPECT_EQ(added(Doc, 3), "<PageCount>");
  EXPECT_FALSE(w.Pages()->widget(Doc)->findChild<QLabel*>("lblNoMoreTags"));
  // The registry is global, so it is emptied again for later tests.
  MetaKeyRegistry().Clear();
}

TEST_F(InsertTagTest, LabelsAreBlueOnWhiteInLightModeAndThemedInDarkMode)
{
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark);
    // Theme colours are set before the picker exists, so its labels take them when they are made.
    TAppGuiHelper::InitThemeColors(dark);
    TPickerWindow w;
    TBLabel* label = w.Label(Default, "<Name>");
    const QPalette theme = w.Window.palette();
    EXPECT_EQ(label->palette().color(QPalette::WindowText),
              dark ? theme.color(QPalette::WindowText) : QColor(0, 102, 204));
    EXPECT_EQ(label->parentWidget()->palette().color(QPalette::Window),
              dark ? theme.color(QPalette::Window) : QColor(Qt::white));
  }
  // Light colours are put back for the tests that follow.
  TAppGuiHelper::InitThemeColors(false);
}

} // namespace
