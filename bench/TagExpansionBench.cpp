// Expanding a New name template of four parts (a name tag, a counter, a date and plain text)
// for 100,000 items, against building the same names by hand in the same run.
#include "engine/batch/BatchRunner.h"
#include "engine/items/RenInfo.h"
#include "engine/tags/TagParser.h"
#include "util/DateFormat.h"
#include "util/DateTime.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <clocale>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int ItemCount = 100000;
const char* const Template = "IMG_<Name>_<Inc Nr:001>_<Date Modified:yyyymmdd>";

struct TFixture {
  std::vector<std::unique_ptr<TRenInfo>> Owned;
  TRenInfoList Items;

  TFixture()
  {
    std::setlocale(LC_ALL, "C.UTF-8");
    for (int I = 0; I < ItemCount; ++I) {
      Owned.push_back(std::make_unique<TRenInfo>("/nowhere/holiday/photo_" + std::to_string(I) + ".jpg", true));
      Owned.back()->NewModifiedDate = EncodeDateTime(2024, 5, 7, 7, 8, 9, 0) + I % 365;
      Items.push_back(Owned.back().get());
    }
    BatchItems = &Items;
    BatchItemCount = ItemCount;
  }
};

double Seconds(std::chrono::steady_clock::duration D)
{
  return std::chrono::duration<double>(D).count();
}

void BM_ReplaceTags(benchmark::State& State)
{
  static TFixture Fixture;
  double TagSeconds = 0, DirectSeconds = 0;
  for (auto _ : State) {
    using Clock = std::chrono::steady_clock;
    const auto T0 = Clock::now();
    const std::string Prepared = PrepareTemplate(Template);
    for (int I = 0; I < ItemCount; ++I) benchmark::DoNotOptimize(ReplaceTags(Prepared, I, *Fixture.Items[I]));
    const auto T1 = Clock::now();
    // The same names without the tag language: the floor any expansion has to pay.
    char Number[16];
    for (int I = 0; I < ItemCount; ++I) {
      const TRenInfo& Item = *Fixture.Items[I];
      std::snprintf(Number, sizeof Number, "%05d", I + 1);
      benchmark::DoNotOptimize("IMG_" + Item.Name + "_" + Number + "_" + FormatDateTime("yyyymmdd", Item.NewModifiedDate));
    }
    const auto T2 = Clock::now();
    State.SetIterationTime(Seconds(T1 - T0));
    TagSeconds += Seconds(T1 - T0);
    DirectSeconds += Seconds(T2 - T1);
  }
  const double Items = static_cast<double>(State.iterations()) * ItemCount;
  State.counters["ns_per_item"] = TagSeconds / Items * 1e9;
  State.counters["direct_ns_per_item"] = DirectSeconds / Items * 1e9;
  State.counters["ratio_to_direct"] = TagSeconds / DirectSeconds;
}

BENCHMARK(BM_ReplaceTags)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
