/*
 * Installs and removes the per-user association of the preset file type. Associate writes four
 * files: a MIME package, an icon, a desktop file whose Exec line starts the running program, and a
 * default-handler line in mimeapps.list; it then reruns the cache tools. IsAssociated reads the
 * desktop file and mimeapps.list back and reports true only when both point at this program, and
 * any EDesktopFileError counts as not associated. Associate reads mimeapps.list before it writes
 * anything, while Unassociate removes its files first and edits the list last.
 */
#include "settings/FileAssociation.h"

#include "settings/DesktopFiles.h"
#include "util/AtomicFile.h"

namespace {

// The mimeapps.list group that holds default handlers, read and edited by all three methods.
const char* const DefaultGroup = "Default Applications";

const char* const MimePackage = R"(<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-tolvane-preset">
    <comment>Tolvane file</comment>
    <sub-class-of type="text/plain"/>
    <icon name="com.quorbit.Tolvane"/>
    <glob pattern="*.tolv"/>
  </mime-type>
</mime-info>
)";

// The program's icon: a page whose name is being rewritten.
const char* const ProgramIcon = R"(<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <path d="M14 4h26l12 12v44H14z" fill="#f4f6f8" stroke="#4a5b6c" stroke-width="2" stroke-linejoin="round"/>
  <path d="M40 4v12h12" fill="#dbe2e8" stroke="#4a5b6c" stroke-width="2" stroke-linejoin="round"/>
  <rect x="20" y="24" width="22" height="4" rx="2" fill="#9aa8b5"/>
  <rect x="20" y="33" width="26" height="4" rx="2" fill="#9aa8b5"/>
  <rect x="6" y="42" width="40" height="14" rx="3" fill="#2f80ed"/>
  <path d="M12 49h20m-6-5 6 5-6 5" fill="none" stroke="#ffffff" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"/>
</svg>
)";

std::string DesktopFileText(const std::string& Program)
{
  // The %f field code passes at most one file, so a preset opened from a file manager becomes the
  // program's single argument.
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Tolvane\n"
         "Comment=Rename many files or folders in one batch\n"
         "Exec=" + DesktopExecArgument(Program) + " %f\n"
         "Icon=com.quorbit.Tolvane\n"
         "MimeType=application/x-tolvane-preset;\n"
         "Categories=Utility;FileTools;\n"
         "Terminal=false\n";
}

void UpdateCaches()
{
  RunCacheUpdater("update-mime-database", XdgDataHome() + "/mime", false);
  // Only a cache of the desktop files: without the program, the default line still works.
  RunCacheUpdater("update-desktop-database", XdgDataHome() + "/applications", true);
}

} // namespace

// The path is taken once, and both the Exec line that is written and the check in IsAssociated use
// this value.
TFileAssociation::TFileAssociation() : ProgramPath(RunningProgramPath()) {}

std::string TFileAssociation::MimePackagePath() { return XdgDataHome() + "/mime/packages/com.quorbit.Tolvane.xml"; }
std::string TFileAssociation::DesktopFilePath() { return XdgDataHome() + "/applications/" + DesktopId; }
std::string TFileAssociation::IconPath() { return XdgDataHome() + "/icons/hicolor/scalable/apps/com.quorbit.Tolvane.svg"; }
std::string TFileAssociation::MimeAppsPath() { return XdgConfigHome() + "/mimeapps.list"; }

bool TFileAssociation::IsAssociated() const
{
  try {
    TKeyFileLines desktop;
    // A missing desktop file answers false without trying to load it.
    if (!PathExists(DesktopFilePath())) return false;
    desktop.Load(DesktopFilePath());
    auto exec = desktop.Find("Desktop Entry", "Exec");
    if (!exec) return false;
    auto args = SplitDesktopExec(*exec);
    // Another copy of the program counts as not associated; names compare exactly.
    if (args.empty() || args[0] != ProgramPath) return false;
    TKeyFileLines apps;
    apps.Load(MimeAppsPath());
    auto def = apps.Find(DefaultGroup, MimeType);
    if (!def) return false;
    // The default line can list several handlers, and only the first is the one used:
    // "DesktopId;other.desktop;" gives "DesktopId". Without a ';', find returns npos and the whole
    // value is kept.
    std::string first = def->substr(0, def->find(';'));
    return first == DesktopId;
  } catch (const EDesktopFileError&) {
    return false;
  }
}

void TFileAssociation::Associate()
{
  CheckCarriablePath(ProgramPath);
  // Read first: a list that cannot be parsed stops everything before anything is written.
  TKeyFileLines apps;
  apps.Load(MimeAppsPath());
  WriteDesktopFile(MimePackagePath(), MimePackage);
  WriteDesktopFile(IconPath(), ProgramIcon);
  WriteDesktopFile(DesktopFilePath(), DesktopFileText(ProgramPath));
  apps.Set(DefaultGroup, MimeType, DesktopId);
  // The default line is written only after the desktop file it names, so it never points at a file
  // that has not been written yet.
  WriteDesktopFile(MimeAppsPath(), apps.Text());
  // The caches are rebuilt last, after every file is in place.
  UpdateCaches();
}

void TFileAssociation::Unassociate()
{
  RemoveDesktopFile(MimePackagePath());
  RemoveDesktopFile(DesktopFilePath());
  RemoveDesktopFile(IconPath());
  UpdateCaches();
  // Without the list there is no default line to remove.
  if (!PathExists(MimeAppsPath())) return;
  TKeyFileLines apps;
  apps.Load(MimeAppsPath());
  // Only our line: a default the user chose for the type stays.
  bool removed = apps.RemoveIf(DefaultGroup, MimeType, DesktopId);
  // Both spellings are removed, the bare id and the id with a trailing ';'. Because `|| removed`
  // comes after the call, the second RemoveIf runs even when the first one already removed
  // something.
  removed = apps.RemoveIf(DefaultGroup, MimeType, std::string(DesktopId) + ";") || removed;
  // The list is rewritten only when one of our lines was actually removed.
  if (removed) WriteDesktopFile(MimeAppsPath(), apps.Text());
}
