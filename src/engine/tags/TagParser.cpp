/*
 * Holds the name-to-method table that expands the tags of one item, and the shared instance the
 * free functions forward to. The constructor first registers every name of TagNames with a
 * placeholder that yields an empty value. Each family's Register call then binds its methods with
 * BindTag, which throws for a name that is not yet registered. PrepareTemplate lower-cases tag
 * names, drops control bytes, reseeds Random and clears Cache. ReplaceTags then walks the
 * template's <...> tags from left to right. EvaluateTag looks up each tag, falling back to the
 * item's metadata, then zero-pads the value and replaces characters that are not allowed in file
 * names.
 */
#include "engine/tags/TagParser.h"

#include "engine/tags/CounterTags.h"
#include "engine/tags/DateTags.h"
#include "engine/tags/MediaTags.h"
#include "engine/tags/NameTags.h"
#include "engine/items/RenInfo.h"
#include "metadata/MetaData.h"
#include "settings/Config.h"
#include "util/Identity.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>

TTagParser TagParser;

namespace {

// One entry of the name list; AlsoWithoutSpaces makes AddTag register a second, blank-less name
// for the same method.
struct TTagName {
  const char* Name;
  bool AlsoWithoutSpaces;
};

// Every tag name, in the order they are registered; the starred ones of the tag picker are
// also reachable without their blanks ("incnr").
constexpr TTagName TagNames[] = {
  {"ext", false}, {"name", false}, {"num files", true}, {"num dirs", true}, {"dir name", true},
  {"folder name", true}, {"csv", false}, {"date", false}, {"time", false}, {"hour", false}, {"min", false},
  {"sec", false}, {"year", false}, {"month", false}, {"day", false}, {"unixtimestamp", false},
  {"num items", true}, {"inc nr", true}, {"dec nr", true}, {"inc alpha", true}, {"inc hex", true},
  {"inc roman", true}, {"id3 year", false}, {"id3 track", false}, {"id3 trackcount", false},
  {"id3 disc", false}, {"id3 disccount", false}, {"audio year", false}, {"audio track", false},
  {"audio trackcount", false}, {"audio disc", false}, {"audio disccount", false}, {"width", false},
  {"height", false}, {"img width", false}, {"img height", false}, {"img dpi", false}, {"dpi", false},
  {"img hour", false}, {"img min", false}, {"img sec", false}, {"img year", false}, {"img month", false},
  {"img day", false}, {"img subsec", false}, {"img dateoriginal", false}, {"img datecreate", false},
  {"img timeoriginal", false}, {"img timecreate", false}, {"gps lat", false}, {"gps lat deg", false},
  {"gps lat min", false}, {"gps lat sec", false}, {"gps lat dir", false}, {"gps lng", false},
  {"gps lng deg", false}, {"gps lng min", false}, {"gps lng sec", false}, {"gps lng dir", false},
  {"gps alt", false}, {"gps city", false}, {"gps state", false}, {"gps state short", false},
  {"gps country", false}, {"gps country short", false}, {"date created", false}, {"time created", false},
  {"hour created", false}, {"min created", false}, {"sec created", false}, {"year created", false},
  {"month created", false}, {"day created", false}, {"unixtimestamp created", false},
  {"date modified", false}, {"time modified", false}, {"hour modified", false}, {"min modified", false},
  {"sec modified", false}, {"year modified", false}, {"month modified", false}, {"day modified", false},
  {"unixtimestamp modified", false}, {"file content", true}, {"file line", true}, {"rand", false},
  {"rand str", true}, {"inc nrdir", true}, {"substr", false}, {"rsubstr", false}, {"word", false},
  {"filesize", false}, {"filesize kb", false}, {"filesize mb", false}, {"filesize gb", false},
  {"filesize tb", false}, {"video width", false}, {"video height", false}, {"video duration", false},
  {"duration", false}, {"video date", false}, {"video time", false}, {"video date year", false},
  {"video date month", false}, {"video date day", false}, {"video date hour", false},
  {"video date min", false}, {"video date sec", false}, {"video hour", false}, {"video min", false},
  {"video sec", false}, {"duration hour", false}, {"duration min", false}, {"duration sec", false},
  {"exiftool", false}, {"md5", false}, {"sha1", false},
};

// A registered name whose family has bound no method yet gives an empty value, exactly as a
// name the table does not know; it is not a failing tag.
void TagNotBuilt(TTagParser&, std::string& Value, const TTagParams&, int32_t, TRenInfo&)
{
  Value.clear();
}

// Removes only the ' ' character, so "inc nr" becomes "incnr"; tabs and other blanks stay.
std::string WithoutBlanks(const std::string& Name)
{
  std::string Result;
  for (char C : Name)
    if (C != ' ') Result += C;
  return Result;
}

// The only two places where the parser reaches into the item.
std::string ItemMetaValue(TRenInfo& Item, const std::string& Key)
{
  return Item.GetMetaValue(Key);
}

void MarkInvalidTag(TRenInfo& Item)
{
  // 116 is also what CheckTemplate returns for an unbalanced template.
  Item.SetErrorCode(116);
}

} // namespace

