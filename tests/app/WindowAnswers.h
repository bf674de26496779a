#pragma once
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

// Runs Steps on the next top-level window named Name once it is visible: modal dialogs that
// the code under test opens are answered this way. A window that never shows fails the test
// after ten seconds and closes whatever modal window is open, so a test never hangs.
inline void WhenShown(const QString& Name, std::function<void(QWidget&)> Steps)
{
  auto* timer = new QTimer;
  timer->setInterval(5);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  QObject::connect(timer, &QTimer::timeout, [timer, clock, Name, Steps] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() != Name || !w->isVisible()) continue;
      timer->stop();
      timer->deleteLater();
      Steps(*w);
      return;
    }
    if (clock->elapsed() < 10000) return;
    timer->stop();
    timer->deleteLater();
    ADD_FAILURE() << "no window " << Name.toStdString();
    if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
  });
  timer->start();
}

// Clicks the button named Button of the next window named Name.
inline void ClickWhenShown(const QString& Name, const char* Button)
{
  WhenShown(Name, [Button](QWidget& W) {
    auto* b = W.findChild<QAbstractButton*>(Button);
    ASSERT_NE(b, nullptr) << Button;
    b->click();
  });
}
