#include "desktop/Handover.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <dirent.h>
#include <memory>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

const char SocketPrefix[] = "TTolvMain.";

std::string MakeAbsolute(const std::string& Arg, const std::string& CurrentFolder)
{
  std::string p = Arg;
  if (p.rfind("file://", 0) == 0) p = QFile::encodeName(QUrl(QString::fromUtf8(p)).toLocalFile()).toStdString();
  if (p.empty()) return p;
  if (p[0] != '/') p = CurrentFolder + (CurrentFolder.empty() || CurrentFolder.back() == '/' ? "" : "/") + p;
  return p;
}

// Writes all of Message, closes the write side and waits for the one-byte answer. False only
// when the message could not be written or the window closed the connection unanswered: a
// window answers as soon as its event loop reads the message, and one busy with a batch reads
// it afterwards, so an answer that is slow to come leaves the message waiting in the socket.
bool SendOn(int fd, const std::string& Message, int AnswerWaitMs)
{
  size_t done = 0;
  while (done < Message.size()) {
    ssize_t n = ::send(fd, Message.data() + done, Message.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  ::shutdown(fd, SHUT_WR);
  struct pollfd pfd{fd, POLLIN, 0};
  int ready;
  do ready = ::poll(&pfd, 1, AnswerWaitMs);
  while (ready < 0 && errno == EINTR);
  if (ready <= 0) return true;
  char c;
  return ::recv(fd, &c, 1, 0) == 1;
}

} // namespace

THandoverServer::THandoverServer(QObject* Parent) : QObject(Parent) {}

THandoverServer::~THandoverServer()
{
  for (auto& [fd, c] : FClients) ::close(fd);
  if (FListenFd >= 0) {
    ::close(FListenFd);
    ::unlink(FPath.c_str());
  }
}

QString THandoverServer::SocketFolder()
{
  const char* rt = std::getenv("XDG_RUNTIME_DIR");
  if (!rt || rt[0] != '/') return {};
  return QString::fromLocal8Bit(rt) + "/tolvane";
}

QString THandoverServer::SocketPath() const { return QFile::decodeName(QByteArray::fromStdString(FPath)); }

bool THandoverServer::Listen()
{
  QByteArray folder = QFile::encodeName(SocketFolder());
  if (folder.isEmpty()) return false;
  ::mkdir(folder.constData(), 0700);
  struct stat st{};
  // Never listen in a folder that another user could reach.
  if (::lstat(folder.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()) return false;
  ::chmod(folder.constData(), 0700);
  std::string path = folder.toStdString() + "/" + SocketPrefix + std::to_string(::getpid());
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::copy(path.begin(), path.end(), addr.sun_path);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  ::unlink(path.c_str());
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  ::chmod(path.c_str(), 0600);
  FListenFd = fd;
  FPath = path;
  auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(n, &QSocketNotifier::activated, this, &THandoverServer::OnNewConnection);
  return true;
}

void THandoverServer::SetHandler(THandler Handler)
{
  FHandler = std::move(Handler);
  if (!FQueue.empty()) QMetaObject::invokeMethod(this, &THandoverServer::DeliverQueued, Qt::QueuedConnection);
}

void THandoverServer::OnNewConnection()
{
  for (;;) {
    int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) return;
    auto* n = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    FClients[fd] = TClient{n, {}};
    connect(n, &QSocketNotifier::activated, this, [this, fd] { OnReadable(fd); });
  }
}

void THandoverServer::OnReadable(int Fd)
{
  auto it = FClients.find(Fd);
  if (it == FClients.end()) return;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(Fd, buf, sizeof buf);
    if (n > 0) {
      // A message larger than any real selection is a misbehaving peer.
      if (it->second.Data.size() + static_cast<size_t>(n) > (64u << 20)) break;
      it->second.Data.append(buf, n);
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
    if (n == 0) {
      // The sender closed its write side: the message is whole.
      QByteArray message = std::move(it->second.Data);
      it->second.Notifier->setEnabled(false);
      it->second.Notifier->deleteLater();
      FClients.erase(it);
      // The sender is answered before the window does anything with the paths: it may ask a
      // question about them, or have one open already.
      Answer(Fd);
      FQueue.push_back(std::move(message));
      if (FHandler) QMetaObject::invokeMethod(this, &THandoverServer::DeliverQueued, Qt::QueuedConnection);
      return;
    }
    break;
  }
  it->second.Notifier->setEnabled(false);
  it->second.Notifier->deleteLater();
  FClients.erase(it);
  ::close(Fd);
}

void THandoverServer::Answer(int Fd)
{
  char c = 1;
  [[maybe_unused]] ssize_t n = ::send(Fd, &c, 1, MSG_NOSIGNAL);
  ::close(Fd);
}

void THandoverServer::DeliverQueued()
{
  if (!FHandler) return;
  // The handler may run an event loop in which further messages arrive: they join the queue
  // and are handed on in their turn.
  while (!FQueue.empty()) {
    const QByteArray message = std::move(FQueue.front());
    FQueue.erase(FQueue.begin());
    QByteArray token;
    QStringList files, folders;
    ParseMessage(message, token, files, folders);
    if (!files.isEmpty() || !folders.isEmpty()) FHandler(files, folders, token);
  }
}

void THandoverServer::ParseMessage(const QByteArray& Message, QByteArray& Token, QStringList& Files,
                                   QStringList& Folders)
{
  const QList<QByteArray> parts = Message.split('\0');
  // A piece counts only when its terminating NUL arrived: the last split part never does.
  for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
    if (i == 0) {
      Token = parts[0];
      continue;
    }
    if (parts[i].isEmpty()) continue;
    QString path = QDir::current().absoluteFilePath(QFile::decodeName(parts[i]));
    QFileInfo fi(path);
    if (fi.isFile())
      Files << path;
    else if (fi.isDir())
      Folders << path;
  }
  Files.sort();
  Folders.sort();
}