TTagParser::TTagParser()
{
  // Only a hint to limit rehashing; the names alone outnumber it and the map grows as needed.
  Tags.reserve(100);
  // Every name gets its entry here before any family binds, since BindTag rejects a name not yet
  // in the table.
  for (const TTagName& Entry : TagNames) AddTag(Entry.Name, &TagNotBuilt, Entry.AlsoWithoutSpaces);
  // Each family binds the methods it builds to the names above.
  RegisterNameTags(*this);
  RegisterCounterTags(*this);
  RegisterDateTags(*this);
  RegisterMediaTags(*this);
}

void TTagParser::AddTag(const std::string& Name, TagMethod Method, bool AlsoWithoutSpaces)
{
  // Assignment, not insertion: registering a name twice keeps only the later method.
  Tags[Name] = TTagMethod{Method};
  // The alias is added only for a flagged name with a blank, e.g. "inc nr" also as "incnr"; "ext"
  // gets none.
  if (AlsoWithoutSpaces && Name.find(' ') != std::string::npos) Tags[WithoutBlanks(Name)] = TTagMethod{Method};
}

void TTagParser::BindTag(const std::string& Name, TagMethod Method)
{
  auto It = Tags.find(Name);
  if (It == Tags.end()) throw std::logic_error("Unknown tag (" + Name + ")");
  It->second.Method = Method;
  const std::string Alias = WithoutBlanks(Name);
  if (Alias == Name) return;
  // The alias is rebound only if AddTag made it: "dir name" also updates "dirname", while "date
  // created", registered without an alias, has no "datecreated" entry to update.
  if (auto A = Tags.find(Alias); A != Tags.end()) A->second.Method = Method;
}

const TTagMethod* TTagParser::FindTag(const std::string& Name) const
{
  auto It = Tags.find(Name);
  return It == Tags.end() ? nullptr : &It->second;
}

std::string TTagParser::PrepareTemplate(const std::string& Template)
{
  std::string Result;
  if (!Template.empty()) {
    Result.reserve(Template.size());
    // Tag names are matched in lower case; parameters keep the case the user typed.
    bool InName = false;
    // E.g. "<Inc Nr:ABC>_Photo" becomes "<inc nr:ABC>_Photo": only ASCII letters between '<' and
    // the next ':' or '>' are lowered.
    for (char C : Template) {
      if (C == '<')
        InName = true;
      else if (C == '>' || C == ':')
        InName = false;
      else if (InName && C >= 'A' && C <= 'Z')
        C = static_cast<char>(C - 'A' + 'a');
      // Bytes below 32, such as tabs and line breaks, are dropped; the unsigned cast keeps UTF-8
      // bytes, which are 128 and above.
      if (static_cast<unsigned char>(C) >= 32) Result += C;
    }
    // Reseeded from the steady clock's milliseconds, so random tags differ between preparations;
    // an empty template leaves Random as it was.
    const auto Ticks =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
    Random.seed(static_cast<std::mt19937::result_type>(Ticks.count()));
  }
  // Cleared even for an empty template, so the "rand" values of the previous template do not carry
  // over.
  Cache.clear();
  return Result;
}

