#pragma once
#include "engine/methods/BatchMethodCondition.h"
#include "engine/items/RenInfo.h"

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

// A name/value list of the older one-line form: "name=value" lines.
using TParamList = std::vector<std::string>;

// The part of an item's name that a method changes. Folders always use the whole name.
enum TApplyTo : uint8_t {
  atName = 0,             // the name without its extension
  atExtension = 1,        // the extension without its dot
  atNameAndExtension = 2, // the whole name
};

// Base of every renaming method: the shared settings, the operations each kind implements
// and the shared part of its stored form.
class TBatchMethod {
public:
  TBatchMethod();
  virtual ~TBatchMethod();
  TBatchMethod(const TBatchMethod&) = delete;
  TBatchMethod& operator=(const TBatchMethod&) = delete;

  // The translated name of the kind, as the method stack shows it.
  virtual std::string GetDisplayName() const = 0;
  // Computes the new values of the items; a problem of one item becomes its status.
  virtual void Apply(const TRenInfoList& Items, bool TestMode) = 0;
  // The kind's own keys of the older one-line form.
  virtual void LoadFromParams(const TParamList& Params) = 0;
  virtual void SaveToParams(TParamList& Params) const = 0;
  // The fixed identifier of the kind, stored as "methodname".
  virtual std::string GetMethodName() const = 0;
  // The texts that may hold tags or script code, joined with ":".
  virtual std::string GetSummary() const = 0;
  // Descendants call the base first, then read or add their own keys.
  virtual void LoadFromJSON(const nlohmann::ordered_json& Object);
  virtual nlohmann::ordered_json SaveToJSON() const;

  // The only way the runner applies a method: nothing happens for an inactive method
  // or an empty list.
  void Execute(const TRenInfoList& Items, bool TestMode);
  // Reads a method from one line of the older form.
  void LoadFromParamString(const std::string& Text);

  std::string Description;
  bool Active = true;
  TBatchMethodCondition Condition;
};

// The part of Item's NewName that a method with this ApplyTo works on: the whole name for a
// folder or for atNameAndExtension, else the name without its extension or the extension
// without its dot.
std::string GetNamePart(const TRenInfo& Item, TApplyTo ApplyTo);
// Writes back a part taken by GetNamePart. An extension gets its dot; an empty extension
// leaves a trailing dot, which the runner removes later.
void SetNamePart(TRenInfo& Item, TApplyTo ApplyTo, const std::string& Part);
// A failed template check: only items whose status is below 101 take the code, so an
// item's first blocking status stays.
void SetTemplateStatus(TRenInfo& Item, int32_t Code);

// A method kind's constructor, as the method registry keeps it.
using TBatchMethodClass = std::unique_ptr<TBatchMethod> (*)();

std::string ApplyToToStr(TApplyTo Value);
TApplyTo StrToApplyTo(const std::string& Text);

// The value of the line Name in a list of the older form (names compare without regard to
// ASCII case); "" when there is none.
std::string GetParamValue(const TParamList& Params, std::string_view Name);
// Replaces the line Name, or appends one.
void SetParamValue(TParamList& Params, std::string_view Name, const std::string& Value);
// A decimal integer text of the older form; Default when it cannot be read.
int32_t ParamToInt(const std::string& Text, int32_t Default);

// Keep multi-line texts on one line of the older form.
std::string EscapeLineBreaks(const std::string& Text);
std::string UnescapeLineBreaks(const std::string& Text);

// Array may be null (key missing); Strings is emptied either way.
void JSONArrayToStrings(const nlohmann::ordered_json* Array, std::vector<std::string>& Strings);
nlohmann::ordered_json StringsToJSONArray(const std::vector<std::string>& Strings);

// Typed lookups: a key that is missing, or holds another JSON type, gives Default.
std::string JSONGetString(const nlohmann::ordered_json& Object, std::string_view Key,
                          const std::string& Default);
bool JSONGetBool(const nlohmann::ordered_json& Object, std::string_view Key, bool Default);
// Only whole numbers within the 32-bit range count.
int32_t JSONGetInt(const nlohmann::ordered_json& Object, std::string_view Key, int32_t Default);
// The member when it is present with that type, else null.
const nlohmann::ordered_json* JSONFindObject(const nlohmann::ordered_json& Object, std::string_view Key);
const nlohmann::ordered_json* JSONFindArray(const nlohmann::ordered_json& Object, std::string_view Key);
// The member as an array, null when it is missing; a member of another type raises the JSON
// reader's type error rather than reading as an empty list.
const nlohmann::ordered_json* JSONGetArray(const nlohmann::ordered_json& Object, std::string_view Key);
