/*
 * Exercises the static helpers of TAppGuiHelper: CSV lines and their byte encodings, placing
 * dialog buttons, finding help keywords and opening the user guide, saving and restoring window
 * bounds in the global Config, filling combo boxes, the theme colours, and reading the desktop
 * portal's colour scheme over a private D-Bus. The fixture resets Config before and after each
 * test, so a setting that one test changes, such as the guide site or a stored window size, never
 * reaches the next.
 */
#include "GuiHelper.h"
#include "desktop/PortalTheme.h"
#include "Translator.h"
#include "common/TestEnv.h"
#include "settings/Config.h"
#include "strings/Lang.h"

#include <QComboBox>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDesktopServices>
#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

class GuiHelperTest : public ::testing::Test {
protected:
  void SetUp() override { Config = TConfig(); }
  void TearDown() override { Config = TConfig(); }
};

TEST_F(GuiHelperTest, CsvLinesQuoteWhatNeedsIt)
{
  // One case. Only the first character of Delimiter and of Quote is used, and an empty Delimiter
  // falls back to a semicolon. In "apostrophe doubled" the cell holds the delimiter, so it is
  // wrapped in the quote character and its own apostrophe is doubled: it's; becomes 'it''s;'.
  struct Row {
    const char* Name;
    std::vector<std::string> Cells;
    std::string Delimiter, Quote;
    bool QuoteAll;
    std::string Expected;
  } rows[] = {
    {"apostrophe doubled", {"it's;", "b"}, ";", "'", false, "'it''s;';b"},
    {"no quote character", {"it's;", "b"}, ";", "", false, "it's;;b"},
    {"blank quoted", {"my file.txt", "x"}, ";", "\"", false, "\"my file.txt\";x"},
    {"quote all, empty cells too", {"a", ""}, ";", "\"", true, "\"a\";\"\""},
    {"quote doubled", {"say \"hi\""}, ",", "\"", false, "\"say \"\"hi\"\"\""},
    {"tab is a control character", {"a\tb"}, ";", "\"", false, "\"a\tb\""},
    {"empty delimiter means semicolon", {"a", "b"}, "", "\"", false, "a;b"},
    {"only the first character counts", {"a,b", "c"}, ",;", "\"'", false, "\"a,b\",c"},
    {"one empty cell", {""}, ";", "\"", false, "\"\""},
    {"one empty cell without quotes", {""}, ";", "", false, ""},
    {"multibyte delimiter", {"a", "b§c"}, "§", "\"", false, "a§\"b§c\""},
  };
  for (const Row& r : rows)
    EXPECT_EQ(TAppGuiHelper::CsvLine(r.Cells, r.Delimiter, r.Quote, r.QuoteAll), r.Expected) << r.Name;
}

TEST_F(GuiHelperTest, CsvEncodings)
{
  const std::vector<std::string> lines = {"a;é", "€"};
  // Each line is followed by a CR LF pair, the last one included.
  EXPECT_EQ(TAppGuiHelper::EncodeCsv(lines, ceUTF8), "a;\xC3\xA9\r\n\xE2\x82\xAC\r\n");
  // The length 16 is given because the expected bytes contain NULs, where a plain C string would
  // end.
  EXPECT_EQ(TAppGuiHelper::EncodeCsv(lines, ceUTF16), std::string("a\0;\0\xE9\0\r\0\n\0\xAC\x20\r\0\n\0", 16));
  // ASCII has no accented letters and no euro sign, so each of them becomes a question mark.
  EXPECT_EQ(TAppGuiHelper::EncodeCsv(lines, ceASCII), "a;?\r\n?\r\n");
  // Under a UTF-8 locale "ANSI" is Windows-1252, where the euro sign is 0x80.
  EXPECT_EQ(TAppGuiHelper::EncodeCsv({"é€ж"}, ceANSI), "\xE9\x80?\r\n");
}

