#pragma once
#include <string>
#include <vector>

// The administrative words, carried out before any window exists.
class TCommandLineController {
public:
  // Carries out every parameter that is one of the five words (letter case counts) and
  // returns true only when every parameter was such a word.
  static bool Execute(const std::vector<std::string>& Params);

  static void RegisterContextMenu();
  static void UnregisterContextMenu();
  static void AddFileAssociation();
  static void RemoveFileAssociation();
  static void ClearSettings();
};
