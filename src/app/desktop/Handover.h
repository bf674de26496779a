#pragma once
#include <QObject>
#include <QStringList>
#include <functional>
#include <map>
#include <string>
#include <vector>

class QSocketNotifier;

// Paths handed over by another process (the file manager's "Add to Tolvane" entry runs
// `tolvane --handover PATH...`). Each GUI instance listens on a per-user socket
// $XDG_RUNTIME_DIR/tolvane/TTolvMain.<pid>. A message is a run of NUL-terminated byte strings:
// the sender's activation token, then the absolute paths as raw file-name bytes. The receiver
// answers one byte as soon as the message is read and hands the paths on afterwards, so a
// sender never waits for what the window does with them (a question it asks, for one).
class THandoverServer : public QObject {
  Q_OBJECT
public:
  using THandler = std::function<void(const QStringList& Files, const QStringList& Folders, const QByteArray& Token)>;

  explicit THandoverServer(QObject* Parent = nullptr);
  ~THandoverServer() override;

  // Starts listening; false when the runtime folder or the socket cannot be made.
  bool Listen();
  QString SocketPath() const;
  // Hand-overs are queued until a handler is set (after the main window's first show). The
  // handler is called from the event loop, never while a message is being read.
  void SetHandler(THandler Handler);

  // The socket folder of this user, ending without "/"; empty without XDG_RUNTIME_DIR.
  static QString SocketFolder();
  // Splits a message into its token and the files and folders that exist, each sorted.
  static void ParseMessage(const QByteArray& Message, QByteArray& Token, QStringList& Files, QStringList& Folders);

private:
  struct TClient {
    QSocketNotifier* Notifier;
    QByteArray Data;
  };
  void OnNewConnection();
  void OnReadable(int Fd);
  void DeliverQueued();
  static void Answer(int Fd);
  int FListenFd = -1;
  std::string FPath;
  THandler FHandler;
  std::map<int, TClient> FClients;
  std::vector<QByteArray> FQueue; // messages read and answered, not yet handed on
};

// The sending side: `tolvane --handover PATH...`. Returns the process exit code.
// ShowError shows the failure ("Error\nCould not open Tolvane"); StartProgram starts a new
// GUI instance. Both are replaceable for tests.
struct THandoverSender {
  std::function<void(const QString& Text)> ShowError;
  std::function<bool()> StartProgram;
  std::string ProgramPath; // the binary to start when no instance listens
  int Tries = 40;
  int TryIntervalMs = 50;
  // How long the sender waits for a live window's answer before leaving the message with it.
  int AnswerWaitMs = 5000;

  int Execute(const std::vector<std::string>& Args, const std::string& CurrentFolder);
  // Sends to the newest live socket; false when none takes the message. Stale sockets are
  // removed. A socket that takes the whole message belongs to a live window even when its
  // answer is slow (the window is busy with a batch): the message waits there for it.
  bool TrySend(const std::string& Message);
};

// Builds the message bytes from an activation token and absolute paths.
std::string BuildHandoverMessage(const std::string& Token, const std::vector<std::string>& Paths);
