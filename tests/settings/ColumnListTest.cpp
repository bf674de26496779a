/*
 * Tests the column list behind the file view: its default and full layouts, reading and writing
 * columns as JSON, the errors raised for bad entries, and lookups, edits and copies. Describe
 * flattens a list into caption, width, alignment and sortability per column so a whole layout is
 * checked with one string comparison.
 */
#include "settings/ColumnList.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

std::string Describe(const TColumnList& l)
{
  std::string s;
  for (size_t i = 0; i < l.Count(); ++i) {
    const TColumn& c = l[i];
    // Only right alignment and unsortable columns are shown as flags; other columns add nothing
    // after the width.
    s += (s.empty() ? "" : ", ") + c.Caption() + " " + std::to_string(c.Width()) +
         (c.Alignment == TColumnAlign::Right ? " right" : "") + (c.Sortable() ? "" : " unsortable");
  }
  return s;
}

TEST(ColumnListTest, DefaultAndFullLayouts)
{
  EXPECT_EQ(Describe(TColumnList::CreateDefault()),
            "Filename 150, New Filename 150 unsortable, Path 150, Error 150 unsortable");
  EXPECT_EQ(Describe(TColumnList::CreateFull(false)),
            "Filename 150, New Filename 150 unsortable, Path 150, New Path 150 unsortable, Error 150 unsortable, "
            "Extension 150, Created Date 150, New Created Date 150 unsortable, Modified Date 150, "
            "New Modified Date 150 unsortable, Size 150 right");
  // Passing true leaves out the Extension and Size columns.
  EXPECT_EQ(Describe(TColumnList::CreateFull(true)),
            "Filename 150, New Filename 150 unsortable, Path 150, New Path 150 unsortable, Error 150 unsortable, "
            "Created Date 150, New Created Date 150 unsortable, Modified Date 150, New Modified Date 150 unsortable");
  // A default-built column has no type or caption, width 150, and is sortable.
  TColumn plain;
  EXPECT_EQ(plain.Type(), ctNone);
  EXPECT_EQ(plain.Caption(), "");
  EXPECT_EQ(plain.Width(), 150);
  EXPECT_TRUE(plain.Sortable());
}

TEST(ColumnListTest, ReadingColumns)
{
  struct Row {
    const char* Name;
    const char* Json;
    const char* Read;    // Describe() of the one column
    const char* Written; // its JSON written back
  };
  // Widths are clamped to 30 through 1000, and a missing or non-number width gives 100 rather than
  // the 150 of a new column; align is kept only when exactly right, and field only when it is a
  // string.
  const Row rows[] = {
    {"only a type", R"({"type":5})", "Filename 100", R"({"type":5,"width":100})"},
    {"narrow", R"({"type":7,"width":5})", "Path 30", R"({"type":7,"width":30})"},
    {"wide", R"({"type":7,"width":2000})", "Path 1000", R"({"type":7,"width":1000})"},
    {"right aligned", R"({"type":9,"width":80,"align":"right"})", "Size 80 right",
     R"({"type":9,"width":80,"align":"right"})"},
    {"align other than right", R"({"type":9,"align":"Right"})", "Size 100", R"({"type":9,"width":100})"},
    {"metadata field is the caption", R"({"type":3,"field":"Artist","width":120})", "Artist 120",
     R"({"type":3,"field":"Artist","width":120})"},
    {"type 1 unsortable", R"({"type":1})", " 100 unsortable", R"({"type":1,"width":100})"},
    {"width of another type", R"({"type":4,"width":"300"})", "Error 100 unsortable", R"({"type":4,"width":100})"},
    {"field of another type", R"({"type":14,"field":7})", "Extension 100", R"({"type":14,"width":100})"},
  };
  for (const Row& r : rows) {
    // LoadFromJSON takes a pointer to an array, so each object is wrapped in a one-element array.
    json in = json::array({json::parse(r.Json)});
    TColumnList l;
    l.LoadFromJSON(&in);
    ASSERT_EQ(l.Count(), 1u) << r.Name;
    EXPECT_EQ(Describe(l), r.Read) << r.Name;
    // Saving always writes width, and writes align and field only when they are set.
    EXPECT_EQ(l.SaveToJSON()[0], json::parse(r.Written)) << r.Name;
  }
}

