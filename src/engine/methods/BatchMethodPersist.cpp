/*
 * Reads and writes presets: the method stack plus the batch mode, the output folder, pair renaming
 * and the name-collision rule. Saving always writes JSON. Loading peeks at the first bytes of the
 * file to choose the JSON reader or the older ini reader. Both readers build each method through
 * CreateMethodByName and then let it read its own settings. MethodKinds is the one table of kinds,
 * shared by the factory and by MethodIndex, which builds the list of kinds to offer.
 */
#include "engine/methods/BatchMethodPersist.h"
#include "util/TextUtils.h"

#include "engine/methods/MethodAdd.h"
#include "engine/methods/MethodList.h"
#include "engine/methods/MethodListReplace.h"
#include "engine/methods/MethodMove.h"
#include "engine/methods/MethodNewCase.h"
#include "engine/methods/MethodNewName.h"
#include "engine/methods/MethodRemove.h"
#include "engine/methods/MethodRemovePattern.h"
#include "engine/methods/MethodRenumber.h"
#include "engine/methods/MethodReplace.h"
#include "engine/methods/MethodScript.h"
#include "engine/methods/MethodSwap.h"
#include "engine/methods/MethodTrim.h"
#include "engine/methods/MethodTimestamp.h"
#include "engine/batch/NameCollisionRule.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/AtomicFile.h"
#include "util/FileReadError.h"
#include "util/Identity.h"
#include "util/IniFile.h"
#include "util/JsonValue.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

using json = nlohmann::ordered_json;

