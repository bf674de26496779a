/*
 * Computes new accessed and modified times for the batch items, and converts the method's settings
 * to and from the stored word and JSON forms. Apply settles one choice for the whole run: a fixed
 * date, a shift, or a prepared name pattern. NewTime then works out each chosen kind of each item
 * from that choice, calling DateFromPattern for pattern sources and the month and millisecond
 * shifts for relative ones. PreparePattern must run before any DateFromPattern call, because it
 * fills the group numbers and PatternExpression that every item reuses, while FRegex carries the
 * last compiled expression from item to item.
 */
#include "engine/methods/MethodTimestamp.h"

#include "engine/tags/TagParser.h"
#include "strings/Lang.h"
#include "util/Regex.h"
#include "util/TextUtils.h"

#include <array>
#include <cmath>
#include <stdexcept>

using json = nlohmann::ordered_json;

namespace {

using TChange = TBatchMethodTimestamp::TChange;

// Indexed by bit position: bit k of ApplyTo is KindWords[k], so the order must stay that of
// tkCreated, tkAccessed and tkModified.
constexpr std::array<const char*, 3> KindWords = {"created", "accessed", "modified"};
// Indexed by TChange value; both conversions use the index directly, so the order must follow the
// enum.
constexpr std::array<const char*, 8> ChangeWords = {"created",  "accessed", "modified",        "image",
                                                    "absolute", "relative", "filenamepattern", "dirnamepattern"};
constexpr int64_t MsPerDay = 86400000;
// The day numbers of 0001-01-01 and 9999-12-31.
constexpr int64_t FirstDay = -693593, LastDay = 2958465;

bool IsPatternChange(TChange Change)
{
  return Change == TBatchMethodTimestamp::tcFilenamePattern || Change == TBatchMethodTimestamp::tcDirnamePattern;
}

// Only these sources read the six date numbers, so only they save them.
bool StoresDateTime(TChange Change)
{
  return Change == TBatchMethodTimestamp::tcAbsolute || Change == TBatchMethodTimestamp::tcRelative;
}

// ---- Shifting a local date-time ----

// The whole day number and the milliseconds of the day.
void SplitMoment(TDateTime Moment, int64_t& Day, int64_t& Ms)
{
  const TDateTimeParts p = DecodeDateTime(Moment);
  Day = static_cast<int64_t>(EncodeDate(p.Year, p.Month, p.Day));
  // A time of 06:30:00.250 gives Ms = ((6 * 60 + 30) * 60 + 0) * 1000 + 250 = 23400250.
  Ms = ((p.Hour * 60 + p.Minute) * 60 + p.Second) * 1000LL + p.MilliSecond;
}

bool ShiftMonths(TDateTime& Moment, int64_t Months)
{
  const TDateTimeParts p = DecodeDateTime(Moment);
  // Months are counted from year 0, month 1; the floor division keeps a negative total in the
  // right year, so a total of -1 gives year -1 and month 12, which the range check then refuses.
  const int64_t total = p.Year * 12LL + (p.Month - 1) + Months;
  const int64_t year = total >= 0 ? total / 12 : (total - 11) / 12;
  const int month = static_cast<int>(total - year * 12) + 1;
  // Out of range, Moment stays untouched and false goes back to NewTime.
  if (year < 1 || year > 9999) return false;
  int day = p.Day; // the 31st in a shorter month becomes its last day
  while (!IsValidDate(static_cast<int>(year), month, day)) --day;
  // Example: 31 January plus one month gives February; days 31, 30 and 29 fail in a common year,
  // so the result is 28 February at the same time of day.
  Moment = EncodeDateTime(static_cast<int>(year), month, day, p.Hour, p.Minute, p.Second, p.MilliSecond);
  return true;
}

bool ShiftMilliseconds(TDateTime& Moment, int64_t Delta)
{
  int64_t day = 0, ms = 0;
  SplitMoment(Moment, day, ms);
  // The moment as milliseconds from day 0; 64 bits hold the whole calendar plus any 32-bit shift
  // multiplied out in NewTime.
  const int64_t total = day * MsPerDay + ms + Delta;
  // Floor division puts a negative total in the earlier day: -1 ms from day 0 gives newDay -1 and
  // rest 86399999, that is 23:59:59.999 of the day before.
  const int64_t newDay = total >= 0 ? total / MsPerDay : (total - (MsPerDay - 1)) / MsPerDay;
  if (newDay < FirstDay || newDay > LastDay) return false;
  const int64_t rest = total - newDay * MsPerDay;
  // The date comes from decoding the whole day number; the time is rebuilt from rest, which always
  // lies in [0, MsPerDay).
  const TDateTimeParts d = DecodeDateTime(static_cast<TDateTime>(newDay));
  Moment = EncodeDateTime(d.Year, d.Month, d.Day, static_cast<int>(rest / 3600000), static_cast<int>(rest / 60000 % 60),
                          static_cast<int>(rest / 1000 % 60), static_cast<int>(rest % 1000));
  return true;
}

// Puts a backslash before each regular expression metacharacter; < and > are not in the list, so
// PreparePattern can still find the tags afterwards.
std::string EscapeRegex(const std::string& Text)
{
  std::string out;
  for (char c : Text) {
    if (std::string_view("\\^$.|?*+()[]{}").find(c) != std::string_view::npos) out += '\\';
    out += c;
  }
  return out;
}

} // namespace

