#pragma once
#include <map>
#include <nlohmann/json.hpp>
#include <string>

// The default settings of every renaming method by method identifier (case counts), kept
// under "methods.defaults": each the method's settings object without "active",
// "description" and "condition".
class TMethodDefaults {
public:
  // The stored object, owned by the store; nullptr when the identifier has none.
  const nlohmann::ordered_json* Get(const std::string& Identifier) const;
  // Removes "active", "description" and "condition" from Settings and stores it, replacing
  // what was stored under Identifier. Raises std::invalid_argument when it is no object.
  void Set(const std::string& Identifier, nlohmann::ordered_json Settings);
  void Clear() { Items.clear(); }
  size_t Count() const { return Items.size(); }

  // Without an object the store stays as it is; with one, it is read anew. Raises
  // ESubStoreError (and changes nothing) when the value or a member is not an object.
  void LoadFromJSON(const nlohmann::ordered_json* Object);
  nlohmann::ordered_json SaveToJSON() const;

private:
  std::map<std::string, nlohmann::ordered_json> Items;
};
