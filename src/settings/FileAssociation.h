#pragma once
#include <string>

// The per-user association of preset files ("*.tolv") with this program: a MIME type, a
// desktop file that opens a preset with it, the program's icon and the default-handler line
// of mimeapps.list. Everything lies below $XDG_DATA_HOME and $XDG_CONFIG_HOME; files that a
// package installed system-wide are never touched.
class TFileAssociation {
public:
  static constexpr const char* MimeType = "application/x-tolvane-preset";
  static constexpr const char* DesktopId = "com.quorbit.Tolvane.desktop";

  // ProgramPath starts as the running program's full path.
  TFileAssociation();

  // True when our desktop file starts exactly this program and mimeapps.list names it as the
  // default handler of the type.
  bool IsAssociated() const;
  // Writes the type, the icon, the desktop file and the default line, then updates the MIME
  // and desktop caches. Raises EDesktopFileError on the first step that fails; a
  // mimeapps.list that cannot be parsed is left as it is and nothing is written.
  void Associate();
  // Removes our files and our default line only (another default the user chose stays), then
  // updates the caches.
  void Unassociate();

  static std::string MimePackagePath();
  static std::string DesktopFilePath();
  static std::string IconPath();
  static std::string MimeAppsPath();

  std::string ProgramPath;
};
