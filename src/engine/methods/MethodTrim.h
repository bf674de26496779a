#pragma once
#include "engine/methods/BatchMethod.h"

enum TTrimLocation : uint8_t { tlStartAndEnd = 0, tlStart = 1, tlEnd = 2, tlAll = 3 };

// Removes unwanted characters from the start, the end, both ends or everywhere in the name part.
class TBatchMethodTrim : public TBatchMethod {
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

  std::string Characters; // the set to trim; loaded empty, it becomes " .,_-"
  TTrimLocation Location = tlStartAndEnd;
  TApplyTo ApplyTo = atName;
  bool CaseSensitive = false;
  bool InverseMatch = false; // trim the characters that are not in the set

  // The part with the characters trimmed as the settings say.
  std::string TrimPart(const std::string& Part) const;
};

std::string TrimLocationToStr(TTrimLocation Value);
TTrimLocation StrToTrimLocation(const std::string& Text);
