#pragma once
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

// Runs Steps on the modal window of type T that the next statement opens, once it shows.
template <class T> void WhenModalShows(std::function<void(T&)> Steps)
{
  QTimer::singleShot(0, [Steps] {
    auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!window) {
      ADD_FAILURE() << "no modal window";
      if (QWidget* other = QApplication::activeModalWidget()) other->close();
      return;
    }
    Steps(*window);
    // A window the steps left open is closed, so the test never hangs.
    if (window->isVisible()) window->close();
  });
}