int32_t TTagParser::CheckTemplate(const std::string& Template) const
{
  // Only the counts of '<' and '>' are compared: "a<b>" gives 100, "a<b" gives 116.
  int64_t Balance = 0;
  for (char C : Template) {
    if (C == '<') ++Balance;
    if (C == '>') --Balance;
  }
  return Balance == 0 ? 100 : 116;
}

std::string TTagParser::ReplaceTags(const std::string& Template, int32_t Index, TRenInfo& Item)
{
  std::string T = Template;
  TTagParams Params;
  size_t S = T.find('<');
  while (S != std::string::npos) {
    // Checked before each tag; when it answers true, the template from this tag on is returned
    // unexpanded.
    if (StopCheck && StopCheck()) break;
    const size_t E = T.find('>', S + 1);
    // A '<' with no later '>' ends the scan, leaving that text as typed.
    if (E == std::string::npos) break;
    // A view into T, valid only until the T.replace below; the name and parameters are copied out
    // of it first.
    const std::string_view TagText(T.data() + S, E - S + 1);
    const std::string Name = GetTagName(TagText);
    SplitParameters(TagText, Params);
    std::string Value;
    bool Failed = false;
    // Whatever a tag raises, the run goes on: the item is marked and the tag's text stays.
    try {
      Value = EvaluateTag(Name, Params, Index, Item);
    } catch (...) {
      Failed = true;
    }
    if (Failed) {
      MarkInvalidTag(Item);
      // The search resumes after the failed tag's '>', so its text stays in the result and is not
      // tried again.
      S = T.find('<', E);
    } else {
      T.replace(S, E - S + 1, Value);
      // The search resumes after the inserted value, so a '<' that a value brings in is never
      // expanded as a tag.
      S = T.find('<', S + Value.size());
    }
  }
  return T;
}

std::string TTagParser::EvaluateTag(const std::string& Name, const TTagParams& Params, int32_t Index,
                                    TRenInfo& Item)
{
  std::string Value;
  // Lookup order: the exact name; for a name without blanks, the item's metadata key of that name;
  // for one with blanks, the name after the first blank.
  if (const TTagMethod* Tag = FindTag(Name)) {
    Tag->Method(*this, Value, Params, Index, Item);
  } else if (const size_t Blank = Name.find(' '); Blank == std::string::npos) {
    Value = ItemMetaValue(Item, Name);
  } else {
    // A prefix word may name a group: "<Exif Inc Nr>" is the counter, "<ID3 Album>" the
    // metadata key "album" when there is no key "id3 album".
    const std::string Rest = Name.substr(Blank + 1);
    // Only the part after the first blank is tried: "exif inc nr" finds "inc nr".
    if (const TTagMethod* RestTag = FindTag(Rest)) {
      RestTag->Method(*this, Value, Params, Index, Item);
    } else {
      // The full name wins when the item has a value for it; otherwise the part after the first
      // blank is used as the key.
      Value = ItemMetaValue(Item, Name);
      if (Value.empty()) Value = ItemMetaValue(Item, Rest);
    }
  }
  // The first parameter pads any non-empty value as far as TagZeroPad allows; an empty value stays
  // empty.
  if (!Value.empty() && !Params.empty()) Value = TagZeroPad(Value, Params[0]);
  return ReplaceInvalidChars(std::move(Value));
}

std::string TTagParser::GetTagName(std::string_view TagText)
{
  // E.g. "<inc nr:001>" gives "inc nr" and "<ext>" gives "ext"; the leading '<' and the ':' or
  // final '>' are cut off.
  if (TagText.size() < 2) return {};
  const size_t Colon = TagText.find(':');
  const size_t End = Colon == std::string_view::npos ? TagText.size() - 1 : Colon;
  return std::string(TagText.substr(1, End - 1));
}

