#pragma once
#include "common/TestEnv.h"
#include "engine/batch/BatchRunner.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "settings/Config.h"
#include "strings/LangFixture.h"
#include "util/FileUtils.h"
#include "util/LocaleScope.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Tags expanded for real files of a temporary folder, under the C.UTF-8 locale and in UTC,
// with the parser, the settings, the language and the run's values fresh for every test.
class TagFamilyTest : public LangFixture {
protected:
  void SetUp() override
  {
    LangFixture::SetUp();
    Reset();
    Root = testenv::MakeTempDir("tags");
  }
  void TearDown() override
  {
    Reset();
    LangFixture::TearDown();
  }
  static void Reset()
  {
    TagParser = TTagParser();
    Config = TConfig();
    ResetBatchGlobals();
    ClearNameCounts();
  }

  // A file below Root with Bytes and a fixed modification time (seconds since 1970); its
  // folders are made as needed.
  std::string MakeFile(const std::string& RelPath, const std::string& Bytes, int64_t ModifiedUnix = 1672628645)
  {
    const std::string Path = Root + "/" + RelPath;
    testenv::WriteFile(Path, Bytes);
    SetModified(Path, ModifiedUnix);
    return Path;
  }
  std::string MakeFolder(const std::string& RelPath, int64_t ModifiedUnix = 1672628645)
  {
    const std::string Path = Root + "/" + RelPath;
    testenv::WriteFile(Path + "/.keep", "");
    SetModified(Path, ModifiedUnix);
    return Path;
  }
  static void SetModified(const std::string& Path, int64_t Unix)
  {
    const timespec Times[2] = {{Unix, 0}, {Unix, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, Path.c_str(), Times, 0), 0) << Path;
  }

  // An item as a run finds it: file information read, the new name its current one.
  TRenInfo& AddItem(const std::string& Path, bool IsFile = true)
  {
    Items.push_back(std::make_unique<TRenInfo>(Path, IsFile));
    TRenInfo& Item = *Items.back();
    Item.ReadFileInfo();
    Item.NewName = std::string(ExtractItemName(Path));
    Item.NewPath = std::string(ExtractItemPath(Path));
    return Item;
  }

  // What a run sets before the methods: the items and the number the counters count.
  void StartRun()
  {
    ItemList.clear();
    for (const auto& Item : Items) ItemList.push_back(Item.get());
    BatchItems = &ItemList;
    const int32_t Count = static_cast<int32_t>(ItemList.size());
    BatchItemCount = Config.RenameIncNrSkipUnchecked ? CountCheckedItems(Count) : Count;
    FolderCounters.clear();
  }

  // One method's pass: the template prepared once, then expanded for every item in order.
  std::vector<std::string> ExpandAll(const std::string& Template)
  {
    const std::string Prepared = PrepareTemplate(Template);
    std::vector<std::string> Values;
    for (size_t I = 0; I < Items.size(); ++I)
      Values.push_back(ReplaceTags(Prepared, static_cast<int32_t>(I), *Items[I]));
    return Values;
  }

  static std::string Expand(const std::string& Template, TRenInfo& Item, int32_t Index = 0)
  {
    return ReplaceTags(PrepareTemplate(Template), Index, Item);
  }

  TLocaleScope Locale{"C.UTF-8"};
  TTimeZoneScope Zone{"UTC0"};
  std::string Root;
  std::vector<std::unique_ptr<TRenInfo>> Items;
  TRenInfoList ItemList;
};
