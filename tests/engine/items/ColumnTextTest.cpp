/*
 * Tests how one renamer item is turned into column text and sort keys, and how a TBatchList is
 * reordered by a column or by a tag expression. The fixture fixes the language to English and the
 * locale to C.UTF-8, so sizes and dates come out in one known form. PreviewedPhoto gives an item
 * whose new name, folder and times differ from the old ones. ListOf and NamesOf build a list from
 * names and sizes and read its order back as plain names. TListSorter keeps the last column and
 * direction it sorted by, and NextDescending reads them to pick the next direction.
 */
#include "engine/items/BatchList.h"
#include "engine/items/ColumnText.h"
#include "engine/items/RenInfo.h"
#include "strings/Lang.h"
#include "util/DateTime.h"
#include "util/LocaleScope.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

class ColumnTextTest : public ::testing::Test {
protected:
  void SetUp() override { TLang::SetLanguage("en"); }
  void TearDown() override { ResetLanguageForTesting(); }
  // Held as a member, so the locale is set before SetUp runs and stays in force for the whole
  // test.
  TLocaleScope Locale{"C.UTF-8"};
};

// A previewed photo: new name and folder, new times, a blocking status.
std::unique_ptr<TRenInfo> PreviewedPhoto()
{
  auto item = std::make_unique<TRenInfo>("/data/photos/IMG_1.JPG", true);
  item->NewName = "img_1.jpg";
  item->NewPath = "/out/";
  item->Size = 1536;
  item->CreatedDate = EncodeDateTime(2021, 7, 4, 13, 5, 59, 0);
  item->NewCreatedDate = EncodeDateTime(2021, 7, 4, 0, 0, 0, 0);
  item->ModifiedDate = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
  // The +1 moves the date by one day, as the table shows: 12/31/99 23:59:58 becomes 01/01/00
  // 23:59:58.
  item->NewModifiedDate = item->ModifiedDate + 1;
  // The error column shows the English text for this code followed by ErrorMessage.
  item->SetErrorCode(109);
  item->ErrorMessage = "img_1.jpg";
  // MetaData may be absent; the test asserts it is there before relying on this value.
  if (item->MetaData) item->MetaData->AddValue("Model", "X100");
  return item;
}

TEST_F(ColumnTextTest, TextOfEveryColumnType)
{
  auto item = PreviewedPhoto();
  ASSERT_NE(item->MetaData, nullptr);
  // Checked and Unchecked hold the text expected in each state: columns of new values go blank
  // when the item is unchecked, while old values stay. Metadata fields match without regard to
  // case ("model" finds Model), and a missing field gives "". 1536 bytes shows as "1.5 kb" (1536 /
  // 1024), and a new created time of midnight shows the date alone.
  struct Row {
    TColumnType Type;
    const char* Field;
    const char* Checked;
    const char* Unchecked;
  } rows[] = {
    {ctNone, "", "", ""},
    {ctMetadata, "model", "X100", "X100"},
    {ctMetadata, "Make", "", ""},
    {ctError, "", "Possibility of multiple files with the same name: img_1.jpg",
     "Possibility of multiple files with the same name: img_1.jpg"},
    {ctFilename, "", "IMG_1.JPG", "IMG_1.JPG"},
    {ctNewFilename, "", "img_1.jpg", ""},
    {ctPath, "", "/data/photos/", "/data/photos/"},
    {ctNewPath, "", "/out/", ""},
    {ctSize, "", "1.5 kb", "1.5 kb"},
    {ctCreatedDate, "", "07/04/21 13:05:59", "07/04/21 13:05:59"},
    {ctNewCreatedDate, "", "07/04/21", ""},
    {ctModifiedDate, "", "12/31/99 23:59:58", "12/31/99 23:59:58"},
    {ctNewModifiedDate, "", "01/01/00 23:59:58", ""},
    {ctExtension, "", ".JPG", ".JPG"},
  };
  for (const Row& r : rows) {
    const TColumn column(r.Type, r.Field);
    item->Checked = true;
    EXPECT_EQ(GetColumnText(column, *item), r.Checked) << "type " << int(r.Type) << " checked";
    item->Checked = false;
    EXPECT_EQ(GetColumnText(column, *item), r.Unchecked) << "type " << int(r.Type) << " unchecked";
  }
}

// A folder keeps its whole name with nothing cut off as an extension, shows no size, and sorts by
// size as "-1". A file's size sort key is the raw byte count, not the "1.5 kb" text.
TEST_F(ColumnTextTest, FoldersAndSortKeys)
{
  TRenInfo folder("/data/set.old", false);
  EXPECT_EQ(GetColumnText(TColumn(ctFilename, ""), folder), "set.old");
  EXPECT_EQ(GetColumnText(TColumn(ctSize, ""), folder), "");
  EXPECT_EQ(GetColumnSortText(TColumn(ctSize, ""), folder), "-1");
  auto item = PreviewedPhoto();
  EXPECT_EQ(GetColumnSortText(TColumn(ctSize, ""), *item), "1536");
  EXPECT_EQ(GetColumnSortText(TColumn(ctFilename, ""), *item), "IMG_1.JPG");
}

