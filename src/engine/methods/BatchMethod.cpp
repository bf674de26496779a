/*
 * Holds the shared behavior of renaming methods and the helpers their kinds use. Execute guards
 * Apply. The loaders fill Description and Active before the kind reads its own keys: the one-line
 * form passes the whole parsed list to LoadFromParams, and JSON readers call the base LoadFromJSON
 * first. Free functions split and rejoin an item's NewName by TApplyTo, read and write
 * "name=value" lists, and look up JSON members by type, turning a missing or mistyped key into the
 * caller's default.
 */
#include "engine/methods/BatchMethod.h"

#include "engine/tags/TagParser.h"
#include "util/JsonValue.h"
#include "util/TextUtils.h"
#include "util/Utf8Case.h"

#include <charconv>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

// Markers that stand in for "\r" and "\n" so a multi-line text fits on one line of the older form;
// EscapeLineBreaks and UnescapeLineBreaks must use the same pair.
constexpr std::string_view EscapedCR = "$?$13$:$";
constexpr std::string_view EscapedLF = "$?$10$:$";

std::string ReplaceAll(const std::string& Text, std::string_view Old, std::string_view New)
{
  return ReplaceText(Text, Old, New, true, 0);
}

// True when the "name=value" Line is the line of Name.
bool SameParamName(const std::string& Line, std::string_view Name)
{
  // The text before the first '=' must have exactly Name's length and match Name at position 1
  // without regard to case. With Name "active", "Active=1" matches (eq 6) and "activex=1" does not
  // (eq 7). A line with no '=' never matches, since npos differs from any length.
  const size_t eq = Line.find('=');
  return eq == Name.size() && PosTextNoCase(std::string_view(Line).substr(0, eq), Name) == 1;
}

const json* FindMember(const json& Object, std::string_view Key)
{
  if (!Object.is_object()) return nullptr;
  auto it = Object.find(Key);
  return it == Object.end() ? nullptr : &*it;
}

} // namespace

TBatchMethod::TBatchMethod() = default;
TBatchMethod::~TBatchMethod() = default;

void TBatchMethod::Execute(const TRenInfoList& Items, bool TestMode)
{
  if (!Items.empty() && Active) Apply(Items, TestMode);
}

// A missing or empty "active" counts as active, and so does the exact text "1"; "0" and "true"
// both give an inactive method. The kind receives the whole list, base keys included.
void TBatchMethod::LoadFromParamString(const std::string& Text)
{
  TParamList params;
  ParamStringToList(params, Text);
  Description = GetParamValue(params, "methoddescription");
  const std::string active = GetParamValue(params, "active");
  Active = active.empty() || active == "1";
  LoadFromParams(params);
}

void TBatchMethod::LoadFromJSON(const json& Object)
{
  Description = JSONGetString(Object, "description", "");
  Active = JSONGetBool(Object, "active", true);
  if (const json* condition = JSONFindObject(Object, "condition")) Condition.LoadFromJSON(*condition);
}

json TBatchMethod::SaveToJSON() const
{
  json object = json::object();
  object["methodname"] = GetMethodName();
  if (!Description.empty()) object["description"] = Description;
  object["active"] = Active;
  // An inactive condition is not stored at all, so its pattern and settings are gone after the
  // next load.
  if (Condition.GetActive()) object["condition"] = Condition.SaveToJSON();
  return object;
}

std::string GetNamePart(const TRenInfo& Item, TApplyTo ApplyTo)
{
  // For a file with atExtension and NewName "photo.JPG", the extension ".JPG" gives "JPG"; a name
  // with no extension gives "".
  if (!Item.isFile || ApplyTo == atNameAndExtension) return Item.NewName;
  if (ApplyTo == atName) return Item.NewBasename();
  const std::string ext = Item.NewExt();
  return ext.empty() ? ext : ext.substr(1);
}

void SetNamePart(TRenInfo& Item, TApplyTo ApplyTo, const std::string& Part)
{
  // With NewBasename "photo" and atExtension, Part "png" and Part ".png" both give "photo.png",
  // and Part "" gives "photo.".
  if (!Item.isFile || ApplyTo == atNameAndExtension)
    Item.NewName = Part;
  else if (ApplyTo == atName)
    Item.NewName = Part + Item.NewExt();
  else
    // The item's own extension rule, not the plain last dot: ".profile" keeps its name.
    Item.NewName = Item.NewBasename() + (Part.empty() || Part.front() != '.' ? "." : "") + Part;
}

