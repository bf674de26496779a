/*
 * Tests for TBatchList, an ordered list that owns TRenInfo items and keeps an index from each path
 * with its extension stripped to the group of items sharing it. The helpers build items of a
 * chosen kind and read back filenames, in order, from the list or from one index group. The cases
 * check exact-path duplicate refusal, which item leads a group, follower lookup and the work list,
 * and that removal, deletion, moves and reorders keep the index and list order consistent. They
 * also check counting, extension comparison and marking check boxes by a wildcard or regex mask.
 */
#include "engine/items/BatchList.h"

#include "util/Regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Kind of test item; at most one media flag is set per item, and Folder sets none.
enum Kind { Plain, Image, Audio, Video, Folder };

std::unique_ptr<TRenInfo> MakeItem(const std::string& FileName, Kind K = Plain)
{
  // The second constructor argument is false only for Folder.
  auto item = std::make_unique<TRenInfo>(FileName, K != Folder);
  item->IsImage = K == Image;
  item->IsAudio = K == Audio;
  item->IsVideo = K == Video;
  return item;
}

std::vector<std::string> Names(const std::vector<TRenInfo*>& Items)
{
  std::vector<std::string> names;
  for (const TRenInfo* r : Items) names.push_back(r->Filename);
  return names;
}

// Yields an empty vector when no group has the key, so a missing group compares equal to {}; the
// entries come back in group order, so the first is the leader the cases name.
std::vector<std::string> GroupOf(const TBatchList& List, const std::string& Key)
{
  const auto it = List.NameIndex().find(Key);
  return it == List.NameIndex().end() ? std::vector<std::string>{} : Names(it->second.Entries);
}

TEST(BatchListTest, RefusesAPathAlreadyInListByExactBytes)
{
  TBatchList list;
  list.Add(MakeItem("/x/a.jpg"));
  auto again = MakeItem("/x/a.jpg");
  try {
    list.Add(std::move(again));
    FAIL() << "duplicate accepted";
  } catch (const EAlreadyInListException& e) {
    EXPECT_STREQ(e.what(), "File already in list");
  }
  // Add must not take the pointer before the duplicate check, or the refused item would be lost.
  ASSERT_NE(again, nullptr) << "the caller keeps a refused item";
  EXPECT_EQ(list.Count(), 1);
  EXPECT_EQ(GroupOf(list, "/x/a"), std::vector<std::string>{"/x/a.jpg"});

  // Names that differ only in case are two files on Linux.
  list.Add(MakeItem("/x/A.JPG"));
  // This differs from "/x/a.jpg" only in the directory's case.
  list.Add(MakeItem("/X/a.jpg"));
  EXPECT_EQ(list.Count(), 3);
  // The group key keeps the file name's case, so "/x/a" and "/x/A" are separate groups.
  EXPECT_EQ(GroupOf(list, "/x/A"), std::vector<std::string>{"/x/A.JPG"});
}

TEST(BatchListTest, GroupLeaderFollowsKind)
{
  struct Row {
    const char* Case;
    std::vector<std::pair<std::string, Kind>> Added;
    std::vector<std::string> Group;
  };
  // Traced from these rows: video outranks audio, which outranks image, which outranks plain. A
  // later video or audio does not displace an earlier one of the same kind, but a later image
  // does. Everything else follows the leader in the order it was added.
  const Row rows[] = {
      {"video leads an image", {{"/d/a.jpg", Image}, {"/d/a.mov", Video}, {"/d/a.wav", Audio}},
       {"/d/a.mov", "/d/a.jpg", "/d/a.wav"}},
      {"audio leads an image", {{"/d/a.jpg", Image}, {"/d/a.wav", Audio}}, {"/d/a.wav", "/d/a.jpg"}},
      {"the last image leads", {{"/d/a.jpg", Image}, {"/d/a.png", Image}, {"/d/a.txt", Plain}},
       {"/d/a.png", "/d/a.jpg", "/d/a.txt"}},
      {"the first video stays", {{"/d/a.mov", Video}, {"/d/a.mp4", Video}}, {"/d/a.mov", "/d/a.mp4"}},
      {"the first audio stays", {{"/d/a.wav", Audio}, {"/d/a.mp3", Audio}, {"/d/a.mkv", Video}},
       {"/d/a.mkv", "/d/a.wav", "/d/a.mp3"}},
      {"plain files in order", {{"/d/a.txt", Plain}, {"/d/a.doc", Plain}}, {"/d/a.txt", "/d/a.doc"}},
      {"an image leads a plain file", {{"/d/a.txt", Plain}, {"/d/a.jpg", Image}}, {"/d/a.jpg", "/d/a.txt"}},
      {"folders in order", {{"/d/a.1", Folder}, {"/d/a.2", Folder}}, {"/d/a.1", "/d/a.2"}},
      {"no extension joins its extended twin", {{"/d/a", Plain}, {"/d/a.jpg", Image}}, {"/d/a.jpg", "/d/a"}},
  };
  for (const Row& r : rows) {
    TBatchList list;
    for (const auto& [name, kind] : r.Added) list.Add(MakeItem(name, kind));
    EXPECT_EQ(GroupOf(list, "/d/a"), r.Group) << r.Case;
    // Every row shares the stem "/d/a", so exactly one group must exist.
    EXPECT_EQ(list.NameIndex().size(), 1u) << r.Case;
  }
}

