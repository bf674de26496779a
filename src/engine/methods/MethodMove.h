#pragma once
#include "engine/methods/BatchMethod.h"

// Cuts a run of the name part and puts it at another position. Where the run starts, how long
// it is and where it goes are each a number, or a text searched from the left, from the right
// or as a regular expression.
class TBatchMethodMove : public TBatchMethod {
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
  std::string MoveFrom; // position settings; loaded empty, they become "1"
  std::string MoveCount;
  std::string MoveTo;
  bool Relative = false; // the target counts from the start of the run
  bool Backwards = false;
  bool RegularExpressions = false;
};
