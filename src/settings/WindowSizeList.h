#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

// A settings sub-store whose JSON cannot be read (a member that is not an object...).
class ESubStoreError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One window's saved placement. Sizes are at 96 dots per inch; -1 means none (a window
// that cannot be resized stores no size).
struct TWindowSize {
  int32_t Width = -1;
  int32_t Height = -1;
  int32_t Left = -1;
  int32_t Top = -1;
  int32_t Monitors = 1; // the number of monitors when it was saved
  bool Maximized = false;

  // "width" and "height" only above 99, "monitors" only above 1, "maximized" only when true.
  nlohmann::ordered_json SaveToJSON() const;
  // Members that are missing or of another JSON type keep the new record's values.
  static TWindowSize LoadFromJSON(const nlohmann::ordered_json& Object);
};

// Window placements by window name (case counts), kept under "windowsizes".
class TWindowSizeList {
public:
  // The stored record, or a new one stored under Name. The reference stays valid while the
  // record is stored.
  TWindowSize& Get(const std::string& Name) { return Items[Name]; }
  const TWindowSize* Find(const std::string& Name) const;
  void Clear() { Items.clear(); }
  size_t Count() const { return Items.size(); }

  // Without an object the list stays as it is; with one, it is read anew. Raises
  // ESubStoreError (and changes nothing) when the value or a member is not an object.
  void LoadFromJSON(const nlohmann::ordered_json* Object);
  nlohmann::ordered_json SaveToJSON() const;

private:
  std::map<std::string, TWindowSize> Items;
};
