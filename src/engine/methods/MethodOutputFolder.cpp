/*
 * Computes each item's new folder for a move or copy batch. Apply prepares and checks the folder
 * template once, expands it per item with the item's index, and hands the result to
 * ResolveItemFolder. ResolveItemFolder makes the text local through ToLocalFolder, and only a
 * relative result is joined to the item's own folder and normalized by NormalizeFolder. An
 * absolute result is returned without normalizing.
 */
#include "engine/methods/MethodOutputFolder.h"

#include "engine/tags/TagParser.h"

#include <cstdlib>
#include <string_view>
#include <vector>

using json = nlohmann::ordered_json;

namespace {

// Presets made on Windows write "\"; a leading "~/" is the user's home folder.
std::string ToLocalFolder(std::string Value)
{
  for (char& c : Value)
    if (c == '\\') c = '/';
  if (Value.starts_with("~/")) {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME makes "~/docs" become "/docs".
    std::string base = home && *home ? home : "/";
    // Trimming one trailing "/" keeps the join single: with HOME "/home/u/", "~/docs" gives
    // "/home/u/docs".
    if (base.back() == '/') base.pop_back();
    Value = base + Value.substr(1);
  }
  return Value;
}

// Resolves "." and ".." and doubled delimiters without asking the disk; a trailing "/"
// stays.
std::string NormalizeFolder(const std::string& Folder)
{
  std::vector<std::string_view> parts;
  const std::string_view text(Folder);
  // Using "<=" visits the segment after the last "/" as well. For "a/b/../c/" the parts end as "a"
  // and "c", and the output is "a/c/".
  for (size_t pos = 0; pos <= text.size();) {
    size_t next = text.find('/', pos);
    if (next == std::string_view::npos) next = text.size();
    const std::string_view part = text.substr(pos, next - pos);
    if (part == "..") {
      // A ".." with nothing left to climb is dropped, so "/../x" becomes "/x".
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".")
      parts.push_back(part);
    pos = next + 1;
  }
  std::string out = text.starts_with('/') ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '/';
    out += parts[i];
  }
  // The check on out.back() keeps an input of "/" from becoming "//".
  if (text.ends_with('/') && !out.empty() && out.back() != '/') out += '/';
  return out;
}

} // namespace

std::string ResolveItemFolder(const std::string& Folder, const TRenInfo& Item)
{
  std::string value = ToLocalFolder(Folder);
  // Only relative folders are joined and normalized: with Path "/music/a" and "../out" the text
  // "/music/a/../out" becomes "/music/out".
  if (!value.starts_with('/')) {
    std::string base = Item.Path;
    if (base.empty() || base.back() != '/') base += '/';
    value = NormalizeFolder(base + value);
  }
  return value;
}

std::unique_ptr<TBatchMethod> TBatchMethodOutputFolder::Create()
{
  return std::make_unique<TBatchMethodOutputFolder>();
}

std::string TBatchMethodOutputFolder::GetDisplayName() const
{
  return "";
}

// The condition is never tested: the step has no settings frame to set one.
void TBatchMethodOutputFolder::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  const std::string folder = PrepareTemplate(Folder);
  const int32_t check = CheckTemplate(folder);
  for (size_t i = 0; i < Items.size(); ++i) {
    TRenInfo& item = *Items[i];
    // A failed template check marks every item and leaves every NewPath as it was.
    if (check != 100) {
      SetTemplateStatus(item, check);
      continue;
    }
    item.NewPath = ResolveItemFolder(ReplaceTags(folder, int32_t(i), item), item);
  }
}

void TBatchMethodOutputFolder::LoadFromParams(const TParamList& Params)
{
  Folder = GetParamValue(Params, "outputfolder");
}

void TBatchMethodOutputFolder::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "outputfolder", Folder);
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
