/*
 * Builds and removes the per-user context-menu entries for four file managers. Dolphin, Nemo and
 * Nautilus each get a whole file of their own, made from the program path with the quoting each
 * format needs, so registering overwrites that file and unregistering deletes it. Thunar keeps
 * every user action in one shared uca.xml, so that file is parsed with pugixml, our action (found
 * by its unique-id) is swapped out or removed, and the rest of the document, comments and
 * whitespace included, is written back. IsRegistered reads the same files without changing them.
 */
#include "settings/ContextMenu.h"

#include "settings/DesktopFiles.h"
#include "util/AtomicFile.h"

#include <cstdlib>
#include <pugixml.hpp>
#include <sstream>

namespace {

// A KDE service menu with one action; %F is the Desktop Entry field code for the selected files
// and is left unescaped so the file manager expands it, while the program path goes through
// DesktopExecArgument.
std::string DolphinText(const std::string& Program)
{
  return "[Desktop Entry]\n"
         "Type=Service\n"
         "Name=Tolvane\n"
         "MimeType=all/all;\n"
         "X-KDE-Protocols=file\n"
         "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
         "Actions=add;\n"
         "\n"
         "[Desktop Action add]\n"
         "Name=" + std::string(TContextMenu::Caption) + "\n"
         "Exec=" + DesktopExecArgument(Program) + " --handover %F\n";
}

// Selection=notnone hides the action when nothing is selected; Extensions=any offers it for every
// file type.
std::string NemoText(const std::string& Program)
{
  return "[Nemo Action]\n"
         "Name=" + std::string(TContextMenu::Caption) + "\n"
         "Comment=" + std::string(TContextMenu::HelpText) + "\n"
         "Exec=" + DesktopExecArgument(Program) + " --handover %F\n"
         "Selection=notnone\n"
         "Extensions=any;\n";
}

// The script forwards its own arguments unchanged, each as a separate word, after --handover.
// Example: a path it's is written as 'it'\''s'.
std::string NautilusText(const std::string& Program)
{
  return "#!/bin/sh\n"
         "exec " + ShellArgument(Program) + " --handover \"$@\"\n";
}

// Thunar replaces "%" codes everywhere in a command, inside quotes too; "%%" is a "%".
std::string ThunarCommand(const std::string& Program)
{
  // Example: the program /opt/50%x becomes '/opt/50%%x' --handover %F, so Thunar turns the doubled
  // sign back into the single one in the path and expands only the final %F.
  std::string out;
  for (char c : ShellArgument(Program)) {
    out += c;
    if (c == '%') out += '%';
  }
  return out + " --handover %F";
}

// The user's uca.xml, or Thunar's system-wide one when the user has none: Thunar reads only
// the first it finds, so starting empty would hide the actions it offered before.
std::string ThunarSource()
{
  if (PathExists(TContextMenu::ThunarPath())) return TContextMenu::ThunarPath();
  const char* dirs = std::getenv("XDG_CONFIG_DIRS");
  // An unset or empty XDG_CONFIG_DIRS falls back to /etc/xdg, and relative entries are skipped; an
  // empty result makes LoadThunar start a fresh document.
  std::string list = dirs && *dirs ? dirs : "/etc/xdg";
  std::istringstream in(list);
  for (std::string dir; std::getline(in, dir, ':');)
    if (!dir.empty() && dir[0] == '/' && PathExists(dir + "/Thunar/uca.xml")) return dir + "/Thunar/uca.xml";
  return {};
}

// Parses a uca.xml; a missing or blank file gives an empty list of actions.
void LoadThunar(const std::string& Path, pugi::xml_document& Doc)
{
  std::string data;
  // A missing file reads as empty, but any other read error raises, so a file that exists but
  // cannot be read is never replaced by a fresh one.
  if (!Path.empty() && !ReadFileBytes(Path, data) && errno != ENOENT)
    throw EDesktopFileError("Cannot read \"" + Path + "\"");
  if (data.find_first_not_of(" \t\r\n") == std::string::npos) {
    // The fresh document is a declaration plus an <actions> root holding one newline, so
    // AddOurAction finds closing blank text to insert before.
    Doc.reset();
    auto decl = Doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    Doc.append_child("actions").append_child(pugi::node_pcdata).set_value("\n");
    return;
  }
  // Declarations, comments and whitespace-only text are kept so the user's layout and notes
  // survive the rewrite in SaveThunar.
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_comments | pugi::parse_ws_pcdata;
  pugi::xml_parse_result r = Doc.load_buffer(data.data(), data.size(), options, pugi::encoding_utf8);
  // A root other than <actions> raises instead of being replaced, since writing it back would
  // discard the user's content.
  if (!r || !Doc.document_element() || std::string(Doc.document_element().name()) != "actions")
    throw EDesktopFileError("Cannot parse \"" + Path + "\": " + (r ? "no <actions> element" : r.description()));
}

// Removes our actions (with the blank text before each); true when one was there.
bool RemoveOurAction(pugi::xml_node Actions)
{
  bool removed = false;
  for (pugi::xml_node a = Actions.child("action"); a;) {
    // The next sibling is taken before a is removed, because a removed node can no longer lead to
    // the rest of the list.
    pugi::xml_node next = a.next_sibling("action");
    if (std::string(a.child_value("unique-id")) == TContextMenu::ThunarUniqueId) {
      pugi::xml_node before = a.previous_sibling();
      // Only blank text is dropped, so repeated registering and unregistering does not pile up
      // empty lines.
      if (before.type() == pugi::node_pcdata && std::string(before.value()).find_first_not_of(" \t\r\n") == std::string::npos)
        Actions.remove_child(before);
      Actions.remove_child(a);
      removed = true;
    }
    a = next;
  }
  return removed;
}

void AddOurAction(pugi::xml_node Actions, const std::string& Program)
{
  // Placed before the closing blank text, one line apart from the others, as Thunar writes.
  pugi::xml_node tail = Actions.last_child();
  // A list that is empty or ends in an element gets a newline text node, so the closing tag keeps
  // its own line.
  if (!tail || tail.type() != pugi::node_pcdata) {
    tail = Actions.append_child(pugi::node_pcdata);
    tail.set_value("\n");
  }
  Actions.insert_child_before(pugi::node_pcdata, tail).set_value("\n");
  pugi::xml_node a = Actions.insert_child_before("action", tail);
  auto child = [&](const char* Name, const std::string& Text) {
    // Each field starts on its own line indented by a tab; an empty Text leaves an empty element.
    a.append_child(pugi::node_pcdata).set_value("\n\t");
    pugi::xml_node n = a.append_child(Name);
    if (!Text.empty()) n.append_child(pugi::node_pcdata).set_value(Text.c_str());
  };
  child("icon", "");
  child("name", TContextMenu::Caption);
  child("submenu", "");
  child("unique-id", TContextMenu::ThunarUniqueId);
  child("command", ThunarCommand(Program));
  child("description", TContextMenu::HelpText);
  child("range", "");
  child("patterns", "*");
  for (const char* kind : {"directories", "audio-files", "image-files", "other-files", "text-files", "video-files"})
    child(kind, "");
  a.append_child(pugi::node_pcdata).set_value("\n");
}

std::string SaveThunar(const pugi::xml_document& Doc)
{
  std::ostringstream out;
  // Raw output adds no layout of its own: every line break and tab comes from text nodes kept by
  // LoadThunar or added by AddOurAction.
  Doc.save(out, "\t", pugi::format_raw, pugi::encoding_utf8);
  std::string text = out.str();
  // Text outside the root element is not kept by the parser: the declaration keeps its own line.
  if (text.rfind("<?xml", 0) == 0) {
    size_t end = text.find("?>");
    if (end != std::string::npos && end + 2 < text.size() && text[end + 2] != '\n') text.insert(end + 2, "\n");
  }
  if (text.empty() || text.back() != '\n') text += '\n';
  return text;
}

} // namespace

