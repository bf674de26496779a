#pragma once
#include "common/TestEnv.h"
#include "settings/AppPath.h"
#include "settings/Config.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// Tests of windows that read and write the settings: each starts from fresh settings in a
// data folder of its own, with the English status texts.
class TempSettingsTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    home = testenv::MakeTempDir("settings");
    ::setenv("XDG_DATA_HOME", (home + "/share").c_str(), 1);
    ForgetDataFolder();
    Config = TConfig();
    RefreshMessageStrings();
  }
  void TearDown() override
  {
    ForgetDataFolder();
    Config = TConfig();
  }
  // The settings file as written, empty when there is none.
  static std::string SavedConfig()
  {
    const std::string path = GetAppPath(apkConfigFile);
    return PathExists(path) ? testenv::ReadFile(path) : std::string();
  }
  std::string home;
};
