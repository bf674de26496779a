#pragma once
#include <QMainWindow>

// The main window.
class TTolvMain : public QMainWindow {
  Q_OBJECT
public:
  explicit TTolvMain(QWidget* Parent = nullptr);
  ~TTolvMain() override;

  // Saves everything that lasts from one run to the next. A failed save is reported once.
  void SaveAll();
  // Paths handed over by another process: the window comes forward and takes them.
  void ReceivePaths(const QStringList& Files, const QStringList& Folders, const QByteArray& ActivationToken);

signals:
  void PathsReceived(const QStringList& Files, const QStringList& Folders);

protected:
  void closeEvent(QCloseEvent* Event) override;

private:
  bool FSaved = false;
  bool FSaveErrorShown = false;
};

// The process-wide main window, read by the path hand-over receiver.
extern TTolvMain* TolvMain;
