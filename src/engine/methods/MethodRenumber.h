#pragma once
#include "engine/methods/BatchMethod.h"

enum TRenumberChange : uint8_t { rcAbsolute = 0, rcRelative = 1 };
enum TRenumberZeroPad : uint8_t { rzAuto = 0, rzManual = 1, rzNo = 2 };

// Replaces a number already in the name part (the first, second, ... run of ASCII digits) by a
// number counted over the items or by the old number plus a difference, padded with zeros.
class TBatchMethodRenumber : public TBatchMethod {
public:
  static std::unique_ptr<TBatchMethod> Create();

  std::string GetDisplayName() const override;
  void Apply(const TRenInfoList& Items, bool TestMode) override;
  void LoadFromParams(const TParamList& Params) override;
  void SaveToParams(TParamList& Params) const override;
  std::string GetMethodName() const override;
  std::string GetSummary() const override;
  void LoadFromJSON(const nlohmann::ordered_json& Object) override;
  nlohmann::ordered_json SaveToJSON() const override;

  int32_t NumberPosition = 0; // which number of the part: 1 is the first
  TRenumberChange Change = rcAbsolute;
  TApplyTo ApplyTo = atName;
  int32_t NewNumber = 0;        // the first number (absolute)
  int32_t NumberDifference = 0; // added to the old number (relative)
  int32_t Skip = 0;             // the step from item to item (absolute)
  TRenumberZeroPad ZeroPad = rzAuto;
  int32_t NumberLength = 0; // the width with manual padding
  bool NegativeNumbers = false; // a minus sign right before the digits belongs to the number

private:
  // The new text of the match for the item at Index of Count items; raises EConvertError for
  // a relative change past 64 bits.
  std::string NewNumberText(const std::string& Match, int64_t Index, int64_t Count) const;
};