TEST_F(GuiHelperTest, OkStandsLeftOfCancelAgainstTheRightEdge)
{
  QDialog d;
  auto* box = new QHBoxLayout(&d);
  auto* cancel = new QPushButton("Cancel");
  auto* ok = new QPushButton("OK");
  box->addStretch();
  box->addWidget(cancel);
  box->addWidget(ok);
  d.resize(400, 100);
  // Before the call the layout holds the stretch at index 0, Cancel at 1 and OK at 2. Afterwards
  // OK is expected at 1 and Cancel at 2, so OK sits left of Cancel, and the stretch keeps both
  // against the right edge.
  TAppGuiHelper::ArrangeDialogButtons(ok, cancel);
  d.show();
  // Layout geometry is assigned from the event loop, so x() and geometry() are read only after
  // events have run.
  QCoreApplication::processEvents();
  EXPECT_EQ(box->indexOf(ok), 1);
  EXPECT_EQ(box->indexOf(cancel), 2);
  EXPECT_LT(ok->x(), cancel->x());
  EXPECT_GT(cancel->geometry().right(), 300);

  // Buttons placed by coordinates: 10 px gaps from the right edge.
  QWidget plain;
  plain.resize(300, 100);
  QPushButton first(&plain), second(&plain), only(&plain);
  first.setGeometry(0, 60, 75, 25);
  second.setGeometry(0, 60, 75, 25);
  only.setGeometry(0, 20, 80, 25);
  // Without a layout the buttons are moved by coordinates inside the 300 px parent: second goes to
  // 300 − 10 − 75 = 215, and first to 215 − 10 − 75 = 130.
  TAppGuiHelper::ArrangeDialogButtons(&first, &second);
  EXPECT_EQ(second.x(), 215);
  EXPECT_EQ(first.x(), 130);
  // A single 80 px button also ends 10 px from the edge: 300 − 10 − 80 = 210.
  TAppGuiHelper::ArrangeDialogButton(&only);
  EXPECT_EQ(only.x(), 210);
}

TEST_F(GuiHelperTest, HelpKeywordOfTheNearestParent)
{
  QDialog form;
  TAppGuiHelper::SetHelpKeyword(&form, "settings");
  auto* tabs = new QTabWidget(&form);
  auto* page = new QWidget;
  tabs->addTab(page, "Program");
  TAppGuiHelper::SetHelpKeyword(page, "settings_program");
  auto* edit = new QLineEdit(page);
  // The search starts at the control and stops at the nearest widget that has a keyword, so the
  // tab page's keyword wins over the dialog's.
  EXPECT_EQ(TAppGuiHelper::FindHelpKeyword(&form, edit), "settings_program");
  QDialog bare;
  TAppGuiHelper::SetHelpKeyword(&bare, "csvsettings");
  auto* other = new QLineEdit(&bare);
  EXPECT_EQ(TAppGuiHelper::FindHelpKeyword(&bare, other), "csvsettings");
  EXPECT_EQ(TAppGuiHelper::FindHelpKeyword(&bare, nullptr), "");
}

TEST_F(GuiHelperTest, UserGuideOpensOnlyWithAConfiguredSecureSite)
{
  // A text browser's setSource slot records the page that the desktop was asked to open.
  QTextBrowser opened;
  // openUrl hands each URL to this slot instead of the desktop, so the test can read from
  // opened.source() what would have been opened.
  QDesktopServices::setUrlHandler("https", &opened, "setSource");
  QDesktopServices::setUrlHandler("http", &opened, "setSource");
  QDialog form;
  TAppGuiHelper::SetHelpKeyword(&form, "gettingstarted");
  auto* edit = new QLineEdit(&form);

  // With no site configured, and then with a plain http site, nothing is opened, and the source
  // stays empty.
  TAppGuiHelper::ShowHelpForControl(&form, edit);
  Config.MainUserGuideSite = "http://example.org";
  TAppGuiHelper::ShowHelpForControl(&form, edit);
  EXPECT_TRUE(opened.source().isEmpty());

  Config.MainUserGuideSite = "https://guide.example.org/";
  TAppGuiHelper::ShowHelpForControl(&form, edit);
  // The URL is the site, then user_guide/v4/, then the keyword; the site's trailing slash is not
  // doubled.
  EXPECT_EQ(opened.source().toString(), "https://guide.example.org/user_guide/v4/gettingstarted");
  Config.MainUserGuideSite = "https://other.example.org";
  // A null control opens nothing, so the page recorded before is still there although the site has
  // changed.
  TAppGuiHelper::ShowHelpForControl(&form, nullptr);
  EXPECT_EQ(opened.source().toString(), "https://guide.example.org/user_guide/v4/gettingstarted");
  QDesktopServices::unsetUrlHandler("https");
  QDesktopServices::unsetUrlHandler("http");
}

