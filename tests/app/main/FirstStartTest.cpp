/*
 * Tests the first start of the main window with no settings file: the language question comes
 * first, then an offer to import an older INI settings file, and neither question appears once a
 * settings file exists. The fixture places empty de and en catalogues in the program folder, and
 * clears the version-conversion cache and the language state around each case. WindowTexts gathers
 * every caption, hint, box entry, column caption and panel width into a sorted list. This lets a
 * window started right after choosing a language be compared with one started later from the
 * stored settings.
 */
#include "dialogs/AboutU.h"
#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "app/WindowLanguage.h"
#include "settings/VersionConvert.h"
#include "strings/Lang.h"

#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QTableView>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A two-byte UTF-16 little-endian byte order mark, then each char followed by a zero byte, which
// is right only for ASCII: "ab" becomes FF FE 61 00 62 00.
std::string Utf16(const std::string& Text)
{
  std::string out("\xFF\xFE", 2);
  for (char c : Text) {
    out += c;
    out += '\0';
  }
  return out;
}

// Where an object sits in the window: the names (or, without one, the kinds) of its parents.
QString PathIn(const QObject& Window, const QObject* Object)
{
  // Walks up the parents until the window, which is left out, and prepends each name, giving for
  // example pnlCentral/pnlTopMenu/pnlListMenu/pnlBatchMode/btnStartBatch.
  QStringList names;
  for (const QObject* o = Object; o && o != &Window; o = o->parent())
    names.prepend(o->objectName().isEmpty() ? QString(o->metaObject()->className()) : o->objectName());
  return names.join('/');
}

// Every text the window shows or offers, and the sizes its captions decide: captions and
// hints of buttons, labels and menu entries, the entries of its boxes, the grid's column
// captions, the window's minimum size and the widths of its menu groups and left panel.
QStringList WindowTexts(QWidget& Window)
{
  // The minimum size hint is included, so a caption that widens the window also shows up as a
  // difference.
  QStringList texts{"title: " + Window.windowTitle(),
                    QString("minimum size: %1x%2").arg(Window.minimumSizeHint().width()).arg(Window.minimumSizeHint().height())};
  for (const QAbstractButton* b : Window.findChildren<QAbstractButton*>())
    texts << PathIn(Window, b) + ": \"" + b->text() + "\" hint \"" + b->toolTip() + "\"";
  for (const QLabel* l : Window.findChildren<QLabel*>()) texts << PathIn(Window, l) + ": \"" + l->text() + "\"";
  for (const QAction* a : Window.findChildren<QAction*>())
    texts << PathIn(Window, a) + ": \"" + a->text() + "\" hint \"" + a->toolTip() + "\"";
  for (const QComboBox* c : Window.findChildren<QComboBox*>())
    for (int i = 0; i < c->count(); ++i) texts << PathIn(Window, c) + QString(" entry %1: \"").arg(i) + c->itemText(i) + "\"";
  const auto* grid = Window.findChild<QTableView*>("lstItems");
  for (int i = 0; i < grid->model()->columnCount(); ++i)
    texts << QString("column %1: \"").arg(i) + grid->model()->headerData(i, Qt::Horizontal).toString() + "\"";
  for (const char* name : {"pnlMenuAdd", "pnlMenuList", "pnlMenuOptions", "pnlMenuNameCollisionRule", "pnlMenuTools",
                           "pnlMenuHelp", "pnlListMenu", "pnlLeft", "pnlSmallMenu"}) {
    const auto* w = Window.findChild<QWidget*>(name);
    texts << QString("%1: %2 wide, needs %3").arg(name).arg(w->width()).arg(w->minimumSizeHint().width());
  }
  // Sorting makes the comparison independent of the order in which findChildren returns widgets.
  texts.sort();
  return texts;
}

// A program folder with a German catalogue besides English, so there is a language to choose.
class FirstStartTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    ResetLanguageForTesting();
    TVersionConvert::ClearCache();
    testenv::WriteFile(Bin + "/Lang/de.mo", "");
    testenv::WriteFile(Bin + "/Lang/en.mo", "");
    // Tests that start the window themselves rely on Config.Language being "en" before the
    // language question.
    Config.Language = "en"; // as the start-up's load leaves it without a settings file
  }
  void TearDown() override
  {
    TVersionConvert::ClearCache();
    ResetLanguageForTesting();
    RefreshMessageStrings();
    TempSettingsTest::TearDown();
  }
  // The older file is UTF-16 with CRLF lines and a list limit of 60000, which the import should
  // carry over.
  void WriteOldSettings()
  {
    testenv::WriteFile(Home + "/share/Quorbit/Tolvane 3/Data/settings.ini",
                       Utf16("[Tolvane]\r\nver=3900000\r\nFileListLimit=60000\r\n"));
  }
};

