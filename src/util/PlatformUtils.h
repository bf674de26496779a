#pragma once
#include "util/DateTime.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

// ---- Downloads ----

// The bounds of one download. Without them a stalled server would block the window for ever.
struct TDownloadLimits {
  long ConnectTimeoutMs = 10000;
  long TotalTimeoutMs = 30000;
  size_t MaxSize = size_t{8} << 20;
  long MaxRedirects = 5;
  // Set from another thread to end the download at once (the answer is then "").
  const std::atomic<bool>* Abort = nullptr;
};

class TWinDownloadFile {
public:
  TWinDownloadFile() = delete;
  // The body of an http or https URL, or "" on any failure: no answer, a status other than
  // 2xx, too many redirects, a time-out, a body over the size cap, another scheme. The system's
  // proxy variables are honoured. Safe to call from any thread.
  static std::string Download(const std::string& URL);
  static std::string Download(const std::string& URL, const TDownloadLimits& Limits);
};
std::string DownloadUrlToString(const std::string& URL);

// ---- Clock, paths to skip, file times ----

struct TFileTimes {
  TDateTime Created = 0, Modified = 0, Accessed = 0;
};

class TPlatformUtils {
public:
  TPlatformUtils() = delete;
  // Milliseconds since the system started.
  static int64_t GetTickCount64();
  // True for the kernel's virtual folders (/proc, /sys, /dev), which adding folders skips.
  static bool IsIgnoredPath(const std::string& Path);
  // The date-time (local with LocalToUTC, else universal) as seconds and nanoseconds since
  // 1970 UTC; raises std::out_of_range when it is no date between the years 1 and 9999.
  static struct timespec DateTimeToFileTime(TDateTime DateTime, bool LocalToUTC);
  // Sets the given times of a file or folder and leaves the others to the nanosecond. The
  // creation time cannot be set on Linux and is ignored. Returns 0, or the system's error
  // number when it refused (another user's file, a missing path). Raises std::out_of_range
  // for a time that cannot be converted, before anything is changed.
  static int SetFileTimes(const std::string& Path, std::optional<TDateTime> Created,
                          std::optional<TDateTime> Accessed, std::optional<TDateTime> Modified, bool LocalToUTC);
  // Reads the three times as local date-times; the creation time is the birth time where the
  // file system records it, else the modification time. False when Path cannot be read; raises
  // EConvertError for a time the local calendar cannot hold.
  static bool GetFileTimes(const std::string& Path, TFileTimes& Times);
};

// Tests stand in for utimensat to make the system refuse (returning an error number); an
// empty function restores the real call.
using TSetTimesFunc = std::function<int(const char* Path, const struct timespec Times[2])>;
void SetSetTimesFunc(TSetTimesFunc Func);

// ---- Dark mode ----

// Where the desktop's colour-scheme preference is read from, in order.
struct TDarkThemeSources {
  std::function<int()> ColorScheme;          // the app's hook (desktop portal): 1 dark, 2 light, else unknown
  std::string ConfigHome;                    // holds kdeglobals and gtk-3.0/settings.ini
  std::function<std::string()> GtkThemeName; // the GNOME or Cinnamon theme name from gsettings
};
// The sources of this session: the installed hook, $XDG_CONFIG_HOME (or ~/.config) and gsettings.
TDarkThemeSources DefaultDarkThemeSources();
// Reads the preference now.
bool ReadSystemDarkTheme(const TDarkThemeSources& Sources);
// The app installs its portal reader at start-up; a new hook makes the next question read again.
void SetColorSchemeHook(std::function<int()> Hook);
// True when the desktop prefers a dark theme; read once, then remembered.
bool IsSystemDarkTheme();
