#pragma once
#include "engine/methods/BatchMethod.h"

// Replaces the chosen part of every item's name by a text built from tags.
class TBatchMethodNewName : public TBatchMethod {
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

  std::string Mask;
  TApplyTo ApplyTo = atName;
  // The tag picker page the settings frame showed last; kept for the frame only.
  int32_t TagPage = 0;
};
