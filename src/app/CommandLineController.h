#pragma once
#include <functional>
#include <string>
#include <vector>

// The administrative words, carried out before any window exists. Everything they change
// is the user's own: nothing needs administrator rights.
class TCommandLineController {
public:
  // Carries out every parameter that is one of the five words (letter case counts) and
  // returns true only when every parameter was such a word.
  static bool Execute(const std::vector<std::string>& Params);

  static void RegisterContextMenu();
  static void UnregisterContextMenu();
  static void AddFileAssociation();
  static void RemoveFileAssociation();
  static void ClearSettings();

  // Set by the last Execute: "clearsettings" deleted the settings (the caller then starts the
  // program afresh), and how many words failed (each was reported).
  static bool SettingsCleared;
  static int Failures;
  // How long "clearsettings" waits for every window of the program to end, in milliseconds.
  static int ClearSettingsTimeout;
  // Shows an error: a message box when there is a display (a QApplication is made for it),
  // else a line on standard error. Tests replace it.
  static std::function<void(const std::string&)> ReportError;
  static void ShowError(const std::string& Text);

  // Replaces this process by the program itself, started without parameters. Returns only
  // when that fails.
  static void Restart();
};
