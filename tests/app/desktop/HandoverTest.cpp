#include "desktop/Handover.h"
#include "common/TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

// Runs the (blocking) sender on a thread while this thread's event loop serves the socket.
template <typename F>
int RunSender(F&& send, int timeoutMs = 15000)
{
  std::atomic<bool> done{false};
  int rc = -1;
  std::thread t([&] {
    rc = send();
    done = true;
  });
  for (int waited = 0; !done && waited < timeoutMs; waited += 10) QTest::qWait(10);
  t.join();
  return rc;
}

struct Received {
  QStringList Files, Folders;
  QByteArray Token;
  int Calls = 0;
  // The handler runs from the event loop after the sender was answered.
  void WaitForCalls(int Count)
  {
    for (int i = 0; i < 1000 && Calls < Count; ++i) QTest::qWait(10);
  }
};

THandoverServer::THandler Recorder(Received& r)
{
  return [&r](const QStringList& f, const QStringList& d, const QByteArray& t) {
    r.Files = f;
    r.Folders = d;
    r.Token = t;
    ++r.Calls;
  };
}

class HandoverTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    dir = testenv::MakeTempDir("handover");
    testenv::WriteFile(dir + "/b.jpg", "b");
    testenv::WriteFile(dir + "/a.jpg", "a");
    QDir().mkpath(QString::fromStdString(dir + "/folder"));
    ::setenv("XDG_ACTIVATION_TOKEN", "token-1", 1);
  }
  void TearDown() override { ::unsetenv("XDG_ACTIVATION_TOKEN"); }
  std::string dir;
};

TEST_F(HandoverTest, ExistingFilesAndFoldersArriveSorted)
{
  THandoverServer server;
  ASSERT_TRUE(server.Listen());
  EXPECT_TRUE(server.SocketPath().startsWith(THandoverServer::SocketFolder() + "/TTolvMain."));
  Received r;
  server.SetHandler(Recorder(r));
  THandoverSender sender;
  // Relative names are taken against the sender's folder; a missing name is dropped.
  int rc = RunSender([&] { return sender.Execute({"b.jpg", dir + "/missing.jpg", "folder", "file://" + dir + "/a.jpg"}, dir); });
  EXPECT_EQ(rc, 0);
  r.WaitForCalls(1);
  ASSERT_EQ(r.Calls, 1);
  EXPECT_EQ(r.Files, QStringList({QString::fromStdString(dir + "/a.jpg"), QString::fromStdString(dir + "/b.jpg")}));
  EXPECT_EQ(r.Folders, QStringList({QString::fromStdString(dir + "/folder")}));
  EXPECT_EQ(r.Token, "token-1");
}

TEST_F(HandoverTest, AnsweredAtOnceAndQueuedUntilTheWindowIsReady)
{
  THandoverServer server;
  ASSERT_TRUE(server.Listen());
  THandoverSender sender;
  // The sender does not wait for the window to be ready: the message is answered when read.
  const int rc = RunSender([&] { return sender.Execute({dir + "/a.jpg"}, "/"); });
  EXPECT_EQ(rc, 0);
  Received r;
  server.SetHandler(Recorder(r));
  EXPECT_EQ(r.Calls, 0); // handed on from the event loop, not inside SetHandler
  r.WaitForCalls(1);
  EXPECT_EQ(r.Calls, 1);
  EXPECT_EQ(r.Files, QStringList({QString::fromStdString(dir + "/a.jpg")}));
}

TEST_F(HandoverTest, ASlowAnswerLeavesTheMessageWithTheLiveWindow)
{
  // A window busy with a batch reads its socket only afterwards: the connection is taken,
  // the message written, and the answer does not come yet.
  QDir().mkpath(THandoverServer::SocketFolder());
  const std::string path =
      QFile::encodeName(THandoverServer::SocketFolder()).toStdString() + "/TTolvMain." + std::to_string(::getpid());
  ::unlink(path.c_str());
  int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::copy(path.begin(), path.end(), addr.sun_path);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(listener, 8), 0);
  THandoverSender sender;
  sender.ProgramPath = "/bin/true";
  sender.AnswerWaitMs = 100;
  int starts = 0, errors = 0;
  sender.StartProgram = [&] {
    ++starts;
    return true;
  };
  sender.ShowError = [&](const QString&) { ++errors; };
  EXPECT_EQ(sender.Execute({dir + "/a.jpg", dir + "/folder"}, "/"), 0);
  EXPECT_EQ(starts, 0); // a live window is never taken for gone
  EXPECT_EQ(errors, 0);
  // Once the window turns to its socket, the whole message is there.
  int fd = ::accept(listener, nullptr, nullptr);
  ASSERT_GE(fd, 0);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, BuildHandoverMessage("token-1", {dir + "/a.jpg", dir + "/folder"}));
  ::close(fd);
  ::close(listener);
  ::unlink(path.c_str());
}

