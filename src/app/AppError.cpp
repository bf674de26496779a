#include "AppError.h"
#include "desktop/QuitRequest.h"

#include <QMessageBox>
#include <cstdio>

namespace {
std::function<void(const QString&)> g_Handler;
}

void SetAppErrorHandlerForTesting(std::function<void(const QString&)> Handler) { g_Handler = std::move(Handler); }

void ShowAppError(const QString& Message)
{
  QString text = "Error\n\n" + Message;
  std::fprintf(stderr, "tolvane: %s\n", Message.toLocal8Bit().constData());
  // A quit request (a desktop logout) must end the program: no box may wait for an answer
  // then, and standard error keeps the message.
  if (TQuitRequest::Pending()) return;
  if (g_Handler) {
    g_Handler(text);
    return;
  }
  QMessageBox::critical(nullptr, "Tolvane", text);
}

bool TTolvApplication::notify(QObject* Receiver, QEvent* Event)
{
  try {
    return QApplication::notify(Receiver, Event);
  } catch (const std::exception& e) {
    ShowAppError(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowAppError("Unknown error");
  }
  return false;
}