// RunningProgramPath gives an empty string when /proc/self/exe cannot be read; CheckCarriablePath
// then refuses to register.
TContextMenu::TContextMenu() : ProgramPath(RunningProgramPath()) {}

// Each location follows the XDG base folders, so it moves with XDG_DATA_HOME or XDG_CONFIG_HOME.
std::string TContextMenu::DolphinPath() { return XdgDataHome() + "/kio/servicemenus/com.quorbit.Tolvane.desktop"; }
std::string TContextMenu::NemoPath() { return XdgDataHome() + "/nemo/actions/com.quorbit.Tolvane.nemo_action"; }
std::string TContextMenu::ThunarPath() { return XdgConfigHome() + "/Thunar/uca.xml"; }
std::string TContextMenu::NautilusPath() { return XdgDataHome() + "/nautilus/scripts/Add to Tolvane"; }

void TContextMenu::RegisterContextMenuHandler()
{
  // Both the path check and the uca.xml parse run before the first write, so either failure leaves
  // every file untouched.
  CheckCarriablePath(ProgramPath);
  pugi::xml_document uca;
  // When this comes from the system-wide copy, the result is still written to the user's own path
  // below, which Thunar then reads instead.
  LoadThunar(ThunarSource(), uca);
  // Dropping any earlier copy first means re-registering replaces the action, for example with a
  // new program path, instead of adding a second one.
  RemoveOurAction(uca.document_element());
  AddOurAction(uca.document_element(), ProgramPath);
  // Recent KIO versions ignore user service menus that are not executable.
  WriteDesktopFile(DolphinPath(), DolphinText(ProgramPath), 0755);
  WriteDesktopFile(NemoPath(), NemoText(ProgramPath));
  WriteDesktopFile(NautilusPath(), NautilusText(ProgramPath), 0755);
  WriteDesktopFile(ThunarPath(), SaveThunar(uca));
}

void TContextMenu::UnregisterContextMenuHandler()
{
  // The three single-purpose files are deleted outright; one that is already gone is no error.
  RemoveDesktopFile(DolphinPath());
  RemoveDesktopFile(NemoPath());
  RemoveDesktopFile(NautilusPath());
  // Without a user uca.xml there is nothing to undo; a system-wide file is never changed.
  if (!PathExists(ThunarPath())) return;
  pugi::xml_document uca;
  LoadThunar(ThunarPath(), uca);
  // When our action is absent the file is not rewritten, so its bytes stay as the user left them.
  if (!RemoveOurAction(uca.document_element())) return;
  // A file that held nothing but our action goes with it.
  if (!uca.document_element().find_child([](pugi::xml_node n) { return n.type() == pugi::node_element || n.type() == pugi::node_comment; })) {
    RemoveDesktopFile(ThunarPath());
    return;
  }
  WriteDesktopFile(ThunarPath(), SaveThunar(uca));
}

bool TContextMenu::IsRegistered()
{
  // The mere presence of any of these files counts; their contents are not checked.
  if (PathExists(DolphinPath()) || PathExists(NemoPath()) || PathExists(NautilusPath())) return true;
  if (!PathExists(ThunarPath())) return false;
  pugi::xml_document uca;
  // An unreadable or malformed uca.xml answers false rather than raising, so this query does not
  // throw EDesktopFileError.
  try {
    LoadThunar(ThunarPath(), uca);
  } catch (const EDesktopFileError&) {
    return false;
  }
  for (pugi::xml_node a : uca.document_element().children("action"))
    if (std::string(a.child_value("unique-id")) == ThunarUniqueId) return true;
  return false;
}
