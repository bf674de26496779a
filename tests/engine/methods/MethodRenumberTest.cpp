/*
 * Checks the "renumber" method, which finds the n-th run of ASCII digits in a name. It either
 * replaces that run with a counted absolute number or adds a difference to it. TSettings holds one
 * row's settings, Make copies them onto a new method, and NamesAfter or RenamedAlone run it. The
 * later tests cover width caps, overflow, extensions and the saved keys.
 */
#include "engine/methods/MethodRenumber.h"
#include "engine/methods/MethodTestSupport.h"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

class MethodRenumberTest : public MethodTest {};

// Apart from pad, the defaults match what the JSON load falls back to for bad keys.
struct TSettings {
  TRenumberChange change = rcAbsolute;
  int32_t newNumber = 1, difference = 1, skip = 1, position = 1;
  TRenumberZeroPad pad = rzAuto;
  int32_t length = 3;
  bool negative = false;
};

// The method is returned on the heap so a test can replace it by assigning the result of another
// Make call.
std::unique_ptr<TBatchMethodRenumber> Make(const TSettings& S)
{
  auto made = std::make_unique<TBatchMethodRenumber>();
  TBatchMethodRenumber& method = *made;
  method.Change = S.change;
  method.NewNumber = S.newNumber;
  method.NumberDifference = S.difference;
  method.Skip = S.skip;
  method.NumberPosition = S.position;
  method.NumberLength = S.length;
  method.ZeroPad = S.pad;
  method.NegativeNumbers = S.negative;
  return made;
}

// The new names of Count items named "f7_3.txt".
std::vector<std::string> NamesAfter(TBatchMethodRenumber& Method, int Count)
{
  TTestItems items;
  for (int i = 0; i < Count; ++i) items.Add("/p/f7_3.txt");
  Method.Execute(items.List(), true);
  std::vector<std::string> names;
  for (int i = 0; i < Count; ++i) names.push_back(items[size_t(i)].NewName);
  return names;
}

TEST_F(MethodRenumberTest, AbsoluteNumbersCountOverTheItems)
{
  struct Row {
    const char* name;
    TSettings settings;
    int count;
    std::vector<std::string> expected;
  };
  // Absolute mode writes NewNumber for the first item and adds Skip for each later one, with
  // 64-bit sums: 2147483647 twice gives 4294967294. Auto padding gives twelve items two digits,
  // while nine items, or Skip 10, are not padded. Auto padding ignores NumberLength. rzManual pads
  // the digits after any minus to NumberLength, while a negative length or rzNo pads nothing. A
  // position of 0 or one past the last number changes nothing.
  const Row rows[] = {
      {"12 items pad to 2", {}, 12, {"f01_3.txt", "f02_3.txt", "f03_3.txt", "f04_3.txt", "f05_3.txt", "f06_3.txt",
                                     "f07_3.txt", "f08_3.txt", "f09_3.txt", "f10_3.txt", "f11_3.txt", "f12_3.txt"}},
      {"9 items", {}, 9, {"f1_3.txt", "f2_3.txt", "f3_3.txt", "f4_3.txt", "f5_3.txt", "f6_3.txt", "f7_3.txt",
                          "f8_3.txt", "f9_3.txt"}},
      {"skip 10 pads to the digits of 1", {.skip = 10}, 10, {"f1_3.txt", "f11_3.txt", "f21_3.txt", "f31_3.txt",
                                                              "f41_3.txt", "f51_3.txt", "f61_3.txt", "f71_3.txt",
                                                              "f81_3.txt", "f91_3.txt"}},
      {"second number", {.newNumber = 5, .position = 2}, 2, {"f7_5.txt", "f7_6.txt"}},
      {"manual length", {.pad = rzManual, .length = 5}, 1, {"f00001_3.txt"}},
      {"width of the last number", {.newNumber = 10, .length = 5}, 2, {"f10_3.txt", "f11_3.txt"}},
      {"no padding at all", {.newNumber = 8, .pad = rzNo}, 3, {"f8_3.txt", "f9_3.txt", "f10_3.txt"}},
      {"negative width by its digits", {.newNumber = -5}, 3, {"f-5_3.txt", "f-4_3.txt", "f-3_3.txt"}},
      {"manual width with a minus", {.newNumber = -5, .pad = rzManual, .length = 3}, 1, {"f-005_3.txt"}},
      {"negative manual length", {.pad = rzManual, .length = -4}, 1, {"f1_3.txt"}},
      {"past 32 bits", {.newNumber = 2147483647, .skip = 2147483647}, 3, {"f2147483647_3.txt", "f4294967294_3.txt",
                                                                            "f6442450941_3.txt"}},
      {"position 0 changes nothing", {.position = 0}, 1, {"f7_3.txt"}},
      {"position past the numbers", {.position = 3}, 1, {"f7_3.txt"}},
  };
  for (const Row& row : rows) {
    const auto method = Make(row.settings);
    EXPECT_EQ(NamesAfter(*method, row.count), row.expected) << row.name;
  }
}

