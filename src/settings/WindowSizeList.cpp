/*
 * Converts window placements to and from JSON. Values outside their useful range are left out on
 * save, so they reload as the struct's defaults: -1 for sizes, 1 for monitors and false for
 * maximized. The list is read into a fresh map that replaces the old one only when every member is
 * an object.
 */
#include "settings/WindowSizeList.h"

#include "util/JsonValue.h"

using json = nlohmann::ordered_json;

json TWindowSize::SaveToJSON() const
{
  json j = json::object();
  // A width of 99 or -1 is left out and reloads as -1. Left and top are always written.
  if (Width > 99) j["width"] = Width;
  if (Height > 99) j["height"] = Height;
  j["left"] = Left;
  j["top"] = Top;
  if (Monitors > 1) j["monitors"] = Monitors;
  if (Maximized) j["maximized"] = true;
  return j;
}

TWindowSize TWindowSize::LoadFromJSON(const json& Object)
{
  TWindowSize w;
  ReadJsonInt32(Object, "width", w.Width);
  ReadJsonInt32(Object, "height", w.Height);
  ReadJsonInt32(Object, "left", w.Left);
  ReadJsonInt32(Object, "top", w.Top);
  ReadJsonInt32(Object, "monitors", w.Monitors);
  auto it = Object.find("maximized");
  // A non-boolean "maximized", such as 1, is ignored and leaves false.
  if (it != Object.end() && it->is_boolean()) w.Maximized = it->get<bool>();
  return w;
}

const TWindowSize* TWindowSizeList::Find(const std::string& Name) const
{
  auto it = Items.find(Name);
  return it == Items.end() ? nullptr : &it->second;
}

void TWindowSizeList::LoadFromJSON(const json* Object)
{
  if (!Object) return;
  if (!Object->is_object()) throw ESubStoreError("Window placements are not a JSON object");
  std::map<std::string, TWindowSize> items;
  for (auto it = Object->begin(); it != Object->end(); ++it) {
    if (!it->is_object()) throw ESubStoreError("Window placement \"" + it.key() + "\" is not a JSON object");
    items[it.key()] = TWindowSize::LoadFromJSON(*it);
  }
  Items = std::move(items);
}

json TWindowSizeList::SaveToJSON() const
{
  json j = json::object();
  for (const auto& [name, size] : Items) j[name] = size.SaveToJSON();
  return j;
}
