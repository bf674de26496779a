#pragma once
#include <cstdint>

// The "globalsettings" ini file beside the program: where the data folder lies.
class TGlobalSettings {
public:
  int32_t Location = 0; // 1 = portable (ZemData beside the program); anything else = per user
  void Load();
  // Read again before every query, so a query always sees the file as it is on disk.
  void EnsureLoaded() { Load(); }
};
