/*
 * These tests drive the name-collision rule manager and each of its six rules against a TBatchList
 * that exists only in memory. Fill builds items from rows. Make sets up a manager with a separator
 * and pattern, creates the chosen rule and points it at the fixture's list. Each test then calls
 * Resolve on one item with its index and reads back every item's NewName and ErrorCode, which
 * shows which items a rule changes and in what order numbers are handed out.
 */
#include "engine/batch/NameCollisionRule.h"

#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace {

// Items that exist only as records: a rule never looks at the disk.
struct TItemRow {
  const char* Filename;
  const char* NewName;
  // Rows with false build folder items, which the rules handle just like files in these checks.
  bool IsFile = true;
};

class NameCollisionRuleTest : public ::testing::Test {
protected:
  void Fill(std::initializer_list<TItemRow> Rows)
  {
    List.Clear();
    for (const auto& row : Rows) {
      auto item = std::make_unique<TRenInfo>(row.Filename, row.IsFile);
      // NewPath starts equal to Path, so NewName is the only difference between each item's old
      // and new location.
      item->NewPath = item->Path;
      item->NewName = row.NewName;
      List.Add(std::move(item));
    }
  }
  TRenInfo& At(int Index) { return List.GetItem(Index); }
  std::vector<std::string> NewNames()
  {
    std::vector<std::string> names;
    for (TRenInfo* item : List.Items()) names.push_back(item->NewName);
    return names;
  }
  std::vector<int> Statuses()
  {
    std::vector<int> codes;
    for (TRenInfo* item : List.Items()) codes.push_back(item->ErrorCode());
    return codes;
  }
  // The manager is local, but the returned rule keeps a raw pointer to List, so it must not
  // outlive the fixture. Calling Fill again clears the list it points at.
  std::unique_ptr<TNameCollisionRule> Make(const char* Id, const char* Separator = "_", const char* Pattern = "")
  {
    TNameCollisionRuleManager manager;
    manager.Separator = Separator;
    manager.Pattern = Pattern;
    auto rule = manager.CreateRule(manager.SelectById(Id));
    rule->Items = &List;
    return rule;
  }
  TBatchList List;
};

TEST_F(NameCollisionRuleTest, ManagerListsTheSixRulesInOrder)
{
  TNameCollisionRuleManager manager;
  ASSERT_EQ(manager.Count(), 6);
  const char* ids[] = {"fail", "ignore", "append_number", "append_imgsubsec", "append_pattern", "newname"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(manager.GetRuleInfo(i).Id, ids[i]) << i;
    auto rule = manager.CreateRule(manager.GetRuleInfo(i));
    EXPECT_EQ(manager.IndexOfRule(rule.get()), i) << ids[i];
    EXPECT_EQ(manager.SelectByRule(rule.get()).Id, ids[i]) << ids[i];
  }
  EXPECT_EQ(manager.GetCaptions(), (std::vector<std::string>{"Fail", "Ignore", "Append number",
                                                             "Append image sub second", "Append pattern", "New name"}));
  EXPECT_THROW(manager.GetRuleInfo(6), std::out_of_range);
  EXPECT_THROW(manager.GetRuleInfo(-1), std::out_of_range);
  // A null rule maps to index 0, which is the "fail" entry.
  EXPECT_EQ(manager.IndexOfRule(nullptr), 0);
  EXPECT_EQ(manager.SelectByRule(nullptr).Id, "fail");
}

TEST_F(NameCollisionRuleTest, SelectByIdIgnoresCaseAndFallsBackToFail)
{
  TNameCollisionRuleManager manager;
  struct Row {
    const char* id;
    const char* expected;
  } rows[] = {
      {"Append_Number", "append_number"}, {"NEWNAME", "newname"}, {"ignore", "ignore"},
      {"append number", "fail"},          {"", "fail"},           {"rename", "fail"},
  };
  // The Id match ignores case but is otherwise exact. A space instead of an underscore, an empty
  // Id or an unknown Id all give "fail".
  for (const auto& r : rows) EXPECT_EQ(manager.SelectById(r.id).Id, r.expected) << r.id;
}

TEST_F(NameCollisionRuleTest, RulesStartWithUnderscoreAndTakeTheManagersSettings)
{
  // A rule built without a manager gets "_" as its separator and an empty pattern.
  TNameCollisionRuleFail plain;
  EXPECT_EQ(plain.Separator, "_");
  EXPECT_EQ(plain.Pattern, "");
  auto rule = Make("append_pattern", "-", "<Ext>");
  EXPECT_EQ(rule->Separator, "-");
  EXPECT_EQ(rule->Pattern, "<Ext>");
}

TEST_F(NameCollisionRuleTest, FailMarksOnlyTheItem)
{
  Fill({{"/x/a.jpg", "c.jpg"}, {"/x/b.jpg", "c.jpg"}});
  Make("fail")->Resolve(At(0), 0);
  // Only the resolved item gets 109. Item 1 clashes on the same name but keeps 100.
  EXPECT_EQ(Statuses(), (std::vector<int>{109, 100}));
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"c.jpg", "c.jpg"}));
}

