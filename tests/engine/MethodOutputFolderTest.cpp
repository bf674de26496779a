/*
 * Checks that the output folder method has no display name, saves its Folder under "outputfolder"
 * with no description key while Description is unset, reports the folder as its summary, and reads
 * a null folder as empty.
 */
#include "engine/MethodOutputFolder.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

TEST(MethodOutputFolderTest, SavesAndReadsItsFolder)
{
  TBatchMethodOutputFolder method;
  EXPECT_EQ(method.GetMethodName(), "outputfolder");
  EXPECT_EQ(method.GetDisplayName(), "");
  method.Folder = "~/out/<Img Year>";
  const json saved = method.SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"outputfolder","active":true,"outputfolder":"~/out/<Img Year>"})");
  TBatchMethodOutputFolder loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.Folder, "~/out/<Img Year>");
  EXPECT_EQ(loaded.GetSummary(), "~/out/<Img Year>");

  loaded.LoadFromJSON(json::parse(R"({"outputfolder": null})"));
  EXPECT_EQ(loaded.Folder, "");
}

} // namespace
