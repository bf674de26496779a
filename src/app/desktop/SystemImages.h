#pragma once
#include <QIcon>
#include <string>

// The small icons of the grid's Filename column, by file type. An item keeps only an index
// into this cache; the type comes from the name's extension, so no file is opened.
class TSystemImages {
public:
  TSystemImages() = delete;

  // The index of the icon for a file or folder name; -1 when the desktop has none.
  static int IconIndexOf(const std::string& Path, bool IsFile);
  // The icon at an index; a null icon for an unknown index.
  static QIcon Icon(int Index);
  // The desktop's description of a file's type from its extension; "" when it has none.
  static std::string TypeName(const std::string& FileName);
  // Gives the engine the icon index and type name of its items.
  static void InstallHooks();
};
