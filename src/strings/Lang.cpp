#include "strings/Lang.h"

#include "settings/AppPath.h"
#include "strings/MoCatalogue.h"
#include "strings/Vocabulary.h"
#include "util/Identity.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <unordered_map>

std::array<std::string, 31> MessageTable;

namespace {

// The status codes that have a text; every other entry of MessageTable stays empty.
constexpr int32_t StatusCodes[] = {100, 101, 102, 104, 105, 107, 108, 109, 114, 115, 116, 117,
                                   118, 119, 120, 122, 123, 124, 125, 127, 128, 129, 130};

struct TState {
  std::string Language;
  TMoCatalogue Catalogue;
  std::vector<std::string> Current; // parallel to TranslatableStrings()
  std::unordered_map<std::string_view, size_t> Index;

  TState()
  {
    auto table = TranslatableStrings();
    Current.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
      Current.emplace_back(table[i].English);
      Index.emplace(table[i].Name, i);
    }
  }
};

// Created at first use, so the settings store's defaults can ask for texts during start-up.
TState& State()
{
  static TState state;
  return state;
}

bool EndsWithMo(const std::string& Name)
{
  return Name.size() > 3 && LowerAscii(Name.substr(Name.size() - 3)) == ".mo";
}

// Every "*.mo" file below Folder: the files of a folder sorted by path without regard to
// case, then its subfolders. Hidden entries are skipped and linked
// folders are not entered, so a link loop cannot trap the walk.
void FindCatalogues(const std::string& Folder, std::vector<std::string>& Result)
{
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(Folder.c_str()), ::closedir);
  if (!dir) return;
  std::vector<std::string> files, folders;
  while (dirent* e = ::readdir(dir.get())) {
    std::string name = e->d_name;
    if (name.empty() || name[0] == '.') continue;
    std::string path = Folder + name;
    struct stat st{};
    if (::lstat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode))
      folders.push_back(path + "/");
    else if (EndsWithMo(name))
      files.push_back(path);
  }
  dir.reset(); // closed before descending: a deep tree holds no handle per level
  // Folders in name order too: the order the system lists them in is arbitrary.
  auto byPath = [](const std::string& a, const std::string& b) { return LowerAscii(a) < LowerAscii(b); };
  std::sort(files.begin(), files.end(), byPath);
  std::sort(folders.begin(), folders.end(), byPath);
  Result.insert(Result.end(), files.begin(), files.end());
  for (const std::string& f : folders) FindCatalogues(f, Result);
}

std::string BaseName(const std::string& Path)
{
  std::string name = Path.substr(Path.rfind('/') + 1);
  return name.substr(0, name.size() - 3); // without ".mo"
}

// The catalogue of a language: file names compare without regard to case, so a catalogue
// the language list shows can always be loaded.
std::string FindCatalogue(const std::string& FileName)
{
  std::vector<std::string> all;
  FindCatalogues(GetAppPath(apkLangFolder), all);
  std::string wanted = LowerAscii(FileName);
  for (const std::string& path : all)
    if (LowerAscii(path.substr(path.rfind('/') + 1)) == wanted) return path;
  return {};
}

std::string_view NamePart(const std::string& Line) { return std::string_view(Line).substr(Line.find('=') + 1); }

bool LessIgnoringAsciiCase(std::string_view a, std::string_view b)
{
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    return lower(x) < lower(y);
  });
}

} // namespace

void TLang::SetLanguage(const std::string& Code)
{
  TState& s = State();
  std::string fileName = Code;
  std::replace(fileName.begin(), fileName.end(), '-', '_');
  fileName += ".mo";

  s.Catalogue.Clear();
  std::string path = FindCatalogue(fileName);
  if (!path.empty()) {
    try {
      s.Catalogue.LoadFromFile(path);
    } catch (const ECatalogueError&) {
      // A damaged catalogue translates nothing; the program stays usable in English.
      s.Catalogue.Clear();
    }
  }
  // Every switch starts from English, so a second switch never leaves texts of the first.
  auto table = TranslatableStrings();
  for (size_t i = 0; i < table.size(); ++i) {
    const std::string* t = s.Catalogue.Find(table[i].Name, table[i].English);
    s.Current[i] = t ? *t : std::string(table[i].English);
  }
  s.Language = Code;
  RefreshMessageStrings();
}

