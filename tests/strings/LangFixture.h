#pragma once
#include "common/TestEnv.h"
#include "settings/AppPath.h"
#include "strings/Lang.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <string>

// A fake program folder with an empty "Lang" folder, and the language state of a fresh
// process before and after every test.
class LangFixture : public ::testing::Test {
protected:
  void SetUp() override
  {
    Bin = testenv::MakeTempDir("bin");
    LangDir = Bin + "/Lang/";
    testenv::WriteFile(LangDir + ".keep", "");
    SetProgramFolderForTesting(Bin);
    ResetLanguageForTesting();
  }
  void TearDown() override
  {
    ResetLanguageForTesting();
    SetProgramFolderForTesting("");
  }

  // Compiles a catalogue from .po text with msgfmt, as the build does.
  void CompileCatalogue(const std::string& PoText, const std::string& MoPath)
  {
    std::string po = testenv::MakeTempDir("po") + "/c.po";
    testenv::WriteFile(po, PoText);
    testenv::WriteFile(MoPath, "");
    std::string cmd = "msgfmt -o '" + MoPath + "' '" + po + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
  }

  std::string Bin;
  std::string LangDir;
};
