#pragma once
#include "engine/methods/BatchMethod.h"

#include <string>
#include <vector>

// Gives the items new names from a list: line i, a template, to the item at position i.
// Items past the last line are left alone. It tests no condition.
class TBatchMethodList : public TBatchMethod {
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

  std::vector<std::string> NewNames;
  TApplyTo ApplyTo = atName;
};