// Each set bit adds its word in bit order, so 6 gives "accessed,modified" and 0 an empty text; any
// bit from 3 up throws.
std::string TimestampApplyToToStr(uint8_t ApplyTo)
{
  std::string text;
  for (int bit = 0; bit < 8; ++bit) {
    if (!(ApplyTo & (1u << bit))) continue;
    if (bit >= static_cast<int>(KindWords.size()))
      throw std::runtime_error("Unknown TimestanmpApplyTo (" + std::to_string(bit) + ")");
    if (!text.empty()) text += ',';
    text += KindWords[static_cast<size_t>(bit)];
  }
  return text;
}

uint8_t StrToTimestampApplyTo(const std::string& Text)
{
  // A comma list: a double quote quotes, a blank separates too; empty pieces name nothing.
  uint8_t kinds = 0;
  for (const std::string& word : SplitDelimitedText(Text, ',')) {
    if (word.empty()) continue;
    // Words match without regard to ASCII case and may repeat; an empty text gives no kinds at
    // all.
    const std::string lower = LowerAscii(word);
    size_t k = 0;
    while (k < KindWords.size() && lower != KindWords[k]) ++k;
    if (k == KindWords.size()) throw std::runtime_error("TimestanmpApplyTo not recognized (" + lower + ")");
    kinds |= static_cast<uint8_t>(1u << k);
  }
  return kinds;
}

std::string TimestampChangeToStr(TChange Change)
{
  if (Change >= ChangeWords.size())
    throw std::runtime_error("Unknown TimestanmpChange (" + std::to_string(static_cast<int>(Change)) + ")");
  return ChangeWords[Change];
}

TChange StrToTimestampChange(const std::string& Text)
{
  const std::string lower = LowerAscii(Text);
  // An empty word, which LoadFromJSON passes for a missing key, selects tcAbsolute.
  if (lower.empty()) return TBatchMethodTimestamp::tcAbsolute;
  for (size_t c = 0; c < ChangeWords.size(); ++c)
    if (lower == ChangeWords[c]) return static_cast<TChange>(c);
  throw std::runtime_error("TimestanmpChnage not recognized (" + lower + ")");
}

TBatchMethodTimestamp::TBatchMethodTimestamp() = default;

TBatchMethodTimestamp::~TBatchMethodTimestamp() = default;

std::unique_ptr<TBatchMethod> TBatchMethodTimestamp::Create()
{
  return std::make_unique<TBatchMethodTimestamp>();
}

std::string TBatchMethodTimestamp::GetDisplayName() const
{
  return LangText("lang.methodname_timestamp");
}

std::string TBatchMethodTimestamp::GetMethodName() const
{
  return "timestamp";
}

std::string TBatchMethodTimestamp::GetSummary() const
{
  return {};
}

// The pattern's date tags become numbered groups ("<Year>" a group of 1 to 4 digits, the
// others of 1 or 2); any other tag stands for its bare name; the rest is literal text.
int32_t TBatchMethodTimestamp::PreparePattern()
{
  // Every call starts from no groups, so a pattern with fewer date tags than the previous one
  // keeps no stale group numbers.
  YearGroup = MonthGroup = DayGroup = HourGroup = MinuteGroup = SecondGroup = -1;
  GroupCount = 0;
  // Escaping first keeps literal text literal; lowering the escaped text lets "<Year>" and
  // "<YEAR>" both match the lowercase names below.
  std::string text = LowerAscii(EscapeRegex(Pattern));
  struct TGroupTag {
    const char* Name;
    int32_t TBatchMethodTimestamp::*Group;
  } const groups[] = {{"year", &TBatchMethodTimestamp::YearGroup},  {"month", &TBatchMethodTimestamp::MonthGroup},
                      {"day", &TBatchMethodTimestamp::DayGroup},    {"hour", &TBatchMethodTimestamp::HourGroup},
                      {"min", &TBatchMethodTimestamp::MinuteGroup}, {"sec", &TBatchMethodTimestamp::SecondGroup}};
  // The search resumes after the replacement, so inserted groups are never scanned again; an
  // unclosed < ends the scan and leaves the rest as it is.
  for (size_t open = text.find('<'); open != std::string::npos; open = text.find('<', open)) {
    const size_t close = text.find('>', open + 1);
    if (close == std::string::npos) break;
    const std::string name = text.substr(open + 1, close - open - 1);
    std::string replacement = name;
    for (const TGroupTag& tag : groups) {
      if (name != tag.Name) continue;
      replacement = name == "year" ? "(\\d{1,4})" : "(\\d{1,2})";
      // Groups are numbered from 0 in the order their tags appear, and a tag used twice keeps the
      // later number; for "<Year>-<Month>-<Day>", YearGroup is 0, MonthGroup 1 and DayGroup 2.
      this->*tag.Group = GroupCount++;
    }
    text.replace(open, close - open + 1, replacement);
    open += replacement.size();
  }
  PatternExpression = PrepareTemplate(text);
  // Apply uses this result as the status of the whole run, so anything other than 100 stops every
  // change.
  return CheckTemplate(PatternExpression);
}

