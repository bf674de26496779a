#pragma once
#include <QApplication>
#include <QString>
#include <functional>

// Shows "Error", two line breaks and the message in a message box (and on stderr). While a
// quit request is carried out, the message goes to stderr only.
void ShowAppError(const QString& Message);
// Tests replace the message box; an empty function restores it.
void SetAppErrorHandlerForTesting(std::function<void(const QString&)> Handler);

// The application object: an exception that reaches the event loop is shown, never crosses it.
class TTolvApplication : public QApplication {
public:
  TTolvApplication(int& Argc, char** Argv) : QApplication(Argc, Argv) {}
  bool notify(QObject* Receiver, QEvent* Event) override;
};
