#pragma once
#include "engine/methods/BatchMethod.h"

// Deletes a run of the name part: its start and its length are each a number, or a text
// searched from the left, from the right or as a regular expression.
class TBatchMethodRemove : public TBatchMethod {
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

  std::string Start; // position settings; loaded empty, they become "1"
  std::string Count;
  bool Backwards = false;
  TApplyTo ApplyTo = atName;
  bool RegularExpressions = false;
};