void TTagParser::SplitParameters(std::string_view TagText, TTagParams& Params)
{
  Params.clear();
  const size_t Colon = TagText.find(':');
  if (Colon == std::string_view::npos || TagText.size() < 2) return;
  // Text lies between the first ':' and the final '>', e.g. "a:3" for "<substr:a:3>".
  const std::string_view Text = TagText.substr(Colon + 1, TagText.size() - 1 - (Colon + 1));
  const size_t N = Text.size();
  size_t I = 0;
  bool First = true;
  // Traced: "\"a:b\":3" gives {"a:b", "3"}; "1:" gives {"1", ""}; ":a" gives {"", "a"}; an empty
  // Text gives no parameters.
  while (I < N) {
    if (!First && Text[I] == ':') {
      ++I;
      // A ':' that ends Text stands for one more, empty, parameter.
      if (I == N) {
        Params.emplace_back();
        break;
      }
    }
    First = false;
    if (Text[I] == '"') {
      // Quoted: runs to the next lone quote; a doubled quote stands for one.
      std::string Param;
      ++I;
      while (I < N) {
        if (Text[I] == '"') {
          if (I + 1 < N && Text[I + 1] == '"') {
            Param += '"';
            I += 2;
            continue;
          }
          ++I;
          break;
        }
        Param += Text[I++];
      }
      Params.push_back(std::move(Param));
    } else {
      // Unquoted: runs to the next ':' or the end of Text; a quote inside it is kept as typed.
      const size_t Next = std::min(Text.find(':', I), N);
      Params.emplace_back(Text.substr(I, Next - I));
      I = Next;
    }
  }
}

std::string TTagParser::ReplaceInvalidChars(std::string Value)
{
  // Most values hold none of the characters and are returned as they are.
  if (Value.find_first_of(InvalidFileNameChars) == std::string::npos) return Value;
  const std::string& With = Config.RenameReplaceChar;
  for (char Bad : InvalidFileNameChars) {
    // Resuming after the inserted text keeps a replacement that contains Bad itself from being
    // replaced again; an empty replacement simply deletes each Bad.
    for (size_t P = Value.find(Bad); P != std::string::npos; P = Value.find(Bad, P + With.size()))
      Value.replace(P, 1, With);
  }
  return Value;
}

// The free functions act on the shared TagParser, so its Cache, Random and StopCheck are the ones
// in effect.
std::string PrepareTemplate(const std::string& Template)
{
  return TagParser.PrepareTemplate(Template);
}

int32_t CheckTemplate(const std::string& Template)
{
  return TagParser.CheckTemplate(Template);
}

std::string ReplaceTags(const std::string& Template, int32_t Index, TRenInfo& Item)
{
  return TagParser.ReplaceTags(Template, Index, Item);
}

std::string TagZeroPad(const std::string& Value, const std::string& Param)
{
  size_t Width = 0;
  // A single digit 1 to 9 gives that width, a run of up to ten zeros gives its length, and
  // anything else leaves Value alone: "7" with "3" or "000" gives "007", but with "12" it stays
  // "7".
  if (Param.size() == 1 && Param[0] >= '1' && Param[0] <= '9')
    Width = static_cast<size_t>(Param[0] - '0');
  else if (!Param.empty() && Param.size() <= 10 && Param.find_first_not_of('0') == std::string::npos)
    Width = Param.size();
  else
    return Value;
  if (Width <= Value.size()) return Value;
  return std::string(Width - Value.size(), '0') + Value;
}

std::string TagFormatInteger(int64_t Number, const TTagParams& Params)
{
  std::string Digits = std::to_string(Number);
  if (Params.empty()) return Digits;
  const bool Negative = Number < 0;
  // The sign is set aside so the zeros go between it and the digits: -7 with "000" gives "-007".
  if (Negative) Digits.erase(0, 1);
  // Only the length of the first parameter counts: "<Num Files:000>" gives "007".
  const size_t Width = Params[0].size();
  if (Width > Digits.size()) Digits.insert(0, Width - Digits.size(), '0');
  return Negative ? "-" + Digits : Digits;
}

void ParamStringToList(std::vector<std::string>& List, const std::string& Text)
{
  StringsFromMetaString(List, Text);
}
