#pragma once
#include <string>
#include <vector>

class QApplication;

// The program's entry: administrative words, or the GUI until the main window closes.
int RunTolvane(int argc, char** argv);
// The GUI part of it, once the application object exists: the main window until it closes.
int RunMainWindow(QApplication& App, const std::vector<std::string>& Params);

// The application's name and desktop file name; no display name of its own, so Qt adds
// nothing to the window titles.
void SetApplicationIdentity();

// Exactly "dark" or "light" forces that palette (with TIndicatorStyle, the Fusion style with
// check boxes that stay visible on a dark palette); anything else leaves the desktop's own
// style and palette alone, unless the desktop prefers dark and gave a light palette: then
// the dark one is forced as with "dark". The images (the breeze icon set where the desktop
// names none, or where the palette is ours) and the theme palette (`IsDarkMode` and its
// colours) follow the palette in use.
void ApplyColorMode(QApplication& App, const std::string& ColorMode);

// Holds a shared lock on "TolvBatchRevurez.lock" in the user's runtime folder while the GUI
// runs: nothing depends on it, and a second copy starts normally.
class TGuiMutex {
public:
  TGuiMutex();
  ~TGuiMutex();
  TGuiMutex(const TGuiMutex&) = delete;
  TGuiMutex& operator=(const TGuiMutex&) = delete;
  static std::string LockPath();

private:
  int FFd = -1;
};
