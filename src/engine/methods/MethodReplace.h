#pragma once
#include "engine/methods/BatchMethod.h"

#include <string>
#include <vector>

// Replaces search texts in the chosen part of the name by one replacement: all occurrences or
// one counted occurrence, as plain text, as a pattern with one asterisk, or as a regular
// expression.
class TBatchMethodReplace : public TBatchMethod {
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

  std::string Replace; // search texts, separated by "\" or "/"
  std::string ReplaceWith;
  bool CaseSensitive = false;
  TApplyTo ApplyTo = atName;
  bool RegularExpressions = false;
  int32_t Occurrence = 0; // 0: every occurrence
};

// The search texts of a prepared template: "/" counts as "\" and every backslash ends a
// piece. Empty pieces stay; the caller skips those that expand to nothing.
std::vector<std::string> SplitSearchPieces(const std::string& Template);
// 100, or the first other result of CheckTemplate over the pieces.
int32_t CheckPieces(const std::vector<std::string>& Pieces, int32_t Check = 100);
// A regular-expression failure of one item: status 117 with no message.
void SetRegexErrorStatus(TRenInfo& Item);