// A list of files with the given names and sizes.
std::unique_ptr<TBatchList> ListOf(const std::vector<std::pair<std::string, int64_t>>& Files)
{
  auto list = std::make_unique<TBatchList>();
  for (const auto& [name, size] : Files) {
    // An entry counts as a file when it has a size of 0 or more or a dot in its name, so
    // ("folder", -1) becomes a folder.
    auto item = std::make_unique<TRenInfo>("/d/" + name, size >= 0 || name.find('.') != std::string::npos);
    item->Size = size;
    list->Add(std::move(item));
  }
  return list;
}

std::vector<std::string> NamesOf(const TBatchList& List)
{
  std::vector<std::string> names;
  for (int32_t i = 0; i < List.Count(); ++i) names.push_back(ExtractItemName(List.GetItem(i).Filename).data());
  return names;
}

TEST_F(ColumnTextTest, SortingByAColumn)
{
  // Names sort by their numbers, so file2 comes before file10; descending is the exact reverse.
  auto list = ListOf({{"file10.txt", 1000}, {"file2.txt", 900}, {"a.txt", 0}, {"folder", -1}});
  TListSorter sorter;
  const TColumn name(ctFilename, ""), size(ctSize, ""), newName(ctNewFilename, "");

  EXPECT_TRUE(sorter.SortByColumn(*list, name, false));
  EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"a.txt", "file2.txt", "file10.txt", "folder"}));
  EXPECT_TRUE(sorter.SortByColumn(*list, name, true));
  EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"folder", "file10.txt", "file2.txt", "a.txt"}));
  // Sizes compare as numbers: the folder's -1 before the empty file, 900 before 1000.
  EXPECT_TRUE(sorter.SortByColumn(*list, size, false));
  EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"folder", "a.txt", "file2.txt", "file10.txt"}));
  // New Filename cannot be sorted: the list stays as it is.
  EXPECT_FALSE(sorter.SortByColumn(*list, newName, false));
  EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"folder", "a.txt", "file2.txt", "file10.txt"}));
  // The name index still finds every item after the reordering.
  EXPECT_THROW(list->Add(std::make_unique<TRenInfo>("/d/file2.txt", true)), EAlreadyInListException);
  // Index 2 is file2.txt in the order left by the size sort.
  list->Delete(&list->GetItem(2));
  EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"folder", "a.txt", "file10.txt"}));
}

TEST_F(ColumnTextTest, DirectionOfTheNextSort)
{
  auto list = ListOf({{"b.txt", 1}, {"a.txt", 2}});
  TListSorter sorter;
  const TColumn name(ctFilename, ""), path(ctPath, ""), model(ctMetadata, "model"), make(ctMetadata, "make");
  // A column not sorted before starts ascending. Right after an ascending sort the same column
  // goes descending, and after a descending one it goes back to ascending. Metadata columns with
  // different fields count as different columns, and Forget clears the remembered column.
  EXPECT_FALSE(sorter.NextDescending(name));
  sorter.SortByColumn(*list, name, sorter.NextDescending(name));
  EXPECT_TRUE(sorter.NextDescending(name));
  sorter.SortByColumn(*list, name, sorter.NextDescending(name));
  EXPECT_FALSE(sorter.NextDescending(name)) << "third click ascending again";
  EXPECT_FALSE(sorter.NextDescending(path)) << "another column starts ascending";
  sorter.SortByColumn(*list, model, false);
  EXPECT_TRUE(sorter.NextDescending(model));
  EXPECT_FALSE(sorter.NextDescending(make)) << "another metadata field is another column";
  sorter.Forget();
  EXPECT_FALSE(sorter.NextDescending(model));
}

TEST_F(ColumnTextTest, SortingByATagExpression)
{
  auto list = ListOf({{"photo.jpg", 1}, {"file10.txt", 1}, {"file2.txt", 1}});
  try {
    // An unclosed "<" raises "Invalid tag" before any item moves, as the next check shows.
    SortByTag(*list, "<Name");
    ADD_FAILURE() << "an unbalanced expression must raise";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Invalid tag");
  }
  EXPECT_EQ(NamesOf(*list), (std::vector<std::string>{"photo.jpg", "file10.txt", "file2.txt"}));

  // Every item is expanded at position 0, so a counter gives them all the same key; the items
  // stay in the list whatever their order.
  SortByTag(*list, "<Inc Nr>");
  auto names = NamesOf(*list);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"file10.txt", "file2.txt", "photo.jpg"}));
  for (int32_t i = 0; i < list->Count(); ++i) EXPECT_EQ(list->GetItem(i).ErrorCode(), 100);
}

} // namespace