std::string BuildHandoverMessage(const std::string& Token, const std::vector<std::string>& Paths)
{
  std::string m = Token;
  m += '\0';
  for (const std::string& p : Paths) {
    m += p;
    m += '\0';
  }
  return m;
}

bool THandoverSender::TrySend(const std::string& Message)
{
  QByteArray folder = QFile::encodeName(THandoverServer::SocketFolder());
  if (folder.isEmpty()) return false;
  struct TCandidate {
    std::string Path;
    struct timespec MTime;
  };
  std::vector<TCandidate> found;
  if (DIR* d = ::opendir(folder.constData())) {
    while (dirent* e = ::readdir(d)) {
      if (std::string_view(e->d_name).rfind(SocketPrefix, 0) != 0) continue;
      std::string p = folder.toStdString() + "/" + e->d_name;
      struct stat st{};
      if (::lstat(p.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) found.push_back({p, st.st_mtim});
    }
    ::closedir(d);
  }
  std::sort(found.begin(), found.end(), [](const TCandidate& a, const TCandidate& b) {
    return a.MTime.tv_sec != b.MTime.tv_sec ? a.MTime.tv_sec > b.MTime.tv_sec : a.MTime.tv_nsec > b.MTime.tv_nsec;
  });
  for (const TCandidate& c : found) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (c.Path.size() >= sizeof addr.sun_path) continue;
    std::copy(c.Path.begin(), c.Path.end(), addr.sun_path);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      int err = errno;
      ::close(fd);
      if (err == ECONNREFUSED) ::unlink(c.Path.c_str()); // left behind by a program that ended
      continue;
    }
    bool ok = SendOn(fd, Message, AnswerWaitMs);
    ::close(fd);
    if (ok) return true;
  }
  return false;
}

int THandoverSender::Execute(const std::vector<std::string>& Args, const std::string& CurrentFolder)
{
  std::vector<std::string> paths;
  for (const std::string& a : Args) {
    std::string p = MakeAbsolute(a, CurrentFolder);
    if (!p.empty()) paths.push_back(p);
  }
  if (paths.empty()) return 1;
  const char* token = std::getenv("XDG_ACTIVATION_TOKEN");
  if (!token || !*token) token = std::getenv("DESKTOP_STARTUP_ID");
  const std::string message = BuildHandoverMessage(token ? token : "", paths);
  if (TrySend(message)) return 0;

  if (ProgramPath.empty() || ::access(ProgramPath.c_str(), X_OK) != 0) {
    if (ShowError) ShowError("Error\nTolvane not found");
    return 1;
  }
  if (StartProgram) StartProgram();
  for (int i = 0; i < Tries; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(TryIntervalMs));
    if (TrySend(message)) return 0;
  }
  if (ShowError) ShowError("Error\nCould not open Tolvane");
  return 1;
}
