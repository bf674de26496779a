/*
 * Keeps one settings object per method identifier and moves them to and from JSON. LoadFromJSON
 * builds a fresh map and swaps it in only after every member has passed its check.
 */
#include "settings/MethodDefaults.h"

#include "settings/WindowSizeList.h"

#include <stdexcept>

using json = nlohmann::ordered_json;

const json* TMethodDefaults::Get(const std::string& Identifier) const
{
  auto it = Items.find(Identifier);
  return it == Items.end() ? nullptr : &it->second;
}

void TMethodDefaults::Set(const std::string& Identifier, json Settings)
{
  if (!Settings.is_object()) throw std::invalid_argument("Method defaults must be a JSON object");
  // These keys are dropped here, so they are never stored as defaults.
  for (const char* key : {"active", "description", "condition"}) Settings.erase(key);
  Items[Identifier] = std::move(Settings);
}

void TMethodDefaults::LoadFromJSON(const json* Object)
{
  if (!Object) return;
  if (!Object->is_object()) throw ESubStoreError("Method defaults are not a JSON object");
  std::map<std::string, json> items;
  for (auto it = Object->begin(); it != Object->end(); ++it) {
    if (!it->is_object()) throw ESubStoreError("Method defaults \"" + it.key() + "\" are not a JSON object");
    items[it.key()] = *it;
  }
  Items = std::move(items);
}

json TMethodDefaults::SaveToJSON() const
{
  json j = json::object();
  // A std::map is walked in key order, so the saved object lists identifiers sorted bytewise,
  // whatever order they were set in.
  for (const auto& [id, settings] : Items) j[id] = settings;
  return j;
}