namespace {

// One method kind: its stored identifier, the class name the previous format stored, the
// translatable caption, and its constructor (none while this build has no such method).
struct TMethodKind {
  const char* Id;
  const char* OldClassName;
  const char* CaptionKey;
  TBatchMethodClass Create;
};

// In the order the factory searches them.
const std::array<TMethodKind, 14> MethodKinds = {{
    {"newname", "TRenMethod_NewName", "lang.methodname_newname", &TBatchMethodNewName::Create},
    {"newcase", "TRenMethod_NewCase", "lang.methodname_newcase", &TBatchMethodNewCase::Create},
    {"remove", "TRenMethod_Remove", "lang.methodname_remove", &TBatchMethodRemove::Create},
    {"replace", "TRenMethod_Replace", "lang.methodname_replace", &TBatchMethodReplace::Create},
    {"add", "TRenMethod_Add", "lang.methodname_add", &TBatchMethodAdd::Create},
    {"list", "TRenMethod_List", "lang.methodname_list", &TBatchMethodList::Create},
    {"listreplace", "TRenMethod_ListReplace", "lang.methodname_listreplace", &TBatchMethodListReplace::Create},
    {"timestamp", "TRenMethod_Timestamp", "lang.methodname_timestamp", &TBatchMethodTimestamp::Create},
    {"script", "TRenMethod_Script", "lang.methodname_script", &TBatchMethodScript::Create},
    {"move", "TRenMethod_Move", "lang.methodname_move", &TBatchMethodMove::Create},
    {"removepattern", "TRenMethod_RemovePattern", "lang.methodname_removepattern", &TBatchMethodRemovePattern::Create},
    {"trim", "TRenMethod_Trim", "lang.methodname_trim", &TBatchMethodTrim::Create},
    {"renumber", "TRenMethod_Renumber", "lang.methodname_renumber", &TBatchMethodRenumber::Create},
    {"swap", "TRenMethod_Swap", "lang.methodname_swap", &TBatchMethodSwap::Create},
}};

// MethodIndex calls this only with its fixed identifiers; an unknown one raises logic_error.
const TMethodKind& KindById(std::string_view Id)
{
  for (const TMethodKind& kind : MethodKinds)
    if (Id == kind.Id) return kind;
  throw std::logic_error("No method kind " + std::string(Id));
}

std::string Trim(const std::string& Text)
{
  const size_t b = Text.find_first_not_of(" \t");
  if (b == std::string::npos) return {};
  return Text.substr(b, Text.find_last_not_of(" \t") - b + 1);
}

std::unique_ptr<TNameCollisionRule> MakeRule(const std::string& Id, const std::string& Separator,
                                             const std::string& Pattern)
{
  TNameCollisionRuleManager manager;
  manager.Separator = Separator;
  manager.Pattern = Pattern;
  return manager.CreateRule(manager.SelectById(Id));
}

// The first bytes of a file as UTF-8, after the byte-order mark, if any, tells how to read them.
std::string LeadingText(const std::string& Bytes)
{
  // Decodes UTF-16 after the two-byte mark, one unit per pair, keeping ASCII and writing '?' for
  // anything else. From the 10-byte head this gives up to four characters: FF FE '[' 00 'H' 00
  // gives "[H".
  auto utf16 = [&](bool BigEndian) {
    std::string out;
    for (size_t i = 2; i + 1 < Bytes.size(); i += 2) {
      const unsigned hi = static_cast<unsigned char>(Bytes[i + (BigEndian ? 0 : 1)]);
      const unsigned lo = static_cast<unsigned char>(Bytes[i + (BigEndian ? 1 : 0)]);
      // Only the first two characters are looked at, and only ASCII decides anything.
      out += hi == 0 && lo < 0x80 ? static_cast<char>(lo) : '?';
    }
    return out;
  };
  // The little-endian, big-endian and UTF-8 marks are checked in that order; text with no mark is
  // returned as it is.
  if (Bytes.compare(0, 2, "\xFF\xFE") == 0) return utf16(false);
  if (Bytes.compare(0, 2, "\xFE\xFF") == 0) return utf16(true);
  if (Bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) return Bytes.substr(3);
  return Bytes;
}

// The lines of one section of an ini text, in order.
std::vector<std::string> SectionLines(const std::string& Text, const std::string& Section)
{
  std::vector<std::string> lines;
  bool inside = false;
  size_t pos = 0;
  while (pos < Text.size()) {
    size_t eol = Text.find_first_of("\r\n", pos);
    if (eol == std::string::npos) eol = Text.size();
    const std::string line = Trim(Text.substr(pos, eol - pos));
    pos = eol + 1;
    // A CR directly followed by LF is stepped over as one break, so CRLF yields no empty line; a
    // lone CR or LF also ends a line.
    if (eol < Text.size() && Text[eol] == '\r' && pos < Text.size() && Text[pos] == '\n') ++pos;
    // A header switches the section: "[ Methods ]" counts as "methods", and any other header ends
    // it. Section must already be lower-case.
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      inside = LowerAscii(Trim(line.substr(1, line.size() - 2))) == Section;
      continue;
    }
    // Blank lines and lines starting with ';' or '#' are skipped; every other line, key included,
    // is kept in file order.
    if (inside && !line.empty() && line[0] != ';' && line[0] != '#') lines.push_back(line);
  }
  return lines;
}

} // namespace

void TMethodIndexList::AddEntry(const std::string& Name, TBatchMethodClass MethodClass)
{
  Entries.push_back({Name, MethodClass});
}

TMethodIndexList& MethodIndex()
{
  // Built once, on the first call; the captions are translated then and keep that language
  // afterwards.
  static TMethodIndexList index = [] {
    TMethodIndexList list;
    const char* order[] = {"newname", "newcase", "move",        "remove", "removepattern", "renumber",
                           "replace", "add",     "list",        "listreplace", "swap",     "trim",
                           "",        "timestamp", "",          "script"};
    for (const char* id : order) {
      // An empty identifier adds an entry with an empty name and a null constructor, so readers of
      // Entries must check MethodClass before calling it.
      if (*id == '\0') {
        list.AddEntry("", nullptr);
        continue;
      }
      const TMethodKind& kind = KindById(id);
      if (kind.Create) list.AddEntry(LangText(kind.CaptionKey), kind.Create);
    }
    return list;
  }();
  return index;
}

