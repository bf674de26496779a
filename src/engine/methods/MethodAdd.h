#pragma once
#include "engine/methods/BatchMethod.h"

// Inserts a text (with tags) at a position of the name part: a number, or a text searched from
// the left, from the right or as a regular expression.
class TBatchMethodAdd : public TBatchMethod {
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

  std::string Position; // a position setting; loaded empty, it becomes "1"
  std::string AddText;
  bool Backwards = false;
  TApplyTo ApplyTo = atName;
  bool RegularExpressions = false;
};
