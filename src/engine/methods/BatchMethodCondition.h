#pragma once
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

class TRenInfo;
class TRegex;

// Which text of an item a condition tests.
enum ConditionField : uint8_t {
  cfName = 0,    // Name
  cfNewName = 1, // NewName as computed so far
  cfExt = 2,     // Extension without its dot
  cfNewExt = 3,  // the extension of NewName without its dot
  cfPath = 4,    // Path, with its trailing delimiter
};

// How a condition compares the tested text with its pattern.
enum ConditionMatchType : uint8_t {
  cmtContains = 0,
  cmtStartsWith = 1,
  cmtEndsWith = 2,
  cmtEquals = 3,
  cmtRegex = 4,
};

// An optional test on one text of an item that decides whether a method changes the item.
class TBatchMethodCondition {
public:
  TBatchMethodCondition();
  ~TBatchMethodCondition();
  TBatchMethodCondition(const TBatchMethodCondition&) = delete;
  TBatchMethodCondition& operator=(const TBatchMethodCondition&) = delete;

  bool GetActive() const { return FActive; }
  const std::string& GetPattern() const { return FPattern; }
  ConditionMatchType GetMatchType() const { return FMatchType; }
  // Each setter rebuilds the regular expression, so it always follows the final values.
  void SetActive(bool Value);
  void SetPattern(const std::string& Value);
  void SetMatchType(ConditionMatchType Value);
  void UpdateRegExpr();

  // True when the method should change Item. An invalid regular expression raises here,
  // on first use, not when it is set.
  bool IsMatch(const TRenInfo& Item);

  // Unknown words raise; missing keys or keys of another type give the defaults.
  void LoadFromJSON(const nlohmann::ordered_json& Object);
  nlohmann::ordered_json SaveToJSON() const;

  ConditionField Field = cfName;
  bool NotMatching = false;

private:
  bool FActive = false;
  std::string FPattern;
  ConditionMatchType FMatchType = cmtContains;
  std::unique_ptr<TRegex> FRegex;
};

ConditionField StrToConditionField(const std::string& Text);
std::string ConditionFieldToStr(ConditionField Value);
ConditionMatchType StrToConditionMatchType(const std::string& Text);
std::string ConditionMatchTypeToStr(ConditionMatchType Value);