TEST_F(FirstStartTest, LanguageFirstThenTheImportOffer)
{
  WriteOldSettings();
  QStringList order;
  QString offer;
  WhenShown("SelectLanguage", [&](QWidget& W) {
    order << "language";
    auto* combo = W.findChild<QComboBox*>("cbLanguage");
    EXPECT_EQ(combo->currentText(), "English");
    combo->setCurrentIndex(combo->findText("German"));
    W.findChild<QAbstractButton*>("btnOK")->click();
  });
  WhenShown("MessageBox", [&](QWidget& Box) {
    order << "import";
    offer = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).button(QMessageBox::Yes)->click();
  });
  auto w = std::make_unique<TTolvMain>();
  // The language question must be answered before the import is offered.
  EXPECT_EQ(order, (QStringList{"language", "import"}));
  // The stored ver=3900000 appears in the offer as "3.90".
  EXPECT_TRUE(offer.contains("3.90"));
  EXPECT_EQ(Config.Language, "de");
  EXPECT_EQ(Config.MainListLimit, 60000);
  // The imported limit is written to the saved config at once.
  EXPECT_NE(SavedConfig().find("\"main.list.limit\": 60000"), std::string::npos);
}

TEST_F(FirstStartTest, ChoosingALanguageShowsTheWindowAsAStartInItDoes)
{
  // The catalogue the build made, so that German texts differ from the English ones.
  testenv::WriteFile(Bin + "/Lang/de.mo", testenv::ReadFile(testenv::BinDir() + "/Lang/de.mo"));
  WhenShown("SelectLanguage", [](QWidget& W) {
    auto* combo = W.findChild<QComboBox*>("cbLanguage");
    // Entries are chosen by their data code, not by caption.
    combo->setCurrentIndex(combo->findData("de"));
    W.findChild<QAbstractButton*>("btnOK")->click();
  });
  auto first = std::make_unique<TTolvMain>();
  ASSERT_EQ(Config.Language, "de");
  first->show();
  first->resize(1000, 680);
  Settle();
  const QStringList chosen = WindowTexts(*first);
  // No caption may be clipped in these three panels after the switch.
  for (const char* panel : {"pnlListMenu", "pnlLeftButtons", "MethodBar"})
    EXPECT_EQ(ClippedCaptions(*first, panel).join("; ").toStdString(), "") << panel;
  first.reset();

  // The next start finds German stored.
  auto later = std::make_unique<TTolvMain>();
  later->show();
  later->resize(1000, 680);
  Settle();
  const QStringList stored = WindowTexts(*later);
  // The comparison below means something only in German.
  EXPECT_TRUE(stored.contains("pnlCentral/pnlTopMenu/pnlListMenu/pnlBatchMode/btnStartBatch: \"Stapel starten (F9)\" hint \"\""))
    << stored.join("\n").toStdString();
  // Both differences must be empty: the texts seen right after choosing must equal those of a
  // start from stored settings.
  QStringList onlyChosen, onlyStored;
  for (const QString& t : chosen)
    if (!stored.contains(t)) onlyChosen << t;
  for (const QString& t : stored)
    if (!chosen.contains(t)) onlyStored << t;
  EXPECT_EQ(onlyChosen.join("\n").toStdString(), "");
  EXPECT_EQ(onlyStored.join("\n").toStdString(), "");
  later.reset();
  // English is put back for the cases that follow.
  ApplyLanguage("en");
}

TEST_F(FirstStartTest, CancelKeepsEnglishAndStatusTexts)
{
  // Cancelling the language question keeps English.
  ClickWhenShown("SelectLanguage", "btnCancel");
  auto w = std::make_unique<TTolvMain>();
  EXPECT_EQ(TLang::CurrentLanguage(), "en");
  // The message table is filled even when the language question is cancelled.
  EXPECT_FALSE(MessageTable[1].empty());
  // Passes both when no config was written and when one exists without German.
  EXPECT_FALSE(PathExists(ConfigPath()) && SavedConfig().find("\"language\": \"de\"") != std::string::npos);
}

TEST_F(FirstStartTest, NoQuestionsOnceSettingsExist)
{
  WriteOldSettings();
  ForceDirectories(DataFolder());
  testenv::WriteFile(ConfigPath(), "{\"language\": \"en\"}");
  // Any question that shows is noted and closed, so a wrong one cannot block the test.
  QStringList shown;
  QTimer watcher;
  // Every 5 ms any modal window is noted by name and closed.
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      shown << modal->objectName();
      modal->close();
    }
  });
  watcher.start(5);
  auto w = std::make_unique<TTolvMain>();
  watcher.stop();
  EXPECT_TRUE(shown.isEmpty()) << shown.join(",").toStdString();
}

TEST_F(FirstStartTest, AboutShowsTheVersion)
{
  EXPECT_EQ(TAbout::ProgramNameText(false), "Tolvane 4.03.00");
  // The argument true adds a trailing p to the name.
  EXPECT_EQ(TAbout::ProgramNameText(true), "Tolvane 4.03.00p");
  Config.Language = "en";
  ForceDirectories(DataFolder());
  testenv::WriteFile(ConfigPath(), "{\"language\": \"en\"}");
  auto w = std::make_unique<TTolvMain>();
  w->show();
  QString name;
  WhenShown("About", [&](QWidget& W) {
    name = W.findChild<QLabel*>("lblProgramName")->text();
    W.findChild<QAbstractButton*>("btnClose")->click();
  });
  w->findChild<QAction*>("mniAbout")->trigger();
  EXPECT_EQ(name, "Tolvane 4.03.00");
  QCoreApplication::processEvents();
  // Pending deferred deletions are flushed, so the closed About window is really gone before the
  // check.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->AboutWindow(), nullptr);
}

} // namespace