TEST(BatchListTest, PairFollowersAndTheWorkList)
{
  TBatchList list;
  TRenInfo& xmp = list.Add(MakeItem("/d/a.xmp"));
  TRenInfo& jpg = list.Add(MakeItem("/d/a.jpg", Image));
  TRenInfo& single = list.Add(MakeItem("/d/b.txt"));
  list.Add(MakeItem("/d/c.1", Folder));
  TRenInfo& folder2 = list.Add(MakeItem("/d/c.2", Folder));
  TRenInfo stranger("/d/a.png", true);
  // The .xmp was added first, yet the later image leads the group, so its follower points at it.
  EXPECT_EQ(list.PairLeader(xmp), &jpg);
  EXPECT_EQ(list.PairLeader(jpg), nullptr);
  EXPECT_EQ(list.PairLeader(single), nullptr);
  // Both folders share the key "/d/c", yet neither is treated as a follower.
  EXPECT_EQ(list.PairLeader(folder2), nullptr) << "folders never follow";
  // Same stem as a listed group, but the object was never added.
  EXPECT_EQ(list.PairLeader(stranger), nullptr) << "not in the list";
  // With true, followers are dropped; list order stays the order of addition, not group order.
  EXPECT_EQ(Names(list.WorkItems(true)), (std::vector<std::string>{"/d/a.jpg", "/d/b.txt", "/d/c.1", "/d/c.2"}));
  EXPECT_EQ(Names(list.WorkItems(false)),
            (std::vector<std::string>{"/d/a.xmp", "/d/a.jpg", "/d/b.txt", "/d/c.1", "/d/c.2"}));
}

TEST(BatchListTest, RemoveAndDeleteKeepIndexAndOrderInStep)
{
  TBatchList list;
  TRenInfo& jpg = list.Add(MakeItem("/d/a.jpg", Image));
  TRenInfo& mov = list.Add(MakeItem("/d/a.mov", Video));
  TRenInfo& txt = list.Add(MakeItem("/d/b.txt"));

  // Remove hands ownership back and takes the item out of both the list and its group.
  std::unique_ptr<TRenInfo> taken = list.Remove(&mov);
  EXPECT_EQ(taken.get(), &mov);
  EXPECT_EQ(GroupOf(list, "/d/a"), std::vector<std::string>{"/d/a.jpg"});
  EXPECT_EQ(Names(list.Items()), (std::vector<std::string>{"/d/a.jpg", "/d/b.txt"}));

  list.Delete(&txt);
  // Deleting the only member also erases the key, which lets the same path be added again.
  EXPECT_EQ(list.NameIndex().count("/d/b"), 0u);
  list.Add(MakeItem("/d/b.txt"));
  EXPECT_EQ(list.Count(), 2);

  EXPECT_THROW(list.Remove(taken.get()), std::out_of_range);
  TRenInfo stranger("/d/a.jpg", true); // same path, other object
  // Lookup is by object identity; a matching path is not enough.
  EXPECT_THROW(list.Remove(&stranger), std::out_of_range);
  EXPECT_EQ(list.Count(), 2);

  // The test expects Delete not to rely on the item's stored Index.
  jpg.Index = 7; // a stale position still finds the item
  list.Delete(&jpg);
  EXPECT_EQ(Names(list.Items()), std::vector<std::string>{"/d/b.txt"});
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  EXPECT_TRUE(list.NameIndex().empty());
}

TEST(BatchListTest, MoveShiftsItemsBetween)
{
  struct Row {
    const char* Case;
    int From, To;
    std::string Order;
  };
  // "down" takes 'a' out of position 0 and inserts it at 2, giving bcad. A From or To outside
  // 0..Count-1 leaves the order unchanged instead of throwing.
  const Row rows[] = {
      {"down", 0, 2, "bcad"}, {"up", 3, 1, "adbc"},      {"same", 1, 1, "abcd"},
      {"to Count", 1, 4, "abcd"}, {"negative", -1, 2, "abcd"}, {"last to first", 3, 0, "dabc"},
  };
  for (const Row& r : rows) {
    TBatchList list;
    for (char c : std::string("abcd")) list.Add(MakeItem(std::string("/m/") + c));
    list.Move(r.From, r.To);
    std::string order;
    // For "/m/a", Name is "a", so the order reads as the letters.
    for (const TRenInfo* item : list.Items()) order += item->Name;
    EXPECT_EQ(order, r.Order) << r.Case;
  }
}

