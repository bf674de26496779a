#pragma once
#include "engine/methods/BatchMethod.h"

// Computes new names in JavaScript: the user's function body runs once per item, after an
// optional pre-script that runs once. The run itself is TBatchMethod_Script_QuickJS.
class TBatchMethodScript : public TBatchMethod {
public:
  static constexpr const char* DefaultScript = "return item.newBasename;";

  TBatchMethodScript();
  static std::unique_ptr<TBatchMethod> Create();

  std::string GetDisplayName() const override;
  void Apply(const TRenInfoList& Items, bool TestMode) override;
  void LoadFromParams(const TParamList& Params) override;
  void SaveToParams(TParamList& Params) const override;
  std::string GetMethodName() const override;
  std::string GetSummary() const override;
  void LoadFromJSON(const nlohmann::ordered_json& Object) override;
  nlohmann::ordered_json SaveToJSON() const override;

  std::string Script = DefaultScript;
  std::string PreScript;
  TApplyTo ApplyTo = atName;
};