TEST_F(HandoverTest, StartsTheProgramWhenNoneListens)
{
  std::unique_ptr<THandoverServer> server;
  std::atomic<bool> started{false};
  THandoverSender sender;
  sender.ProgramPath = "/bin/true";
  sender.StartProgram = [&] {
    started = true;
    return true;
  };
  // The "program" starts listening 300 ms after it was started.
  Received r;
  int rc = -1;
  std::atomic<bool> done{false};
  std::thread t([&] {
    rc = sender.Execute({dir + "/a.jpg"}, "/");
    done = true;
  });
  for (int i = 0; i < 2000 && !started; ++i) QTest::qWait(5);
  EXPECT_TRUE(started);
  QTest::qWait(300);
  server = std::make_unique<THandoverServer>();
  ASSERT_TRUE(server->Listen());
  server->SetHandler(Recorder(r));
  for (int i = 0; i < 500 && !done; ++i) QTest::qWait(10);
  t.join();
  EXPECT_EQ(rc, 0);
  r.WaitForCalls(1);
  EXPECT_EQ(r.Calls, 1);
}

TEST_F(HandoverTest, ErrorsWhenNothingAnswers)
{
  struct Row {
    const char* name;
    std::string program;
    QString error;
  } rows[] = {
    {"program missing", "/nonexistent/tolvane", "Error\nTolvane not found"},
    {"program never listens", "/bin/true", "Error\nCould not open Tolvane"},
  };
  for (const Row& row : rows) {
    THandoverSender sender;
    sender.ProgramPath = row.program;
    sender.Tries = 5;
    QString shown;
    sender.ShowError = [&](const QString& t) { shown = t; };
    sender.StartProgram = [] { return true; };
    EXPECT_EQ(sender.Execute({dir + "/a.jpg"}, "/"), 1) << row.name;
    EXPECT_EQ(shown, row.error) << row.name;
  }
  THandoverSender quiet;
  EXPECT_EQ(quiet.Execute({}, "/"), 1); // no paths: nothing to do, no message
}

TEST_F(HandoverTest, StaleSocketsAreRemoved)
{
  QDir().mkpath(THandoverServer::SocketFolder());
  std::string stale = QFile::encodeName(THandoverServer::SocketFolder()).toStdString() + "/TTolvMain.999999";
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::copy(stale.begin(), stale.end(), addr.sun_path);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ::close(fd); // bound, never listening: a connection is refused
  THandoverSender sender;
  EXPECT_FALSE(sender.TrySend(BuildHandoverMessage("", {dir + "/a.jpg"})));
  EXPECT_NE(::access(stale.c_str(), F_OK), 0);
}

TEST_F(HandoverTest, TheProgramHandsOver)
{
  THandoverServer server;
  ASSERT_TRUE(server.Listen());
  Received r;
  server.SetHandler(Recorder(r));
  QProcess p;
  p.setWorkingDirectory(QString::fromStdString(dir));
  p.start(QString::fromStdString(testenv::ProgramPath()), {"--handover", "a.jpg", "folder"});
  ASSERT_TRUE(p.waitForStarted(10000));
  for (int i = 0; i < 1500 && p.state() != QProcess::NotRunning; ++i) QTest::qWait(10);
  EXPECT_EQ(p.exitCode(), 0);
  r.WaitForCalls(1);
  EXPECT_EQ(r.Files, QStringList({QString::fromStdString(dir + "/a.jpg")}));
  EXPECT_EQ(r.Folders, QStringList({QString::fromStdString(dir + "/folder")}));
}

} // namespace