// Three passes in priority order: identifier, then old class name, then translated caption, each
// an exact, case-sensitive comparison. "TRenMethod_Add" is found in the second pass; an empty or
// unknown name raises "Unknown method (...)".
std::unique_ptr<TBatchMethod> TBatchMethodPersist::CreateMethodByName(const std::string& Name)
{
  for (const TMethodKind& kind : MethodKinds)
    if (kind.Create && Name == kind.Id) return kind.Create();
  for (const TMethodKind& kind : MethodKinds)
    if (kind.Create && Name == kind.OldClassName) return kind.Create();
  for (const TMethodKind& kind : MethodKinds)
    if (kind.Create && Name == LangText(kind.CaptionKey)) return kind.Create();
  throw std::runtime_error("Unknown method (" + Name + ")");
}

void TBatchMethodPersist::SaveToFile(const std::string& Path, const std::vector<TBatchMethod*>& Methods,
                                     const TNameCollisionRule* Rule, TBatchMode BatchMode,
                                     const std::string& OutputFolder, bool PairRename)
{
  const TNameCollisionRuleManager manager;
  const std::string rule = manager.SelectByRule(Rule).Id;
  json root = json::object();
  root["type"] = "preset";
  root["program"] = std::string(ProductTitle);
  root["version"] = BuildNumber;
  root["batchmode"] = LowerAscii(BatchModeToStr(BatchMode));
  root["outputfolder"] = OutputFolder;
  root["pairrename"] = PairRename;
  root["namecollision.rule"] = rule;
  // The separator is written unless the rule is "fail" or "ignore", and the pattern only for
  // "append_pattern" and "newname". The loaders fall back to "_" and "" when these keys are
  // absent.
  if (rule != "fail" && rule != "ignore") root["namecollision.separator"] = Rule->Separator;
  if (rule == "append_pattern" || rule == "newname") root["namecollision.pattern"] = Rule->Pattern;
  json methods = json::array();
  for (const TBatchMethod* method : Methods) methods.push_back(method->SaveToJSON());
  root["methods"] = std::move(methods);
  WriteFileAtomic(Path, root.dump(2));
}

bool TBatchMethodPersist::LoadFromFile(const std::string& Path, std::vector<std::unique_ptr<TBatchMethod>>& Methods,
                                       std::unique_ptr<TNameCollisionRule>& Rule, TBatchMode& BatchMode,
                                       std::string& OutputFolder, bool& PairRename)
{
  std::string head(10, '\0');
  {
    // Only the first 10 bytes are needed to choose the format.
    const int fd = ::open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK); // a FIFO never blocks
    if (fd < 0) throw EFileReadError(Path, std::strerror(errno));
    const ssize_t n = ::read(fd, head.data(), head.size());
    // Saved before close, which may change errno, so the message gives the read's own failure.
    const int err = errno;
    ::close(fd);
    if (n < 0) throw EFileReadError(Path, std::strerror(err));
    head.resize(static_cast<size_t>(n));
  }
  // A file of fewer than two bytes is not loaded at all: false is returned and the outputs are
  // untouched.
  if (head.size() < 2) return false;
  const std::string text = LeadingText(head);
  // An ini file starts with '[' followed by a byte from 'A' to 'z', as in "[header]". Anything
  // else, such as "{", goes to the JSON reader.
  const bool ini = text.size() >= 2 && text[0] == '[' && text[1] >= 'A' && text[1] <= 'z';
  // Whatever stops the load, the message names the file.
  try {
    // Methods is appended to, not cleared. When a load stops partway, the methods read so far stay
    // in it.
    if (ini)
      LoadFromIni(Path, Methods, Rule, BatchMode, OutputFolder, PairRename);
    else
      LoadFromJSON(Path, Methods, Rule, BatchMode, OutputFolder, PairRename);
  } catch (const EFileReadError&) {
    // An EFileReadError already names the file, so it passes on unchanged; any other
    // std::exception is wrapped with Path.
    throw;
  } catch (const std::exception& e) {
    throw EFileReadError(Path, e.what());
  }
  return true;
}

