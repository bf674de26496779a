#include "engine/tags/CounterTags.h"

#include "engine/batch/BatchRunner.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParams.h"
#include "engine/tags/TagParser.h"
#include "settings/Config.h"
#include "util/DateTime.h"
#include "util/TextUtils.h"

#include <algorithm>
#include <charconv>
#include <random>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

// Start and Step of a counter: the first two parameters, 1 and 1 when absent.
struct TCounter {
  int64_t Start;
  int64_t Step;

  explicit TCounter(const TTagParams& Params)
    : Start(TagParamNumber(Params, 0, 1)), Step(TagParamNumber(Params, 1, 1))
  {
  }
  // 32-bit Start and Step and a 32-bit position stay well inside 64 bits.
  int64_t At(int64_t Position) const { return Start + Step * Position; }
};

// Where the item counts: its position, or the checked items before it when unchecked items
// are skipped, so that they use up no numbers.
int64_t CountingPosition(int32_t Index)
{
  return Config.RenameIncNrSkipUnchecked ? CountCheckedItems(Index) : Index;
}

// The digits of the widest value decide the width of every value of the run, unless the
// first parameter is longer ("001"). A negative last value counts by its digits, not as the
// huge unsigned number its bits would make.
size_t CounterWidth(const TTagParams& Params, int64_t LastValue, unsigned Base)
{
  const size_t ParamLength = Params.empty() ? 1 : Params[0].size();
  return std::max(ParamLength, static_cast<size_t>(MagnitudeDigits(LastValue, Base)));
}

// Counters follow the zero-padding setting.
std::string Padded(int64_t Value, size_t Width, unsigned Base)
{
  return ZeroFilledInteger(Value, Config.RenameIncNrZeroPadding ? Width : 0, Base);
}

// The last value of a counter over the run: the one that sets the width.
int64_t LastRunValue(const TCounter& Counter)
{
  return Counter.At(int64_t{BatchItemCount} - 1);
}

void TagNumItems(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo&)
{
  Value = TagFormatInteger(BatchItemCount, Params);
}

void TagIncNr(TTagParser&, std::string& Value, const TTagParams& Params, int32_t Index, TRenInfo&)
{
  const TCounter Counter(Params);
  Value = Padded(Counter.At(CountingPosition(Index)), CounterWidth(Params, LastRunValue(Counter), 10), 10);
}

void TagDecNr(TTagParser&, std::string& Value, const TTagParams& Params, int32_t Index, TRenInfo&)
{
  const TCounter Counter(Params);
  const int64_t Position = int64_t{BatchItemCount} - 1 - CountingPosition(Index);
  Value = Padded(Counter.At(Position), CounterWidth(Params, LastRunValue(Counter), 10), 10);
}

void TagIncHex(TTagParser&, std::string& Value, const TTagParams& Params, int32_t Index, TRenInfo&)
{
  const TCounter Counter(Params);
  Value = Padded(Counter.At(CountingPosition(Index)), CounterWidth(Params, LastRunValue(Counter), 16), 16);
}

void TagIncRoman(TTagParser&, std::string& Value, const TTagParams& Params, int32_t Index, TRenInfo&)
{
  const int64_t Number = TCounter(Params).At(CountingPosition(Index));
  // Every thousand is one "M": beyond this the numeral alone outgrows any path.
  if (Number / 1000 > MaxTagValueLength) throw EConvertError("Roman numeral too long (" + std::to_string(Number) + ")");
  Value = Number < 1 ? std::string() : IntToRoman(static_cast<int32_t>(Number));
}

void TagIncAlpha(TTagParser&, std::string& Value, const TTagParams& Params, int32_t Index, TRenInfo&)
{
  const std::string Letters = !Params.empty() && !Params[0].empty() ? Params[0] : "A";
  const int64_t Step = TagParamNumber(Params, 1, 1);
  const bool Lower = Letters[0] >= 'a' && Letters[0] <= 'z';
  int64_t Number = 0;
  if (__builtin_add_overflow(Step * CountingPosition(Index), LettersToNumber(Letters, Lower), &Number))
    throw EConvertError("Letter counter too large (" + Letters + ")");
  Value = NumberToLetters(Number, Lower);
}

