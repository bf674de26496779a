#include "dialogs/AboutU.h"
#include "main/MainU.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "settings/VersionConvert.h"
#include "strings/Lang.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

std::string Utf16(const std::string& Text)
{
  std::string out("\xFF\xFE", 2);
  for (char c : Text) {
    out += c;
    out += '\0';
  }
  return out;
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
    Config.Language = "en"; // as the start-up's load leaves it without a settings file
  }
  void TearDown() override
  {
    TVersionConvert::ClearCache();
    ResetLanguageForTesting();
    RefreshMessageStrings();
    TempSettingsTest::TearDown();
  }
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
  EXPECT_EQ(order, (QStringList{"language", "import"}));
  EXPECT_TRUE(offer.contains("3.90"));
  EXPECT_EQ(Config.Language, "de");
  EXPECT_EQ(Config.MainListLimit, 60000);
  EXPECT_NE(SavedConfig().find("\"main.list.limit\": 60000"), std::string::npos);
}

TEST_F(FirstStartTest, CancelKeepsEnglishAndStatusTexts)
{
  ClickWhenShown("SelectLanguage", "btnCancel");
  auto w = std::make_unique<TTolvMain>();
  EXPECT_EQ(TLang::CurrentLanguage(), "en");
  EXPECT_FALSE(MessageTable[1].empty());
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
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(w->AboutWindow(), nullptr);
}

} // namespace
