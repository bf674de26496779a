/*
 * Tests the main window's startup update check against a loopback HTTP server that runs on a
 * thread of its own. The server records each request line and then either answers with a fixed
 * body or holds the connection open. The fixture pins TUpdater::Clock to a fixed time and points
 * the user guide site at that server. The state that WriteState stores then decides whether Start
 * leads to a query. WaitForQuery blocks until the updater thread has finished and the GUI thread
 * has taken in its result.
 */
#include "main/MainU.h"
#include "main/Updater.h"
#include "app/TempSettings.h"
#include "app/WindowAnswers.h"
#include "settings/AppPath.h"
#include "util/Identity.h"
#include "util/IniFile.h"

#include <QAction>
#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>
#include <arpa/inet.h>
#include <atomic>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A web server on this machine, on a thread of its own so that a query the GUI thread makes
// itself is answered too. It answers every request with Body, or never answers with Hang.
class TTestServer {
public:
  // Binding to port 0 on the loopback address lets the system pick a free port, which getsockname
  // reads back into Port. The thread starts last because Loop reads FListen.
  TTestServer()
  {
    // SOCK_CLOEXEC keeps the descriptor out of any child process the program under test might
    // start.
    FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(FListen, 8);
    socklen_t len = sizeof addr;
    ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
    Port = ntohs(addr.sin_port);
    FThread = std::thread([this] { Loop(); });
  }
  // Setting FStop lets Loop leave within one 50 ms poll interval. Joining before closing FListen
  // keeps the thread from polling a closed descriptor.
  ~TTestServer()
  {
    FStop = true;
    FThread.join();
    ::close(FListen);
  }
  // Returns a copy taken under the mutex, since Loop appends from the server thread while the test
  // reads.
  std::vector<std::string> Requests()
  {
    std::lock_guard lock(FMutex);
    return FRequests;
  }
  std::string Site() const { return "http://127.0.0.1:" + std::to_string(Port); }

  int Port = 0;
  std::string Body = "no news";
  // Atomic because the test thread sets it while Loop reads it.
  std::atomic<bool> Hang = false;

private:
  // Serves one connection at a time. It waits at most 50 ms for a client so that FStop is checked
  // often. It reads until the blank line that ends the headers, giving up after 2 s of silence or
  // at end of stream. It records the request line, then either replies and closes or, under Hang,
  // keeps the socket open.
  void Loop()
  {
    std::vector<int> held;
    while (!FStop) {
      pollfd p{FListen, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      const int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      std::string request;
      char buf[4096];
      while (request.find("\r\n\r\n") == std::string::npos) {
        pollfd q{c, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) break;
        const ssize_t n = ::read(c, buf, sizeof buf);
        if (n <= 0) break;
        request.append(buf, static_cast<size_t>(n));
      }
      {
        std::lock_guard lock(FMutex);
        // Only the first line, such as "GET /path HTTP/1.1", is kept. If no CRLF arrived, find
        // gives npos and substr keeps the whole text.
        FRequests.push_back(request.substr(0, request.find("\r\n")));
      }
      if (Hang) {
        // A held socket gets neither a reply nor a close until the loop ends, so the client's
        // query stays in flight.
        held.push_back(c);
        continue;
      }
      // Content-Length together with Connection: close tells the client exactly where the body
      // ends.
      const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(Body.size()) +
                                "\r\nConnection: close\r\n\r\n" + Body;
      (void)!::write(c, reply.data(), reply.size());
      ::close(c);
    }
    for (int c : held) ::close(c);
  }

  int FListen = -1;
  std::thread FThread;
  std::atomic<bool> FStop = false;
  std::mutex FMutex;
  std::vector<std::string> FRequests;
};

// TDateTime counts days, so Hour is one twenty-fourth of a day and Noon - 2 is two days before the
// pinned clock.
constexpr TDateTime Noon = 46000.5;
constexpr double Hour = 1.0 / 24;

class UpdateCheckTest : public TempSettingsTest {
protected:
  void SetUp() override
  {
    TempSettingsTest::SetUp();
    // A fixed clock lets stored times be compared exactly with Noon.
    TUpdater::Clock = [] { return Noon; };
    Config.MainUserGuideSite = Server.Site();
  }
  void TearDown() override
  {
    TUpdater::Clock = [] { return Now(); };
    // Undoes the http handler that a test may have installed with setUrlHandler.
    QDesktopServices::unsetUrlHandler("http");
    TempSettingsTest::TearDown();
  }
  std::string StateFile() const { return GetAppPath(apkUpdateIni); }
  // Every stored state gets the same 32-character hex client id, so only the three given fields
  // vary between cases.
  void WriteState(bool HasUpdate, int32_t Version, TDateTime Time)
  {
    ForceDirectories(DataFolder());
    TUpdateState state;
    state.HasUpdate = HasUpdate;
    state.CurrentVersion = Version;
    state.Time = Time;
    state.Client = "0123456789ABCDEF0123456789ABCDEF";
    state.Save(StateFile());
  }
  std::unique_ptr<TTolvMain> Start()
  {
    auto w = std::make_unique<TTolvMain>();
    w->show();
    QCoreApplication::processEvents();
    return w;
  }
  // Waits until the background query, when one started, has ended and been taken in.
  static void WaitForQuery(TTolvMain& w)
  {
    // A window without an updater thread counts as done at once, so cases where no query starts do
    // not wait out the 10 s limit.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w.UpdaterThread() || w.UpdaterThread()->isFinished(); }, 10000));
    QCoreApplication::processEvents();
  }
  static bool NoticeShown(TTolvMain& w) { return w.findChild<QWidget*>("pnlUpgrade")->isVisible(); }

