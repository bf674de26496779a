#pragma once
#include "engine/items/RenInfo.h"
#include "engine/methods/BatchMethod.h"
#include "engine/tags/TagParser.h"
#include "settings/Config.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// Items as the runner leaves them before the first method: new name and new folder are the
// current ones, status 100. The items need not exist on disk.
class TTestItems {
public:
  TRenInfo& Add(const std::string& FileName, bool IsFile = true)
  {
    auto item = std::make_unique<TRenInfo>(FileName, IsFile);
    item->NewName = std::string(ExtractItemName(FileName));
    item->NewPath = item->Path;
    FList.push_back(item.get());
    FOwned.push_back(std::move(item));
    return *FList.back();
  }
  const TRenInfoList& List() const { return FList; }
  TRenInfo& operator[](size_t Index) { return *FList[Index]; }

private:
  std::vector<std::unique_ptr<TRenInfo>> FOwned;
  TRenInfoList FList;
};

// The tag parser and the settings are process-wide: each test starts from fresh ones.
class MethodTest : public ::testing::Test {
protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset()
  {
    TagParser = TTagParser();
    Config = TConfig();
  }
};

// Binds "inc nr" to a stand-in that shows what the method passes to a tag: the item's
// position in the list and the item itself ("1:b" for the second item b.txt).
inline void BindPositionTag()
{
  TagParser.BindTag("inc nr", [](TTagParser&, std::string& Value, const TTagParams&, int32_t Index, TRenInfo& Item) {
    Value = std::to_string(Index) + "-" + Item.Name;
  });
}

// Runs Method over files of these names in a folder "/p/" and gives each item's new name,
// followed by " #" and its status when that is not 100. Statuses, when given, are the items'
// statuses before the method.
inline std::vector<std::string> ApplyToNames(TBatchMethod& Method, const std::vector<std::string>& Names,
                                             const std::vector<int32_t>& Statuses = {})
{
  TTestItems items;
  for (size_t i = 0; i < Names.size(); ++i) {
    TRenInfo& item = items.Add("/p/" + Names[i]);
    if (i < Statuses.size()) item.SetErrorCode(Statuses[i]);
  }
  Method.Execute(items.List(), true);
  std::vector<std::string> results;
  for (size_t i = 0; i < Names.size(); ++i) {
    const int32_t status = items[i].ErrorCode();
    results.push_back(items[i].NewName + (status == 100 ? "" : " #" + std::to_string(status)));
  }
  return results;
}

// The message of the exception Action raises, or "" when it raises none.
inline std::string RaisedMessage(const std::function<void()>& Action)
{
  try {
    Action();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "";
}
