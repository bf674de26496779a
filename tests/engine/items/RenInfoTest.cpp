/*
 * Tests the parts of an item that need no file on disk. These are how a path splits into name,
 * extension and folder, the starting state, path parts, error codes and their texts, the planned
 * new name and folder, change detection, CSV values and formatted texts. The property tests use
 * RenInfoProperties(), a fixed-order table of item fields found by name in any case. Each field is
 * read as a typed value through GetValue and written through SetValue, which goes via the item's
 * own setters and refuses read-only fields and wrong types.
 */
#include "engine/items/RenInfo.h"
#include "engine/items/RenInfoProperty.h"

#include "strings/Lang.h"
#include "util/LocaleScope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(RenInfoTest, SplitsNameParts)
{
  struct Row {
    const char* Case;
    std::string FileName;
    bool IsFile;
    std::string Name, Extension, LowerCaseExt, Path;
  };
  // The extension starts at the last dot of the last part only. A dot at the very start belongs to
  // the name, and a trailing dot is an extension on its own. Folders split the same way.
  // LowerCaseExt lowers only ASCII letters and leaves the \xff byte as it is.
  const Row rows[] = {
      {"plain file", "/a/b/photo.JPG", true, "photo", ".JPG", ".jpg", "/a/b/"},
      {"two dots", "/a/b/archive.tar.gz", true, "archive.tar", ".gz", ".gz", "/a/b/"},
      {"no extension", "/a/b/README", true, "README", "", "", "/a/b/"},
      {"leading dot only", "/a/b/.bashrc", true, ".bashrc", "", "", "/a/b/"},
      {"leading dot and extension", "/a/b/.config.JSON", true, ".config", ".JSON", ".json", "/a/b/"},
      {"only dots", "/a/b/...", true, "...", "", "", "/a/b/"},
      {"trailing dot", "/a/b/notes.", true, "notes", ".", ".", "/a/b/"},
      {"dot in a folder above", "/a.d/b/file", true, "file", "", "", "/a.d/b/"},
      {"folder keeps its dot", "/data/set.old", false, "set.old", ".old", ".old", "/data/"},
      {"folder without dot", "/data/plain", false, "plain", "", "", "/data/"},
      {"no folder", "relative.txt", true, "relative", ".txt", ".txt", ""},
      {"root entry", "/x.y", true, "x", ".y", ".y", "/"},
      {"invalid UTF-8 bytes", "/a/\xff\xfe.T\xffXT", true, "\xff\xfe", ".T\xffXT", ".t\xffxt", "/a/"},
  };
  for (const Row& r : rows) {
    TRenInfo item(r.FileName, r.IsFile);
    EXPECT_EQ(item.Name, r.Name) << r.Case;
    EXPECT_EQ(item.Extension, r.Extension) << r.Case;
    EXPECT_EQ(item.LowerCaseExt, r.LowerCaseExt) << r.Case;
    EXPECT_EQ(item.Path, r.Path) << r.Case;
    EXPECT_EQ(item.Filename, r.FileName) << r.Case;
    // ShortFilename is never filled from the path.
    EXPECT_EQ(item.ShortFilename, "") << r.Case;
  }
}

TEST(RenInfoTest, StartsUnreadCheckedAndOk)
{
  TRenInfo item("/nowhere/at/all.txt", true);
  // -1 marks an unread value, distinct from the 0 of an entry not found.
  EXPECT_EQ(item.Size, -1);
  EXPECT_EQ(item.IconIndex, -1);
  EXPECT_TRUE(item.Checked);
  // Every item starts with code 100.
  EXPECT_EQ(item.ErrorCode(), 100);
  ASSERT_NE(item.ExifToolValues, nullptr);
  // A file's metadata source is its own path, even when nothing exists there.
  EXPECT_EQ(item.MetaSourceFile(), "/nowhere/at/all.txt");
}

TEST(RenInfoTest, GetPathPartCountsFromEitherEnd)
{
  const TRenInfo item("/a/b/photo.JPG", true);
  // For /a/b/photo.JPG, positive indexes count up from the nearest folder: 1 is b, 2 is a, 3 is
  // the empty part before the leading slash. Negative indexes count down from the top: -1 is that
  // empty part, -2 is a, -3 is b. 0 and any index out of range fall back to b.
  const std::pair<int, std::string> rows[] = {
      {1, "b"}, {2, "a"}, {3, ""}, {-1, ""}, {-2, "a"}, {-3, "b"}, {0, "b"}, {9, "b"}, {-9, "b"},
  };
  for (const auto& [index, part] : rows) EXPECT_EQ(item.GetPathPart(index), part) << "index " << index;
  // A name with no folder has no parts.
  EXPECT_EQ(TRenInfo("file.txt", true).GetPathPart(1), "");
}

