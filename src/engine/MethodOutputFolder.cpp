#include "engine/MethodOutputFolder.h"

using json = nlohmann::ordered_json;

std::unique_ptr<TBatchMethod> TBatchMethodOutputFolder::Create()
{
  return std::make_unique<TBatchMethodOutputFolder>();
}

std::string TBatchMethodOutputFolder::GetDisplayName() const
{
  return "";
}

void TBatchMethodOutputFolder::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  (void)Items; // TEMP until the items and the tag parser land.
}

void TBatchMethodOutputFolder::LoadFromParams(const TParamList& Params)
{
  (void)Params; // TEMP until the one-line parameter parser lands.
}

void TBatchMethodOutputFolder::SaveToParams(TParamList& Params) const
{
  (void)Params; // TEMP until the one-line parameter parser lands.
}

std::string TBatchMethodOutputFolder::GetMethodName() const
{
  return "outputfolder";
}

std::string TBatchMethodOutputFolder::GetSummary() const
{
  return Folder;
}

void TBatchMethodOutputFolder::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Folder = JSONGetString(Object, "outputfolder", "");
}

json TBatchMethodOutputFolder::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["outputfolder"] = Folder;
  return object;
}