TDateTime TBatchMethodTimestamp::DateFromPattern(TRenInfo& Item, int32_t Index, TDateTime Default)
{
  const TDateTimeParts d = DecodeDateTime(Default);
  // Parts the pattern does not capture keep the values of Default, the item's current time of this
  // kind; the milliseconds are always kept.
  int parts[6] = {d.Year, d.Month, d.Day, d.Hour, d.Minute, d.Second};
  const int32_t groups[6] = {YearGroup, MonthGroup, DayGroup, HourGroup, MinuteGroup, SecondGroup};
  // A folder pattern reads the item's path part 1; any other source reads the item's name.
  const std::string text = Change == tcDirnamePattern ? Item.GetPathPart(1) : Item.Name;
  // Tags can expand differently per item, so the expression is built for each item and recompiled
  // only when it differs from the one FRegex holds.
  const std::string expression = ReplaceTags(PatternExpression, Index, Item);
  if (!FRegex || FRegex->Expression() != expression) {
    FRegex = std::make_unique<TRegex>(expression, true);
    FRegex->SetUseJit(true);
  }
  // A search PCRE2 gives up counts as an expression that does not work, like one that does not compile.
  bool found = false;
  try {
    FRegex->Compile();
    // The search runs only while the item is still at 100, so an item already carrying another
    // code is not searched.
    if (Item.ErrorCode() == 100) found = FRegex->Exec(text);
  } catch (const ERegexError&) {
    Item.SetErrorCode(117);
  }
  if (Item.ErrorCode() == 100) {
    if (found) {
      // Groups of ASCII digits only, four at most.
      for (int k = 0; k < 6; ++k) {
        // Match numbering is 1-based because group 0 is the whole match, hence groups[k] + 1.
        // Example: the name "2021-3-7 trip" with the default pattern gives parts 2021, 3 and 7,
        // and keeps hour, minute and second from Default.
        const std::string digits = groups[k] == -1 ? std::string() : FRegex->Match(groups[k] + 1);
        if (!digits.empty()) parts[k] = std::stoi(digits);
      }
    } else {
      Item.SetErrorCode(118);
    }
  }
  try {
    // Captured numbers that form no valid date, such as month 13, make EncodeDateTime throw; the
    // item then gets 114 with the conversion message and keeps Default.
    return EncodeDateTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], d.MilliSecond);
  } catch (const EConvertError& e) {
    Item.SetErrorCode(114);
    Item.ErrorMessage = e.what();
    return Default;
  }
}

bool TBatchMethodTimestamp::NewTime(TRenInfo& Item, int32_t Index, TDateTime Current, TDateTime Fixed,
                                    TDateTime& Result)
{
  // Result starts as the current time of this kind, which tcImage keeps when the item has no media
  // date above 0.
  Result = Current;
  switch (Change) {
  case tcCreated: Result = Item.CreatedDate; break;
  case tcAccessed: Result = Item.AccessedDate; break;
  case tcModified: Result = Item.ModifiedDate; break;
  case tcImage:
    if (Item.MediaDate > 0) Result = Item.MediaDate;
    break;
  case tcAbsolute: Result = Fixed; break;
  case tcRelative:
    // Shifts go years, then months, then days down to seconds, stopping at the first one that
    // leaves the calendar. The order matters: 30 January with Month 1 and Day 1 becomes 28
    // February, then 1 March in a common year; with days first it would become 31 January, then 28
    // February.
    return ShiftMonths(Result, Year * 12LL) && ShiftMonths(Result, Month) &&
           ShiftMilliseconds(Result, Day * MsPerDay) && ShiftMilliseconds(Result, Hour * 3600000LL) &&
           ShiftMilliseconds(Result, Minute * 60000LL) && ShiftMilliseconds(Result, Second * 1000LL);
  case tcFilenamePattern:
  case tcDirnamePattern: Result = DateFromPattern(Item, Index, Current); break;
  }
  return true;
}

