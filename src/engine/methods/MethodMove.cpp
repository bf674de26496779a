/*
 * Cuts a run out of each item's name part and puts it back at another position. Apply prepares the
 * from, to and count templates. ChangeNameParts checks them and picks the items, and on a template
 * failure SetCheckStatus overwrites whatever status the item had. Per item, the three settings are
 * resolved on the unchanged part, and MoveRun does the cut and the insert on a TPositionedText.
 */
#include "engine/methods/MethodMove.h"

#include "engine/methods/PositionedText.h"
#include "engine/methods/RegexCache.h"
#include "engine/tags/PositionResolver.h"
#include "engine/tags/TagParser.h"
#include "strings/Lang.h"

using json = nlohmann::ordered_json;

namespace {

// A template error of Move replaces any earlier status.
void SetCheckStatus(TRenInfo& Item, int32_t Code)
{
  Item.SetErrorCode(Code);
}

// Moves the run of N units from F to before unit T (positions of the text before the cut).
// Positions are 64 bits, so sums of 32-bit settings cannot overflow.
void MoveRun(TPositionedText& Text, int64_t F, int64_t N, int64_t T, bool Backwards)
{
  // Going backwards, F names the last unit of the run: with F=5 and N=3, the run becomes units 3
  // to 5.
  if (Backwards) F = F - N + 1;
  const std::string piece = Text.Copy(F, N);
  const int64_t before = Text.Length();
  Text.Delete(F, N);
  // The removed length is measured instead of taken as N, because near the end Delete may remove
  // fewer units.
  const int64_t pieceLength = before - Text.Length();
  // Going backwards, the target also names the last unit of where the run goes.
  if (Backwards) T = T - N + 1;
  // When the target lies after the run, cutting the run shifts it left. For example, with
  // "abcdefgh", F=1, N=2 and T=5, "ab" is cut, T becomes 4, and the result is "cdeabfgh".
  if (F + N < T) T = T - pieceLength + 1;
  // A target at or past the end of what remains appends.
  Text.Insert(T < Text.Length() ? T : Text.Length() + 1, piece);
}

} // namespace

std::unique_ptr<TBatchMethod> TBatchMethodMove::Create()
{
  return std::make_unique<TBatchMethodMove>();
}

std::string TBatchMethodMove::GetDisplayName() const
{
  return LangText("lang.methodname_move");
}

void TBatchMethodMove::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  const std::string from = PrepareTemplate(MoveFrom);
  const std::string to = PrepareTemplate(MoveTo);
  const std::string count = PrepareTemplate(MoveCount);
  TRegexCache regexes(true);
  ChangeNameParts(Items, Condition, ApplyTo, CheckTemplates({&from, &to, &count}), &SetCheckStatus,
                  [&](int32_t Index, TRenInfo& Item, std::string& Part) {
                    TPositionedText text(std::move(Part), RegularExpressions);
                    // All three settings resolve on the same text, item and direction, and differ
                    // only in the start and in count mode.
                    auto resolve = [&](const std::string& Setting, int32_t Start, bool CountMode) {
                      return ResolvePosition(text.Text(), Setting, Index, Start, Item, CountMode, Backwards,
                                             RegularExpressions, &regexes);
                    };
                    const int32_t f = resolve(from, 1, false);
                    // Relative makes the target count on from f; by expression Relative is
                    // ignored.
                    int32_t t = resolve(to, Relative && !RegularExpressions ? f : 1, false);
                    // The count is resolved in count mode from the start of the run.
                    const int32_t n = resolve(count, f, true);
                    if (Backwards && t < 1) t = 1;
                    // If any of f, n or t is below 1, the part is left unchanged.
                    if (f >= 1 && n >= 1 && t >= 1) MoveRun(text, f, n, t, Backwards);
                    Part = text.Text();
                  });
}

void TBatchMethodMove::LoadFromParams(const TParamList& Params)
{
  ApplyTo = StrToApplyTo(GetParamValue(Params, "applyto"));
  MoveFrom = SettingOrOne(GetParamValue(Params, "movefrom"));
  MoveCount = SettingOrOne(GetParamValue(Params, "movecount"));
  MoveTo = SettingOrOne(GetParamValue(Params, "moveto"));
  Relative = ParamToBool(GetParamValue(Params, "relative"));
  Backwards = ParamToBool(GetParamValue(Params, "backwards"));
  RegularExpressions = ParamToBool(GetParamValue(Params, "regularexpressions"));
}

void TBatchMethodMove::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "applyto", ApplyToToStr(ApplyTo));
  SetParamValue(Params, "movefrom", MoveFrom);
  SetParamValue(Params, "movecount", MoveCount);
  SetParamValue(Params, "moveto", MoveTo);
  SetParamValue(Params, "relative", BoolToParam(Relative));
  SetParamValue(Params, "backwards", BoolToParam(Backwards));
  SetParamValue(Params, "regularexpressions", BoolToParam(RegularExpressions));
}

std::string TBatchMethodMove::GetMethodName() const
{
  return "move";
}

std::string TBatchMethodMove::GetSummary() const
{
  // For example "1:5:2" means from 1, to 5, moving 2.
  return MoveFrom + ":" + MoveTo + ":" + MoveCount;
}

void TBatchMethodMove::LoadFromJSON(const json& Object)
{
  // Missing keys give empty settings, which become "1", and applyto defaults to "name".
  TBatchMethod::LoadFromJSON(Object);
  ApplyTo = StrToApplyTo(JSONGetString(Object, "applyto", "name"));
  MoveFrom = SettingOrOne(JSONGetString(Object, "movefrom", ""));
  MoveCount = SettingOrOne(JSONGetString(Object, "movecount", ""));
  MoveTo = SettingOrOne(JSONGetString(Object, "moveto", ""));
  Relative = JSONGetBool(Object, "relative", false);
  Backwards = JSONGetBool(Object, "backwards", false);
  RegularExpressions = JSONGetBool(Object, "regularexpressions", false);
}

json TBatchMethodMove::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["movefrom"] = MoveFrom;
  object["movecount"] = MoveCount;
  object["moveto"] = MoveTo;
  object["relative"] = Relative;
  object["backwards"] = Backwards;
  object["applyto"] = ApplyToToStr(ApplyTo);
  object["regularexpressions"] = RegularExpressions;
  return object;
}
