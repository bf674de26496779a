/*
 * Holds the columns of the file grid and their JSON form. A TColumn takes its sortability and
 * caption from the ColumnInfo table, indexed by its type. It works out the caption again whenever
 * the type or field changes, and keeps its width within 30 to 1000. TColumnList owns its columns
 * through unique_ptr, so a reference returned by Add or operator[] stays valid while other columns
 * are added, and copies of a list are deep. Lists are read from and written to JSON arrays of
 * column objects, or built from fixed sets by the Create functions.
 */
#include "settings/ColumnList.h"

#include "strings/Lang.h"
#include "util/JsonValue.h"

#include <algorithm>
#include <iterator>

using json = nlohmann::ordered_json;

namespace {

constexpr int32_t MinWidth = 30;
constexpr int32_t MaxWidth = 1000;

struct TColumnInfo {
  const char* CaptionName; // nullptr: no caption, or the field for a metadata column
  bool Sortable;
};

// Indexed by TColumnType.
constexpr TColumnInfo ColumnInfo[] = {
  {nullptr, true},
  {nullptr, false},
  {nullptr, false},
  {nullptr, true},
  {"column.columnnameerror", false},
  {"column.columnnamename", true},
  {"column.columnnamenewname", false},
  {"column.columnnamepath", true},
  {"column.columnnamenewpath", false},
  {"column.columnnamesize", true},
  {"column.columnnamecreateddate", true},
  {"column.columnnamenewcreateddate", false},
  {"column.columnnamemodifieddate", true},
  {"column.columnnamenewmodifieddate", false},
  {"column.columnnameext", true},
};
// 14, the highest type LoadFromJSON accepts. Adding rows to the table widens the accepted range
// with it.
constexpr int64_t LastType = std::size(ColumnInfo) - 1;

} // namespace

// The default type 0 has no caption name, so the caption starts empty.
TColumn::TColumn() { UpdateCaption(); }

TColumn::TColumn(TColumnType Type, const std::string& Field)
{
  SetType(Type);
  SetField(Field);
}

// Value must be at most LastType, because it indexes ColumnInfo unchecked; only LoadFromJSON tests
// the range.
void TColumn::SetType(TColumnType Value)
{
  FType = Value;
  FSortable = ColumnInfo[Value].Sortable;
  UpdateCaption();
}

void TColumn::SetField(const std::string& Value)
{
  FField = Value;
  UpdateCaption();
}

// For example, 5 becomes 30 and 5000 becomes 1000. Clamping in 64 bits first keeps huge values
// from wrapping in the narrowing cast.
void TColumn::SetWidth(int64_t Value) { FWidth = static_cast<int32_t>(std::clamp<int64_t>(Value, MinWidth, MaxWidth)); }

void TColumn::UpdateCaption()
{
  // A metadata column takes its field as caption, even an empty one. Types 0 to 2 have no caption
  // name and get an empty caption.
  if (FType == ctMetadata)
    FCaption = FField;
  else if (const char* name = ColumnInfo[FType].CaptionName)
    FCaption = LangText(name);
  else
    FCaption.clear();
}

TColumn TColumn::LoadFromJSON(const json& Object)
{
  if (!Object.is_object()) throw EColumnError("Column is not a JSON object");
  int64_t type = -1;
  auto it = Object.find("type");
  // A missing or unreadable type becomes -1, so the error reads "Invalid column type: -1".
  if (it == Object.end() || !JsonToInt64(*it, type)) type = -1;
  if (type < 0 || type > LastType) throw EColumnError("Invalid column type: " + std::to_string(type));

  TColumn c;
  c.SetType(static_cast<TColumnType>(type));
  it = Object.find("field");
  c.SetField(it != Object.end() && it->is_string() ? it->get<std::string>() : std::string());
  int64_t width = 100;
  it = Object.find("width");
  // A missing or unreadable width means 100, not the constructor's 150.
  if (it == Object.end() || !JsonToInt64(*it, width)) width = 100;
  c.SetWidth(width);
  it = Object.find("align");
  // Any value other than the exact string "right" means left.
  c.Alignment = it != Object.end() && it->is_string() && it->get<std::string>() == "right" ? TColumnAlign::Right
                                                                                            : TColumnAlign::Left;
  return c;
}

json TColumn::SaveToJSON() const
{
  json j = json::object();
  j["type"] = static_cast<int>(FType);
  // An empty field and left alignment are left out; LoadFromJSON reads their absence back as the
  // same values.
  if (!FField.empty()) j["field"] = FField;
  j["width"] = FWidth;
  if (Alignment == TColumnAlign::Right) j["align"] = "right";
  return j;
}

TColumnList::TColumnList(const TColumnList& Other)
{
  for (const auto& c : Other.Items) Items.push_back(std::make_unique<TColumn>(*c));
}

TColumnList& TColumnList::operator=(const TColumnList& Other)
{
  // Copies into a temporary and moves it in, so a copy that throws leaves this list unchanged.
  if (this != &Other) *this = TColumnList(Other);
  return *this;
}

TColumn& TColumnList::Add(const TColumn& Column)
{
  Items.push_back(std::make_unique<TColumn>(Column));
  return *Items.back();
}

// Index must be below Count; it is not checked.
void TColumnList::Delete(size_t Index) { Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(Index)); }

void TColumnList::LoadFromJSON(const json* Array)
{
  if (!Array) return;
  if (!Array->is_array()) throw EColumnError("Column layout is not a JSON array");
  Clear();
  for (const json& e : *Array) Add(TColumn::LoadFromJSON(e));
}

json TColumnList::SaveToJSON() const
{
  json a = json::array();
  for (const auto& c : Items) a.push_back(c->SaveToJSON());
  return a;
}

TColumnList TColumnList::CreateDefault()
{
  TColumnList l;
  for (TColumnType t : {ctFilename, ctNewFilename, ctPath, ctError}) l.Add(TColumn(t, ""));
  return l;
}

TColumnList TColumnList::CreateFull(bool ForFolders)
{
  TColumnList l;
  for (TColumnType t : {ctFilename, ctNewFilename, ctPath, ctNewPath, ctError, ctExtension, ctCreatedDate,
                        ctNewCreatedDate, ctModifiedDate, ctNewModifiedDate, ctSize}) {
    // For folders, 9 of the 11 types remain.
    if (ForFolders && (t == ctExtension || t == ctSize)) continue;
    TColumn& c = l.Add(TColumn(t, ""));
    if (t == ctSize) c.Alignment = TColumnAlign::Right;
  }
  return l;
}

void TColumnList::ResetToDefault() { *this = CreateDefault(); }

void TColumnList::AddNewPathColumn()
{
  // Appended at the end, and only when the list has no such column yet.
  if (IndexOfType(ctNewPath) < 0) Add(TColumn(ctNewPath, ""));
}

void TColumnList::RemoveNewPathColumn()
{
  // Removes only the first New Path column.
  int i = IndexOfType(ctNewPath);
  if (i >= 0) Delete(static_cast<size_t>(i));
}

int TColumnList::IndexOfType(TColumnType Type, const std::string& Field) const
{
  for (size_t i = 0; i < Items.size(); ++i)
    if (Items[i]->Type() == Type && (Field.empty() || Items[i]->Field() == Field)) return static_cast<int>(i);
  return -1;
}

TColumn* TColumnList::FindByType(TColumnType Type, const std::string& Field)
{
  int i = IndexOfType(Type, Field);
  return i < 0 ? nullptr : Items[static_cast<size_t>(i)].get();
}
