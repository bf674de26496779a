/*
 * Runs a New name method, then a whole batch runner, over files in two folders to check that date,
 * counter, folder and word tags expand together. The second test shows that previews leave the
 * disk alone and give the same names each time, while a real run renames the files.
 */
#include "engine/tags/TagFamilyFixture.h"

#include "engine/batch/BatchRunnerFixture.h"
#include "engine/methods/MethodNewName.h"
#include "util/DateTime.h"

namespace {

// The three families together in the mask of a New name method, as a run applies it.
class TagFamiliesTest : public TagFamilyTest {};

TEST_F(TagFamiliesTest, ANewNameMaskOverAList)
{
  // All three files share the modification time 1672628645, which is 2 January 2023, 03:04:05 in
  // the fixture's UTC zone; hence 20230102 and Jan below.
  for (const char* Path : {"photos/a.jpg", "photos/b.jpg", "docs/c.txt"}) AddItem(MakeFile(Path, "x", 1672628645));
  StartRun();
  // This batch time is set after StartRun and is what the plain Date tag prints: 240507.
  BatchDateTime = EncodeDateTime(2024, 5, 7, 7, 8, 9, 0);

  TBatchMethodNewName Method;
  Method.Mask = "<Date:yymmdd>_<Inc Nr:01>_<Folder Name>_<Word:1>_<Inc NrDir>_<Month Modified:Xxx>";
  Method.Execute(ItemList, true);
  EXPECT_EQ(Items[0]->NewName, "240507_01_photos_a_1_Jan.jpg");
  EXPECT_EQ(Items[1]->NewName, "240507_02_photos_b_2_Jan.jpg");
  // Inc Nr runs over the whole list, while Inc NrDir starts again at 1 in the docs folder.
  EXPECT_EQ(Items[2]->NewName, "240507_03_docs_c_1_Jan.txt");
  for (const auto& Item : Items) EXPECT_EQ(Item->ErrorCode(), 100) << Item->Filename;

  // A tag that fails marks its item and stays as text; the other tags still expand.
  Method.Mask = "<Dec Nr>-<File Line:x>";
  Method.Execute(ItemList, true);
  // Dec Nr counts down from the item count, so it is 3 for the first item; the failing File Line
  // tag is left as its prepared, lower-cased text.
  EXPECT_EQ(Items[0]->NewName, "3-<file line:x>.jpg");
  EXPECT_EQ(Items[0]->ErrorCode(), 116);
}

TEST_F(TagFamiliesTest, APreviewAndARealBatch)
{
  TBatchList List;
  for (const char* Path : {"photos/a.jpg", "photos/b.jpg", "docs/c.txt"})
    List.Add(std::make_unique<TRenInfo>(MakeFile(Path, "x", 1672628645), true)).ReadFileInfo();
  TBatchMethodNewName Method;
  Method.Mask = "<Date Modified:yyyymmdd>_<Inc Nr:01>_<Folder Name>_<Inc NrDir>";
  TNameCollisionRuleFail Fail;
  TBatchRunner Runner;
  Runner.Items = &List;
  Runner.Methods = {&Method};
  Runner.NameCollisionRule = &Fail;

  const std::vector<std::string> Expected = {"20230102_01_photos_1.jpg", "20230102_02_photos_2.jpg",
                                             "20230102_03_docs_1.txt"};
  // Every run numbers the folders afresh.
  for (int Preview = 0; Preview < 2; ++Preview) {
    Runner.Execute(true);
    for (size_t I = 0; I < 3; ++I) {
      EXPECT_EQ(List.GetItem(static_cast<int32_t>(I)).NewName, Expected[I]) << "preview " << Preview;
      EXPECT_EQ(List.GetItem(static_cast<int32_t>(I)).ErrorCode(), 100) << "preview " << Preview;
    }
  }
  // After two previews the photos folder still holds the original names.
  EXPECT_EQ(FolderEntries(Root + "/photos"), (std::vector<std::string>{"a.jpg", "b.jpg"}));

  Runner.Execute(false);
  EXPECT_EQ(FolderEntries(Root + "/photos"), (std::vector<std::string>{Expected[0], Expected[1]}));
  EXPECT_EQ(FolderEntries(Root + "/docs"), (std::vector<std::string>{Expected[2]}));
  ResetBatchGlobals(); // the list dies with the test
}

} // namespace