  TTestServer Server;
};

TEST_F(UpdateCheckTest, WithoutASiteNothingIsAskedOrWritten)
{
  // An empty site, a site other than the server, an ftp site and an https site without a host:
  // none of them starts a query or writes a state file. Each also hides the update and forum menu
  // entries, while About and Help stay.
  for (const char* site : {"", "http://example.org", "ftp://127.0.0.1", "https://"}) {
    SCOPED_TRACE(site);
    Config.MainUserGuideSite = site;
    auto w = Start();
    WaitForQuery(*w);
    EXPECT_EQ(w->UpdaterThread(), nullptr);
    EXPECT_FALSE(PathExists(StateFile()));
    EXPECT_FALSE(w->findChild<QAction*>("mniCheckForUpdates")->isVisible());
    EXPECT_FALSE(w->findChild<QAction*>("mniForum")->isVisible());
    EXPECT_TRUE(w->findChild<QAction*>("mniAbout")->isVisible());
    EXPECT_TRUE(w->findChild<QWidget*>("btnHelp")->isVisibleTo(w.get()));
  }
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(UpdateCheckTest, SwitchedOffMakesNoFile)
{
  Config.MainCheckForUpdates = false;
  auto w = Start();
  WaitForQuery(*w);
  EXPECT_FALSE(PathExists(StateFile()));
  EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(UpdateCheckTest, FirstStartWritesTheClientIdAndAsks)
{
  auto w = Start();
  // The id is written before the query starts.
  const TUpdateState early = TUpdateState::Load(StateFile());
  // The state file already exists right after Start, with a 32-character id made only of
  // upper-case hex digits.
  ASSERT_EQ(early.Client.size(), 32u);
  EXPECT_EQ(early.Client.find_first_not_of("0123456789ABCDEF"), std::string::npos);
  WaitForQuery(*w);
  ASSERT_EQ(Server.Requests().size(), 1u);
  EXPECT_EQ(Server.Requests()[0], "GET /softwareupdate.php?obj=16&ver=4030000&cli=" + early.Client + " HTTP/1.1");
  const TUpdateState after = TUpdateState::Load(StateFile());
  EXPECT_EQ(after.Client, early.Client);
  EXPECT_DOUBLE_EQ(after.Time, Noon);
  EXPECT_EQ(after.CurrentVersion, BuildNumber);
  EXPECT_FALSE(after.HasUpdate);
  // Kept as UTF-16 little-endian text.
  EXPECT_EQ(testenv::ReadFile(StateFile()).substr(0, 4), std::string("\xFF\xFE[\0", 4));
}

// The table decides, from stored state and the pinned clock, whether a query runs and whether the
// notice shows. An hour ago with the current build asks nothing, even though the server would
// answer [UPDATE]. Two days ago, a different build or a time in the future each trigger a query.
// An answer containing "[UPDATE]" anywhere means an update, while a lower-case "update" does not.
TEST_F(UpdateCheckTest, StoredStateDecides)
{
  const struct {
    const char* Name;
    bool HasUpdate;
    int32_t Version;
    TDateTime Time;
    std::string Answer;
    bool Query;
    bool Notice;
  } cases[] = {
    {"an hour ago, nothing new", false, BuildNumber, Noon - Hour, "[UPDATE]", false, false},
    {"an hour ago, known update", true, BuildNumber, Noon - Hour, "", false, true},
    {"an hour ago by another build", false, 4020000, Noon - Hour, "", true, false},
    {"two days ago, an update now", false, BuildNumber, Noon - 2, "yes [UPDATE] yes", true, true},
    {"lower-case answer is none", false, BuildNumber, Noon - 2, "update", true, false},
    {"a time in the future is due", true, BuildNumber, Noon + 10, "", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    WriteState(c.HasUpdate, c.Version, c.Time);
    Server.Body = c.Answer;
    // The server's request list grows across cases, so each case counts only the requests it
    // added.
    const size_t before = Server.Requests().size();
    auto w = Start();
    WaitForQuery(*w);
    EXPECT_EQ(Server.Requests().size() - before, c.Query ? 1u : 0u);
    EXPECT_EQ(NoticeShown(*w), c.Notice);
    const TUpdateState after = TUpdateState::Load(StateFile());
    // A query stores its answer and the new time. Without one, the stored time stays as written.
    if (c.Query) {
      EXPECT_EQ(after.HasUpdate, c.Notice);
      EXPECT_DOUBLE_EQ(after.Time, Noon);
    } else {
      EXPECT_DOUBLE_EQ(after.Time, c.Time);
    }
  }
}

TEST_F(UpdateCheckTest, DamagedStateFileMeansAQueryIsDue)
{
  // Two damaged files, one of raw bytes after the UTF-16 mark and one whose time is not a number,
  // each lead to exactly one query.
  for (const std::string& bytes : {std::string("\xFF\xFE\x00\xD8garbage", 11), std::string("[update]\ntime=soon\n")}) {
    ForceDirectories(DataFolder());
    testenv::WriteFile(StateFile(), bytes);
    const size_t before = Server.Requests().size();
    auto w = Start();
    WaitForQuery(*w);
    EXPECT_EQ(Server.Requests().size() - before, 1u);
  }
}

TEST_F(UpdateCheckTest, ClosingDuringAQueryIsClean)
{
  Server.Hang = true;
  WriteState(false, BuildNumber, Noon - 2);
  auto w = Start();
  // Waiting until the server has seen the request ensures the updater thread is really in flight
  // when the window closes.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !Server.Requests().empty(); }, 10000));
  ASSERT_NE(w->UpdaterThread(), nullptr);
  EXPECT_FALSE(w->UpdaterThread()->isFinished());
  w->close();
  w.reset();
  QCoreApplication::processEvents();
  // Nothing recorded for a query that never ended.
  EXPECT_DOUBLE_EQ(TUpdateState::Load(StateFile()).Time, Noon - 2);
}

TEST_F(UpdateCheckTest, NoticeAndManualCheckOpenOnlyTheDownloadPage)
{
  // A text browser's setSource slot records the pages the desktop was asked to open.
  QTextBrowser browser;
  QList<QUrl> opened;
  QObject::connect(&browser, &QTextBrowser::sourceChanged, [&](const QUrl& Url) { opened << Url; });
  // Routes http URLs that the program asks the desktop to open to the browser's setSource, so the
  // test records them instead of launching anything.
  QDesktopServices::setUrlHandler("http", &browser, "setSource");

  WriteState(true, BuildNumber, Noon - Hour);
  auto w = Start();
  ASSERT_TRUE(NoticeShown(*w));
  auto* link = w->findChild<QLabel*>("lblUpgradeNow");
  // Emitting linkActivated stands in for a click on the notice's link.
  emit link->linkActivated("download");
  Server.Body = "[UPDATE]";
  // Answers Yes to the box the manual check shows on finding an update, which opens the download
  // page.
  WhenShown("MessageBox", [](QWidget& Box) {
    auto& box = static_cast<QMessageBox&>(Box);
    box.button(QMessageBox::Yes)->click();
  });
  w->CheckForUpdatesManually();
  Server.Body = "nothing";
  QString said;
  // The second manual check finds nothing. This handler keeps the box's text and closes the box.
  WhenShown("MessageBox", [&](QWidget& Box) {
    said = static_cast<QMessageBox&>(Box).text();
    static_cast<QMessageBox&>(Box).accept();
  });
  w->CheckForUpdatesManually();
  EXPECT_EQ(said, "There are no new version of Tolvane at this time.");
  // Exactly two pages: the notice link gives "/download" and the Yes answer gives "/download/".
  // The no-update check opens none.
  ASSERT_EQ(opened.size(), 2);
  EXPECT_EQ(opened[0].toString().toStdString(), Server.Site() + "/download");
  EXPECT_EQ(opened[1].toString().toStdString(), Server.Site() + "/download/");
  // The manual query carries no client id.
  EXPECT_EQ(Server.Requests().back(), "GET /softwareupdate.php?obj=16&ver=4030000&cli= HTTP/1.1");
}

} // namespace
