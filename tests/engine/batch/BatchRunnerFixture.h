#pragma once
// The runner's tests share this: methods and a runner subclass made for testing, and a
// fixture with a fresh settings store, data folder and temporary folder of real files.
#include "engine/items/BatchList.h"
#include "engine/methods/BatchMethod.h"
#include "engine/methods/BatchMethodPersist.h"
#include "engine/batch/BatchRunner.h"
#include "engine/methods/MethodOutputFolder.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/batch/UndoStore.h"
#include "settings/SettingsFixture.h"
#include "util/AtomicFile.h"
#include "util/FileOperation.h"
#include "util/FileUtils.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>
#include <stdio.h>
#include <sys/stat.h>

// A method that gives named items the new names a test chooses: "name" or "folder/name"
// (relative to the item's folder, or absolute).
class TSetNames : public TBatchMethod {
public:
  std::map<std::string, std::string> Names; // current name -> new name
  std::string Summary;
  int Calls = 0;
  bool Throw = false;

  std::string GetDisplayName() const override { return "Set names"; }
  void Apply(const TRenInfoList& Items, bool) override
  {
    ++Calls;
    if (Throw) throw std::runtime_error("method failed");
    for (TRenInfo* item : Items) {
      auto it = Names.find(std::string(ExtractItemName(item->Filename)));
      if (it == Names.end()) continue;
      const std::string& target = it->second;
      const auto slash = target.rfind('/');
      if (slash == std::string::npos) {
        item->NewName = target;
      } else {
        item->NewName = target.substr(slash + 1);
        item->NewPath = target[0] == '/' ? target.substr(0, slash + 1) : item->Path + target.substr(0, slash + 1);
      }
    }
  }
  void LoadFromParams(const TParamList&) override {}
  void SaveToParams(TParamList&) const override {}
  std::string GetMethodName() const override { return "setnames"; }
  std::string GetSummary() const override { return Summary; }
};

// A method that sets a status on named items, as a failing tag would.
class TSetStatus : public TSetNames {
public:
  std::map<std::string, int> Codes;
  void Apply(const TRenInfoList& Items, bool) override
  {
    for (TRenInfo* item : Items) {
      auto it = Codes.find(std::string(ExtractItemName(item->Filename)));
      if (it != Codes.end()) item->SetErrorCode(it->second);
    }
  }
};

// The runner as a window would subclass it: every hook is recorded, the answers are chosen.
class TTestRunner : public TBatchRunner {
public:
  bool AnswerErrors = true;
  bool AnswerExtension = true;
  std::function<void()> BeforeExtensionAnswer;
  std::vector<std::string> Calls;

  void DoBatchStart() override { Calls.push_back("start"); }
  void DoBatchEnd() override { Calls.push_back("end"); }
  std::function<void(TRenInfo& Item)> OnItemDone;

  void DoItemDone(TRenInfo& Item) override
  {
    Calls.push_back("done " + std::string(ExtractItemName(Item.Filename)));
    if (OnItemDone) OnItemDone(Item);
  }
  bool ConfirmExtensionChange() override
  {
    Calls.push_back("extension?");
    if (BeforeExtensionAnswer) BeforeExtensionAnswer();
    return AnswerExtension;
  }
  bool ConfirmErrors() override
  {
    Calls.push_back("errors?");
    return AnswerErrors;
  }
  void DoMethodApplied() override { Calls.push_back("applied"); }
};

inline bool Exists(const std::string& Path)
{
  struct stat st{};
  return ::lstat(Path.c_str(), &st) == 0;
}

inline std::vector<std::string> FolderEntries(const std::string& Folder)
{
  std::vector<std::string> names;
  if (DIR* d = ::opendir(Folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

class BatchRunnerFixture : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    dir = testenv::MakeTempDir("run");
    runner.Items = &list;
    runner.Methods = {&names};
    runner.NameCollisionRule = &fail;
  }
  void TearDown() override
  {
    SetFileIdentityFunc({});
    ResetBatchGlobals(); // the list dies with the test
    SettingsFixture::TearDown();
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  // Creates the files (content = their name) and adds them to the list.
  void AddFiles(std::initializer_list<const char*> Names)
  {
    for (const char* name : Names) {
      if (!Exists(P(name))) testenv::WriteFile(P(name), name);
      list.Add(std::make_unique<TRenInfo>(P(name), true));
    }
  }
  void AddFolder(const std::string& Path)
  {
    ::mkdir(Path.c_str(), 0700);
    list.Add(std::make_unique<TRenInfo>(Path, false));
  }
  TRenInfo& Item(const std::string& Name)
  {
    for (TRenInfo* item : list.Items())
      if (ExtractItemName(item->Filename) == Name) return *item;
    throw std::logic_error("no item " + Name);
  }
  std::vector<int> Statuses()
  {
    std::vector<int> codes;
    for (TRenInfo* item : list.Items()) codes.push_back(item->ErrorCode());
    return codes;
  }
  std::vector<std::string> UndoFiles() { return FolderEntries(GetAppPath(apkUndoFolder)); }

  std::string dir;
  TBatchList list;
  TSetNames names;
  TNameCollisionRuleFail fail;
  TTestRunner runner;
};
