#pragma once
#include "util/DateTime.h"

#include <QThread>
#include <atomic>
#include <functional>
#include <string>

// One question to the maker's web service: is there a newer version than this build?
class TUpdater {
public:
  explicit TUpdater(std::string AClientId) : ClientId(std::move(AClientId)) {}

  // True when the answer holds "[UPDATE]". No site, no answer, or any error: false. Abort, when
  // given, ends the download as soon as it is set.
  bool CheckForUpdate(const std::atomic<bool>* Abort = nullptr);

  // The address of a page of the maker's site (the user-guide site setting), or "" when none
  // is set. Only https counts; plain http only to this machine, which tests serve.
  static std::string SiteAddress(const std::string& Path);
  // The query: softwareupdate.php with the product number, the build and the client id.
  static std::string QueryAddress(const std::string& ClientId);
  // A new client id: 32 upper-case hexadecimal digits.
  static std::string NewClientId();

  // The clock the state file is compared with; tests set their own.
  static std::function<TDateTime()> Clock;

  std::string ClientId;
};

// The state of the last background query, kept in the data folder's "update" file.
struct TUpdateState {
  bool HasUpdate = false;
  int32_t CurrentVersion = 0;
  TDateTime Time = 0;
  std::string Client;

  // Missing, unreadable or damaged values give their defaults.
  static TUpdateState Load(const std::string& FileName);
  // Written as UTF-16 little-endian text with its byte-order mark; raises when it cannot be.
  void Save(const std::string& FileName) const;
};

// The background query. The window owns it and waits for it when it goes, after setting Abort.
class TUpdaterThread : public QThread {
  Q_OBJECT
public:
  explicit TUpdaterThread(std::string AClientId, QObject* Parent = nullptr);
  ~TUpdaterThread() override;

  const std::string ClientId;
  std::atomic<bool> HasUpdate = false;
  std::atomic<bool> Abort = false;

protected:
  void run() override { Execute(); }

private:
  void Execute();
};
