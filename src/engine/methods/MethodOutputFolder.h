#pragma once
#include "engine/methods/BatchMethod.h"

// The step that every move or copy batch runs before the user's methods: each item's new
// folder from a folder template. It has no settings frame and is never in the method list.
class TBatchMethodOutputFolder : public TBatchMethod {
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

  std::string Folder;
};

// A folder as the output folder takes it: "\" from Windows presets becomes "/", a leading
// "~/" is the home folder, and a relative folder is taken from Item's own folder, never from
// the process's.
std::string ResolveItemFolder(const std::string& Folder, const TRenInfo& Item);
