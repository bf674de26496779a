#pragma once

class QObject;

// Quit requests from the system: SIGTERM (a desktop logout, `kill`) and SIGINT (Ctrl+C).
// The first one closes the program the way the user would, whatever it is doing: an open
// question or dialog is cancelled, a running script is interrupted, a batch stops after the
// item in hand (its undo record is written), adding stops, and then the main window closes,
// saving the settings. A second
// request ends the process at once after saving what it can; should even that hang, the
// process ends a few seconds later all the same.
class TQuitRequest {
public:
  // Before the application object exists, so that an early request is not lost.
  static void InstallSignals();
  // Takes the requests in Owner's event loops, including those of dialogs.
  static void Watch(QObject* Owner);
  // Called once the main event loop runs: the window is only closed from there.
  static void MainLoopStarted();
  // Takes requests that came in while events are processed without socket notifiers (a
  // batch, adding items).
  static void Poll();
  // A first request is being carried out.
  static bool Pending();
  // The number of requests taken so far.
  static int Taken();
  // Requests as a signal would make them, for the program's own tests.
  static void Request(int Signal);
};
