#pragma once
#include "engine/methods/BatchMethod.h"
#include "util/DateTime.h"

#include <cstdint>
#include <memory>

class TRegex;

// Gives the items new accessed and modified times instead of new names: from another of their
// times, their image date, a fixed date, a shift, or numbers in their name or their folder's.
// It only computes the new times; the batch writes them to the files it has processed.
// Creation times cannot be set on Linux: the "created" kind is kept in the stored form but
// never changes an item.
class TBatchMethodTimestamp : public TBatchMethod {
public:
  // The time kinds to change, one bit each.
  enum : uint8_t { tkCreated = 1, tkAccessed = 2, tkModified = 4 };
  // The source of the new time.
  enum TChange : uint8_t {
    tcCreated = 0,
    tcAccessed = 1,
    tcModified = 2,
    tcImage = 3,
    tcAbsolute = 4,
    tcRelative = 5,
    tcFilenamePattern = 6,
    tcDirnamePattern = 7,
  };
  static constexpr const char* DefaultPattern = "<Year>-<Month>-<Day>";

  TBatchMethodTimestamp();
  ~TBatchMethodTimestamp() override;
  static std::unique_ptr<TBatchMethod> Create();

  std::string GetDisplayName() const override;
  void Apply(const TRenInfoList& Items, bool TestMode) override;
  void LoadFromParams(const TParamList& Params) override;
  void SaveToParams(TParamList& Params) const override;
  std::string GetMethodName() const override;
  std::string GetSummary() const override;
  void LoadFromJSON(const nlohmann::ordered_json& Object) override;
  nlohmann::ordered_json SaveToJSON() const override;

  uint8_t ApplyTo = 0;
  TChange Change = tcAbsolute;
  int32_t Day = 0, Month = 0, Year = 0, Hour = 0, Minute = 0, Second = 0;
  std::string Pattern = DefaultPattern;

private:
  // Set by every Apply with a name pattern.
  std::string PatternExpression;
  int32_t GroupCount = 0;
  int32_t YearGroup = -1, MonthGroup = -1, DayGroup = -1, HourGroup = -1, MinuteGroup = -1, SecondGroup = -1;
  // The expression of the last item; most patterns expand the same for every item.
  std::unique_ptr<TRegex> FRegex;

  int32_t PreparePattern();
  TDateTime DateFromPattern(TRenInfo& Item, int32_t Index, TDateTime Default);
  // The new time of one kind; false when a shift leaves the calendar.
  bool NewTime(TRenInfo& Item, int32_t Index, TDateTime Current, TDateTime Fixed, TDateTime& Result);
};

// The stored words of the time kinds ("created,accessed,modified" in that order) and of the
// sources; unknown words raise with the messages the stored form has always used.
std::string TimestampApplyToToStr(uint8_t ApplyTo);
uint8_t StrToTimestampApplyTo(const std::string& Text);
std::string TimestampChangeToStr(TBatchMethodTimestamp::TChange Change);
TBatchMethodTimestamp::TChange StrToTimestampChange(const std::string& Text);