bool TLang::IsDefaultLanguage()
{
  const std::string& l = State().Language;
  return l.empty() || l == "en";
}

const std::string& TLang::CurrentLanguage() { return State().Language; }

std::vector<std::string> TLang::GetAvailableLanguages()
{
  std::vector<std::string> files;
  FindCatalogues(GetAppPath(apkLangFolder), files);
  const auto names = LanguageNames();
  std::vector<std::string> lines;
  for (const std::string& f : files) {
    std::string code = LowerAscii(BaseName(f));
    std::replace(code.begin(), code.end(), '_', '-');
    auto it = names.find(code);
    if (it != names.end()) lines.push_back(code + "=" + it->second);
  }
  std::stable_sort(lines.begin(), lines.end(),
                   [](const std::string& a, const std::string& b) { return LessIgnoringAsciiCase(NamePart(a), NamePart(b)); });
  return lines;
}

const std::string* TLang::Translate(std::string_view Context, std::string_view Source)
{
  return State().Catalogue.Find(Context, Source);
}

namespace {
std::optional<std::vector<std::string>>& LanguageListCache()
{
  static std::optional<std::vector<std::string>> list;
  return list;
}
} // namespace

const std::vector<std::string>& GetLanguageList()
{
  auto& list = LanguageListCache();
  if (!list) {
    list = TLang::GetAvailableLanguages();
    // English is built in and has no catalogue, yet it must stay choosable once another
    // language was chosen.
    const bool hasEnglish = std::any_of(list->begin(), list->end(), [](const std::string& l) { return l.rfind("en=", 0) == 0; });
    if (!hasEnglish) {
      list->push_back("en=" + TLang::LanguageNames().at("en"));
      std::stable_sort(list->begin(), list->end(), [](const std::string& a, const std::string& b) {
        return LessIgnoringAsciiCase(NamePart(a), NamePart(b));
      });
    }
  }
  return *list;
}

std::string LangText(std::string_view Name)
{
  TState& s = State();
  auto it = s.Index.find(Name);
  if (it == s.Index.end()) throw std::invalid_argument("Unknown translatable string (" + std::string(Name) + ")");
  return s.Current[it->second];
}

std::string LangText(std::string_view Group, std::string_view Identifier)
{
  std::string name;
  name.reserve(Group.size() + 1 + Identifier.size());
  name.append(Group).append(1, '.').append(Identifier);
  return LangText(name);
}

void RefreshMessageStrings()
{
  for (std::string& t : MessageTable) t.clear();
  for (int32_t code : StatusCodes) MessageTable[code - 100] = LangText("lang.err_" + std::to_string(code));
  // The text of 102 names the characters themselves, so it reads right in every language.
  MessageTable[2] = std::string(InvalidFileNameChars) + " " + MessageTable[2];
}

std::string StatusText(int32_t Code, const std::string& Message)
{
  std::string text;
  if (Code >= 100 && Code <= 130) text = MessageTable[Code - 100];
  if (!Message.empty()) text += ": " + Message;
  return text;
}

std::string BatchModeToDisplayStr(int32_t Mode)
{
  switch (Mode) {
  case 0: return LangText("lang.txtbatchmoderename");
  case 1: return LangText("lang.txtbatchmodemove");
  case 2: return LangText("lang.txtbatchmodecopy");
  }
  throw std::invalid_argument("Unknown batch mode (" + std::to_string(Mode) + ")");
}

void ResetLanguageForTesting()
{
  TState& s = State();
  s.Language.clear();
  s.Catalogue.Clear();
  auto table = TranslatableStrings();
  for (size_t i = 0; i < table.size(); ++i) s.Current[i] = std::string(table[i].English);
  for (std::string& t : MessageTable) t.clear();
  LanguageListCache().reset();
}
