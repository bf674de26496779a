#pragma once
#include "engine/items/RenInfo.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The published properties of an item, reachable by name (scripts look them up).
enum class TRenInfoPropType { Text, Boolean, Integer, Int64, Double, DateTime };

// A property's value: text, Boolean, 32-bit integer, 64-bit integer, or double (also dates).
using TRenInfoValue = std::variant<std::string, bool, int32_t, int64_t, double>;

struct TRenInfoProperty {
  std::string_view Name; // as published
  TRenInfoPropType Type;
  TRenInfoValue (*Get)(TRenInfo&);
  void (*Set)(TRenInfo&, const TRenInfoValue&); // null for a read-only property

  bool ReadOnly() const { return Set == nullptr; }
  TRenInfoValue GetValue(TRenInfo& Item) const { return Get(Item); }
  // Throws std::invalid_argument for a read-only property or a value of another type.
  void SetValue(TRenInfo& Item, const TRenInfoValue& Value) const;
};

// Every published property in published order.
const std::vector<TRenInfoProperty>& RenInfoProperties();

// The property of that name compared after lower-casing (ASCII); null when there is none.
const TRenInfoProperty* FindRenInfoProperty(std::string_view Name);
