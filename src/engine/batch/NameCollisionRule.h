#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

class TBatchList;
class TRenInfo;

// What the batch runner does with a checked item whose new path clashes with an existing
// entry that no earlier item vacates, or with another item's new path. A rule only changes
// names and statuses; the runner checks afterwards whether the clash remains.
//
// Two items have the same new path when their new full paths are equal byte for byte: on
// Linux a.txt and A.txt are two files, never one.
class TNameCollisionRule {
public:
  TNameCollisionRule() = default;
  virtual ~TNameCollisionRule() = default;
  TNameCollisionRule(const TNameCollisionRule&) = delete;
  TNameCollisionRule& operator=(const TNameCollisionRule&) = delete;

  // Settles the clash of Item, at position Index of Items.
  virtual void Resolve(TRenInfo& Item, int Index) = 0;
  // True when Resolve also changes later items that share Item's new path, not Item alone.
  virtual bool RenamesLaterItems() const { return false; }

  TBatchList* Items = nullptr; // the list of the run; set by the runner, not owned
  std::string Separator = "_"; // between the base name and the added part
  std::string Pattern;         // a template with tags, for the pattern rules
};

// The item gets status 109.
class TNameCollisionRuleFail : public TNameCollisionRule {
public:
  void Resolve(TRenInfo& Item, int Index) override;
};

// Every later item with the same new path keeps its current name and gets status 127; the
// item itself is left as it is.
class TNameCollisionRuleIgnore : public TNameCollisionRule {
public:
  void Resolve(TRenInfo& Item, int Index) override;
  bool RenamesLaterItems() const override { return true; }
};

// The item and every later item with the same new path get base + separator + 001, 002 ...
// + extension and status 130.
class TNameCollisionRuleAppendNumber : public TNameCollisionRule {
public:
  void Resolve(TRenInfo& Item, int Index) override;
  bool RenamesLaterItems() const override { return true; }
};

// base + separator + the image's sub-second value + extension; the status stays.
class TNameCollisionRuleAppendImgSubsec : public TNameCollisionRule {
public:
  void Resolve(TRenInfo& Item, int Index) override;
};

// base + separator + the pattern's value + extension, status 130; nothing when the pattern
// does not pass the template check.
class TNameCollisionRuleAppendPattern : public TNameCollisionRule {
public:
  void Resolve(TRenInfo& Item, int Index) override;
};

// The pattern's value + extension, status 130; nothing when the pattern does not pass the
// template check.
class TNameCollisionRuleNewName : public TNameCollisionRule {
public:
  void Resolve(TRenInfo& Item, int Index) override;
};

// One rule kind as offered to the user and stored in presets.
struct TNameCollisionRuleInfo {
  std::string Caption; // translated when the manager was created
  std::string Id;      // stored word: "fail", "ignore", "append_number" ...
  std::type_index RuleClass;
  std::unique_ptr<TNameCollisionRule> (*Create)();
};

class TNameCollisionRuleManager {
public:
  // The six kinds in their fixed order, with the captions of the current language.
  TNameCollisionRuleManager();

  // A new rule of the record's kind with this manager's Separator and Pattern.
  std::unique_ptr<TNameCollisionRule> CreateRule(const TNameCollisionRuleInfo& RuleInfo) const;
  // The record whose identifier equals Id lower-cased; the "fail" record when none does.
  const TNameCollisionRuleInfo& SelectById(std::string_view Id) const;
  // The record of the rule object's kind; the "fail" record for none or an unknown kind.
  const TNameCollisionRuleInfo& SelectByRule(const TNameCollisionRule* Rule) const;
  int IndexOfRule(const TNameCollisionRule* Rule) const; // 0 when none matches
  const TNameCollisionRuleInfo& GetRuleInfo(int Index) const; // raises std::out_of_range
  std::vector<std::string> GetCaptions() const;
  int Count() const { return static_cast<int>(FRules.size()); }

  std::string Separator = "_";
  std::string Pattern;

private:
  std::vector<TNameCollisionRuleInfo> FRules;
};
