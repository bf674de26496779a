#include "TagFamilyFixture.h"

#include "engine/MethodNewName.h"
#include "util/DateTime.h"

namespace {

// The three families together in the mask of a New name method, as a run applies it.
class TagFamiliesTest : public TagFamilyTest {};

TEST_F(TagFamiliesTest, ANewNameMaskOverAList)
{
  for (const char* Path : {"photos/a.jpg", "photos/b.jpg", "docs/c.txt"}) AddItem(MakeFile(Path, "x", 1672628645));
  StartRun();
  BatchDateTime = EncodeDateTime(2024, 5, 7, 7, 8, 9, 0);

  TBatchMethodNewName Method;
  Method.Mask = "<Date:yymmdd>_<Inc Nr:01>_<Folder Name>_<Word:1>_<Inc NrDir>_<Month Modified:Xxx>";
  Method.Execute(ItemList, true);
  EXPECT_EQ(Items[0]->NewName, "240507_01_photos_a_1_Jan.jpg");
  EXPECT_EQ(Items[1]->NewName, "240507_02_photos_b_2_Jan.jpg");
  EXPECT_EQ(Items[2]->NewName, "240507_03_docs_c_1_Jan.txt");
  for (const auto& Item : Items) EXPECT_EQ(Item->ErrorCode(), 100) << Item->Filename;

  // A tag that fails marks its item and stays as text; the other tags still expand.
  Method.Mask = "<Dec Nr>-<File Line:x>";
  Method.Execute(ItemList, true);
  EXPECT_EQ(Items[0]->NewName, "3-<file line:x>.jpg");
  EXPECT_EQ(Items[0]->ErrorCode(), 116);
}

} // namespace
