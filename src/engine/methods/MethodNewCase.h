#pragma once
#include "engine/methods/BatchMethod.h"

class TRegexCache;

enum TNewCaseType : uint8_t { nctLower = 0, nctUpper = 1, nctInverse = 2 };
enum TNewCaseLocation : uint8_t {
  nclAll = 0,
  nclFirstLetter = 1,
  nclFirstLetterWord = 2, // the first letter of every word
  nclPattern = 3,
  nclPosition = 4,
};

// Changes the letter case of the name part: all of it, its first letter, the first letter of
// every word, every occurrence of a pattern, or a run given by a start and a count.
class TBatchMethodNewCase : public TBatchMethod {
public:
  static std::unique_ptr<TBatchMethod> Create();

  std::string GetDisplayName() const override;
  void Apply(const TRenInfoList& Items, bool TestMode) override;
  void LoadFromParams(const TParamList& Params) override;
  void SaveToParams(TParamList& Params) const override;
  std::string GetMethodName() const override;
  std::string GetSummary() const override;
  void LoadFromJSON(const nlohmann::ordered_json& Object) override;
  nlohmann::ordered_json SaveToJSON() const override;

  TNewCaseType NewCaseType = nctLower;
  TNewCaseLocation NewCaseLocation = nclAll;
  TApplyTo ApplyTo = atName;
  std::string Pattern; // a template, with the location pattern
  bool RegularExpressions = false;
  std::string PosStart; // position settings, with the location position
  std::string PosCount;

private:
  // The older one-word form of both settings ("uppercase_firstletter").
  void SetCaseType(const std::string& Word);
  std::string ConvertPart(const std::string& Part, int32_t Index, TRenInfo& Item, const std::string& PreparedPattern,
                          TRegexCache& Regexes) const;
};

std::string NewCaseTypeToStr(TNewCaseType Value);
TNewCaseType StrToNewCaseType(const std::string& Text);
std::string NewCaseLocationToStr(TNewCaseLocation Value);
TNewCaseLocation StrToNewCaseLocation(const std::string& Text);