TEST(RenInfoTest, ErrorCodeSetterEmptiesMessageOnlyForOk)
{
  TRenInfo item("/a/x.txt", true);
  item.ErrorMessage = "bad pattern";
  // 117 keeps the message. Only 100, the starting code, empties it.
  item.SetErrorCode(117);
  EXPECT_EQ(item.ErrorCode(), 117);
  EXPECT_EQ(item.ErrorMessage, "bad pattern");
  item.SetErrorCode(100);
  EXPECT_EQ(item.ErrorMessage, "");
}

TEST(RenInfoTest, NewFullNameAndNewNameParts)
{
  TRenInfo item("/in/a.txt", true);
  item.NewName = "a.txt";
  item.NewPath = "/out";
  // The name is joined with exactly one slash, whether NewPath ends in one or not.
  EXPECT_EQ(item.GetNewFullName(), "/out/a.txt");
  item.NewPath = "/out/";
  EXPECT_EQ(item.GetNewFullName(), "/out/a.txt");
  item.NewName = "report.final.PDF";
  // NewExt is split at the last dot.
  EXPECT_EQ(item.NewExt(), ".PDF");
  EXPECT_EQ(item.NewBasename(), "report.final");
  item.NewName = ".hidden";
  // As with Extension, a leading dot alone makes no extension.
  EXPECT_EQ(item.NewExt(), "");
  EXPECT_EQ(item.NewBasename(), ".hidden");
}

TEST(RenInfoTest, IsChangedComparesNameCaseAndEveryNewValue)
{
  struct Row {
    const char* Case;
    void (*Change)(TRenInfo&);
    bool Changed;
  };
  // Each row changes one value after every new value was set equal to the current one. The name
  // compare is case-sensitive, and the folder compare is plain text, so /a differs from /a/.
  const Row rows[] = {
      {"reset", [](TRenInfo&) {}, false},
      {"case of new name", [](TRenInfo& r) { r.NewName = "Photo.jpg"; }, true},
      {"new folder", [](TRenInfo& r) { r.NewPath = "/b/"; }, true},
      {"same folder without delimiter", [](TRenInfo& r) { r.NewPath = "/a"; }, true},
      {"attributes", [](TRenInfo& r) { r.NewAttrib = 0x01; }, true},
      {"created", [](TRenInfo& r) { r.NewCreatedDate = 45000; }, true},
      {"modified", [](TRenInfo& r) { r.NewModifiedDate = 45000; }, true},
      {"accessed", [](TRenInfo& r) { r.NewAccessedDate = 45000; }, true},
  };
  for (const Row& row : rows) {
    TRenInfo item("/a/photo.jpg", true);
    item.Attrib = item.NewAttrib = 0x80;
    item.CreatedDate = item.NewCreatedDate = 44000.5;
    item.ModifiedDate = item.NewModifiedDate = 44001.5;
    item.AccessedDate = item.NewAccessedDate = 44002.5;
    item.NewName = "photo.jpg";
    item.NewPath = "/a/";
    row.Change(item);
    EXPECT_EQ(item.IsChanged(), row.Changed) << row.Case;
  }
}

TEST(RenInfoTest, GetCsvValueIsOneBased)
{
  TRenInfo item("/a/x.txt", true);
  // With no CSV values at all, any index gives empty text.
  EXPECT_EQ(item.GetCsvValue(1), "");
  item.CsvValues = std::make_unique<std::vector<std::string>>(std::vector<std::string>{"first", "second"});
  EXPECT_EQ(item.GetCsvValue(1), "first");
  EXPECT_EQ(item.GetCsvValue(2), "second");
  // Indexes start at 1. Index 0, negative indexes and indexes past the end give empty text.
  EXPECT_EQ(item.GetCsvValue(0), "");
  EXPECT_EQ(item.GetCsvValue(3), "");
  EXPECT_EQ(item.GetCsvValue(-1), "");
}

TEST(RenInfoTest, SizeTextIsEmptyForFoldersAndUnreadFiles)
{
  TRenInfo folder("/a/b", false);
  folder.Size = 2048;
  // A folder shows no size, even when Size holds a value.
  EXPECT_EQ(folder.SizeText(), "");
  TRenInfo file("/a/b.txt", true);
  // A file still holding the unread -1 shows no size.
  EXPECT_EQ(file.SizeText(), "");
}

TEST(RenInfoTest, StatusTextIsTheCodesTextAndTheMessage)
{
  TLang::SetLanguage("en");
  TRenInfo item("/a/x.txt", true);
  item.SetErrorCode(109);
  EXPECT_EQ(item.GetErrorText(), "Possibility of multiple files with the same name");
  item.ErrorMessage = "x";
  // The message follows the code's text after a colon and a space.
  EXPECT_EQ(item.GetErrorText(), "Possibility of multiple files with the same name: x");
  item.SetErrorCode(102);
  item.ErrorMessage.clear();
  EXPECT_EQ(item.GetErrorText(), "<>:\"/\\|*? is not supported in filenames");
  ResetLanguageForTesting();
}

