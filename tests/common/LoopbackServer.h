#pragma once
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testenv {

// One accepted connection, as the handler answers it.
struct TLoopbackConnection {
  int Socket = -1;
  // Leaves the connection open without an answer (a server that never replies); it is closed
  // when the server stops.
  bool KeepOpen = false;
  // False once the client has gone.
  bool Send(const std::string& Data) const;
};

// A one-thread HTTP server on 127.0.0.1 (a port of its own) that hands every request's target
// ("/geo?xy=1,2") to the handler, one connection at a time, and records the targets. It stops
// when it is destroyed or after 30 seconds, whichever comes first. Nothing leaves the machine.
class TLoopbackServer {
public:
  using THandler = std::function<void(const std::string& Target, TLoopbackConnection& Connection)>;
  explicit TLoopbackServer(THandler Handler);
  ~TLoopbackServer();
  TLoopbackServer(const TLoopbackServer&) = delete;
  TLoopbackServer& operator=(const TLoopbackServer&) = delete;

  std::string Url(const std::string& Path) const;
  std::vector<std::string> Requests() const;

  // A whole response with a body and "Connection: close".
  static std::string Response(int Status, const std::string& Body, const std::string& Headers = "");

private:
  void Serve();

  THandler FHandler;
  int FListen = -1;
  int FPort = 0;
  std::atomic<bool> FStop{false};
  mutable std::mutex FLock;
  std::vector<std::string> FRequests;
  std::thread FThread;
};

} // namespace testenv
