#pragma once
#include "common/TestEnv.h"
#include "settings/SettingsFixture.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"

#include <string>

// Tests of windows that read and write the settings: fresh settings in a data folder of
// their own, with the English status texts.
class TempSettingsTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    RefreshMessageStrings();
  }
  // The settings file as written, empty when there is none.
  std::string SavedConfig() const { return PathExists(ConfigPath()) ? testenv::ReadFile(ConfigPath()) : std::string(); }
};