TEST(RenInfoTest, ValueTextsAreFormattedWhenAskedFor)
{
  // A fixed C locale makes the output predictable: mm/dd/yy dates and a point as decimal mark.
  TLocaleScope locale("C.UTF-8");
  TRenInfo item("/a/x.txt", true);
  EXPECT_EQ(item.CreatedDateText(), "") << "no date";
  item.Size = 1536;
  item.CreatedDate = EncodeDateTime(2021, 7, 4, 13, 5, 59, 0);
  item.NewCreatedDate = EncodeDateTime(2021, 7, 4, 0, 0, 0, 0);
  item.ModifiedDate = EncodeDateTime(1999, 12, 31, 23, 59, 58, 0);
  item.NewModifiedDate = item.ModifiedDate + 1;
  // 1536 / 1024 = 1.5.
  EXPECT_EQ(item.SizeText(), "1.5 kb");
  EXPECT_EQ(item.CreatedDateText(), "07/04/21 13:05:59");
  EXPECT_EQ(item.NewCreatedDateText(), "07/04/21") << "midnight leaves the time out";
  EXPECT_EQ(item.ModifiedDateText(), "12/31/99 23:59:58");
  // Adding 1 moves the date one day, 12/31/99 to 01/01/00, with the time unchanged.
  EXPECT_EQ(item.NewModifiedDateText(), "01/01/00 23:59:58");
  item.Size = 0;
  EXPECT_EQ(item.SizeText(), "0 b");
}

TEST(RenInfoPropertyTest, TableIsInPublishedOrder)
{
  const auto& table = RenInfoProperties();
  // Positions are fixed, so adding a property anywhere but the end shifts every index checked
  // here.
  ASSERT_EQ(table.size(), 63u);
  EXPECT_EQ(table[0].Name, "ShortFilename");
  EXPECT_EQ(table[6].Name, "ErrorCode");
  EXPECT_EQ(table[52].Name, "Size");
  EXPECT_EQ(table[55].Name, "Ext");
  EXPECT_EQ(table[62].Name, "FileTypeDescription");
}

TEST(RenInfoPropertyTest, FindsByNameInAnyCaseAndReadsValues)
{
  TRenInfo item("/a/b/Photo.JPG", true);
  item.NewName = "new.png";
  // 3 << 30 is 3221225472, beyond int32, so Size must come back as int64_t.
  item.Size = 3LL << 30;
  item.GpsLatitudeDegrees = 51.5;
  item.IsVideo = true;
  struct Row {
    const char* Name;
    TRenInfoValue Value;
  };
  // Each expected value is built with an exact type: int32_t for the error code, double for
  // degrees, bool for flags. ext and extension name the same field, and ismedia is true because
  // IsVideo is set.
  const Row rows[] = {
      {"name", std::string("Photo")},        {"EXT", std::string(".JPG")},
      {"extension", std::string(".JPG")},   {"lowercaseext", std::string(".jpg")},
      {"NewBasename", std::string("new")},  {"newext", std::string(".png")},
      {"size", int64_t(3LL << 30)},         {"errorcode", int32_t(100)},
      {"gpslatitudedegrees", 51.5},         {"ismedia", true},
      {"isfile", true},                     {"id3year", std::string()},
  };
  for (const Row& r : rows) {
    const TRenInfoProperty* p = FindRenInfoProperty(r.Name);
    ASSERT_NE(p, nullptr) << r.Name;
    EXPECT_EQ(p->GetValue(item), r.Value) << r.Name;
  }
  // Names not in the table give nullptr rather than throwing.
  EXPECT_EQ(FindRenInfoProperty("width2"), nullptr);
  EXPECT_EQ(FindRenInfoProperty("exiftoolvalue"), nullptr);
}

TEST(RenInfoPropertyTest, WritesThroughSettersAndRefusesReadOnlyOrWrongType)
{
  TRenInfo item("/a/x.txt", true);
  item.ErrorMessage = "detail";
  // The write goes through SetErrorCode, which empties the message for 100.
  FindRenInfoProperty("ErrorCode")->SetValue(item, int32_t(100));
  EXPECT_EQ(item.ErrorMessage, "");
  FindRenInfoProperty("newpath")->SetValue(item, std::string("/b/"));
  EXPECT_EQ(item.NewPath, "/b/");
  // ext writes the Extension field itself.
  FindRenInfoProperty("ext")->SetValue(item, std::string(".md"));
  EXPECT_EQ(item.Extension, ".md");
  // The city goes through SetGpsCity and reads back through GpsCity.
  FindRenInfoProperty("gpscity")->SetValue(item, std::string("Oslo"));
  EXPECT_EQ(item.GpsCity(), "Oslo");
  // A read-only property refuses any write with invalid_argument.
  EXPECT_THROW(FindRenInfoProperty("NewExt")->SetValue(item, std::string(".x")), std::invalid_argument);
  // A value of the wrong type is refused the same way.
  EXPECT_THROW(FindRenInfoProperty("Width")->SetValue(item, std::string("12")), std::invalid_argument);
  EXPECT_TRUE(FindRenInfoProperty("md5")->ReadOnly());
  EXPECT_FALSE(FindRenInfoProperty("filename")->ReadOnly());
}

} // namespace
