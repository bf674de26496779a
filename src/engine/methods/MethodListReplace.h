#pragma once
#include "engine/methods/BatchMethod.h"

#include <string>
#include <vector>

// Replaces a list of search texts, each by its own replacement, in list order: each line works
// on the result of the lines before it.
class TBatchMethodListReplace : public TBatchMethod {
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

  std::vector<std::string> SearchList;  // templates
  std::vector<std::string> ReplaceList; // line k replaces line k of SearchList
  bool CaseSensitive = false;
  TApplyTo ApplyTo = atName;
  bool RegularExpressions = false;

private:
  struct TPass;
  void ApplyToItem(TPass& Pass, TRenInfo& Item, int32_t Index) const;
  void ApplyIndexed(TPass& Pass, TRenInfo& Item, int32_t Index, std::string& Part) const;
};

// A wildcard search line split into its patterns, as delimited text with "\" between pieces
// and '"' as quote: outside quotes a blank or control character also ends a piece (so
// "my *.jpg" gives "my" and "*.jpg"), a quoted piece keeps its blanks and backslashes, and a
// doubled quote inside it stands for one. Older lists rely on this.
std::vector<std::string> SplitWildcardLine(const std::string& Line);
