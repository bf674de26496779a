#pragma once
#include <QElapsedTimer>
#include <QTest>
#include <functional>

// Lets the window work until Condition holds, for at most ten seconds. Tests assert on the
// result: a QTRY macro that times out inside a GoogleTest test returns without failing it.
inline bool WaitFor(const std::function<bool()>& Condition)
{
  QElapsedTimer timer;
  timer.start();
  while (!Condition() && timer.elapsed() < 10000) QTest::qWait(20);
  return Condition();
}