TEST_F(NameCollisionRuleTest, IgnoreGivesLaterClashingItemsTheirNamesBack)
{
  Fill({{"/x/a.jpg", "c.jpg"},
        {"/x/b.jpg", "c.jpg"},
        {"/x/d.jpg", "C.jpg"}, // another file on Linux, not a clash
        {"/x/e.jpg", "c.jpg"},
        {"/x/set.old", "c.jpg", false}});
  // An earlier item with the path stays as it is.
  auto rule = Make("ignore");
  // Resolving item 1 leaves item 0 alone. Names are compared with case, so item 2's "C.jpg" does
  // not clash. Later clashes, including the folder, get their original filename back and status
  // 127.
  rule->Resolve(At(1), 1);
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"c.jpg", "c.jpg", "C.jpg", "e.jpg", "set.old"}));
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 100, 100, 127, 127}));
  EXPECT_EQ(At(4).NewPath, "/x/");
}

TEST_F(NameCollisionRuleTest, AppendNumberNumbersTheItemAndLaterClashesInListOrder)
{
  Fill({{"/x/1.jpg", "a.jpg"}, {"/x/2.jpg", "a.jpg"}, {"/x/3.jpg", "b.jpg"}, {"/x/4.jpg", "a.jpg"},
        {"/x/5.jpg", "a.jpg"}, {"/x/6.jpg", "A.jpg"}});
  // The resolved item becomes 001, and later clashes with the same name become 002 and 003 in list
  // order. The earlier item 0 and the "A.jpg" item, which differs only in case, are left alone.
  Make("append_number")->Resolve(At(1), 1);
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"a.jpg", "a_001.jpg", "b.jpg", "a_002.jpg", "a_003.jpg", "A.jpg"}));
  EXPECT_EQ(Statuses(), (std::vector<int>{100, 130, 100, 130, 130, 100}));
}

TEST_F(NameCollisionRuleTest, AppendNumberUsesTheSeparatorAndTheLastExtensionOnly)
{
  Fill({{"/x/1", "archive.tar.gz"}, {"/x/2", "archive.tar.gz"}, {"/x/dir", "set.old", false}});
  auto rule = Make("append_number", "-");
  rule->Resolve(At(0), 0);
  // The number goes before the last extension only. A second Resolve call on a different name
  // starts counting again at 001.
  rule->Resolve(At(2), 2);
  EXPECT_EQ(NewNames(), (std::vector<std::string>{"archive.tar-001.gz", "archive.tar-002.gz", "set-001.old"}));
}

TEST_F(NameCollisionRuleTest, PatternRulesNeedATemplateThatPassesTheCheck)
{
  struct Row {
    const char* name;
    const char* id;
    const char* pattern;
    const char* expectedName;
    int expectedStatus;
  } rows[] = {
      {"append pattern", "append_pattern", "copy", "a_copy.jpg", 130},
      {"append pattern, unbalanced", "append_pattern", "<copy", "a.jpg", 100},
      {"new name", "newname", "fresh", "fresh.jpg", 130},
      {"new name, unbalanced", "newname", "fresh>", "a.jpg", 100},
  };
  for (const auto& r : rows) {
    Fill({{"/x/q.jpg", "a.jpg"}});
    // A pattern with an unmatched angle bracket fails the check, so the name and the 100 status
    // stay as they were. "append_pattern" adds separator plus pattern before the extension.
    // "newname" replaces the base and keeps the extension.
    Make(r.id, "_", r.pattern)->Resolve(At(0), 0);
    EXPECT_EQ(At(0).NewName, r.expectedName) << r.name;
    EXPECT_EQ(At(0).ErrorCode(), r.expectedStatus) << r.name;
  }
}

TEST_F(NameCollisionRuleTest, AppendImgSubsecAddsTheImageSubSecondTagAndKeepsTheStatus)
{
  // The rule asks the parser's "img subsec" tag; a stand-in gives the item's Subsecond.
  const TagMethod saved = TagParser.Tags.at("img subsec").Method;
  TagParser.BindTag("img subsec", [](TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo& Item) {
    // A Subsecond of 0 gives an empty tag value.
    Value = Item.Subsecond ? std::to_string(Item.Subsecond) : "";
  });
  Fill({{"/x/q.jpg", "a.jpg"}, {"/x/r.jpg", "a.jpg"}});
  At(0).Subsecond = 42;
  At(1).SetErrorCode(115);
  auto rule = Make("append_imgsubsec");
  rule->Resolve(At(0), 0);
  rule->Resolve(At(1), 1);
  TagParser.BindTag("img subsec", saved);
  EXPECT_EQ(At(0).NewName, "a_42.jpg");
  EXPECT_EQ(At(0).ErrorCode(), 100);
  EXPECT_EQ(At(1).NewName, "a_.jpg") << "an empty value leaves base, separator and extension";
  // The status set beforehand, 115, survives, so this rule leaves ErrorCode as it was, unlike
  // "append_number".
  EXPECT_EQ(At(1).ErrorCode(), 115);
}

} // namespace