TEST_F(GuiHelperTest, PlacementsFollowTheDesktop)
{
  // virtualGeometry spans all screens, and every position is taken relative to its corner, so the
  // test works wherever the desktop starts.
  const QRect desk = QGuiApplication::primaryScreen()->virtualGeometry();
  QDialog owner;
  owner.setGeometry(desk.x() + 50, desk.y() + 50, 600, 400);
  {
    QDialog d(&owner);
    d.setObjectName("Settings");
    d.setWindowFlag(Qt::WindowMaximizeButtonHint);
    d.move(desk.x() + 120, desk.y() + 90);
    d.resize(300, 200);
    // The dialog is saved and then destroyed at the closing brace, so its bounds survive only in
    // Config, under its object name.
    TAppGuiHelper::SaveFormBounds(&d);
  }
  const TWindowSize& saved = Config.GetWindowSize("Settings");
  EXPECT_EQ(saved.Left, desk.x() + 120);
  EXPECT_EQ(saved.Top, desk.y() + 90);
  EXPECT_EQ(saved.Width, 300);
  EXPECT_EQ(saved.Height, 200);
  {
    // Placed by its inside's corner once shown, so the frame does not shift it.
    QDialog d(&owner);
    d.setObjectName("Settings");
    TAppGuiHelper::RestoreFormBounds(&d);
    EXPECT_EQ(d.size(), QSize(300, 200));
    d.show();
    EXPECT_EQ(d.geometry().topLeft(), QPoint(desk.x() + 120, desk.y() + 90));
    d.move(desk.x() + 150, desk.y() + 95);
    TAppGuiHelper::SaveFormBounds(&d);
    // What is saved is geometry(), the corner of the inside, so a restore followed by a save
    // round-trips without the frame's offset.
    EXPECT_EQ(Config.GetWindowSize("Settings").Left, d.geometry().left());
    EXPECT_EQ(Config.GetWindowSize("Settings").Top, d.geometry().top());
  }
  // Within the last 100 pixels of the desktop: centred over the owner instead, once shown
  // with the size it has then.
  Config.GetWindowSize("Settings").Left = desk.x() + desk.width() - 99;
  owner.show();
  {
    QDialog d(&owner);
    d.setObjectName("Settings");
    TAppGuiHelper::RestoreFormBounds(&d);
    // Resizing after the restore still counts: centring uses the size the dialog has when shown,
    // 240 × 160 here, not the stored 300 × 200.
    d.resize(240, 160);
    d.show();
    // A tolerance of 2 px allows for halving odd sizes when centring.
    EXPECT_NEAR(d.geometry().center().x(), owner.geometry().center().x(), 2);
    EXPECT_NEAR(d.geometry().center().y(), owner.geometry().center().y(), 2);
  }
  // A dialog of fixed size stores no size.
  {
    QDialog d(&owner);
    d.setObjectName("Fixed");
    d.setFixedSize(500, 300);
    TAppGuiHelper::SaveFormBounds(&d);
  }
  // A width and height of -1 mark a size that is not stored.
  EXPECT_EQ(Config.GetWindowSize("Fixed").Width, -1);
  EXPECT_EQ(Config.GetWindowSize("Fixed").Height, -1);
}

TEST_F(GuiHelperTest, BatchModeComboKeepsTheModeItStillOffers)
{
  ApplyLanguage("en");
  QComboBox combo;
  // The flag adds a third entry, Copy; without it only two entries remain.
  TAppGuiHelper::FillBatchModeCombo(&combo, true);
  ASSERT_EQ(combo.count(), 3);
  EXPECT_EQ(combo.itemText(2), "Copy");
  combo.setCurrentIndex(1);
  TAppGuiHelper::FillBatchModeCombo(&combo, false);
  EXPECT_EQ(combo.count(), 2);
  // The choice is kept by its data, 1 here, when the refilled box still offers it.
  EXPECT_EQ(combo.currentData().toInt(), 1);
  TAppGuiHelper::FillBatchModeCombo(&combo, true);
  combo.setCurrentIndex(2);
  TAppGuiHelper::FillBatchModeCombo(&combo, false);
  // Copy is no longer offered, so the first entry, Rename with data 0, is chosen.
  EXPECT_EQ(combo.currentText(), "Rename");
  EXPECT_EQ(combo.currentData().toInt(), 0);

  QComboBox applyTo;
  TAppGuiHelper::FillApplyToCombo(&applyTo);
  EXPECT_EQ(applyTo.count(), 3);
  EXPECT_EQ(applyTo.itemText(2), "Name and extension");
  EXPECT_EQ(applyTo.currentIndex(), 0);
  applyTo.setCurrentIndex(2);
  TAppGuiHelper::FillApplyToCombo(&applyTo);
  EXPECT_EQ(applyTo.count(), 3);
  EXPECT_EQ(applyTo.currentIndex(), 2);
}

