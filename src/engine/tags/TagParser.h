#pragma once
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TRenInfo;
class TTagParser;

// The parameters of one tag, in order; empty when the tag has none.
using TTagParams = std::vector<std::string>;

// Every tag method: sets Value for the item at the 0-based position Index of the list being
// processed. It may raise; the parser turns that into the item's "Invalid tag" status.
using TagMethod = void (*)(TTagParser& Parser, std::string& Value, const TTagParams& Params, int32_t Index,
                           TRenInfo& Item);

// One dictionary entry's method. The parser passes itself when it calls the method, so a
// parser can be copied or reset without rebinding its entries.
struct TTagMethod {
  TagMethod Method = nullptr;
};

// Asked before each tag of an expansion; a true answer ends it there, leaving the rest of the
// template as it stands.
using TTagStopCheck = bool (*)();

// Turns templates such as "IMG_<Inc Nr:001>_<Img Year>" into values for one item.
class TTagParser {
public:
  // The number format the GPS tags write their numbers with; nothing else is read from it.
  struct TFormatSettings {
    char ThousandSeparator = ',';
    char DecimalSeparator = '.';
  };

  TTagParser();

  std::string PrepareTemplate(const std::string& Template);
  int32_t CheckTemplate(const std::string& Template) const;
  std::string ReplaceTags(const std::string& Template, int32_t Index, TRenInfo& Item);

  void AddTag(const std::string& Name, TagMethod Method, bool AlsoWithoutSpaces);
  // Gives an already registered name (and its blank-less alias) the method its family built.
  // Raises std::logic_error for a name that is not registered, so a misspelt binding shows
  // at once.
  void BindTag(const std::string& Name, TagMethod Method);
  std::string EvaluateTag(const std::string& Name, const TTagParams& Params, int32_t Index, TRenInfo& Item);
  static std::string GetTagName(std::string_view TagText);
  static void SplitParameters(std::string_view TagText, TTagParams& Params);
  static std::string ReplaceInvalidChars(std::string Value);

  // Exact, case-sensitive lookup on lower-case names.
  std::unordered_map<std::string, TTagMethod> Tags;
  // The values "rand" produced since the last PrepareTemplate.
  std::vector<std::string> Cache;
  TFormatSettings FormatSettings;
  // The random tags draw from this; every preparation of a non-empty template reseeds it.
  std::mt19937 Random;
  // Set while a caller that must end in time (a script) expands a template; none otherwise.
  TTagStopCheck StopCheck = nullptr;

private:
  const TTagMethod* FindTag(const std::string& Name) const;
};

// The one parser every caller shares; sorting by tag makes a private one of its own.
extern TTagParser TagParser;

std::string PrepareTemplate(const std::string& Template);
int32_t CheckTemplate(const std::string& Template);
std::string ReplaceTags(const std::string& Template, int32_t Index, TRenInfo& Item);

// Routines the tag methods share.
std::string TagZeroPad(const std::string& Value, const std::string& Param);
std::string TagFormatInteger(int64_t Number, const TTagParams& Params);

// The "name=value" lines of a one-line parameter text of the older method and preset files.
void ParamStringToList(std::vector<std::string>& List, const std::string& Text);