TEST_F(MethodRenumberTest, RelativeNumbersChangeTheOldOne)
{
  struct Row {
    const char* name;
    TSettings settings;
    const char* file;
    const char* expected;
  };
  // Relative mode adds NumberDifference and keeps the old digit count as a minimum: 0042+5 gives
  // 0047, but 9999+5 grows to 10004. With NegativeNumbers a leading minus belongs to the number,
  // so -0005 becomes -0004 and -02+3 gives 01. Without it, -5 reads as 5. Manual length 1 or rzNo
  // drops the zeros, and non-ASCII digits are not numbers.
  const Row rows[] = {
      {"keeps the width", {.change = rcRelative, .difference = 5}, "IMG_0042.jpg", "IMG_0047.jpg"},
      {"grows past the width", {.change = rcRelative, .difference = 5}, "IMG_9999.jpg", "IMG_10004.jpg"},
      {"negative number", {.change = rcRelative, .negative = true}, "a-5.x", "a-4.x"},
      {"minus not taken", {.change = rcRelative}, "a-5.x", "a-6.x"},
      {"minus before the zeros", {.change = rcRelative, .negative = true}, "a-0005.x", "a-0004.x"},
      {"through zero", {.change = rcRelative, .difference = 3, .negative = true}, "a-02.x", "a01.x"},
      {"second number only", {.change = rcRelative, .position = 2}, "a1b2c3.x", "a1b3c3.x"},
      {"no fourth number", {.change = rcRelative, .position = 4}, "a1b2c3.x", "a1b2c3.x"},
      {"manual width", {.change = rcRelative, .pad = rzManual, .length = 1}, "a0042.x", "a43.x"},
      {"no padding", {.change = rcRelative, .pad = rzNo}, "a0042.x", "a43.x"},
      {"ASCII digits only", {.change = rcRelative}, "a٣b.x", "a٣b.x"},
      {"largest number", {.change = rcRelative, .difference = -1}, "n9223372036854775807.x", "n9223372036854775806.x"},
  };
  for (const Row& row : rows) {
    const auto method = Make(row.settings);
    EXPECT_EQ(RenamedAlone(*method, row.file), row.expected) << row.name;
  }
}

TEST_F(MethodRenumberTest, WidthsAreCappedAndHugeNumbersEndTheRun)
{
  auto method = Make({.pad = rzManual, .length = 2147483647});
  // A manual width is capped, so the number has 255 digits: 254 zeros and then the 1.
  EXPECT_EQ(RenamedAlone(*method, "a1.x"), "a" + std::string(254, '0') + "1.x");

  method = Make({.change = rcRelative});
  // Relative mode throws for a run that does not fit in 64 bits, and for a sum past the largest
  // 64-bit value. Subtracting 1 from that value does work.
  EXPECT_EQ(RaisedMessage([&] { RenamedAlone(*method, "a12345678901234567890.x"); }),
            "\"12345678901234567890\" is an invalid integer");
  EXPECT_EQ(RaisedMessage([&] { RenamedAlone(*method, "a9223372036854775807.x"); }),
            "\"9223372036854775807\" is an invalid integer");
  // By absolute number a long run of digits is only replaced.
  method = Make({});
  EXPECT_EQ(RenamedAlone(*method, "a12345678901234567890.x"), "a1.x");
}