TEST_F(GuiHelperTest, ThemePalette)
{
  // These are static members: the preference plus InitThemeColors switch IsDarkMode and the
  // colours for the whole program.
  TAppGuiHelper::PreferredColorMode = "dark";
  TAppGuiHelper::InitThemeColors();
  EXPECT_TRUE(TAppGuiHelper::IsDarkMode);
  EXPECT_EQ(TAppGuiHelper::ErrorColor, QColor("#FF3444"));
  TAppGuiHelper::PreferredColorMode = "light";
  TAppGuiHelper::InitThemeColors();
  EXPECT_FALSE(TAppGuiHelper::IsDarkMode);
  EXPECT_EQ(TAppGuiHelper::ErrorColor, QColor("#FF1B25"));
  EXPECT_EQ(TAppGuiHelper::WarningColor, QColor(255, 128, 0));
  TAppGuiHelper::PreferredColorMode.clear();
}

// A stand-in for the desktop portal's settings interface.
class TFakePortal : public QDBusVirtualObject {
public:
  uint Scheme = 1;
  QString introspect(const QString&) const override { return {}; }
  bool handleMessage(const QDBusMessage& Message, const QDBusConnection& Connection) override
  {
    if (Message.interface() != "org.freedesktop.portal.Settings" || Message.member() != "Read") return false;
    const QVariantList args = Message.arguments();
    if (args.size() != 2 || args[0].toString() != "org.freedesktop.appearance" || args[1].toString() != "color-scheme")
      return Connection.send(Message.createErrorReply(QDBusError::InvalidArgs, "unknown key"));
    // The value is wrapped in a variant inside a variant; the results this test expects show that
    // the reader unwraps both levels.
    return Connection.send(Message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(Scheme))))));
  }
};

TEST_F(GuiHelperTest, PortalColorSchemeOnAPrivateBus)
{
  QProcess daemon;
  // The bus belongs to this test alone, so the user's session bus is neither needed nor touched;
  // --print-address=1 writes the bus address to standard output.
  daemon.start("dbus-daemon", {"--session", "--nofork", "--nopidfile", "--print-address=1"});
  // If there is no dbus-daemon program, or it prints nothing within 5 s, the test is skipped
  // rather than failed.
  if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000)) GTEST_SKIP() << "no dbus-daemon";
  const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
  {
    QDBusConnection client = QDBusConnection::connectToBus(address, "tolv-client");
    ASSERT_TRUE(client.isConnected());
    // While nobody owns the portal name the call fails, and the reader gives 0, the same answer as
    // no preference.
    EXPECT_EQ(ReadPortalColorScheme(client, 500), 0); // no portal on this bus

    QDBusConnection service = QDBusConnection::connectToBus(address, "tolv-portal");
    TFakePortal portal;
    ASSERT_TRUE(service.registerVirtualObject("/org/freedesktop/portal/desktop", &portal));
    ASSERT_TRUE(service.registerService("org.freedesktop.portal.Desktop"));
    EXPECT_EQ(ReadPortalColorScheme(client, 2000), 1);
    portal.Scheme = 2;
    // Each Read reaches the portal again, so a changed Scheme shows at once.
    EXPECT_EQ(ReadPortalColorScheme(client, 2000), 2);
    portal.Scheme = 0;
    EXPECT_EQ(ReadPortalColorScheme(client, 2000), 0);
    service.unregisterService("org.freedesktop.portal.Desktop");
  }
  // Connections made by name stay open until they are disconnected by name, even after the
  // QDBusConnection objects have left the scope above.
  QDBusConnection::disconnectFromBus("tolv-client");
  QDBusConnection::disconnectFromBus("tolv-portal");
  daemon.kill();
  daemon.waitForFinished();
}

} // namespace
