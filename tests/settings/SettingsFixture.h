/*
 * Points XDG_DATA_HOME and the program folder at new temporary folders, forgets the cached data
 * folder and resets the global Config, so no state from an earlier test is reused; DataFolder and
 * ConfigPath name where TConfig should write under that home.
 */
#pragma once
#include "common/TestEnv.h"
#include "settings/AppPath.h"
#include "settings/Config.h"

#include <cstdlib>
#include <gtest/gtest.h>

// A fresh per-user data home and program folder for every test, and a fresh `Config`.
class SettingsFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    Home = testenv::MakeTempDir("home");
    ::setenv("XDG_DATA_HOME", (Home + "/share").c_str(), 1);
    Bin = testenv::MakeTempDir("bin");
    SetProgramFolderForTesting(Bin);
    ForgetDataFolder();
    Config = TConfig();
  }
  void TearDown() override
  {
    SetProgramFolderForTesting("");
    ForgetDataFolder();
    Config = TConfig();
  }
  std::string DataFolder() const { return Home + "/share/Quorbit/Tolvane 4/Data/"; }
  std::string ConfigPath() const { return DataFolder() + "config.json"; }

  std::string Home;
  std::string Bin;
};
