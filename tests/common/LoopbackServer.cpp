/*
 * Implements a small HTTP server on the loopback address for tests. The constructor binds a port
 * the kernel picks and starts one thread running Serve. Serve accepts one connection at a time,
 * reads the request, records its target under the mutex and hands it to the handler. The handler
 * answers through Send, or sets KeepOpen to leave the socket unanswered until the loop ends. The
 * destructor raises the stop flag, joins the thread and closes the listening socket.
 */
#include "common/LoopbackServer.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testenv {

namespace {

std::string ReadRequestTarget(int C)
{
  std::string request;
  char buf[4096];
  // At most 100 polls of 50 ms, about five seconds, stopping once the blank line ending the
  // headers arrives or the peer closes.
  for (int i = 0; i < 100 && request.find("\r\n\r\n") == std::string::npos; ++i) {
    pollfd p{C, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    ssize_t n = ::recv(C, buf, sizeof buf, 0);
    if (n <= 0) break;
    request.append(buf, static_cast<size_t>(n));
  }
  // The target is the text between the first two spaces of the request line: "GET /geo?xy=1,2
  // HTTP/1.1" gives "/geo?xy=1,2".
  size_t start = request.find(' ') + 1;
  return request.substr(start, request.find(' ', start) - start);
}

const char* Reason(int Status)
{
  switch (Status) {
  case 200: return "OK";
  case 302: return "Found";
  case 404: return "Not Found";
  default: return "Internal Server Error";
  }
}

} // namespace

bool TLoopbackConnection::Send(const std::string& Data) const
{
  // MSG_NOSIGNAL turns a vanished peer into a failed send instead of SIGPIPE; a short write also
  // counts as failure.
  return ::send(Socket, Data.data(), Data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(Data.size());
}

TLoopbackServer::TLoopbackServer(THandler Handler) : FHandler(std::move(Handler))
{
  FListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // The port is left zero, so the kernel chooses a free one, which getsockname then reads back.
  if (::bind(FListen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(FListen, 16) != 0)
    throw std::runtime_error("cannot listen");
  socklen_t len = sizeof addr;
  ::getsockname(FListen, reinterpret_cast<sockaddr*>(&addr), &len);
  FPort = ntohs(addr.sin_port);
  FThread = std::thread([this] { Serve(); });
}

TLoopbackServer::~TLoopbackServer()
{
  FStop = true;
  FThread.join();
  ::close(FListen);
}

std::string TLoopbackServer::Url(const std::string& Path) const
{
  return "http://127.0.0.1:" + std::to_string(FPort) + Path;
}

std::vector<std::string> TLoopbackServer::Requests() const
{
  std::lock_guard<std::mutex> lock(FLock);
  return FRequests;
}

std::string TLoopbackServer::Response(int Status, const std::string& Body, const std::string& Headers)
{
  return "HTTP/1.1 " + std::to_string(Status) + " " + Reason(Status) + "\r\nContent-Length: " +
         std::to_string(Body.size()) + "\r\nConnection: close\r\n" + Headers + "\r\n" + Body;
}

void TLoopbackServer::Serve()
{
  std::vector<int> open;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // The 30-second deadline ends the loop even when a test never destroys the server.
  while (!FStop && std::chrono::steady_clock::now() < deadline) {
    pollfd p{FListen, POLLIN, 0};
    if (::poll(&p, 1, 50) <= 0) continue;
    int c = ::accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) continue;
    TLoopbackConnection connection{c};
    const std::string target = ReadRequestTarget(c);
    {
      std::lock_guard<std::mutex> lock(FLock);
      FRequests.push_back(target);
    }
    FHandler(target, connection);
    if (connection.KeepOpen)
      open.push_back(c);
    else
      ::close(c);
  }
  for (int c : open) ::close(c);
}

} // namespace testenv