// Computes the new accessed and modified times; it writes nothing, the batch does. The
// created time is never changed: Linux cannot set it, so a preview must not promise it.
void TBatchMethodTimestamp::Apply(const TRenInfoList& Items, bool /*TestMode*/)
{
  // One status for the whole run: 100 lets items change, and anything else stops every change and
  // becomes the code of each item still at 100.
  int32_t check = 100;
  TDateTime fixed = 0;
  // The fixed date is built once; six numbers that form no date give 114 to every item.
  if (Change == tcAbsolute && !TryEncodeDateTime(Year, Month, Day, Hour, Minute, Second, 0, fixed)) check = 114;
  if (IsPatternChange(Change)) check = PreparePattern();
  for (size_t i = 0; i < Items.size(); ++i) {
    TRenInfo& item = *Items[i];
    const auto index = static_cast<int32_t>(i);
    // Accessed is computed before modified, so a failed accessed shift also leaves the same item's
    // modified time and every later item unchanged.
    for (const auto& [kind, field] : {std::pair{tkAccessed, &TRenInfo::NewAccessedDate},
                                      std::pair{tkModified, &TRenInfo::NewModifiedDate}}) {
      if (check != 100 || !(ApplyTo & kind)) continue;
      TDateTime time = 0;
      // Each kind starts from its own current new time, so a relative shift moves accessed and
      // modified independently.
      if (NewTime(item, index, item.*field, fixed, time))
        item.*field = time;
      else
        check = 114; // a shift past the calendar ends the method's changes here
    }
    // A code that DateFromPattern set for this item stays; otherwise the run's status is written.
    if (item.ErrorCode() == 100) item.SetErrorCode(check);
  }
}

void TBatchMethodTimestamp::LoadFromParams(const TParamList& Params)
{
  ApplyTo = StrToTimestampApplyTo(GetParamValue(Params, "applyto"));
  Change = StrToTimestampChange(GetParamValue(Params, "change"));
  // Missing numbers load as 0 and an empty pattern as DefaultPattern, which covers the numbers
  // SaveToParams leaves out for other sources.
  Year = ParamToInt(GetParamValue(Params, "year"), 0);
  Month = ParamToInt(GetParamValue(Params, "month"), 0);
  Day = ParamToInt(GetParamValue(Params, "day"), 0);
  Hour = ParamToInt(GetParamValue(Params, "hour"), 0);
  Minute = ParamToInt(GetParamValue(Params, "minute"), 0);
  Second = ParamToInt(GetParamValue(Params, "second"), 0);
  Pattern = GetParamValue(Params, "pattern");
  if (Pattern.empty()) Pattern = DefaultPattern;
}

void TBatchMethodTimestamp::SaveToParams(TParamList& Params) const
{
  SetParamValue(Params, "applyto", TimestampApplyToToStr(ApplyTo));
  SetParamValue(Params, "change", TimestampChangeToStr(Change));
  // The date numbers are written only for tcAbsolute and tcRelative; the other sources reload them
  // as 0.
  if (StoresDateTime(Change)) {
    SetParamValue(Params, "year", std::to_string(Year));
    SetParamValue(Params, "month", std::to_string(Month));
    SetParamValue(Params, "day", std::to_string(Day));
    SetParamValue(Params, "hour", std::to_string(Hour));
    SetParamValue(Params, "minute", std::to_string(Minute));
    SetParamValue(Params, "second", std::to_string(Second));
  }
  SetParamValue(Params, "pattern", Pattern);
}

void TBatchMethodTimestamp::LoadFromJSON(const json& Object)
{
  TBatchMethod::LoadFromJSON(Object);
  // An absent "applyto" loads as no kinds, so Apply then changes no time at all.
  ApplyTo = StrToTimestampApplyTo(JSONGetString(Object, "applyto", ""));
  Change = StrToTimestampChange(JSONGetString(Object, "change", ""));
  Year = JSONGetInt(Object, "year", 0);
  Month = JSONGetInt(Object, "month", 0);
  Day = JSONGetInt(Object, "day", 0);
  Hour = JSONGetInt(Object, "hour", 0);
  Minute = JSONGetInt(Object, "minute", 0);
  Second = JSONGetInt(Object, "second", 0);
  Pattern = JSONGetString(Object, "pattern", "");
  if (Pattern.empty()) Pattern = DefaultPattern;
}

json TBatchMethodTimestamp::SaveToJSON() const
{
  json object = TBatchMethod::SaveToJSON();
  object["applyto"] = TimestampApplyToToStr(ApplyTo);
  object["change"] = TimestampChangeToStr(Change);
  if (StoresDateTime(Change)) {
    object["year"] = Year;
    object["month"] = Month;
    object["day"] = Day;
    object["hour"] = Hour;
    object["minute"] = Minute;
    object["second"] = Second;
  }
  object["pattern"] = Pattern;
  return object;
}
