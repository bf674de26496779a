/*
 * Each rule's Resolve rewrites the new name and status code of a clashing item, and the ignore and
 * append-number rules also rewrite later items whose new full path equals it. Those later items
 * come from the list behind the rule's Items pointer, read through RunItems. The pattern rules
 * expand a template with the tag parser against the item and its position. The manager keeps one
 * record per kind in a fixed order. It builds rules from a record with its own Separator and
 * Pattern copied in, and maps stored identifiers and rule objects back to records, falling back to
 * the first one.
 */
#include "engine/batch/NameCollisionRule.h"
#include "util/TextUtils.h"

#include "engine/items/BatchList.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"

#include <cstdio>
#include <stdexcept>

namespace {

// The items of the rule's list; none before the runner hands it one.
const TRenInfoList& RunItems(const TNameCollisionRule& Rule)
{
  // A function-local static empty list lets a reference be returned when no list is set; the
  // Resolve loops then run zero times.
  static const TRenInfoList none;
  return Rule.Items ? Rule.Items->Items() : none;
}

std::string TemplateValue(const std::string& Pattern, TRenInfo& Item, int Index)
{
  // Index goes to the tag parser as the item's position, so position-based tags count with it.
  return ReplaceTags(PrepareTemplate(Pattern), Index, Item);
}

std::string Numbered(const std::string& Base, const std::string& Separator, int Counter, const std::string& Ext)
{
  char digits[16];
  // "%.3d" pads to at least three digits: counter 7 gives "007", while 1234 stays "1234".
  std::snprintf(digits, sizeof digits, "%.3d", Counter);
  return Base + Separator + digits + Ext;
}

template <class TRule>
std::unique_ptr<TNameCollisionRule> Make()
{
  return std::make_unique<TRule>();
}

} // namespace

void TNameCollisionRuleFail::Resolve(TRenInfo& Item, int) { Item.SetErrorCode(109); }

void TNameCollisionRuleIgnore::Resolve(TRenInfo& Item, int Index)
{
  const std::string full = Item.GetNewFullName();
  const TRenInfoList& items = RunItems(*this);
  // The loop starts after Index, so the item itself keeps its new name; each later match goes back
  // to its current name and folder.
  for (size_t i = static_cast<size_t>(Index) + 1; i < items.size(); ++i) {
    TRenInfo& other = *items[i];
    if (other.GetNewFullName() != full) continue;
    other.NewName = ExtractItemName(other.Filename);
    other.NewPath = other.Path;
    other.SetErrorCode(127);
  }
}

void TNameCollisionRuleAppendNumber::Resolve(TRenInfo& Item, int Index)
{
  // The path is taken once: renamed items no longer match it.
  const std::string full = Item.GetNewFullName();
  const TRenInfoList& items = RunItems(*this);
  int counter = 1;
  // The loop starts at Index, so the item itself takes the first number: three items bound for
  // /d/a.jpg become a_001.jpg, a_002.jpg and a_003.jpg with separator "_".
  for (size_t i = static_cast<size_t>(Index); i < items.size(); ++i) {
    TRenInfo& other = *items[i];
    if (other.GetNewFullName() != full) continue;
    other.NewName = Numbered(other.NewBasename(), Separator, counter++, other.NewExt());
    other.SetErrorCode(130);
  }
}

void TNameCollisionRuleAppendImgSubsec::Resolve(TRenInfo& Item, int Index)
{
  // The tag is registered with its blank: written together it would be read as a metadata
  // key that no reader has, and the rule would never append anything.
  Item.NewName = Item.NewBasename() + Separator + TemplateValue("<img subsec>", Item, Index) + Item.NewExt();
}

void TNameCollisionRuleAppendPattern::Resolve(TRenInfo& Item, int Index)
{
  // Any other check result leaves the item and its status untouched.
  if (CheckTemplate(Pattern) != 100) return;
  Item.NewName = Item.NewBasename() + Separator + TemplateValue(Pattern, Item, Index) + Item.NewExt();
  Item.SetErrorCode(130);
}

void TNameCollisionRuleNewName::Resolve(TRenInfo& Item, int Index)
{
  if (CheckTemplate(Pattern) != 100) return;
  // The base name is dropped; only the pattern's value and the extension remain.
  Item.NewName = TemplateValue(Pattern, Item, Index) + Item.NewExt();
  Item.SetErrorCode(130);
}

TNameCollisionRuleManager::TNameCollisionRuleManager()
{
  FRules = {
      {LangText("lang.txtnamecollisionrule_fail"), "fail", typeid(TNameCollisionRuleFail),
       &Make<TNameCollisionRuleFail>},
      {LangText("lang.txtnamecollisionrule_ignore"), "ignore", typeid(TNameCollisionRuleIgnore),
       &Make<TNameCollisionRuleIgnore>},
      {LangText("lang.txtnamecollisionrule_appendnumber"), "append_number", typeid(TNameCollisionRuleAppendNumber),
       &Make<TNameCollisionRuleAppendNumber>},
      {LangText("lang.txtnamecollisionrule_appendimgsubsec"), "append_imgsubsec",
       typeid(TNameCollisionRuleAppendImgSubsec), &Make<TNameCollisionRuleAppendImgSubsec>},
      {LangText("lang.txtnamecollisionrule_appendpattern"), "append_pattern", typeid(TNameCollisionRuleAppendPattern),
       &Make<TNameCollisionRuleAppendPattern>},
      {LangText("lang.txtnamecollisionrule_newname"), "newname", typeid(TNameCollisionRuleNewName),
       &Make<TNameCollisionRuleNewName>},
  };
}

std::unique_ptr<TNameCollisionRule> TNameCollisionRuleManager::CreateRule(const TNameCollisionRuleInfo& RuleInfo) const
{
  // Create is the record's factory, so the new rule's dynamic type is the record's RuleClass.
  auto rule = RuleInfo.Create();
  rule->Separator = Separator;
  rule->Pattern = Pattern;
  return rule;
}

const TNameCollisionRuleInfo& TNameCollisionRuleManager::SelectById(std::string_view Id) const
{
  // Lower-casing lets "Append_Number" match "append_number"; an unknown identifier gets the first
  // record, which the constructor makes "fail".
  const std::string id = LowerAscii(Id);
  for (const auto& info : FRules)
    if (info.Id == id) return info;
  return FRules.front();
}

int TNameCollisionRuleManager::IndexOfRule(const TNameCollisionRule* Rule) const
{
  if (!Rule) return 0;
  // typeid of the dereferenced pointer gives the dynamic type, so a subclass of a listed kind
  // matches no record and yields 0.
  const std::type_index kind(typeid(*Rule));
  for (size_t i = 0; i < FRules.size(); ++i)
    if (FRules[i].RuleClass == kind) return static_cast<int>(i);
  return 0;
}

const TNameCollisionRuleInfo& TNameCollisionRuleManager::SelectByRule(const TNameCollisionRule* Rule) const
{
  return FRules[static_cast<size_t>(IndexOfRule(Rule))];
}

const TNameCollisionRuleInfo& TNameCollisionRuleManager::GetRuleInfo(int Index) const
{
  if (Index < 0 || Index >= Count())
    throw std::out_of_range("List index out of bounds (" + std::to_string(Index) + ")");
  return FRules[static_cast<size_t>(Index)];
}

std::vector<std::string> TNameCollisionRuleManager::GetCaptions() const
{
  std::vector<std::string> captions;
  for (const auto& info : FRules) captions.push_back(info.Caption);
  return captions;
}
