/*
 * Builds the update query from the user-guide site setting, asks that page whether a newer build
 * exists, and keeps the last answer in an ini file. SiteAddress trims and checks the site,
 * QueryAddress adds the product number, build number and client id to it, and CheckForUpdate
 * downloads the result and looks for a marker. TUpdaterThread runs one check away from the main
 * thread and shares its Abort and HasUpdate atomics with its owner. Its destructor sets Abort and
 * then waits, so run has returned before the fields go. TUpdateState reads and writes the stored
 * result, and a damaged value falls back to its default.
 */
#include "main/Updater.h"

#include "settings/Config.h"
#include "util/Identity.h"
#include "util/IniFile.h"
#include "util/PlatformUtils.h"

#include <QUuid>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int ProductNumber = 16;

bool IsLoopbackHttp(const std::string& Site)
{
  for (const char* prefix : {"http://127.0.0.1", "http://localhost", "http://[::1]"}) {
    const std::string p = prefix;
    if (Site.size() >= p.size() && Site.compare(0, p.size(), p) == 0 &&
        (Site.size() == p.size() || Site[p.size()] == ':' || Site[p.size()] == '/'))
      return true;
  }
  return false;
}

} // namespace

std::function<TDateTime()> TUpdater::Clock = [] { return Now(); };

std::string TUpdater::SiteAddress(const std::string& Path)
{
  std::string site = Config.MainUserGuideSite;
  while (!site.empty() && (site.back() == '/' || site.back() == ' ')) site.pop_back();
  while (!site.empty() && site.front() == ' ') site.erase(0, 1);
  const bool secure = site.size() > 8 && site.compare(0, 8, "https://") == 0;
  if (!secure && !IsLoopbackHttp(site)) return {};
  // A query, fragment or whitespace already in the site would spoil the address built from it, so
  // such a site gives "".
  if (site.find_first_of("?# \t\r\n") != std::string::npos) return {};
  return site + "/" + Path;
}

std::string TUpdater::QueryAddress(const std::string& ClientId)
{
  const std::string page = SiteAddress("softwareupdate.php");
  // An empty page means there is no usable site, and the query is then empty too.
  if (page.empty()) return {};
  return page + "?obj=" + std::to_string(ProductNumber) + "&ver=" + std::to_string(BuildNumber) + "&cli=" + ClientId;
}

std::string TUpdater::NewClientId()
{
  // Id128 gives the 32 digits without braces or dashes.
  return QUuid::createUuid().toString(QUuid::Id128).toUpper().toStdString();
}

bool TUpdater::CheckForUpdate(const std::atomic<bool>* Abort)
{
  try {
    const std::string address = QueryAddress(ClientId);
    if (address.empty()) return false;
    TDownloadLimits limits;
    limits.Abort = Abort;
    // The answer is only searched; it is never kept, saved or run.
    return TWinDownloadFile::Download(address, limits).find("[UPDATE]") != std::string::npos;
  } catch (const std::exception&) {
    // Anything thrown while building the address or downloading ends as false, so the caller never
    // sees an exception.
    return false;
  }
}

TUpdateState TUpdateState::Load(const std::string& FileName)
{
  TUpdateState state;
  state.CurrentVersion = BuildNumber;
  TIniFile ini;
  ini.LoadFromUtf16File(FileName);
  state.HasUpdate = ini.ReadBool("update", "has_update", false);
  state.CurrentVersion = ini.ReadInteger("update", "currentversion", BuildNumber);
  const std::string time = ini.ReadString("update", "time", "0");
  char* end = nullptr;
  // The time counts only when the whole text parses as a finite number. "12abc" stops end before
  // the terminator and "inf" is not finite, so both give 0.
  const double value = std::strtod(time.c_str(), &end);
  state.Time = end && *end == '\0' && std::isfinite(value) ? value : 0;
  state.Client = ini.ReadString("update", "client", "");
  return state;
}

void TUpdateState::Save(const std::string& FileName) const
{
  TIniFile ini;
  // The existing file is read first so that its other keys survive the save.
  ini.LoadFromUtf16File(FileName);
  ini.Encoding = TIniFile::TEncoding::Utf16LE;
  ini.WriteBool("update", "has_update", HasUpdate);
  ini.WriteInteger("update", "currentversion", CurrentVersion);
  char time[64];
  // Seventeen significant digits are enough for the double to read back unchanged through strtod
  // in Load.
  std::snprintf(time, sizeof time, "%.17g", Time);
  ini.WriteString("update", "time", time);
  ini.WriteString("update", "client", Client);
  ini.SaveToFile(FileName);
}

TUpdaterThread::TUpdaterThread(std::string AClientId, QObject* Parent)
  : QThread(Parent), ClientId(std::move(AClientId))
{
  setObjectName("TUpdaterThread");
  setStackSize(0x400000);
}

TUpdaterThread::~TUpdaterThread()
{
  Abort = true;
  wait();
}

void TUpdaterThread::Execute()
{
  // Cleared first so that a reader sees false for as long as the check runs.
  HasUpdate = false;
  TUpdater updater(ClientId);
  HasUpdate = updater.CheckForUpdate(&Abort);
}
