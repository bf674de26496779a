#pragma once
#include "engine/methods/BatchMethod.h"

// Removes every occurrence of its search texts from the chosen part of the name (plain text,
// a pattern with one asterisk, or a regular expression).
class TBatchMethodRemovePattern : public TBatchMethod {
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

  std::string Pattern; // search texts, separated by "\" or "/"
  bool CaseSensitive = false;
  TApplyTo ApplyTo = atName;
  bool RegularExpressions = false;
};
