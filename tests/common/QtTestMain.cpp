/*
 * Runs the tests inside a QApplication, after the temporary home, using the offscreen platform
 * unless QT_QPA_PLATFORM already names one.
 */
#include "common/TestEnv.h"

#include <QApplication>
#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  testenv::Root();
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setlocale(LC_ALL, "");
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
