/*
 * Holds the process-wide pointer to the main window, clearing it only when this window is
 * destroyed. Settings are saved by SaveAll, called on close and from the destructor, and
 * handed-over paths bring the window forward before PathsReceived is emitted.
 */
#include "MainU.h"

#include "AppError.h"
#include "settings/Config.h"

#include <QCloseEvent>

TTolvMain* TolvMain = nullptr;

TTolvMain::TTolvMain(QWidget* Parent) : QMainWindow(Parent)
{
  setObjectName("TolvMain");
  setWindowTitle("Tolvane");
  resize(1000, 680);
  TolvMain = this;
}

TTolvMain::~TTolvMain()
{
  // Saves only when closeEvent has not saved already, so a normal close saves once.
  if (!FSaved) SaveAll();
  if (TolvMain == this) TolvMain = nullptr;
}

void TTolvMain::SaveAll()
{
  // This is set before saving, so a failed save is not tried again by the destructor.
  FSaved = true;
  try {
    Config.Save();
  } catch (const std::exception& e) {
    if (!FSaveErrorShown) {
      FSaveErrorShown = true;
      ShowAppError(QString::fromUtf8(e.what()));
    }
  }
}

void TTolvMain::ReceivePaths(const QStringList& Files, const QStringList& Folders, const QByteArray& ActivationToken)
{
  if (!ActivationToken.isEmpty()) qputenv("XDG_ACTIVATION_TOKEN", ActivationToken);
  show();
  raise();
  activateWindow();
  emit PathsReceived(Files, Folders);
}

void TTolvMain::closeEvent(QCloseEvent* Event)
{
  SaveAll();
  Event->accept();
}
