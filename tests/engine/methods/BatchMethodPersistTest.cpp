/*
 * Exercises saving and loading of method presets: the JSON form with its header and name-collision
 * rule, the older section-and-key form in UTF-8 and UTF-16, and the errors for files that cannot
 * be read. The fixture gives each test a temporary folder, and its Load helper seeds the output
 * arguments with values unlike the defaults, so a test can see which ones the loader overwrote.
 * SaveToFile writes the methods, rule, batch mode, output folder and pair flag; LoadFromFile fills
 * the same five outputs back. Further tests cover looking up a method by name and the order of the
 * method menu.
 */
#include "engine/methods/BatchMethodPersist.h"

#include "engine/methods/MethodList.h"
#include "engine/methods/MethodListReplace.h"
#include "engine/methods/MethodNewName.h"
#include "engine/methods/MethodRemovePattern.h"
#include "engine/methods/MethodReplace.h"
#include "engine/methods/MethodSwap.h"
#include "engine/batch/NameCollisionRule.h"
#include "settings/SettingsFixture.h"
#include "util/FileReadError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace {

// Builds UTF-16 little-endian bytes for ASCII text: the byte-order mark FF FE, then each character
// followed by a zero byte; other characters would not be encoded correctly.
std::string Utf16Le(const std::string& Ascii)
{
  std::string out("\xFF\xFE", 2);
  for (char c : Ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

class BatchMethodPersistTest : public SettingsFixture {
protected:
  void SetUp() override
  {
    SettingsFixture::SetUp();
    // A fresh temporary folder for each test, made after the settings fixture has set up.
    dir = testenv::MakeTempDir("preset");
  }
  std::string P(const std::string& Name) const { return dir + "/" + Name; }
  // Loads Path into the members below, starting from recognisable values; false when the
  // file held too little to read.
  bool Load(const std::string& Path)
  {
    // methods and rule start empty so anything a load creates is visible, while mode, folder and
    // pair take values unlike the defaults so a key the loader skipped can be told apart.
    methods.clear();
    rule.reset();
    mode = bmMove;
    folder = "kept";
    pair = true;
    return TBatchMethodPersist::LoadFromFile(Path, methods, rule, mode, folder, pair);
  }
  // Throws std::out_of_range for a bad index and std::bad_cast when the method is of another kind.
  TBatchMethodNewName& NewName(size_t Index) { return dynamic_cast<TBatchMethodNewName&>(*methods.at(Index)); }
  // Maps the loaded rule back to its identifier through the manager, so tests compare rule kinds
  // by id.
  std::string RuleId() const { return TNameCollisionRuleManager().SelectByRule(rule.get()).Id; }

  std::string dir;
  std::vector<std::unique_ptr<TBatchMethod>> methods;
  std::unique_ptr<TNameCollisionRule> rule;
  TBatchMode mode = bmRename;
  std::string folder;
  bool pair = false;
};

TEST_F(BatchMethodPersistTest, PresetRoundTripsThroughJson)
{
  TBatchMethodNewName first, second;
  first.Mask = "IMG_<Inc Nr:001>";
  first.ApplyTo = atNameAndExtension;
  second.Mask = "off";
  second.Active = false;
  second.Description = "kept for later";
  TNameCollisionRuleAppendNumber numbered;
  numbered.Separator = "-";
  // The append-number rule does not store a pattern, so this value is dropped on save and reads
  // back empty.
  numbered.Pattern = "unused";
  TBatchMethodPersist::SaveToFile(P("p.tolv"), {&first, &second}, &numbered, bmCopy, "/out/<Ext>", false);

  const std::string text = testenv::ReadFile(P("p.tolv"));
  const auto root = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (auto it = root.begin(); it != root.end(); ++it) keys.push_back(it.key());
  // Header keys come first in a fixed order, the rule's settings are flattened under a
  // namecollision. prefix, and methods come last.
  EXPECT_EQ(keys, (std::vector<std::string>{"type", "program", "version", "batchmode", "outputfolder", "pairrename",
                                            "namecollision.rule", "namecollision.separator", "methods"}));
  EXPECT_EQ(root["type"], "preset");
  EXPECT_EQ(root["program"], "Tolvane 4.03");
  EXPECT_EQ(root["version"], 4030000);
  EXPECT_EQ(root["batchmode"], "copy");
  EXPECT_EQ(root["namecollision.rule"], "append_number");
  EXPECT_EQ(root["namecollision.separator"], "-");
  EXPECT_EQ(root["methods"][1]["active"], false);
  EXPECT_EQ(root["methods"][0]["methodname"], "newname");
  EXPECT_EQ(text.substr(0, 10), "{\n  \"type\"") << "an indent of two";

  Load(P("p.tolv"));
  ASSERT_EQ(methods.size(), 2u);
  EXPECT_EQ(NewName(0).Mask, "IMG_<Inc Nr:001>");
  EXPECT_EQ(NewName(0).ApplyTo, atNameAndExtension);
  EXPECT_TRUE(NewName(0).Active);
  EXPECT_FALSE(NewName(1).Active);
  EXPECT_EQ(NewName(1).Description, "kept for later");
  EXPECT_EQ(RuleId(), "append_number");
  EXPECT_EQ(rule->Separator, "-");
  EXPECT_EQ(rule->Pattern, "");
  EXPECT_EQ(mode, bmCopy);
  EXPECT_EQ(folder, "/out/<Ext>");
  EXPECT_FALSE(pair);
}

TEST_F(BatchMethodPersistTest, SeparatorAndPatternAreStoredOnlyForTheRulesThatUseThem)
{
  struct Row {
    const char* id;
    bool separator, pattern;
  } rows[] = {
      {"fail", false, false},          {"ignore", false, false},        {"append_number", true, false},
      {"append_imgsubsec", true, false}, {"append_pattern", true, true}, {"newname", true, true},
  };
  // Each rule kind is saved with separator + and pattern <Ext> set in the manager; only kinds that
  // use a setting write it, and a kind that does not reads back with separator _ and an empty
  // pattern.
  for (const auto& r : rows) {
    TNameCollisionRuleManager manager;
    manager.Separator = "+";
    manager.Pattern = "<Ext>";
    auto made = manager.CreateRule(manager.SelectById(r.id));
    TBatchMethodPersist::SaveToFile(P("r.tolv"), {}, made.get(), bmRename, "", true);
    const auto root = nlohmann::ordered_json::parse(testenv::ReadFile(P("r.tolv")));
    EXPECT_EQ(root.contains("namecollision.separator"), r.separator) << r.id;
    EXPECT_EQ(root.contains("namecollision.pattern"), r.pattern) << r.id;
    Load(P("r.tolv"));
    EXPECT_EQ(RuleId(), r.id);
    EXPECT_EQ(rule->Separator, r.separator ? "+" : "_") << r.id;
    EXPECT_EQ(rule->Pattern, r.pattern ? "<Ext>" : "") << r.id;
  }
}

TEST_F(BatchMethodPersistTest, MissingKeysKeepTheCallersValues)
{
  // An empty batchmode counts as missing, and the unknown rule id shuffle falls back to fail
  // instead of raising.
  testenv::WriteFile(P("m.tolv"), R"({"batchmode":"","namecollision.rule":"shuffle","methods":[]})");
  Load(P("m.tolv"));
  EXPECT_EQ(mode, bmMove);
  EXPECT_EQ(folder, "kept");
  EXPECT_TRUE(pair);
  EXPECT_EQ(RuleId(), "fail") << "an unknown rule is fail";
  EXPECT_TRUE(methods.empty());

  // RENAME shows that batch mode words are read without regard to case; a number for outputfolder
  // and a string for pairrename are skipped.
  testenv::WriteFile(P("w.tolv"), R"({"batchmode":"RENAME","outputfolder":7,"pairrename":"yes","methods":[]})");
  Load(P("w.tolv"));
  EXPECT_EQ(mode, bmRename);
  EXPECT_EQ(folder, "kept") << "a value of another type counts as missing";
  EXPECT_TRUE(pair);
}

TEST_F(BatchMethodPersistTest, MethodsAreNamedByIdentifierOldClassNameOrCaption)
{
  struct Row {
    const char* name;
    bool known;
  } rows[] = {
      {"newname", true}, {"TRenMethod_NewName", true}, {"New Name", true},
      {"NewName", false}, {"new name", false},         {"outputfolder", false}, {"", false},
  };
  for (const auto& r : rows) {
    if (r.known) {
      // Lookup accepts the identifier, the old class name or the caption, each only as spelled;
      // NewName and new name differ in case or spacing and are rejected.
      EXPECT_EQ(TBatchMethodPersist::CreateMethodByName(r.name)->GetMethodName(), "newname") << r.name;
      continue;
    }
    try {
      TBatchMethodPersist::CreateMethodByName(r.name);
      ADD_FAILURE() << r.name;
    } catch (const std::runtime_error& e) {
      EXPECT_EQ(std::string(e.what()), "Unknown method (" + std::string(r.name) + ")");
    }
  }
}

TEST_F(BatchMethodPersistTest, BadPresetsNameTheFileAndTheFaultAndKeepWhatWasReadBefore)
{
  // 64 opening brackets inside the methods list, on top of the root object and the list itself.
  const std::string deep = "{\"methods\":[" + std::string(64, '[') + std::string(64, ']') + "]}";
  struct Row {
    const char* name;
    std::string text;
    const char* reason; // the message after the file's name
    // The number of methods already created when the fault was met; they stay in the caller's
    // vector.
    size_t methodsLoaded;
  } rows[] = {
      {"cut off", R"({"methods":[)", "it ends too early, as if it had been cut off.", 0},
      {"bracket then line break", "[\n1,", "it ends too early, as if it had been cut off.", 0},
      {"a wrong character", "{\n  \"methods\": [x]}", "it is not valid JSON (line 2, column 15).", 0},
      {"only blanks", " \n \n", "it is empty.", 0},
      {"root is an array", "[1]", "it does not hold a JSON object.", 0},
      {"nested too deep", deep, "it is nested deeper than 64 levels.", 0},
      {"no methods", R"({"batchmode":"copy"})", "it holds no \"methods\" list.", 0},
      {"methods is an object", R"({"methods":{}})", "it holds no \"methods\" list.", 0},
      {"method is a number", R"({"methods":[{"methodname":"newname"},3]})", "an entry of \"methods\" is not an object.",
       1},
      {"unknown method", R"({"methods":[{"methodname":"newname"},{"methodname":"teleport"}]})",
       "Unknown method (teleport)", 1},
      {"method without a name", R"({"methods":[{"mask":"x"}]})", "Unknown method ()", 0},
      {"unknown apply-to word", R"({"methods":[{"methodname":"newname","applyto":"names"}]})",
       "ApplyTo not recognized (names)", 0},
      {"unknown batch mode", R"({"batchmode":"teleport","methods":[]})", "Batch mode not recognized (teleport)", 0},
      {"ini form, unknown method", "[methods]\nm=methodname:\"warp\";\n", "Unknown method (warp)", 0},
  };
  for (const auto& r : rows) {
    testenv::WriteFile(P("bad.tolv"), r.text);
    try {
      Load(P("bad.tolv"));
      ADD_FAILURE() << r.name << ": no error";
    } catch (const EFileReadError& e) {
      EXPECT_EQ(std::string(e.what()), "The file \"" + P("bad.tolv") + "\" cannot be read: " + r.reason) << r.name;
    }
    // Checked after the catch: one newname read before the number 3 or before teleport is kept.
    EXPECT_EQ(methods.size(), r.methodsLoaded) << r.name;
  }
  try {
    Load(P("none.tolv"));
    ADD_FAILURE() << "a missing file";
  } catch (const EFileReadError& e) {
    // For a missing file the Reason field holds the system's error text on its own.
    EXPECT_EQ(e.Reason, "No such file or directory");
  }
  // One level less than the limit is read.
  testenv::WriteFile(P("deep.tolv"), "{\"methods\":[],\"x\":" + std::string(62, '[') + std::string(62, ']') + "}");
  // The root object plus 62 arrays under x stays inside the limit, so this file loads and gives no
  // methods.
  Load(P("deep.tolv"));
  EXPECT_TRUE(methods.empty());
}

TEST_F(BatchMethodPersistTest, FilesOfFewerThanTwoBytesChangeNothing)
{
  // Both texts are under two bytes, so Load returns false instead of raising, and the seeded mode,
  // the null rule and the empty list are left as they were.
  for (const char* text : {"", "{"}) {
    testenv::WriteFile(P("tiny.tolv"), text);
    EXPECT_FALSE(Load(P("tiny.tolv"))) << text;
    EXPECT_EQ(mode, bmMove) << text;
    EXPECT_EQ(rule, nullptr) << text;
    EXPECT_TRUE(methods.empty()) << text;
  }
}

TEST_F(BatchMethodPersistTest, SearchAndListKindsComeBackUnchanged)
{
  TBatchMethodReplace replace;
  replace.Replace = "a/b";
  replace.ReplaceWith = "<Inc Nr>";
  replace.Occurrence = 2;
  TBatchMethodRemovePattern remove;
  remove.Pattern = "\\d";
  remove.RegularExpressions = true;
  TBatchMethodListReplace listReplace;
  listReplace.SearchList = {"a", "b*"};
  listReplace.ReplaceList = {"1", ""};
  listReplace.CaseSensitive = true;
  TBatchMethodList list;
  list.NewNames = {"one", "", "two"};
  list.ApplyTo = atNameAndExtension;
  TBatchMethodSwap swap;
  swap.Separator = ", ";
  swap.Occurrence = 3;
  const std::vector<TBatchMethod*> saved = {&replace, &remove, &listReplace, &list, &swap};
  TBatchMethodPersist::SaveToFile(P("kinds.tolv"), saved, nullptr, bmRename, "", true);
  Load(P("kinds.tolv"));
  ASSERT_EQ(methods.size(), saved.size());
  // Comparing each method's JSON covers all its fields, including the empty entry in NewNames and
  // the slash in the replace text.
  for (size_t i = 0; i < saved.size(); ++i)
    EXPECT_EQ(methods[i]->SaveToJSON(), saved[i]->SaveToJSON()) << saved[i]->GetMethodName();

  // The older form keeps line breaks escaped inside one value.
  testenv::WriteFile(P("lists.tolv"),
                     "[methods]\r\n"
                     "m=methodname:\"TRenMethod_ListReplace\";replace:\"a$?$13$:$$?$10$:$b\";replacewith:\"1$?$10$:$2\";\r\n"
                     "m=methodname:\"TRenMethod_List\";newnames:\"x$?$13$:$y$?$13$:$$?$10$:$\";\r\n"
                     "m=methodname:\"TRenMethod_Swap\";separator:\"-\";occurrence:\"0\";\r\n");
  // In the older form one value holds a whole list split at escaped line breaks; a lone CR, a CR
  // LF pair and a trailing break each end an entry, giving a and b, 1 and 2, x and y, while an
  // occurrence of 0 reads back as 1.
  Load(P("lists.tolv"));
  ASSERT_EQ(methods.size(), 3u);
  EXPECT_EQ(dynamic_cast<TBatchMethodListReplace&>(*methods[0]).SearchList, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(dynamic_cast<TBatchMethodListReplace&>(*methods[0]).ReplaceList, (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(dynamic_cast<TBatchMethodList&>(*methods[1]).NewNames, (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(dynamic_cast<TBatchMethodSwap&>(*methods[2]).Occurrence, 1);
}

TEST_F(BatchMethodPersistTest, OlderIniFormIsRead)
{
  // Words such as Copy and Append_Pattern are read without regard to case, a value may contain =
  // as in a=b, keys in the methods section may repeat, and a line with no key is still read as a
  // method.
  const std::string ini = "[header]\r\n"
                          "batchmode=Copy\r\n"
                          "outputfolder=/out\r\n"
                          "pairrename=0\r\n"
                          "[namecollision]\r\n"
                          "rule=Append_Pattern\r\n"
                          "separator=.\r\n"
                          "pattern=<Ext>\r\n"
                          "[methods]\r\n"
                          "method0=methodname:\"newname\";mask:\"a=b\";applyto:\"extension\";\r\n"
                          "method0=methodname:\"TRenMethod_NewName\";mask:\"second\";active:\"0\";"
                          "methoddescription:\"old one\";\r\n"
                          "methodname:\"New Name\";mask:\"third\";\r\n";
  struct Row {
    const char* name;
    std::string bytes;
  } rows[] = {{"UTF-8", ini}, {"UTF-16", Utf16Le(ini)}};
  // The same text as UTF-8 and as UTF-16 with its byte-order mark must load to the same result.
  for (const auto& r : rows) {
    testenv::WriteFile(P("old.tolv"), r.bytes);
    Load(P("old.tolv"));
    ASSERT_EQ(methods.size(), 3u) << r.name;
    EXPECT_EQ(NewName(0).Mask, "a=b") << r.name;
    EXPECT_EQ(NewName(0).ApplyTo, atExtension) << r.name;
    EXPECT_EQ(NewName(1).Mask, "second") << r.name;
    EXPECT_FALSE(NewName(1).Active) << r.name;
    EXPECT_EQ(NewName(1).Description, "old one") << r.name;
    EXPECT_EQ(NewName(2).Mask, "third") << r.name;
    EXPECT_EQ(mode, bmCopy) << r.name;
    EXPECT_EQ(folder, "/out") << r.name;
    EXPECT_FALSE(pair) << r.name;
    EXPECT_EQ(RuleId(), "append_pattern") << r.name;
    EXPECT_EQ(rule->Separator, ".") << r.name;
    EXPECT_EQ(rule->Pattern, "<Ext>") << r.name;
  }

  // With only a methods section the seeded mode, folder and pair survive, yet a rule is still
  // created, with separator _.
  testenv::WriteFile(P("bare.tolv"), "[methods]\nm=methodname:\"newname\";\n");
  Load(P("bare.tolv"));
  EXPECT_EQ(methods.size(), 1u);
  EXPECT_EQ(mode, bmMove);
  EXPECT_EQ(folder, "kept");
  EXPECT_TRUE(pair);
  EXPECT_EQ(rule->Separator, "_");

  testenv::WriteFile(P("unknown.tolv"), "[methods]\nm=methodname:\"warp\";\n");
  // An unknown method in the older form raises as well.
  EXPECT_THROW(Load(P("unknown.tolv")), std::runtime_error);
}

TEST_F(BatchMethodPersistTest, KeptMethodStackLivesInTheDataFolder)
{
  TBatchMethodNewName method;
  method.Mask = "kept";
  // No rule is passed, and the stack reads back with the fail rule.
  TBatchMethodPersist::SaveToFile(GetAppPath(apkMethodList), {&method}, nullptr, bmRename, "", true);
  EXPECT_EQ(GetAppPath(apkMethodList), DataFolder() + "methods.tolv");
  Load(GetAppPath(apkMethodList));
  ASSERT_EQ(methods.size(), 1u);
  EXPECT_EQ(NewName(0).Mask, "kept");
  EXPECT_EQ(RuleId(), "fail");
}

TEST_F(BatchMethodPersistTest, MethodIndexFollowsTheMenuOrder)
{
  const TMethodIndexList& index = MethodIndex();
  // MethodIndex hands back the same object on every call.
  EXPECT_EQ(&index, &MethodIndex());
  std::vector<std::string> names;
  // Entries without a MethodClass print as - so their places in the order still count.
  for (const auto& entry : index.Entries) names.push_back(entry.MethodClass ? entry.Name : "-");
  // Kinds not built yet are left out; their places follow the same order.
  EXPECT_EQ(names, (std::vector<std::string>{"New Name", "New Case", "Move", "Remove", "Remove pattern", "Renumber",
                                             "Replace", "Add", "List", "List replace", "Swap", "Trim", "-", "Timestamp", "-",
                                             "Script"}));
}

} // namespace