// The counter of the item's folder: created at Start by the folder's first item, moved by Step
// at every later evaluation (two such tags in one template count twice).
void TagIncNrDir(TTagParser&, std::string& Value, const TTagParams& Params, int32_t, TRenInfo& Item)
{
  const TCounter Counter(Params);
  int64_t Number = 0;
  if (Item.Checked || !Config.RenameIncNrSkipUnchecked) {
    const auto [Entry, Added] = FolderCounters.try_emplace(Item.Path, static_cast<int32_t>(Counter.Start));
    Number = Entry->second;
    if (!Added) {
      Number += Counter.Step;
      if (Number != static_cast<int32_t>(Number))
        throw EConvertError("Folder counter out of range (" + std::to_string(Number) + ")");
      Entry->second = static_cast<int32_t>(Number);
    }
  }
  // The width counts the entries of the item's folder, not the run's items.
  const int64_t Count = Item.isFile ? Item.FilesInDir : Item.DirsInDir;
  Value = Padded(Number, CounterWidth(Params, Counter.At(Count - 1), 10), 10);
}

// The values "rand" gave since the template was prepared, as a set of numbers beside the
// parser's list of texts: searching the list at every draw would make a long run quadratic.
// The set follows the list of its parser; a list that was emptied or replaced is read afresh.
class TGivenValues {
public:
  static TGivenValues& Of(const TTagParser& Parser)
  {
    static std::unordered_map<const TTagParser*, TGivenValues> Sets;
    TGivenValues& Given = Sets[&Parser];
    Given.Follow(Parser.Cache);
    return Given;
  }
  bool Contains(int64_t Number) const { return Values.count(Number) > 0; }
  void Add(std::vector<std::string>& Cache, int64_t Number)
  {
    Cache.push_back(std::to_string(Number));
    Values.insert(Number);
    Last = Number;
    ++Indexed;
  }

private:
  std::unordered_set<int64_t> Values;
  size_t Indexed = 0; // the first entries of the list that Values holds
  int64_t Last = 0;   // the number of the last of them

  void Follow(const std::vector<std::string>& Cache)
  {
    if (Cache.size() < Indexed || (Indexed > 0 && Cache[Indexed - 1] != std::to_string(Last))) {
      Values.clear();
      Indexed = 0;
    }
    for (; Indexed < Cache.size(); ++Indexed) {
      // Only the texts a draw can match count: plain decimal numbers.
      const std::string& Text = Cache[Indexed];
      int64_t Number = 0;
      const auto [End, Error] = std::from_chars(Text.data(), Text.data() + Text.size(), Number);
      if (Error == std::errc() && End == Text.data() + Text.size() && std::to_string(Number) == Text) {
        Values.insert(Number);
        Last = Number;
      }
    }
  }
};

// A value of the range that this pass has not given yet while there is one.
void TagRand(TTagParser& Parser, std::string& Value, const TTagParams& Params, int32_t, TRenInfo&)
{
  const int64_t Min = TagParamNumber(Params, 0, 0);
  const int64_t Max = TagParamNumber(Params, 1, 2147483647);
  int64_t Number = std::uniform_int_distribution<int64_t>(std::min(Min, Max), std::max(Min, Max))(Parser.Random);
  TGivenValues& Given = TGivenValues::Of(Parser);
  // Past one round of the range every value has been tried: a used-up range repeats a value
  // without walking once per value given.
  const uint64_t RangeSize = IntegerMagnitude(Max - Min) + 1;
  for (uint64_t Tries = std::min<uint64_t>(Parser.Cache.size(), RangeSize); Tries > 0 && Given.Contains(Number); --Tries)
    if (++Number > Max) Number = Min;
  Given.Add(Parser.Cache, Number);
  Value = ZeroFilledInteger(Number, static_cast<size_t>(MagnitudeDigits(Max, 10)), 10);
}

void TagRandStr(TTagParser& Parser, std::string& Value, const TTagParams& Params, int32_t, TRenInfo&)
{
  int64_t Length = TagParamNumber(Params, 0, 8);
  if (Length < 0) Length = 8;
  if (Length > MaxTagValueLength) throw EConvertError("Random text too long (" + std::to_string(Length) + ")");
  std::uniform_int_distribution<int> Letter(0, 25);
  Value.assign(static_cast<size_t>(Length), 'a');
  for (char& C : Value) C = static_cast<char>('a' + Letter(Parser.Random));
}

} // namespace

void RegisterCounterTags(TTagParser& Parser)
{
  Parser.BindTag("num items", &TagNumItems);
  Parser.BindTag("inc nr", &TagIncNr);
  Parser.BindTag("dec nr", &TagDecNr);
  Parser.BindTag("inc alpha", &TagIncAlpha);
  Parser.BindTag("inc hex", &TagIncHex);
  Parser.BindTag("inc roman", &TagIncRoman);
  Parser.BindTag("inc nrdir", &TagIncNrDir);
  Parser.BindTag("rand", &TagRand);
  Parser.BindTag("rand str", &TagRandStr);
}
