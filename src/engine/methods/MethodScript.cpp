/*
 * Configures and persists the JavaScript method and runs it through TBatchMethod_Script_QuickJS.
 * Apply copies the settings into a fresh run, executes it, and reads the shared ScriptError that
 * the run sets to decide whether the items failed. Parameter lists store the scripts with their
 * line breaks escaped; JSON stores them as they are.
 */
#include "engine/methods/MethodScript.h"

#include "engine/methods/MethodScriptQuickJS.h"
#include "strings/Lang.h"

using json = nlohmann::ordered_json;

namespace {

// An empty script falls back to DefaultScript on load, which returns each item's new base name
// unchanged; an empty pre-script stays empty.
std::string ScriptOrDefault(std::string Script)
{
  return Script.empty() ? TBatchMethodScript::DefaultScript : Script;
}

} // namespace

TBatchMethodScript::TBatchMethodScript() = default;

std::unique_ptr<TBatchMethod> TBatchMethodScript::Create()
{
  return std::make_unique<TBatchMethodScript>();
}

std::string TBatchMethodScript::GetDisplayName() const
{
  return LangText("lang.methodname_script");
}

// No condition and no status is tested: the script sees every item in list order.
void TBatchMethodScript::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  TBatchMethod_Script_QuickJS run;
  run.Items = Items;
  run.Script = Script;
  run.PreScript = PreScript;
  run.ApplyTo = ApplyTo;
  run.Execute();
  // Execute clears ScriptError when it starts, so only this run's failure counts here.
  if (ScriptError.empty()) return;
  // On failure every item gets status 124 and the error text, including items whose new names the
  // loop had already set.
  for (TRenInfo* item : Items) {
    item->SetErrorCode(124);
    item->ErrorMessage = ScriptError;
  }
}

void TBatchMethodScript::LoadFromParams(const TParamList& Params)
{
  Script = ScriptOrDefault(UnescapeLineBreaks(GetParamValue(Params, "script")));
  PreScript = UnescapeLineBreaks(GetParamValue(Params, "prescript"));
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
}

void TBatchMethodScript::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "script", EscapeLineBreaks(Script));
  SetParamValue(Params, "prescript", EscapeLineBreaks(PreScript));
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
}

std::string TBatchMethodScript::GetMethodName() const
{
  return "script";
}

std::string TBatchMethodScript::GetSummary() const
{
  return PreScript + ":" + Script;
}

void TBatchMethodScript::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  Script = ScriptOrDefault(JSONGetString(Object, "script", ""));
  PreScript = JSONGetString(Object, "prescript", "");
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
}

json TBatchMethodScript::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["script"] = Script;
  object["prescript"] = PreScript;
  object["applyto"] = ApplyToToStr(ApplyTo);
  return object;
}