void SetTemplateStatus(TRenInfo& Item, int32_t Code)
{
  // Codes from 101 up are kept, so a later failed check cannot overwrite them.
  if (Item.ErrorCode() < 101) Item.SetErrorCode(Code);
}

std::string GetParamValue(const TParamList& Params, std::string_view Name)
{
  for (const std::string& line : Params)
    if (SameParamName(line, Name)) return line.substr(Name.size() + 1);
  return "";
}

void SetParamValue(TParamList& Params, std::string_view Name, const std::string& Value)
{
  std::string line = std::string(Name) + "=" + Value;
  for (std::string& existing : Params)
    if (SameParamName(existing, Name)) {
      existing = std::move(line);
      return;
    }
  Params.push_back(std::move(line));
}

int32_t ParamToInt(const std::string& Text, int32_t Default)
{
  const char* first = Text.data();
  const char* last = first + Text.size();
  int32_t value = 0;
  // from_chars accepts no leading spaces or '+' and stops at the first non-digit. So "12" gives
  // 12, while " 12", "+5", "12a", "" and the out-of-range "3000000000" all give Default.
  auto [stop, ec] = std::from_chars(first, last, value);
  return ec == std::errc() && stop == last ? value : Default;
}

std::string ApplyToToStr(TApplyTo Value)
{
  switch (Value) {
  case atName: return "name";
  case atExtension: return "extension";
  case atNameAndExtension: return "nameandextension";
  }
  throw std::runtime_error("Unknown ApplyTo (" + std::to_string(static_cast<int>(Value)) + ")");
}

TApplyTo StrToApplyTo(const std::string& Text)
{
  const std::string word = ChangeUtf8Case(Text, TUtf8Case::Lower);
  if (word.empty() || word == "name") return atName;
  if (word == "extension") return atExtension;
  if (word == "nameandextension") return atNameAndExtension;
  throw std::runtime_error("ApplyTo not recognized (" + word + ")");
}

std::string EscapeLineBreaks(const std::string& Text)
{
  // CR is replaced before LF and restored in the same order, so a CRLF pair becomes two markers
  // and comes back as CRLF.
  return ReplaceAll(ReplaceAll(Text, "\r", EscapedCR), "\n", EscapedLF);
}

std::string UnescapeLineBreaks(const std::string& Text)
{
  return ReplaceAll(ReplaceAll(Text, EscapedCR, "\r"), EscapedLF, "\n");
}

void JSONArrayToStrings(const json* Array, std::vector<std::string>& Strings)
{
  Strings.clear();
  if (!Array || !Array->is_array()) return;
  for (const json& element : *Array)
    Strings.push_back(element.is_string() ? element.get<std::string>() : element.dump());
}

json StringsToJSONArray(const std::vector<std::string>& Strings)
{
  json array = json::array();
  for (const std::string& line : Strings) array.push_back(line);
  return array;
}

std::string JSONGetString(const json& Object, std::string_view Key, const std::string& Default)
{
  const json* value = FindMember(Object, Key);
  return value && value->is_string() ? value->get<std::string>() : Default;
}

bool JSONGetBool(const json& Object, std::string_view Key, bool Default)
{
  const json* value = FindMember(Object, Key);
  return value && value->is_boolean() ? value->get<bool>() : Default;
}

int32_t JSONGetInt(const json& Object, std::string_view Key, int32_t Default)
{
  const json* value = FindMember(Object, Key);
  int32_t result = Default;
  return value && JsonToInt32(*value, result) ? result : Default;
}

const json* JSONFindObject(const json& Object, std::string_view Key)
{
  const json* value = FindMember(Object, Key);
  return value && value->is_object() ? value : nullptr;
}

const json* JSONFindArray(const json& Object, std::string_view Key)
{
  const json* value = FindMember(Object, Key);
  return value && value->is_array() ? value : nullptr;
}

const json* JSONGetArray(const json& Object, std::string_view Key)
{
  const json* value = FindMember(Object, Key);
  // Unlike JSONFindArray, a present member of another type is an error; a string member, for
  // example, gives "type must be array, but is string".
  if (value && !value->is_array())
    throw json::type_error::create(302, std::string("type must be array, but is ") + value->type_name(), value);
  return value;
}
