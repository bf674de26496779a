#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The user interface language: the current texts of the translatable strings, the
// catalogues in the "Lang" folder and the languages that can be chosen.
class TLang {
public:
  TLang() = delete;

  // Switches to a language: loads "<code with - as _>.mo" from below the Lang folder and
  // takes every text from it, English where it has none. No catalogue, or a damaged one:
  // the texts stay English. The current language becomes Code either way; the status
  // texts are refilled.
  static void SetLanguage(const std::string& Code);
  // True when the current language is empty or exactly "en".
  static bool IsDefaultLanguage();
  static const std::string& CurrentLanguage();
  // Lines "code=name" of every catalogue below the Lang folder whose file name is a known
  // language code, sorted by name (ASCII letters without regard to case). Not cached.
  static std::vector<std::string> GetAvailableLanguages();
  // Language code (lower case) to English language name.
  static std::map<std::string, std::string> LanguageNames();
  // Translation of a window text by the current catalogue: Context and Source first, then
  // Source alone; nullptr when the catalogue has none.
  static const std::string* Translate(std::string_view Context, std::string_view Source);
};

// The languages that can be chosen ("code=name", by name): the catalogues and English, which
// is built in. Computed at the first call and kept for the process.
const std::vector<std::string>& GetLanguageList();

// The current text of a translatable string by its full name ("lang.err_116") or by group
// and identifier ("lang", "err_116"). Raises std::invalid_argument for an unknown name.
std::string LangText(std::string_view Name);
std::string LangText(std::string_view Group, std::string_view Identifier);

// Status texts indexed by status code - 100 (codes 100 to 130); codes without a text have
// an empty entry. Empty until the first language switch.
extern std::array<std::string, 31> MessageTable;
void RefreshMessageStrings();
// The shown status of an item: its code's text, then ": " and Message when that is set.
std::string StatusText(int32_t Code, const std::string& Message);

// The name of a batch mode (0 rename, 1 move, 2 copy) in the current language; raises
// std::invalid_argument "Unknown batch mode (%d)" for any other value.
std::string BatchModeToDisplayStr(int32_t Mode);

// Returns to the state of a fresh process: English texts, no language, empty status table,
// language list not yet computed.
void ResetLanguageForTesting();