TEST(BatchListTest, CountsAndExtensions)
{
  TBatchList list;
  // An empty list counts as all the same extension.
  EXPECT_TRUE(list.AllSameExtension());
  list.Add(MakeItem("/e/a.jpg"));
  EXPECT_TRUE(list.AllSameExtension());
  list.Add(MakeItem("/e/b.jpg"));
  EXPECT_TRUE(list.AllSameExtension());
  list.Add(MakeItem("/e/c.JPG"));
  // Extension comparison is case-sensitive: ".JPG" differs from ".jpg".
  EXPECT_FALSE(list.AllSameExtension());

  // GetItem returns a mutable reference into the list.
  list.GetItem(1).Checked = false;
  EXPECT_EQ(list.CheckedCount(), 2);
  EXPECT_EQ(list.GetItem(2).Filename, "/e/c.JPG");
  EXPECT_THROW(list.GetItem(3), std::out_of_range);
  EXPECT_THROW(list.GetItem(-1), std::out_of_range);
}

TEST(BatchListTest, CheckByMaskMarksUnmarksAndInverts)
{
  // Items and their check boxes before: "+" checked, "-" not.
  const std::vector<std::string> names = {"Photo1.JPG", "my_photo.png", "other.txt", "README", "a1.txt", "A1.txt"};
  struct Row {
    const char* Case;
    std::string Before;
    bool Unmark, Invert;
    std::string Mask;
    bool IsRegex;
    std::string After;
  };
  // In mark mode, matches are checked and the rest stay as they were; unmark mode also checks
  // every non-match. Wildcard masks ignore case, and text without a wildcard matches anywhere in
  // the name. "*.*" matches README, so a name without a dot is matched as if it ended in one.
  // Regex is case-sensitive, unanchored and applied to the name, not the "/c/" path.
  const Row rows[] = {
      {"mark by text in any case", "------", false, false, "photo", false, "++----"},
      {"mark leaves checked items alone", "++++++", false, false, "photo", false, "++++++"},
      {"mark by extension mask", "------", false, false, "*.jpg", false, "+-----"},
      {"a name without dot gets one", "------", false, false, "*.*", false, "++++++"},
      {"mask for names without dot", "------", false, false, "*.", false, "---+--"},
      {"bracket set", "------", false, false, "[a-b]1.*", false, "----++"},
      {"unmark also checks the others", "+-+-+-", true, false, "*.txt", false, "++-+--"},
      {"mark what does not match", "------", false, true, "photo", false, "--++++"},
      {"regex counts case", "------", false, false, "^a\\d", true, "----+-"},
      {"regex anywhere in the name", "------", false, false, "oto", true, "++----"},
  };
  for (const Row& r : rows) {
    TBatchList list;
    for (size_t i = 0; i < names.size(); ++i)
      list.Add(MakeItem("/c/" + names[i])).Checked = r.Before[i] == '+';
    list.CheckByMask(r.Unmark, r.Invert, r.Mask, r.IsRegex);
    std::string after;
    for (const TRenInfo* item : list.Items()) after += item->Checked ? '+' : '-';
    EXPECT_EQ(after, r.After) << r.Case;
  }
  TBatchList list;
  list.Add(MakeItem("/c/a.txt"));
  // A malformed regex throws ERegexError rather than matching nothing.
  EXPECT_THROW(list.CheckByMask(false, false, "(unclosed", true), ERegexError);
}

} // namespace

namespace {

TEST(BatchListReorderTest, PermutesAndRefusesAnythingElse)
{
  TBatchList list;
  for (const char* n : {"/x/a.txt", "/x/b.txt", "/x/c.txt"}) list.Add(std::make_unique<TRenInfo>(n, true));
  // New position i receives the item that was at position perm[i], so {2,0,1} gives c, a, b.
  list.Reorder({2, 0, 1});
  EXPECT_EQ(list.GetItem(0).Filename, "/x/c.txt");
  EXPECT_EQ(list.GetItem(1).Filename, "/x/a.txt");
  EXPECT_EQ(list.GetItem(2).Filename, "/x/b.txt");
  // Each bad order is refused: a wrong length, a repeat, an index out of range, a negative index.
  for (const std::vector<int32_t>& bad : {std::vector<int32_t>{0, 1}, {0, 0, 1}, {0, 1, 3}, {-1, 0, 1}})
    EXPECT_THROW(list.Reorder(bad), std::invalid_argument);
  EXPECT_EQ(list.GetItem(0).Filename, "/x/c.txt"); // a refused order changes nothing
  // The index still knows "/x/a.txt" after the reorder.
  EXPECT_THROW(list.Add(std::make_unique<TRenInfo>("/x/a.txt", true)), EAlreadyInListException);
}

} // namespace
