/*
 * Wraps the platform services the program needs: a bounded libcurl download into a string, a
 * monotonic millisecond clock, a test for the kernel's virtual folders, conversion of date-time
 * values to and from file timestamps, and a guess at whether the desktop prefers a dark theme.
 * File times are set through utimensat unless SetSetTimesFunc has installed a replacement, and
 * read with statx. The dark-theme answer combines an app-installed hook with KDE, gsettings and
 * GTK settings. The hook and the cached answer share one mutex, and installing a new hook clears
 * the cache.
 */
#include "util/PlatformUtils.h"

#include "util/FileLauncher.h"
#include "util/IniFile.h"
#include "util/TextUtils.h"

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <curl/curl.h>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>

namespace {

struct TBody {
  std::string Data;
  size_t MaxSize;
};

// Returning anything but n makes libcurl end the transfer with a write error, so curl_easy_perform
// fails and Download answers "". With MaxSize 8 MiB and 8 MiB already held, a further 16 KiB chunk
// returns 0.
size_t WriteBody(char* Data, size_t Size, size_t Count, void* User)
{
  auto* body = static_cast<TBody*>(User);
  size_t n = Size * Count;
  if (n > body->MaxSize - body->Data.size()) return 0; // ends the transfer with an error
  body->Data.append(Data, n);
  return n;
}

} // namespace

std::string TWinDownloadFile::Download(const std::string& URL) { return Download(URL, TDownloadLimits{}); }

std::string TWinDownloadFile::Download(const std::string& URL, const TDownloadLimits& Limits)
{
  static std::once_flag init;
  std::call_once(init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {};
  TBody body{{}, Limits.MaxSize};
  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, URL.c_str());
  // Both the first URL and each redirect are limited to http and https; any other scheme fails the
  // transfer.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, Limits.MaxRedirects);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, Limits.ConnectTimeoutMs);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, Limits.TotalTimeoutMs);
  curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(Limits.MaxSize));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L); // time-outs without SIGALRM, so any thread may call
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, WriteBody);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
  if (Limits.Abort) {
    // Called about once a second even while nothing arrives, so a stalled server cannot hold it.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, Limits.Abort);
    // The unary plus turns the captureless lambda into the plain function pointer that libcurl's C
    // interface needs. The flag arrives as the user-data pointer, and a non-zero return aborts the
    // transfer.
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION,
                     +[](void* Abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) -> int {
                       return static_cast<const std::atomic<bool>*>(Abort)->load() ? 1 : 0;
                     });
  }
  if (curl_easy_perform(h) != CURLE_OK) return {};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // A finished transfer that carries an error page (404, 500) still counts as CURLE_OK, so the
  // status decides. A 204 with an empty body gives "" just like a failure.
  if (status < 200 || status > 299) return {};
  return std::move(body.Data);
}

std::string DownloadUrlToString(const std::string& URL) { return TWinDownloadFile::Download(URL); }

