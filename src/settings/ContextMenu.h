#pragma once
#include <string>

// The "Add to Tolvane" entry of the file managers' context menus, one declarative file per
// file manager, per user: a Dolphin service menu, a Nemo action, an action in Thunar's
// uca.xml and a Nautilus script. Each runs "<program> --handover" with the selected paths.
class TContextMenu {
public:
  static constexpr const char* Caption = "Add to Tolvane";
  static constexpr const char* HelpText = "Add selected items to Tolvane";
  // Marks our action among the user's own in uca.xml.
  static constexpr const char* ThunarUniqueId = "com.quorbit.Tolvane.add";

  // ProgramPath starts as the running program's full path.
  TContextMenu();

  // Writes the four entries. Raises EDesktopFileError, writing nothing, when the program path
  // cannot be carried exactly or uca.xml cannot be parsed (it is then left as it is).
  void RegisterContextMenuHandler();
  // Removes our entries and our action only; a uca.xml that cannot be parsed is reported
  // after the other entries are gone.
  void UnregisterContextMenuHandler();
  // True when at least one of our entries exists.
  static bool IsRegistered();

  static std::string DolphinPath();
  static std::string NemoPath();
  static std::string ThunarPath();
  static std::string NautilusPath();

  std::string ProgramPath;
};