TEST_F(MethodRenumberTest, ExtensionKeepsItsDot)
{
  const auto method = Make({.change = rcRelative});
  method->ApplyTo = atExtension;
  // The digit is found after the extension's dot, and the dot is kept.
  EXPECT_EQ(RenamedAlone(*method, "track.mp3"), "track.mp4");
}

TEST_F(MethodRenumberTest, JsonDefaultsAndTheOlderLine)
{
  const auto method = Make({.change = rcRelative, .newNumber = 4, .difference = -2, .skip = 3, .position = 2,
                            .pad = rzNo, .length = 6, .negative = true});
  method->ApplyTo = atNameAndExtension;
  const json saved = method->SaveToJSON();
  EXPECT_EQ(saved.dump(), R"({"methodname":"renumber","active":true,"numberposition":2,"change":"relative",)"
                          R"("newnumber":4,"numberdifference":-2,"skip":3,"zeropad":"no","numberlength":6,)"
                          R"("applyto":"nameandextension","negativenumbers":true})");
  TBatchMethodRenumber loaded;
  loaded.LoadFromJSON(saved);
  EXPECT_EQ(loaded.SaveToJSON(), saved);
  EXPECT_EQ(loaded.GetSummary(), "");
  EXPECT_EQ(loaded.GetDisplayName(), "Renumber");

  // An unknown change falls back to absolute, and the zeropad word is read regardless of case. A
  // string skip, or a newnumber of 1e10 (too large for int32_t), falls back to 1.
  loaded.LoadFromJSON(json::parse(R"({"change": "Nonsense", "zeropad": "MANUAL", "skip": "2", "newnumber": 1e10})"));
  EXPECT_EQ(loaded.Change, rcAbsolute);
  EXPECT_EQ(loaded.ZeroPad, rzManual);
  EXPECT_EQ(loaded.SaveToJSON().dump(),
            R"({"methodname":"renumber","active":true,"numberposition":1,"change":"absolute","newnumber":1,)"
            R"("numberdifference":1,"skip":1,"zeropad":"manual","numberlength":3,"applyto":"name",)"
            R"("negativenumbers":false})");

  // The older "newnumber" sets both numbers, and is written from the one the change uses.
  loaded.LoadFromParamString(R"(methodname:"renumber"; change:"relative"; newnumber:"7"; skip:"x"; zeropad:"no";)"
                             R"( negativenumbers:"1";)");
  EXPECT_EQ(loaded.NewNumber, 7);
  EXPECT_EQ(loaded.NumberDifference, 7);
  // A non-numeric skip and the absent position and length keys take their defaults.
  EXPECT_EQ(loaded.Skip, 1);
  EXPECT_EQ(loaded.NumberPosition, 1);
  EXPECT_EQ(loaded.NumberLength, 3);
  EXPECT_EQ(loaded.Change, rcRelative);
  EXPECT_EQ(loaded.ZeroPad, rzNo);
  EXPECT_TRUE(loaded.NegativeNumbers);
  loaded.NumberDifference = -3;
  TParamList params;
  loaded.SaveToParams(params);
  // The order differs from the JSON: here applyto comes last, after negativenumbers.
  EXPECT_EQ(params, (TParamList{"numberposition=1", "change=relative", "newnumber=-3", "skip=1", "zeropad=no",
                                "numberlength=3", "negativenumbers=1", "applyto=name"}));
}

} // namespace