TEST(ColumnListTest, InvalidColumns)
{
  struct Row {
    const char* Name;
    const char* Json;
    const char* Error;
  };
  // A missing or non-integer type reads as -1; both it and 15 raise EColumnError with the number
  // in the message.
  const Row rows[] = {
    {"type 15", R"([{"type":5},{"type":15},{"type":7}])", "Invalid column type: 15"},
    {"negative type", R"([{"type":-2}])", "Invalid column type: -2"},
    {"missing type", R"([{"type":5},{"width":100}])", "Invalid column type: -1"},
    {"type as text", R"([{"type":"5"}])", "Invalid column type: -1"},
    {"element not an object", R"([{"type":5},7])", "Column is not a JSON object"},
  };
  for (const Row& r : rows) {
    json in = json::parse(r.Json);
    // Starts from the default layout so that a partial load shows up in the check below.
    TColumnList l = TColumnList::CreateDefault();
    try {
      l.LoadFromJSON(&in);
      ADD_FAILURE() << r.Name;
    } catch (const EColumnError& e) {
      EXPECT_EQ(std::string(e.what()), r.Error) << r.Name;
    }
    // The columns before the bad one were read; nothing after it.
    if (std::string(r.Json).starts_with(R"([{"type":5},)")) {
      EXPECT_EQ(Describe(l), "Filename 100") << r.Name;
    }
  }
}

TEST(ColumnListTest, EmptyAndMissingArrays)
{
  TColumnList l = TColumnList::CreateDefault();
  // A null pointer leaves the list as it was, while an empty array clears it.
  l.LoadFromJSON(nullptr);
  EXPECT_EQ(l.Count(), 4u);
  json empty = json::array();
  l.LoadFromJSON(&empty);
  EXPECT_EQ(l.Count(), 0u);
  EXPECT_EQ(l.SaveToJSON(), json::array());
}

TEST(ColumnListTest, NewPathColumnAndLookups)
{
  TColumnList l = TColumnList::CreateDefault();
  // Adding twice gives a single New Path column at the end, and removing twice leaves the four
  // defaults.
  l.AddNewPathColumn();
  l.AddNewPathColumn();
  EXPECT_EQ(Describe(l), "Filename 150, New Filename 150 unsortable, Path 150, Error 150 unsortable, "
                         "New Path 150 unsortable");
  l.RemoveNewPathColumn();
  l.RemoveNewPathColumn();
  EXPECT_EQ(l.Count(), 4u);

  l.Add(TColumn(ctMetadata, "Artist"));
  l.Add(TColumn(ctMetadata, "Album"));
  // IndexOfType matches the field case-sensitively; without a field it gives the first column of
  // that type, and -1 when none exists.
  EXPECT_EQ(l.IndexOfType(ctMetadata, "Album"), 5);
  EXPECT_EQ(l.IndexOfType(ctMetadata, "album"), -1);
  EXPECT_EQ(l.IndexOfType(ctMetadata), 4);
  EXPECT_EQ(l.IndexOfType(ctSize), -1);
  EXPECT_EQ(l.FindByType(ctPath), &l[2]);
  EXPECT_EQ(l.FindByType(ctSize), nullptr);

  TColumnList copy = l;
  copy[0].SetWidth(99);
  EXPECT_EQ(l[0].Width(), 150) << "a copy owns its own columns";
  // Resetting returns the list to the four default columns.
  l.ResetToDefault();
  EXPECT_EQ(l.Count(), 4u);
}

} // namespace
