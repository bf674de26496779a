#pragma once
#include "engine/methods/BatchMethod.h"

// Exchanges the texts before and after one occurrence of a separator in the chosen part of
// the name ("Doe, John" around ", " gives "John, Doe").
class TBatchMethodSwap : public TBatchMethod {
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

  TApplyTo ApplyTo = atName;
  std::string Separator; // plain text, no tags
  int32_t Occurrence = 1; // which separator, 1 to 10
};

// Text after the Occurrence-th Separator (counted from the left, case-sensitive, without
// overlap), then Separator, then the text before it; Text itself when there are fewer.
std::string SwapAround(const std::string& Text, const std::string& Separator, int32_t Occurrence);
