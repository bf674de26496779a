/*
 * Runs every Google Test after moving home, config and temporary folders into a fresh root.
 */
#include "common/TestEnv.h"

#include <clocale>
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
  testenv::Root();
  std::setlocale(LC_ALL, "");
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