void TBatchMethodPersist::LoadFromJSON(const std::string& Path, std::vector<std::unique_ptr<TBatchMethod>>& Methods,
                                       std::unique_ptr<TNameCollisionRule>& Rule, TBatchMode& BatchMode,
                                       std::string& OutputFolder, bool& PairRename)
{
  const json root = ReadJsonObjectFile(Path);
  // A preset without a method list is refused rather than read as an empty stack.
  auto methods = root.find("methods");
  if (methods == root.end() || !methods->is_array())
    throw EFileReadError(Path, FileReadReason("it holds no \"methods\" list."));
  // Each entry must be an object. Its "methodname" picks the kind, and the method then reads the
  // rest of the entry.
  for (const json& element : *methods) {
    if (!element.is_object()) throw EFileReadError(Path, FileReadReason("an entry of \"methods\" is not an object."));
    auto method = CreateMethodByName(JSONGetString(element, "methodname", ""));
    method->LoadFromJSON(element);
    Methods.push_back(std::move(method));
  }
  // Missing keys give the rule "fail", the separator "_" and an empty pattern.
  Rule = MakeRule(JSONGetString(root, "namecollision.rule", "fail"), JSONGetString(root, "namecollision.separator", "_"),
                  JSONGetString(root, "namecollision.pattern", ""));
  const std::string mode = JSONGetString(root, "batchmode", "");
  // An empty or missing batch mode keeps the caller's value, as do a missing "outputfolder" and
  // "pairrename" below.
  if (!mode.empty()) BatchMode = StrToBatchMode(mode);
  OutputFolder = JSONGetString(root, "outputfolder", OutputFolder);
  PairRename = JSONGetBool(root, "pairrename", PairRename);
}

void TBatchMethodPersist::LoadFromIni(const std::string& Path, std::vector<std::unique_ptr<TBatchMethod>>& Methods,
                                      std::unique_ptr<TNameCollisionRule>& Rule, TBatchMode& BatchMode,
                                      std::string& OutputFolder, bool& PairRename)
{
  TIniFile ini;
  if (!ini.LoadFromFile(Path)) throw EFileReadError(Path, std::strerror(errno));
  // The method lines are read raw: their names are ignored and need not be unique. The ini
  // reader decodes the file (UTF-16 included); its UTF-8 form gives the lines.
  TIniFile utf8 = ini;
  // A copy re-encoded as UTF-8 gives text that SectionLines can split, whatever encoding the file
  // used.
  utf8.Encoding = TIniFile::TEncoding::Utf8;
  for (const std::string& line : SectionLines(utf8.SaveToBytes(), "methods")) {
    const size_t eq = line.find('=');
    // The key before '=' is dropped, so lines named "M1=" and "x=" both give their value; a line
    // with no '=' is taken whole.
    const std::string value = eq == std::string::npos ? line : line.substr(eq + 1);
    std::vector<std::string> params;
    ParamStringToList(params, value);
    auto method = CreateMethodByName(GetParamValue(params, "methodname"));
    // The line is parsed twice: once here only for "methodname", then in full by
    // LoadFromParamString.
    method->LoadFromParamString(value);
    Methods.push_back(std::move(method));
  }
  Rule = MakeRule(ini.ReadString("namecollision", "rule", "fail"), ini.ReadString("namecollision", "separator", "_"),
                  ini.ReadString("namecollision", "pattern", ""));
  const std::string mode = ini.ReadString("header", "batchmode", "");
  if (!mode.empty()) BatchMode = StrToBatchMode(mode);
  if (ini.ValueExists("header", "outputfolder")) OutputFolder = ini.ReadString("header", "outputfolder", "");
  // True when the stored value begins with '1': "1" and "10" give true, while "0" and "" give
  // false.
  if (ini.ValueExists("header", "pairrename")) PairRename = ini.ReadString("header", "pairrename", "").rfind('1', 0) == 0;
}