int64_t TPlatformUtils::GetTickCount64()
{
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool TPlatformUtils::IsIgnoredPath(const std::string& Path)
{
  static const std::set<std::string> ignored = {"/dev", "/proc", "/sys"};
  // Trailing slashes are dropped but the root stays "/": "/proc//" matches and "/proc/1" does not,
  // since only whole entries of the set count.
  std::string p = Path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return ignored.count(p) > 0;
}

struct timespec TPlatformUtils::DateTimeToFileTime(TDateTime DateTime, bool LocalToUTC)
{
  // 0001-01-01 up to the end of 9999-12-31, the calendar the date-time values can hold.
  if (!std::isfinite(DateTime) || DateTime < -693593.0 || DateTime >= 2958466.0)
    throw std::out_of_range("Date-time value out of range");
  TDateTimeParts p = DecodeDateTime(DateTime);
  time_t seconds;
  if (LocalToUTC) {
    seconds = static_cast<time_t>(LocalDateTimeToUnix(DateTime));
  } else {
    // Universal time has no zone rules: whole days since 1970 plus the time of day.
    const int64_t days = static_cast<int64_t>(EncodeDate(p.Year, p.Month, p.Day)) - 25569;
    // Example: 1970-01-02 12:30:15 gives days 1 and 86400 + 43200 + 1800 + 15 = 131415 seconds.
    seconds = static_cast<time_t>(days * 86400 + p.Hour * 3600 + p.Minute * 60 + p.Second);
  }
  return timespec{seconds, static_cast<long>(p.MilliSecond) * 1000000L};
}

namespace {

TSetTimesFunc& SetTimesFunc()
{
  static TSetTimesFunc f;
  return f;
}

} // namespace

void SetSetTimesFunc(TSetTimesFunc Func) { SetTimesFunc() = std::move(Func); }

int TPlatformUtils::SetFileTimes(const std::string& Path, std::optional<TDateTime> Created,
                                 std::optional<TDateTime> Accessed, std::optional<TDateTime> Modified,
                                 bool LocalToUTC)
{
  // Convert first: a bad value raises before anything is written.
  if (Created) DateTimeToFileTime(*Created, LocalToUTC);
  // utimensat reads index 0 as the access time and index 1 as the modification time; UTIME_OMIT
  // leaves a time untouched.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_OMIT}};
  if (Accessed) times[0] = DateTimeToFileTime(*Accessed, LocalToUTC);
  if (Modified) times[1] = DateTimeToFileTime(*Modified, LocalToUTC);
  // With neither time given, the call succeeds without touching the file, even when Path does not
  // exist.
  if (!Accessed && !Modified) return 0;
  if (SetTimesFunc()) return SetTimesFunc()(Path.c_str(), times);
  return ::utimensat(AT_FDCWD, Path.c_str(), times, 0) == 0 ? 0 : errno;
}

bool TPlatformUtils::GetFileTimes(const std::string& Path, TFileTimes& Times)
{
  struct statx st{};
  // The mask only asks for fields. A file system without birth times leaves STATX_BTIME out of
  // stx_mask, which the creation-time line below checks.
  if (::statx(AT_FDCWD, Path.c_str(), 0, STATX_BTIME | STATX_MTIME | STATX_ATIME, &st) != 0) return false;
  auto local = [](const statx_timestamp& t) { return UnixToLocalDateTime(t.tv_sec, t.tv_nsec); };
  Times.Modified = local(st.stx_mtime);
  Times.Accessed = local(st.stx_atime);
  // Not ctime: it changes with every rename and permission change.
  Times.Created = (st.stx_mask & STATX_BTIME) ? local(st.stx_btime) : Times.Modified;
  return true;
}

namespace {

std::mutex DarkThemeLock;
std::function<int()> ColorSchemeHook;
std::optional<bool> DarkThemeCache;

// Only Text is lowered, so Lower must already be in lower case to match.
bool ContainsNoCase(std::string_view Text, std::string_view Lower)
{
  return LowerAscii(Text).find(Lower) != std::string::npos;
}

std::string GSettingsThemeNames()
{
  std::string names;
  for (const char* schema : {"org.gnome.desktop.interface", "org.cinnamon.desktop.interface"})
    names += TFileLauncher::RunWithTimeout("gsettings", {"get", schema, "gtk-theme"}, 1000, true);
  return names;
}

} // namespace

TDarkThemeSources DefaultDarkThemeSources()
{
  TDarkThemeSources s;
  {
    std::lock_guard<std::mutex> lock(DarkThemeLock);
    s.ColorScheme = ColorSchemeHook;
  }
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const char* home = std::getenv("HOME");
  // XDG_CONFIG_HOME counts only as an absolute path; otherwise $HOME/.config is used. With
  // neither, ConfigHome stays empty and the file checks are skipped.
  if (config && config[0] == '/')
    s.ConfigHome = config;
  else if (home && *home)
    s.ConfigHome = std::string(home) + "/.config";
  s.GtkThemeName = GSettingsThemeNames;
  return s;
}

bool ReadSystemDarkTheme(const TDarkThemeSources& Sources)
{
  // The sources are tried in a fixed order: hook, KDE's kdeglobals, gsettings, then GTK's
  // settings.ini. A hook answer of 1 or 2 decides outright; any other value falls through to the
  // next source, as does every negative later check.
  if (Sources.ColorScheme) {
    int scheme = Sources.ColorScheme();
    if (scheme == 1) return true;
    if (scheme == 2) return false;
  }
  TIniFile ini;
  if (!Sources.ConfigHome.empty() && ini.LoadFromFile(Sources.ConfigHome + "/kdeglobals") &&
      ini.ReadString("General", "ColorScheme", "").find("Dark") != std::string::npos)
    return true;
  if (Sources.GtkThemeName && ContainsNoCase(Sources.GtkThemeName(), "dark")) return true;
  if (!Sources.ConfigHome.empty() && ini.LoadFromFile(Sources.ConfigHome + "/gtk-3.0/settings.ini")) {
    std::string prefer = ini.ReadString("Settings", "gtk-application-prefer-dark-theme", "");
    if (prefer == "1" || prefer == "true" || prefer == "TRUE" || prefer == "True") return true;
    if (ContainsNoCase(ini.ReadString("Settings", "gtk-theme-name", ""), "dark")) return true;
  }
  return false;
}

void SetColorSchemeHook(std::function<int()> Hook)
{
  std::lock_guard<std::mutex> lock(DarkThemeLock);
  ColorSchemeHook = std::move(Hook);
  DarkThemeCache.reset();
}

bool IsSystemDarkTheme()
{
  {
    std::lock_guard<std::mutex> lock(DarkThemeLock);
    if (DarkThemeCache) return *DarkThemeCache;
  }
  // Read outside the lock, because running gsettings can take a while and other callers should not
  // wait on it.
  bool dark = ReadSystemDarkTheme(DefaultDarkThemeSources());
  std::lock_guard<std::mutex> lock(DarkThemeLock);
  DarkThemeCache = dark;
  return dark;
}
